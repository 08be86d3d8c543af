// cladon's engine: residue intersection and type generalisation, the pair and comparison
// modes, the threaded all-pairs matrix with its progress bar, and complete-linkage clustering.
#include "cladon/CRmsEngine.h"

#include "cladon/ClusterWindow.h"
#include "cladon/Flags.h"
#include "cladon/ForEach.h"

#include "molbase/CException.h"
#include "molbase/CompleteLinkage.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "molbase/ResidueType.h"
#include "molbase/TemporaryFile.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <string>

namespace cladon {

namespace {
const char* const kProgram = "cladon";
const char* const kVersion = "4.0";

const char* nameOf(const CFragHandler& h)
{
  return h.GetName() ? h.GetName() : "(null)";
}
} // namespace

void* __redirect(void* arg)
{
  WorkerRecord* record = static_cast<WorkerRecord*>(arg);
  // Nothing catches an error on a worker: it is handed to the thread that joins.
  try {
    if (__compare)
      record->engine->ComputePartialComparison(record->thread, record->results);
    else
      record->engine->ComputePartialMatrix(record->thread);
  } catch (...) {
    record->engine->fail(std::current_exception());
  }
  return nullptr;
}

const char* const CRmsEngine::kViewerFile = "/tmp/rasmol.pdb";

unsigned CRmsEngine::ThreadsFor(std::uint64_t items)
{
  // Far more threads than any machine runs at once gain nothing and may not be granted.
  const std::uint64_t kMaxThreads = 1024;
  return unsigned(std::min<std::uint64_t>({__nb_threads, items, kMaxThreads}));
}

CRmsEngine::CRmsEngine() = default;
CRmsEngine::~CRmsEngine() = default;

void CRmsEngine::AddFrag(const char* name)
{
  if (name == nullptr)
    return;
  CFragHandler handler(name);
  handler.Load();
  mFrags.push_back(handler);
}

void CRmsEngine::SetPdbAlignFile(const char* name)
{
  if (name == nullptr) {
    mAlignFile.reset();
    return;
  }
  mAlignFile.reset(new char[std::strlen(name) + 1]);
  std::strcpy(mAlignFile.get(), name);
}

std::uint64_t CRmsEngine::PairIndex(unsigned i, unsigned j, unsigned n)
{
  // Row i starts after the i rows above it, of n - 1, n - 2 ... entries.
  return std::uint64_t(i) * n - std::uint64_t(i) * (i + 3) / 2 + j - 1;
}

std::pair<unsigned, unsigned> CRmsEngine::PairOfIndex(std::uint64_t k, unsigned n)
{
  const long double twoN = 2.0L * n;
  long double root = std::sqrt((1.0L - twoN) * (1.0L - twoN) - 8.0L * k);
  long double guess = std::floor((twoN - root - 1.0L) / 2.0L);
  unsigned i = guess < 0 ? 0u : unsigned(guess);
  // The root is rounded: settle i so that row i holds k.
  while (i > 0 && PairIndex(i, i + 1, n) > k)
    --i;
  while (i + 2 < n && PairIndex(i + 1, i + 2, n) <= k)
    ++i;
  const unsigned j = unsigned(k - PairIndex(i, i + 1, n) + i + 1);
  return {i, j};
}

std::uint64_t CRmsEngine::PairCount(std::uint64_t n)
{
  if (n < 2)
    return 0;
  // The even one of n and n - 1 is halved first: the product then fits for n < 2^32.
  return n % 2 == 0 ? (n / 2) * (n - 1) : n * ((n - 1) / 2);
}

std::uint64_t CRmsEngine::ClusteringBytes(std::uint64_t n)
{
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (n >= (std::uint64_t(1) << 32))
    return kMax;
  // The engine's matrix and the copy that the complete linkage works on.
  const std::uint64_t perPair = 2 * sizeof(float);
  const std::uint64_t pairs = PairCount(n);
  return pairs > kMax / perPair ? kMax : pairs * perPair;
}

namespace {
// Bytes in GiB, one decimal.
std::string gib(std::uint64_t bytes)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(bytes) / (1024.0 * 1024.0 * 1024.0));
  return text;
}

