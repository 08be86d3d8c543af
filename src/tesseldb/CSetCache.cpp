// The set cache: sets by query, their computation and extension, the cache file, server requests.
#include "tesseldb/CSetCache.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CLabel.h"
#include "tesseldb/FragServ.h"
#include "tesseldb/SafeSave.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/sockstream.h"
#include "molbase/zfstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
const char* const kSource = "src/CSetCache";
// The lines of the internal errors that callers report as they are.
constexpr int kOpenLine = 176;
constexpr int kVersionLine = 418;

// Writes the local date as year/month/day. That takes 10 characters and a terminator, which fits
// the 16 bytes of the date fields.
void Today(char* buffer, std::size_t size)
{
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(buffer, size, "%Y/%m/%d", &local);
}

// Cuts the text to the field and always terminates it: a 16-byte date field keeps at most 15
// characters. The size must be at least 1, because size - 1 would wrap around at 0.
void CopyField(char* field, std::size_t size, const char* text)
{
  std::size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// A label index of the file that the loaded database does not have, or has as the other kind.
struct Mismatch {
  int index;
};

// One request to the server on a connection of its own: the code, the query, the sort flag,
// n and the ratio; the reply is a label set and an int status.
template <class Set, class Query>
Set* FetchSet(int code, const Query& q, bool sort, unsigned int n, float ratio)
{
  // Owns the set until the status has been checked, so every throw below frees it.
  std::unique_ptr<Set> result(new Set);
  Sockstream s;
  // The connect timeout has to be in place before open; the read timeout replaces it once the
  // connection stands.
  s.rdbuf()->setTimeout(gServerConnectTimeout);
  s.open(gServerHost.c_str(), gServerPort);
  s.rdbuf()->setTimeout(gServerReadTimeout);
  // The whole exchange, not only each read, within the read timeout.
  s.rdbuf()->setDeadline(gServerReadTimeout);
  // The order and the widths are the protocol: the sort flag travels as one char and n as an int.
  s << code << q << static_cast<char>(sort ? 1 : 0) << static_cast<int>(n) << ratio;
  if (s.fail())
    throw CSocketException("Cannot send the request \"")
        << ServiceName(code) << "\" to " << gServerHost.c_str() << ".";
  s >> *result;
  int status = -1;
  s >> status;
  if (s.fail())
    throw CSocketException("Truncated reply from ")
        << gServerHost.c_str() << ": its status is missing.";
  s.close();
  // A complete reply can still report a failure. The set that came with it is then dropped.
  if (status != 0)
    throw CIntLibException("service failed", nullptr, -1);
  return result.release();
}
} // namespace

// Reads a whole cache file before anything reaches the cache, so that a refused, damaged or
// mismatched file leaves it as it was.
struct CacheFileReader {
  iBinstream& is;
  const char* source;

  // Has to follow each read before its value is used; the argument names the field in the error
  // message.
  void Check(const char* what)
  {
    if (is.fail())
      throw CFatalLibException("Cache file ")
          << source << " is truncated or corrupt: cannot read the " << what << ".";
  }
  int Int(const char* what)
  {
    int v = 0;
    is >> v;
    Check(what);
    return v;
  }
  int Count(const char* what)
  {
    int n = Int(what);
    // Zero is a valid count, for instance in a cache without transform queries. A negative one can
    // only come from damage and would otherwise pass as an empty loop.
    if (n < 0)
      throw CFatalLibException("Cache file ")
          << source << " is corrupt: negative " << what << " (" << n << ").";
    return n;
  }
  std::string Text(const char* what)
  {
    char* text = nullptr;
    is >> &text;
    // Takes ownership before the check, so a throw does not leak the text. The check also has to
    // come before the string is built, since a failed read may leave the pointer null.
    std::unique_ptr<char[]> owned(text);
    Check(what);
    return text;
  }

