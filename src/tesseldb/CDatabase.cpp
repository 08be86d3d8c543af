// The fragment database: construction, file load and save, notes, display and label indexes.
#include "tesseldb/CDatabase.h"

#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CLabel.h"
#include "tesseldb/DuplicateIndex.h"
#include "tesseldb/SafeSave.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "molbase/zfstream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>

int gDatabasePatch = 0;

namespace {
const char* const kSource = "src/CDatabase";
// The lines of the internal errors of the index look-ups, which callers report as they are.
constexpr int kLabelIndexLine = 113;
constexpr int kLabelLine = 130;

std::map<const CLabel*, int> gLabelToIndex;
std::map<int, CLabel*> gIndexToLabel;

const char* const kHeader = "TESSEL fragment database: residue conformations and transforms.\n"
                            "Binary encoding, gzip-compressed.\n"
                            "File generated from TESSEL version tessel-3.3.2.\n"
                            "Do no edit this file.\n";

void Today(char* buffer, std::size_t size)
{
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(buffer, size, "%Y/%m/%d", &local);
}

// Copies at most size - 1 characters and terminates: longer texts are cut to the field.
void CopyField(char* field, std::size_t size, const char* text)
{
  std::size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// What a read must find, for the message when it does not.
class Reader {
public:
  Reader(iBinstream& is, const char* source) : mIs(is), mSource(source) {}

  std::string Text(const char* what)
  {
    char* text = nullptr;
    mIs >> &text;
    std::unique_ptr<char[]> owned(text);
    Check(what);
    return text;
  }
  int Int(const char* what)
  {
    int v = 0;
    mIs >> v;
    Check(what);
    return v;
  }
  int Count(const char* what)
  {
    int n = Int(what);
    if (n < 0)
      throw CFatalLibException("Database ")
          << mSource << " is corrupt: negative " << what << " (" << n << ").";
    return n;
  }
  void Check(const char* what, int k = 0, int n = 0)
  {
    if (!mIs.fail())
      return;
    CFatalLibException e("Database ");
    e << mSource << " is truncated or corrupt: cannot read the " << what;
    if (n > 0)
      e << " " << k << " of " << n;
    throw e << ".";
  }

private:
  iBinstream& mIs;
  const char* mSource;
};

// Numbers the labels 0, 1, ... in the order given, the order of the file: numbers hold for
// those labels alone.
void NumberLabels(const std::vector<CLabel*>& order)
{
  gIndexToLabel.clear();
  gLabelToIndex.clear();
  int index = 0;
  for (CLabel* label : order) {
    gIndexToLabel[index] = label;
    gLabelToIndex[label] = index;
    ++index;
  }
}

// Reads the labels of one section; they are kept (in `kept`) or deleted as the mask says.
template <class Label>
void ReadLabels(Reader& r, iBinstream& is, int n, bool keep, const char* what,
                std::vector<std::unique_ptr<CLabel>>& kept)
{
  for (int k = 0; k < n; ++k) {
    std::unique_ptr<CLabel> label(new Label);
    is >> *label;
    r.Check(what, k + 1, n);
    if (keep)
      kept.push_back(std::move(label));
  }
}
} // namespace

CDatabase::CDatabase() : loadMask(3)
{
  CopyField(creator, sizeof creator, get_user_name());
  Today(date, sizeof date);
}

CDatabase::~CDatabase()
{
  // The index maps forget the labels too: a later label at a freed address must not
  // inherit a number.
  for (LabelSet* set : {static_cast<LabelSet*>(&confos), static_cast<LabelSet*>(&transfos)})
    for (CLabel* label : *set) {
      auto found = gLabelToIndex.find(label);
      if (found != gLabelToIndex.end()) {
        auto back = gIndexToLabel.find(found->second);
        if (back != gIndexToLabel.end() && back->second == label)
          gIndexToLabel.erase(back);
        gLabelToIndex.erase(found);
      }
      delete label;
    }
}

void CDatabase::Load()
{
  struct stat st;
  if (::stat(gDatabaseFile, &st) != 0 && errno == ENOENT) {
    // A first run: the new, empty database becomes the file.
    Save();
    return;
  }
  // An existing file that cannot be read is the user's database all the same: refuse it
  // rather than replace it.
  if (::stat(gDatabaseFile, &st) == 0 && S_ISDIR(st.st_mode))
    throw CFatalLibException("Cannot read database file ")
        << gDatabaseFile << ": " << std::strerror(EISDIR) << ".";
  izfBinstream in;
  errno = 0;
  in.open(gDatabaseFile, binmode::in);
  if (in.fail())
    throw CFatalLibException("Cannot read database file ")
        << gDatabaseFile << ": " << std::strerror(errno != 0 ? errno : EIO) << ".";
  gOut->setLevel(2) << "Loading database " << gDatabaseFile << "." << std::endl;
  std::string source = std::string("file ") + gDatabaseFile;
  ReadDatabase(in, *this, source.c_str());
  in.close();
}

void CDatabase::Save()
{
  TemporaryFile::RemoveStale(gDatabaseFile);
  TemporaryFile temp(gDatabaseFile);
  ozfBinstream out;
  if (temp.IsOpen())
    out.open(temp.GetName(), 1, binmode::out);
  if (!temp.IsOpen() || out.fail())
    throw CFatalLibException("Cannot open database file ") << gDatabaseFile << '.';
  SigintHeldOff held;
  gOut->setLevel(2) << "Saving database " << gDatabaseFile << "." << std::endl;
  out << *this;
  out.close();
  if (out.fail() || !temp.Commit())
    throw CFatalLibException("Cannot write database file ")
        << gDatabaseFile << ": " << std::strerror(errno != 0 ? errno : EIO) << ".";
  // The file now holds every label, transfos first: number them as its next read would, so
  // that the set cache can name the labels built since the last read.
  std::vector<CLabel*> order(transfos.begin(), transfos.end());
  order.insert(order.end(), confos.begin(), confos.end());
  NumberLabels(order);
}

void CDatabase::AddNote(const char* text)
{
  char today[16];
  Today(today, sizeof today);
  notes.push_back(std::string(today) + "  " + text);
}

void CDatabase::Display() const
{
  Messagestream& out = gOut->setLevel(2);
  out << "Notes: " << std::endl;
  out << "  Database created on : " << date << " by " << creator << std::endl;
  out << "  Database version " << kDatabaseMajor << "." << kDatabaseMinor << "." << gDatabasePatch
      << std::endl;
  for (const std::string& note : notes)
    out << "  " << note << std::endl;
}

int CDatabase::GetLabelIndex(const CLabel* label)
{
  auto found = gLabelToIndex.find(label);
  if (found == gLabelToIndex.end()) {
    const t_Property* file = label != nullptr ? label->GetFileName() : nullptr;
    throw CFatalIntLibException("Label ", kSource, kLabelIndexLine)
        << (file != nullptr ? static_cast<const char*>(*file) : "") << " not found.";
  }
  return found->second;
}

CLabel* CDatabase::GetLabel(int index)
{
  auto found = gIndexToLabel.find(index);
  if (found == gIndexToLabel.end())
    throw CFatalIntLibException("Label ", kSource, kLabelLine) << index << " not found.";
  return found->second;
}

// Everything is read before anything is stored, so a refused or damaged file leaves the
// database, the index maps and gDatabasePatch as they were.
void ReadDatabase(iBinstream& is, CDatabase& db, const char* source)
{
  Reader r(is, source);
  r.Text("header");
  std::string date = r.Text("date");
  std::string creator = r.Text("creator");
  int major = r.Int("version");
  int minor = r.Int("version");
  int patch = r.Int("version");
  if (minor != kDatabaseMinor)
    throw CFatalLibException("Incompatible database version ")
        << major << '.' << minor << '.' << patch << ".  Database version " << kDatabaseMajor << '.'
        << kDatabaseMinor << ".0 or higher is required.";

  bool keepTfo = db.loadMask & 2, keepRes = db.loadMask & 1;
  std::vector<std::unique_ptr<CLabel>> tfos, res;
  int nTfo = r.Count("transfo count");
  if (keepTfo)
    gOut->setLevel(2) << "Loading " << nTfo << " transfos." << std::endl;
  ReadLabels<CTfoL>(r, is, nTfo, keepTfo, "transfo", tfos);
  int nRes = r.Count("confo count");
  if (keepRes)
    gOut->setLevel(2) << "Loading " << nRes << " confos." << std::endl;
  ReadLabels<CResL>(r, is, nRes, keepRes, "confo", res);
  int nNotes = r.Count("note count");
  std::vector<std::string> notes;
  for (int k = 0; k < nNotes; ++k) {
    notes.push_back(r.Text("note"));
  }

  gDatabasePatch = patch;
  CopyField(db.date, sizeof db.date, date.c_str());
  CopyField(db.creator, sizeof db.creator, creator.c_str());
  std::vector<CLabel*> order;
  for (auto* section : {&tfos, &res})
    for (std::unique_ptr<CLabel>& label : *section)
      order.push_back(label.get());
  NumberLabels(order);
  for (std::unique_ptr<CLabel>& label : tfos)
    db.transfos.push_back(label.release());
  for (std::unique_ptr<CLabel>& label : res)
    db.confos.push_back(label.release());
  db.notes.insert(db.notes.end(), notes.begin(), notes.end());
}

iBinstream& operator>>(iBinstream& is, CDatabase& db)
{
  ReadDatabase(is, db, "stream");
  return is;
}

oBinstream& operator<<(oBinstream& os, const CDatabase& db)
{
  os << kHeader << db.date << db.creator << kDatabaseMajor << kDatabaseMinor << kDatabaseWritePatch;
  os << static_cast<int>(db.transfos.size());
  for (const CLabel* label : db.transfos)
    os << *label;
  os << static_cast<int>(db.confos.size());
  for (const CLabel* label : db.confos)
    os << *label;
  os << static_cast<int>(db.notes.size());
  for (const std::string& note : db.notes)
    os << note.c_str();
  gDatabasePatch = kDatabaseWritePatch;
  return os;
}

std::ostream& operator<<(std::ostream& os, const CDatabase& db)
{
  os << db.transfos.size() << " transfos -------------------------------" << std::endl;
  for (const CLabel* label : db.transfos)
    os << *label << std::endl;
  os << db.confos.size() << " confos ---------------------------------" << std::endl;
  for (const CLabel* label : db.confos)
    os << *label << std::endl;
  return os;
}