CException tooManyToCluster(std::uint64_t n)
{
  CException e("Too many structures to cluster: the distance matrix of ");
  e << (unsigned long)n << " structures needs " << gib(CRmsEngine::ClusteringBytes(n)).c_str()
    << " GiB";
  return e;
}
} // namespace

void CRmsEngine::RequireMatrixFits(std::uint64_t n, std::uint64_t available)
{
  const std::uint64_t addressable = std::numeric_limits<std::ptrdiff_t>::max();
  available = std::min(available, addressable);
  if (ClusteringBytes(n) > available)
    throw tooManyToCluster(n) << ", and " << gib(available).c_str()
                              << " GiB of memory are available";
}

std::uint64_t CRmsEngine::AvailableMemory()
{
  std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0)
    available = std::uint64_t(pages) * std::uint64_t(pageSize);
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    available = std::min<std::uint64_t>(available, limit.rlim_cur);
  return available;
}

float CRmsEngine::Distance(int i, int j) const
{
  if (!mMatrix)
    return -1;
  if (i == j)
    return 0;
  const unsigned a = unsigned(std::min(i, j)), b = unsigned(std::max(i, j));
  return mMatrix[PairIndex(a, b, unsigned(mFrags.size()))];
}

t_Residue* CRmsEngine::GeneralizeBase(t_Residue* a, t_Residue* b)
{
  if (a == b)
    return a;
  if ((a->is_Purine() && b->is_Pyrimidine()) || (a->is_Pyrimidine() && b->is_Purine()))
    return r_RNA;
  if (a->is_Purine() && b->is_Purine())
    return r_Purine;
  if (a->is_Pyrimidine() && b->is_Pyrimidine())
    return r_Pyrimidine;
  if (a->is_RNA() || b->is_RNA())
    return r_RNA;
  if (a->is_AminoAcid() && b->is_AminoAcid())
    return r_AminoAcid;
  throw CFatalIntLibException("Unsupported type correspondence: ", __FILE__, __LINE__)
      << (const char*)*a << " with " << (const char*)*b;
}

namespace {

// Reports the identifiers of set outside common and keeps the others.
void reduce(CResIdSet& set, const CResIdSet& common, const char* use)
{
  CResIdSet unused;
  std::set_difference(set.begin(), set.end(), common.begin(), common.end(),
                      std::inserter(unused, unused.end()));
  if (!unused.empty())
    std::cerr << "Residues " << unused << " not used in " << use << std::endl;
  CResIdSet kept;
  std::set_intersection(set.begin(), set.end(), common.begin(), common.end(),
                        std::inserter(kept, kept.end()));
  set.swap(kept);
}

// The identifiers of the first handler that every handler holds. Each handler's part is
// looked up on the threads.
CResIdSet commonIds(const std::vector<CFragHandler>& frags, unsigned threads)
{
  const CResIdSet& first = frags.front().GetIds();
  const std::vector<CResId> ids(first.begin(), first.end());
  std::vector<std::vector<char>> held(frags.size());
  ForEach(1, frags.size(), threads, [&](std::size_t f) {
    const CResIdSet& mine = frags[f].GetIds();
    held[f].resize(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k)
      held[f][k] = mine.count(ids[k]) != 0;
  });
  CResIdSet common;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    bool everywhere = true;
    for (std::size_t f = 1; f < frags.size() && everywhere; ++f)
      everywhere = held[f][k] != 0;
    if (everywhere)
      common.insert(common.end(), ids[k]);
  }
  return common;
}

// The generalised type of each identifier of set over every handler, folded in handler
// order (the first unsupported pair in that order is the error); the handlers' own types are
// looked up on the threads.
std::vector<t_Residue*> generalizedTypes(const std::vector<CFragHandler>& frags,
                                         const CResIdSet& set, unsigned threads,
                                         const CFragHandler::SharedAtoms& shared)
{
  const std::vector<CResId> ids(set.begin(), set.end());
  std::vector<std::vector<t_Residue*>> typesOf(frags.size());
  ForEach(0, frags.size(), threads, [&](std::size_t f) {
    typesOf[f].reserve(ids.size());
    for (const CResId& id : ids)
      typesOf[f].push_back(frags[f].GetResidueType(id));
  });
  std::vector<t_Residue*> types = typesOf.front();
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // A position of shared atoms takes its one type, or the nucleotide family.
    const bool byAtoms = k < shared.size() && !shared[k].empty();
    for (std::size_t f = 1; f < frags.size(); ++f)
      types[k] = !byAtoms                    ? CRmsEngine::GeneralizeBase(types[k], typesOf[f][k])
                 : types[k] == typesOf[f][k] ? types[k]
                                             : r_NucleicAcid;
  }
  return types;
}