  // The entries of one kind: each query, then its labels resolved by index.
  template <class Query, class Set, class Label>
  void Entries(int count, std::vector<std::pair<Query, Set>>& out)
  {
    // One entry is the query, the label count, the sorted count and then that many label indexes,
    // as the cache writer lays them out.
    for (int e = 0; e < count; ++e) {
      Query q;
      is >> q;
      Check("query");
      int n = Count("label count");
      int sorted = Count("sorted count");
      Set set;
      for (int k = 0; k < n; ++k) {
        int index = Int("label index");
        CLabel* label = nullptr;
        // An unknown index is turned into a Mismatch, which makes ReadFrom discard the file with a
        // warning instead of ending in a fatal error.
        try {
          label = CDatabase::GetLabel(index);
        } catch (CFatalIntLibException&) {
          throw Mismatch{index};
        }
        // The index exists but may belong to the other kind, such as a transform label inside a
        // residue set. Accepting it would break the later casts to the set's label type.
        if (dynamic_cast<Label*>(label) == nullptr)
          throw Mismatch{index};
        set.push_back(label);
      }
      set.SetSortedCount(static_cast<unsigned int>(sorted));
      out.emplace_back(std::move(q), std::move(set));
    }
  }
};

// The map takes two queries as the same key when neither is less than the other, so a field left
// out of CResQ::operator< would make different queries share one set.
bool CSetCache::ResLess::operator()(const CResQ& a, const CResQ& b) const
{
  return a < b;
}

bool CSetCache::TfoLess::operator()(const CTfoQ& a, const CTfoQ& b) const
{
  return a < b;
}

// Uses the cache directory and the database patch as they are now, so both should be set before a
// cache is made. LoadCache() derives the name again in case the patch has changed.
CSetCache::CSetCache() : modified(false)
{
  Today(creationDate, sizeof creationDate);
  std::memcpy(modificationDate, creationDate, sizeof creationDate);
  NameAfterPatch();
}

CSetCache::CSetCache(const CSetCache& other)
    : resSets(other.resSets), tfoSets(other.tfoSets), modified(other.IsModified())
{
  CopyField(name, sizeof name, other.GetName());
  CopyField(creationDate, sizeof creationDate, other.GetCreationDate());
  CopyField(modificationDate, sizeof modificationDate, other.GetModificationDate());
}

CSetCache::~CSetCache() = default;

CSetCache& CSetCache::operator=(const CSetCache& other)
{
  if (this == &other)
    return *this;
  resSets = other.resSets;
  tfoSets = other.tfoSets;
  modified = other.IsModified();
  CopyField(name, sizeof name, other.GetName());
  CopyField(creationDate, sizeof creationDate, other.GetCreationDate());
  CopyField(modificationDate, sizeof modificationDate, other.GetModificationDate());
  return *this;
}

namespace {
template <class Map> bool SameEntries(const Map& a, const Map& b)
{
  if (a.size() != b.size())
    return false;
  // Both maps use the same order, so equal caches can be walked in step; the size test above keeps
  // j inside its map. Label order counts too: the same two labels ranked the other way round make
  // the caches different.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(i->first == j->first) || i->second.size() != j->second.size())
      return false;
    for (std::size_t k = 0; k < i->second.size(); ++k)
      if (i->second[k] != j->second[k])
        return false;
  }
  return true;
}
} // namespace

bool CSetCache::operator==(const CSetCache& other) const
{
  return this == &other ||
         (SameEntries(resSets, other.resSets) && SameEntries(tfoSets, other.tfoSets));
}

const char* CSetCache::GetName() const
{
  return name;
}

// SaveCache and Remove work on this name. It lasts until NameAfterPatch runs again, which
// LoadCache() without an argument does.
void CSetCache::SetName(const char* text)
{
  CopyField(name, sizeof name, text);
}

const char* CSetCache::GetCreationDate() const
{
  return creationDate;
}

const char* CSetCache::GetModificationDate() const
{
  return modificationDate;
}

// Changes the date only; it does not mark the cache as modified.
void CSetCache::Touch()
{
  Today(modificationDate, sizeof modificationDate);
}

bool CSetCache::IsModified() const
{
  return modified;
}

void CSetCache::NameAfterPatch()
{
  // The directory is put in front as it stands, so it must bring its own trailing separator. With
  // patch 7 the file part is "cache-3.12.7.gz". snprintf returns the length it needed, so a result
  // of sizeof name or more means that the name was cut and would point to a different file.
  int n = std::snprintf(name, sizeof name, "%scache-%d.%d.%d.gz", gCacheDir, kDatabaseMajor,
                        kDatabaseMinor, gDatabasePatch);
  if (n < 0 || n >= static_cast<int>(sizeof name))
    throw CFatalLibException("Cache directory ") << gCacheDir << " is too long for a file name.";
}