bool isNucleotide(const CFragHandler& h, const CResId& id, const AbstractResidue& r)
{
  return (r.GetType() != nullptr && r.GetType()->is_NucleicAcid()) || h.IsModified(id);
}

// "OMC in a.pdb, rC in b.pdb": each residue type of the position with the first file that
// holds it.
std::string typesAt(const std::vector<CFragHandler>& frags, const CResId& id)
{
  std::vector<const t_Residue*> seen;
  std::string text;
  for (const CFragHandler& h : frags) {
    const AbstractResidue* r = h.GetResidue(id);
    if (r == nullptr || std::find(seen.begin(), seen.end(), r->GetType()) != seen.end())
      continue;
    seen.push_back(r->GetType());
    text += std::string(text.empty() ? "" : ", ") +
            (r->GetType() ? (const char*)*r->GetType() : "(none)") + " in " + nameOf(h);
  }
  return text;
}

// The positions of set whose nucleotides include a modified one and are not all of one type:
// compared on the atoms every file's residue holds (only the sugar and the phosphate when the
// bases are attached through different atoms). A position without such an atom leaves the
// set. notes, when given, gets a line per position.
CFragHandler::SharedAtoms sharedAtoms(const std::vector<CFragHandler>& frags, CResIdSet& set,
                                      std::map<CResId, std::string>* notes)
{
  // Most runs compare models without a modified nucleotide: nothing to look at.
  CResIdSet modifiedIds;
  for (const CFragHandler& h : frags)
    modifiedIds.insert(h.GetModified().begin(), h.GetModified().end());
  CFragHandler::SharedAtoms shared;
  CResIdSet kept;
  for (const CResId& id : set) {
    if (!modifiedIds.count(id)) {
      shared.emplace_back();
      kept.insert(kept.end(), id);
      continue;
    }
    std::vector<const AbstractResidue*> residues;
    bool modified = false, nucleotides = true;
    for (const CFragHandler& h : frags) {
      const AbstractResidue* r = h.GetResidue(id);
      residues.push_back(r);
      nucleotides = nucleotides && r != nullptr && isNucleotide(h, id, *r);
      modified = modified || h.IsModified(id);
    }
    bool oneType = true;
    for (const AbstractResidue* r : residues)
      oneType = oneType && r != nullptr && r->GetType() == residues.front()->GetType();
    if (!modified || !nucleotides || (oneType && !frags.front().IsModified(id))) {
      shared.emplace_back();
      kept.insert(kept.end(), id);
      continue;
    }
    const t_Atom* glycosidic = CFragHandler::GlycosidicAtom(*residues.front());
    bool sameBase = glycosidic != nullptr;
    for (const AbstractResidue* r : residues)
      sameBase = sameBase && CFragHandler::GlycosidicAtom(*r) == glycosidic;
    std::vector<const t_Atom*> atoms = CFragHandler::ComparedAtomTypes(*residues.front(), sameBase);
    for (const AbstractResidue* r : residues)
      atoms.erase(std::remove_if(atoms.begin(), atoms.end(),
                                 [r](const t_Atom* t) { return !r->exists(t); }),
                  atoms.end());
    if (notes != nullptr && (!oneType || atoms.empty())) {
      // The bases matter to all-atom and base mode only.
      const bool bases = !sameBase && !(!__all_atoms && __backbone_only);
      std::ostringstream note;
      if (atoms.empty())
        note << "left out: its residues share no atom to compare";
      else
        note << "compared on the " << atoms.size()
             << (bases ? " sugar and phosphate atoms" : " atoms") << " its residues share";
      note << " (" << typesAt(frags, id) << (bases ? "; the bases are attached differently)" : ")");
      (*notes)[id] = note.str();
    }
    if (atoms.empty())
      continue;
    shared.push_back(atoms);
    kept.insert(kept.end(), id);
  }
  set.swap(kept);
  return shared;
}