void CSetCache::RevertToLocal(CDatabase& db)
{
  if (gLocalDatabase)
    return;
  // Must be set before LoadCache, which throws while the server is in use. Nothing in this class
  // clears it again.
  gLocalDatabase = true;
  // The sets hold labels from server replies, which have no place in the local database. Emptying
  // the maps also invalidates every set reference handed out earlier.
  resSets.clear();
  tfoSets.clear();
  // The database has to be loaded before the cache file, whose index numbers are resolved against
  // it.
  db.Load();
  LoadCache();
}

void CSetCache::LoadCache()
{
  if (!gLocalDatabase)
    throw CFatalLibException("cannot load cache while using server database");
  // The database may have changed the patch since the cache was made.
  NameAfterPatch();
  LoadCache(name);
}

void CSetCache::LoadCache(const char* file)
{
  if (!gLocalDatabase)
    throw CFatalLibException("cannot load cache while using server database");
  izfBinstream in;
  in.open(file, binmode::in);
  if (in.fail()) {
    struct stat st;
    // stat follows links and lstat does not. When both report ENOENT there is nothing under that
    // name; a dangling link fails only the first test and is treated as an unreadable file.
    if (::stat(file, &st) != 0 && errno == ENOENT && ::lstat(file, &st) != 0 && errno == ENOENT)
      return; // no cache yet
    // There is a file, or a link, that cannot be read: replacing it would lose its sets.
    int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    // The file is opened again only to learn the reason for the message. If that works although
    // the stream failed, a general I/O error is reported.
    const int error = fd < 0 ? errno : EIO;
    if (fd >= 0)
      ::close(fd);
    gOut->setLevel(2) << "Cache file " << file << " cannot be read: " << std::strerror(error) << "."
                      << std::endl
                      << "It is kept as it is, and the sets of this run are not saved in it."
                      << std::endl;
    // SaveCache does nothing while this is set, and only a successful Remove clears it. The run
    // goes on with the sets it computes itself.
    unreadable = true;
    return;
  }
  gOut->setLevel(2) << "Loading cache " << file << "." << std::endl;
  ReadFrom(in, file);
  in.close();
}

void CSetCache::ReadFrom(iBinstream& is, const char* source)
{
  if (!gLocalDatabase)
    throw CFatalLibException("cannot read cache from binstream while using server database");
  CacheFileReader r{is, source};
  std::string created = r.Text("creation date");
  std::string changed = r.Text("modification date");
  int major = r.Int("version");
  int minor = r.Int("version");
  int patch = r.Int("version");
  // All three numbers must match exactly, because label indexes have a meaning only within one
  // state of the database. A file of patch 4 is refused under patch 5 even if every index in it
  // exists.
  if (major != kDatabaseMajor || minor != kDatabaseMinor || patch != gDatabasePatch)
    throw CFatalIntLibException("Incompatible cache version ", kSource, kVersionLine)
        << major << '.' << minor << '.' << patch << '.';
  int nRes = r.Count("residue entry count");
  int nTfo = r.Count("transfo entry count");
  gOut->setLevel(3) << "Loading set cache with size= " << nRes << "+" << nTfo << std::endl;

  // Both kinds are collected here first, so an error in the last transform entry leaves no residue
  // set behind in the cache.
  std::vector<std::pair<CResQ, CResLSet>> res;
  std::vector<std::pair<CTfoQ, CTfoLSet>> tfo;
  try {
    r.Entries<CResQ, CResLSet, CResL>(nRes, res);
    r.Entries<CTfoQ, CTfoLSet, CTfoL>(nTfo, tfo);
  } catch (Mismatch& m) {
    // Made from another database (one replaced under the same version): its numbers mean
    // other labels here. The sets are computed anew and the next save replaces the file.
    gOut->setLevel(2) << "Warning: cache file " << source << " refers to label " << m.index
                      << ", which the loaded database does not hold as such; the cache file is "
                         "discarded and will be rebuilt."
                      << std::endl;
    // A normal return, so LoadCache does not fail. The dates and the modified flag stay as they
    // were, and the file is replaced only after a newly computed set has marked the cache.
    return;
  }

  CopyField(creationDate, sizeof creationDate, created.c_str());
  CopyField(modificationDate, sizeof modificationDate, changed.c_str());
  // Serves both maps. The sorted count is carried over with the labels, so GetSet does not repeat
  // a diversity sort that the file already holds.
  auto merge = [](auto& map, auto& entries) {
    for (auto& entry : entries) {
      auto& set = map[entry.first];
      for (CLabel* label : entry.second)
        set.push_back(label);
      set.SetSortedCount(entry.second.GetSortedCount());
    }
  };
  merge(resSets, res);
  merge(tfoSets, tfo);
}

void CSetCache::SaveCache()
{
  if (!gLocalDatabase || !modified || unreadable)
    return;
  TemporaryFile::RemoveStale(name);
  TemporaryFile temp(name);
  ozfBinstream out;
  // The stream is opened only on an existing temporary file, hence the two separate tests below.
  if (temp.IsOpen())
    out.open(temp.GetName(), 1, binmode::out);
  if (!temp.IsOpen() || out.fail())
    throw CFatalIntLibException("Cannot open cache file ", kSource, kOpenLine) << name << ".";
  // Stays in force until the method ends, so it covers the writing, the closing and the Commit.
  SigintHeldOff held;
  gOut->setLevel(3) << "Saving cache " << name << "." << std::endl;
  out << *this;
  out.close();
  // Closing writes out what is still buffered, so a full disk may show only now; that is why the
  // test follows close. Commit runs only if the stream is good, and the old file survives a failed
  // write. EIO stands in when errno holds no reason.
  if (out.fail() || !temp.Commit())
    throw CFatalLibException("Cannot write cache file ")
        << name << ": " << std::strerror(errno != 0 ? errno : EIO) << ".";
  // Cleared last: after a throw the cache still counts as modified, and a later SaveCache tries
  // again.
  modified = false;
}

int CSetCache::Remove()
{
  // The sets go even when the file cannot be deleted or does not exist.
  resSets.clear();
  tfoSets.clear();
  if (std::remove(name) != 0)
    return -1;
  // The unreadable file is gone, so saving under this name may start again.
  unreadable = false;
  return 0;
}

template <class Query, class Set, class Map>
Set& CSetCache::GetSet(Map& sets, LabelSet& all, CDatabase& db, const Query& q, bool sort,
                       unsigned int n, float ratio,
                       Set* (CSetCache::*fromServer)(CDatabase&, const Query&, bool, unsigned int,
                                                     float))
{
  // Makes an empty entry for a new query. Empty is also the mark for "not computed", so a query
  // that matched nothing is searched again at each request.
  Set* s = &sets[q];
  if (s->empty()) {
    std::unique_ptr<LabelSet> found;
    if (!gLocalDatabase) {
      try {
        // The server gets the ratio 1.0: the script's ratio is applied here.
        found.reset((this->*fromServer)(db, q, sort, n, 1.0f));
      } catch (CException& e) {
        gOut->setLevel(2) << "An error occured during set fetching from server, "
                          << "reverting permanently to local database:" << std::endl
                          << '\t' << e << std::endl;
        RevertToLocal(db);
        // The fall-back emptied the cache and loaded its file: find the entry again.
        s = &sets[q];
      }
    }
    // After a fall-back the cache file may already have supplied the set, so it is tested again. A
    // server reply counts even when it is empty: no local search follows it.
    if (!found && s->empty())
      found.reset(all.Select(q));
    if (found) {
      // Assigns through the common base because found may come from Select or from the server. The
      // entry itself stays in place, so references to it remain valid.
      s->LabelSet::operator=(*found);
      modified = true;
    }
    if (s->empty()) {
      modified = false;
      return *s;
    }
  }
  if (n == 0)
    n = static_cast<unsigned int>(s->size());
  // Rounds up: n = 25 with ratio 0.5 gives 12.5 and so 13 labels, while a set of 10 labels limits
  // the target to 10. The comparison is made in double before the conversion, because a value too
  // large for unsigned int must not be converted; zero and negative values give 0.
  double wanted = std::ceil(static_cast<long long>(n) * ratio);
  // Beyond the set's size every label is sorted anyway.
  unsigned int target = wanted >= static_cast<double>(s->size())
                            ? static_cast<unsigned int>(s->size())
                        : wanted > 0 ? static_cast<unsigned int>(wanted)
                                     : 0u;
  // The sorted part only grows. With 13 labels sorted, a request for 10 returns at once and one
  // for 20 extends it.
  if (!sort || s->GetSortedCount() >= target || s->GetSortedCount() >= s->size())
    return *s;
  s->SortByDiversity(target);
  // A longer sorted part is worth saving even though the labels are the same.
  modified = true;
  return *s;
}