// Why each residue of requested outside common is left out: the files that lack it, and
// those whose residue validation dropped.
std::map<CResId, std::string> leftOut(const std::vector<CFragHandler>& frags,
                                      const CResIdSet& requested, const CResIdSet& common)
{
  std::map<CResId, std::string> notes;
  for (const CResId& id : requested) {
    if (common.count(id))
      continue;
    std::size_t count[2] = {0, 0}; // missing, incomplete
    const CFragHandler* first[2] = {nullptr, nullptr};
    for (const CFragHandler& h : frags)
      if (h.GetResidue(id) == nullptr) {
        const int incomplete = h.GetIncomplete().count(id) ? 1 : 0;
        if (count[incomplete]++ == 0)
          first[incomplete] = &h;
      }
    std::ostringstream note;
    note << "left out:";
    for (int incomplete : {0, 1}) {
      if (count[incomplete] == 0)
        continue;
      note << (incomplete && count[0] ? ";" : "")
           << (incomplete ? " incomplete in " : " missing in ") << nameOf(*first[incomplete]);
      if (count[incomplete] > 1)
        note << " and " << count[incomplete] - 1
             << (count[incomplete] == 2 ? " other file" : " other files");
      if (incomplete)
        note << " (atoms of its type missing)";
    }
    notes[id] = note.str();
  }
  return notes;
}

// One line per reason, naming its residues: the waters of a structure missing in every model
// (with -n) make one line, not hundreds.
std::vector<std::string> groupedNotes(const std::map<CResId, std::string>& notes)
{
  std::vector<std::pair<std::string, CResIdSet>> grouped;
  for (const std::pair<const CResId, std::string>& note : notes) {
    auto same = std::find_if(
        grouped.begin(), grouped.end(),
        [&](const std::pair<std::string, CResIdSet>& g) { return g.first == note.second; });
    if (same == grouped.end())
      same = grouped.insert(grouped.end(), {note.second, CResIdSet()});
    same->second.insert(note.first);
  }
  std::vector<std::string> lines;
  for (const std::pair<std::string, CResIdSet>& g : grouped) {
    std::ostringstream line;
    line << (g.second.size() == 1 ? "residue " : "residues ") << g.second << " " << g.first;
    lines.push_back(line.str());
  }
  return lines;
}

// Two lists of one length pair their atoms by rank: they must then hold the same atom types
// rank by rank, or an RMSD would be taken between unrelated atoms. Lists of different
// lengths are reported by the superposition itself.
void checkAtomPairing(const CFragHandler& first, const CFragHandler& other,
                      const CFragHandler::AtomList& a, const CFragHandler::AtomList& b)
{
  if (a.size() != b.size())
    return;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const t_Atom* ta = a[i].Local().GetType();
    const t_Atom* tb = b[i].Local().GetType();
    if (ta == tb)
      continue;
    // The glycosidic nitrogens of a purine and a pyrimidine stand for each other.
    const bool glycosidic = (ta->is_N9() || ta->is_N1()) && (tb->is_N9() || tb->is_N1());
    if (!glycosidic)
      throw CException("Atoms do not correspond (")
          << nameOf(first) << ": " << (const char*)*ta << ")  vs (" << nameOf(other) << ": "
          << (const char*)*tb << ")";
  }
}

} // namespace

void CRmsEngine::Initialize()
{
  if (mFrags.empty())
    return;
  const unsigned threads = ThreadsFor(mFrags.size());
  if (mAlignSet.empty())
    mAlignSet = mFrags.front().GetIds();
  const bool defaultRmsd = mRmsdSet.empty();
  if (defaultRmsd)
    mRmsdSet = mFrags.front().GetIds();
  CResIdSet requested = mRmsdSet;
  if (defaultRmsd)
    requested.insert(mFrags.front().GetIncomplete().begin(), mFrags.front().GetIncomplete().end());
  const CResIdSet common = commonIds(mFrags, threads);

  reduce(mAlignSet, common, "alignment");
  reduce(mRmsdSet, common, "comparison");

  // Why each residue asked for is left out or compared on fewer atoms, by identifier.
  std::map<CResId, std::string> notes = leftOut(mFrags, requested, common);
  const bool sameSets = mAlignSet.size() == mRmsdSet.size() &&
                        std::equal(mAlignSet.begin(), mAlignSet.end(), mRmsdSet.begin());
  mRmsdShared = sharedAtoms(mFrags, mRmsdSet, &notes);
  if (sameSets) {
    mAlignSet = mRmsdSet;
    mAlignShared = mRmsdShared;
  } else {
    mAlignShared = sharedAtoms(mFrags, mAlignSet, nullptr);
  }
  mResidueNotes = groupedNotes(notes);

  mAlignTypes = generalizedTypes(mFrags, mAlignSet, threads, mAlignShared);
  mRmsdTypes = sameSets ? mAlignTypes : generalizedTypes(mFrags, mRmsdSet, threads, mRmsdShared);

  prepareHandlers();
}

void CRmsEngine::ReportResidues(std::ostream& os) const
{
  os << mRmsdSet.size() << (mRmsdSet.size() == 1 ? " residue compared" : " residues compared");
  if (!mRmsdSet.empty())
    os << ": " << mRmsdSet;
  os << std::endl;
  const bool sameSets = mAlignSet.size() == mRmsdSet.size() &&
                        std::equal(mAlignSet.begin(), mAlignSet.end(), mRmsdSet.begin());
  if (!sameSets) {
    os << mAlignSet.size() << (mAlignSet.size() == 1 ? " residue aligned" : " residues aligned");
    if (!mAlignSet.empty())
      os << ": " << mAlignSet;
    os << std::endl;
  }
  for (const std::string& note : mResidueNotes)
    os << note << std::endl;
}

void CRmsEngine::checkPairing(const CFragHandler& first, const CFragHandler& other)
{
  checkAtomPairing(first, other, first.GetAlignAtoms(), other.GetAlignAtoms());
  checkAtomPairing(first, other, first.GetRmsdAtoms(), other.GetRmsdAtoms());
}

void CRmsEngine::settle(CFragHandler& h)
{
  // Placed coordinates are computed lazily and without locks. The first structure's are read
  // by every worker that compares with it: they are made current before any worker starts.
  // Any other structure is read and moved by one thread at a time, and its reference is
  // gathered without placing its atoms.
  if (&h == &mFrags.front())
    h.Settle();
  h.SetReference();
}

void CRmsEngine::cutRanges(unsigned count, unsigned threads, bool skipFirst)
{
  mRanges.clear();
  const unsigned base = count / threads, longer = count % threads;
  int next = 0;
  for (unsigned t = 0; t < threads; ++t) {
    const unsigned size = base + (t < longer ? 1 : 0);
    const int first = next, last = next + int(size) - 1;
    mRanges.emplace_back(t == 0 && skipFirst ? first + 1 : first, last);
    next = last + 1;
  }
}

void CRmsEngine::fail(std::exception_ptr error)
{
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mError)
    mError = error;
  mFailed = true;
}

bool CRmsEngine::failed()
{
  return mFailed.load(std::memory_order_relaxed);
}

void CRmsEngine::runWorkers(unsigned count, ComparisonResults* results)
{
  std::vector<WorkerRecord> records(count);
  std::vector<pthread_t> threads(count);
  std::vector<bool> started(count, false);
  mError = nullptr;
  mFailed = false;
  for (unsigned t = 0; t < records.size(); ++t) {
    records[t] = WorkerRecord{this, t, results};
    started[t] = pthread_create(&threads[t], nullptr, __redirect, &records[t]) == 0;
  }
  // A slice whose thread could not be started is worked here, so that no pair is left out.
  for (unsigned t = 0; t < records.size(); ++t)
    if (!started[t])
      __redirect(&records[t]);
  for (unsigned t = 0; t < records.size(); ++t)
    if (started[t])
      pthread_join(threads[t], nullptr);
  mRanges.clear();
  if (mError) {
    std::exception_ptr error = mError;
    mError = nullptr;
    std::rethrow_exception(error);
  }
}

void CRmsEngine::ComputePartialComparison(unsigned thread, ComparisonResults* results)
{
  const std::pair<int, int> range = mRanges[thread];
  for (int f = range.first; f <= range.second; ++f) {
    if (failed())
      return;
    mFrags[0].Align(frag(f));
    const float r = mFrags[0].Rmsd(frag(f));
    std::lock_guard<std::mutex> lock(mMutex);
    results->emplace(r, &frag(f));
  }
}