// Ties the shared algorithm to the residue map, the database's residue labels and the matching
// server request.
CResLSet& CSetCache::GetResSet(CDatabase& db, const CResQ& q, bool sort, unsigned int n,
                               float ratio)
{
  return GetSet<CResQ, CResLSet>(resSets, db.confos, db, q, sort, n, ratio,
                                 &CSetCache::GetResSetFromServer);
}

CTfoLSet& CSetCache::GetTfoSet(CDatabase& db, const CTfoQ& q, bool sort, unsigned int n,
                               float ratio)
{
  return GetSet<CTfoQ, CTfoLSet>(tfoSets, db.transfos, db, q, sort, n, ratio,
                                 &CSetCache::GetTfoSetFromServer);
}

CResLSet* CSetCache::GetResSetFromServer(CDatabase&, const CResQ& q, bool sort, unsigned int n,
                                         float ratio)
{
  return FetchSet<CResLSet>(kServiceResSetByQuery, q, sort, n, ratio);
}

CTfoLSet* CSetCache::GetTfoSetFromServer(CDatabase&, const CTfoQ& q, bool sort, unsigned int n,
                                         float ratio)
{
  return FetchSet<CTfoLSet>(kServiceTfoSetByQuery, q, sort, n, ratio);
}

iBinstream& operator>>(iBinstream& is, CSetCache& cache)
{
  // The name serves only as the source in messages; the data comes from the stream. A file with
  // mismatched labels adds nothing, yet the call returns normally.
  cache.ReadFrom(is, cache.GetName());
  return is;
}

oBinstream& operator<<(oBinstream& os, CSetCache& cache)
{
  if (!gLocalDatabase)
    throw CFatalLibException("cannot write cache to binstream while using server database");
  // Updates the date before it is written, which is why the cache is not const here. The modified
  // flag is left to SaveCache, which knows whether the file was completed.
  cache.Touch();
  os << cache.creationDate << cache.modificationDate << kDatabaseMajor << kDatabaseMinor
     << gDatabasePatch;
  int nRes = static_cast<int>(cache.resSets.size());
  int nTfo = static_cast<int>(cache.tfoSets.size());
  os << nRes;
  gOut->setLevel(3) << "Dumping set cache with size= " << nRes << "+" << std::flush;
  os << nTfo;
  gOut->setLevel(3) << nTfo << std::endl;
  // Labels are written as index numbers, not as contents, so the data can be read back only with
  // the database it was written from. The two counts come first because the reader needs them
  // before the indexes.
  auto entries = [&os](const auto& map) {
    for (const auto& entry : map) {
      os << entry.first << static_cast<int>(entry.second.size())
         << static_cast<int>(entry.second.GetSortedCount());
      for (const CLabel* label : entry.second)
        os << CDatabase::GetLabelIndex(label);
    }
  };
  entries(cache.resSets);
  entries(cache.tfoSets);
  return os;
}

std::ostream& operator<<(std::ostream& os, const CSetCache& cache)
{
  os << "  Cache Name: " << cache.name << std::endl;
  os << "  Cache size: " << cache.resSets.size() << "+" << cache.tfoSets.size() << std::endl;
  os << "  Creation Date: " << cache.creationDate << std::endl;
  os << "  Modification Date: " << cache.modificationDate << std::endl;
  os << "  Query: " << std::endl;
  for (const auto& entry : cache.resSets)
    os << entry.first << "         Set size: " << entry.second.size() << std::endl;
  os << std::endl;
  for (const auto& entry : cache.tfoSets)
    os << entry.first << "         Set size: " << entry.second.size() << std::endl;
  return os;
}