void CRmsEngine::recordPair(unsigned i, unsigned j, float r)
{
  std::lock_guard<std::mutex> lock(mMutex);
  if (r > mMaxDistance) {
    mMaxDistance = r;
    mMostDistantA = &mFrags[i];
    mMostDistantB = &mFrags[j];
  }
  ++mDoneCount;
  if (float(mDoneCount) / float(mPairCount) >= mNextMark) {
    std::cout << "|" << std::flush;
    mNextMark += 0.05f;
  }
}

float CRmsEngine::pairDistance(unsigned i, unsigned j)
{
  if (__very_verbose) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFrags[i].TracePair(mFrags[j]);
  }
  // From the references gathered once: nothing is moved, so the pair needs no exclusion.
  CTransfo t;
  return mFrags[i].ReferenceSuperposition(mFrags[j], t);
}

void CRmsEngine::reportProgress(std::uint64_t done)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mDoneCount += done;
  while (float(mDoneCount) / float(mPairCount) >= mNextMark && mNextMark < 1) {
    std::cout << "|" << std::flush;
    mNextMark += 0.05f;
  }
}

void CRmsEngine::ComputePartialMatrix(unsigned thread)
{
  const unsigned n = unsigned(mFrags.size());
  // The engine lock is taken once per batch of pairs, not per pair, and the most distant pair
  // is kept per thread and settled after the join.
  const unsigned kBatch = 64;
  unsigned pending = 0;
  MostDistant& best = mThreadMostDistant[thread];
  for (std::size_t tile; (tile = mNextTile++) < mTiles.size();) {
    if (failed())
      return;
    const Tile& t = mTiles[tile];
    for (unsigned j = std::max(t.j0, t.i0 + 1); j < t.j1; ++j)
      for (unsigned i = t.i0; i < t.i1 && i < j; ++i) {
        const float r = pairDistance(i, j);
        const std::uint64_t k = PairIndex(i, j, n);
        mMatrix[k] = r;
        const MostDistant pair{r, k, i, j};
        if (pair.Beats(best))
          best = pair;
        if (++pending == kBatch) {
          reportProgress(pending);
          pending = 0;
        }
      }
  }
  if (pending > 0)
    reportProgress(pending);
}

void CRmsEngine::cutTiles(unsigned threads)
{
  // A tile pairs a block of rows with a longer run of later columns. The rows stay in the
  // core's cache for the whole tile, and each column structure is fetched once and compared
  // with every row before the next one: one structure fetched from memory per row count of
  // pairs. Tiles are taken in turn by whichever thread is free, so threads whose pairs run
  // slower take fewer.
  const std::size_t kRowBytes = 512 * 1024;
  const std::size_t kBytesPerAtom = 7 * sizeof(float); // gathered and centred, squared length
  const unsigned n = unsigned(mFrags.size());
  const std::size_t atoms = std::max<std::size_t>(
      {std::size_t(1), mFrags[0].GetAlignAtoms().size(), mFrags[0].GetRmsdAtoms().size()});
  unsigned rows = unsigned(std::clamp<std::size_t>(kRowBytes / (atoms * kBytesPerAtom), 1, 64));
  unsigned cols = 8 * rows;
  // The tiles of rows [i0, i0 + rows) start at column i0, so that the first one holds the
  // pairs within the block.
  auto forEachTile = [n](unsigned r, unsigned c, auto&& take) {
    for (unsigned i0 = 0; i0 + 1 < n; i0 += r)
      for (unsigned j0 = i0; j0 < n; j0 += c)
        take(Tile{i0, std::min(i0 + r, n), j0, std::min(j0 + c, n)});
  };
  auto tilesOf = [&](unsigned r, unsigned c) {
    std::uint64_t count = 0;
    forEachTile(r, c, [&count](const Tile&) { ++count; });
    return count;
  };
  // Enough tiles that no thread waits long for the last ones.
  while (tilesOf(rows, cols) < 16 * std::uint64_t(threads)) {
    if (cols > rows)
      cols = std::max(rows, cols / 2);
    else if (rows > 1)
      cols = --rows;
    else
      break;
  }
  mTiles.clear();
  forEachTile(rows, cols, [this](const Tile& t) { mTiles.push_back(t); });
  mNextTile = 0;
}

void CRmsEngine::placeStructures()
{
  // Where the pairs in order leave them: each structure superposed onto the one before it,
  // as that one was placed. The superpositions read only the references and the residues of
  // each structure are its own: both are done on the threads; only the motions chain.
  const std::size_t n = mFrags.size();
  const unsigned threads = ThreadsFor(n);
  std::vector<CTransfo> steps(n);
  ForEach(1, n, threads,
          [&](std::size_t b) { mFrags[b - 1].ReferenceSuperposition(mFrags[b], steps[b]); });
  for (std::size_t b = 1; b < n; ++b)
    steps[b] = mFrags[b - 1].Placement(mFrags[b], steps[b]);
  ForEach(1, n, threads, [&](std::size_t b) { mFrags[b].TransformResidues(steps[b]); });
}

void CRmsEngine::Execute()
{
  const std::size_t n = mFrags.size();
  if (n < 2)
    return;
  if (__compare)
    ReportResidues(std::cout);
  if (n == 2) {
    if (__verbose)
      std::cout << "- Alignment phase." << std::endl;
    mFrags[0].Align(mFrags[1]);
    if (__verbose)
      std::cout << "- Comparison phase." << std::endl;
    const float r = mFrags[0].Rmsd(mFrags[1]);
    std::cout << std::endl << "  RMSD = " << r << " Angstroms" << std::endl << std::endl;
  } else if (__compare) {
    ComparisonResults results;
    if (__nb_threads >= 2) {
      const unsigned threads = ThreadsFor(n);
      cutRanges(unsigned(n), threads, true);
      if (__verbose)
        std::cout << "- Alignment and comparison phase (mutli-threaded)." << std::endl;
      runWorkers(threads, &results);
    } else {
      if (__verbose)
        std::cout << "- Alignment phase." << std::endl;
      for (std::size_t f = 1; f < n; ++f)
        mFrags[0].Align(mFrags[f]);
      if (__verbose)
        std::cout << "- Comparison phase." << std::endl;
      for (std::size_t f = 1; f < n; ++f)
        results.emplace(mFrags[0].Rmsd(mFrags[f]), &mFrags[f]);
    }
    // Equal values in file order, as the unthreaded run inserts them, whatever order the
    // workers finished in.
    typedef std::pair<float, CFragHandler*> Result;
    std::vector<Result> ordered(results.begin(), results.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const Result& a, const Result& b) {
      return a.first < b.first ||
             (a.first == b.first && a.second->GetIndex() < b.second->GetIndex());
    });
    std::cout << std::endl
              << "Results of comparison with " << nameOf(mFrags[0]) << ":" << std::endl;
    for (const Result& result : ordered)
      std::cout << "  " << nameOf(*result.second) << ": " << result.first << " Angstroms"
                << std::endl;
    std::cout << std::endl;
  } else {
    if (__verbose)
      std::cout << "- Clustering phase." << std::endl;
    Cluster();
  }
  if (mAlignFile)
    writeAlignFile();
}

void CRmsEngine::WriteAlignmentHeader(oPdbstream& os)
{
  char remark[64];
  std::snprintf(remark, sizeof remark, "Alignment file generated by %s %s", kProgram, kVersion);
  os.putheader();
  os.putremark(220, remark);
}

void CRmsEngine::writeAlignFile()
{
  // Written beside the named file and put in its place only when complete, so that a failed
  // write (a full disk) leaves an earlier file as it was.
  const char* name = mAlignFile.get();
  StagedOutput staged(name);
  ofPdbstream out;
  if (staged.ready())
    out.open(staged.path());
  if (!staged.ready() || !out.is_open() || !out)
    throw CException("File ") << name << " cannot be written: " << std::strerror(errno);
  WriteAlignmentHeader(out);
  for (const CFragHandler& h : mFrags) {
    out << h;
    static_cast<std::ostream&>(out) << "TER" << '\n' << "REMARK" << '\n';
  }
  out.close(); // writes the END record
  if (!out)
    throw CException("File ") << name << " cannot be written.";
  if (!staged.commit())
    throw CException("File ") << name << " cannot be written: " << std::strerror(errno);
}

void CRmsEngine::Cluster()
{
  // Known before the matrix is computed: no run of hours ends in a window that cannot open.
  if (!__root_only)
    RequireClusterWindow();
  ComputeMatrix();
  groupFiles();

  if (__root_only)
    std::cout << mFrags.size() << " - " << mRoot->height << " A" << std::endl;
  else
    ShowClusterTree(mRoot);
}

void CRmsEngine::ComputeMatrix()
{
  // Refused before the matrix is made, and before any pair is computed.
  RequireMatrixFits(mFrags.size(), AvailableMemory());
  const unsigned n = unsigned(mFrags.size());
  mPairCount = PairCount(n);
  __nb_threads = ThreadsFor(mPairCount);

  std::cout << "[" << mPairCount << "] " << std::endl
            << "%:  0    25   50   75   100" << std::endl
            << "   <|" << std::flush;

  mMaxDistance = 0;
  mNextMark = 0.05f;
  mDoneCount = 0;
  mMostDistantA = mMostDistantB = &mFrags[0];
  try {
    mMatrix.reset(new float[std::size_t(mPairCount)]);
  } catch (const std::bad_alloc&) {
    // Not all of the memory is free.
    throw tooManyToCluster(n) << ", which cannot be allocated now";
  }

  if (__very_verbose && __nb_threads < 2) {
    // The trace lines of one thread come pair by pair in matrix order.
    for (unsigned a = 0; a < n; ++a)
      for (unsigned b = a + 1; b < n; ++b) {
        const float r = pairDistance(a, b);
        mMatrix[PairIndex(a, b, n)] = r;
        recordPair(a, b, r);
      }
  } else {
    // One thread takes the tiles too: with more structures than the processor's caches
    // hold, pairs in plain matrix order fetch every later structure from memory each row.
    const unsigned threads = std::max(1u, __nb_threads);
    cutTiles(threads);
    mThreadMostDistant.assign(threads, MostDistant{0, 0, 0, 0});
    if (threads >= 2) {
      runWorkers(threads, nullptr);
    } else {
      mFailed = false;
      ComputePartialMatrix(0);
    }
    mTiles.clear();
    MostDistant farthest{0, 0, 0, 0};
    for (const MostDistant& found : mThreadMostDistant)
      if (found.Beats(farthest))
        farthest = found;
    mMaxDistance = farthest.distance;
    mMostDistantA = &mFrags[farthest.a];
    mMostDistantB = &mFrags[farthest.b];
  }
  // Only the superposed-structures file and the window show where the structures stand.
  if (mAlignFile || !__root_only)
    placeStructures();

  while (mNextMark < 1) {
    std::cout << "|";
    mNextMark += 0.05f;
  }
  std::cout << "|>" << std::endl;
  std::cout << "Most distant structures (" << mMaxDistance << "A):" << std::endl
            << "\t" << nameOf(*mMostDistantA) << std::endl
            << "\t" << nameOf(*mMostDistantB) << std::endl;
}

void CRmsEngine::groupFiles()
{
  const std::size_t n = mFrags.size();
  mGroups.clear();
  std::vector<CGroup*> byNumber;
  for (std::size_t f = 0; f < n; ++f) {
    mGroups.push_back(std::make_unique<CGroup>(0.0f, int(f), this));
    byNumber.push_back(mGroups.back().get());
  }
  const std::vector<LinkageMerge> merges = CompleteLinkage::Tree(mMatrix.get(), n);
  const std::vector<int> lms = LeastMeanSquareMembers(mMatrix.get(), n, merges);
  for (std::size_t k = 0; k < merges.size(); ++k) {
    CGroup* a = byNumber[merges[k].first];
    CGroup* b = byNumber[merges[k].second];
    mGroups.push_back(std::make_unique<CGroup>(merges[k].height, this, a, b));
    CGroup* merged = mGroups.back().get();
    merged->lms_member = lms[k];
    if (__verbose) {
      std::cout << "Grouping at " << merges[k].height << "  [ ";
      for (int m : a->members)
        std::cout << m << " ";
      std::cout << "] and [ ";
      for (int m : b->members)
        std::cout << m << " ";
      std::cout << "]" << std::endl;
    }
    byNumber.push_back(merged);
  }
  mRoot = byNumber.empty() ? nullptr : byNumber.back();
}

} // namespace cladon
