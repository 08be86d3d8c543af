// cladon's engine: residue intersection and type generalisation, the pair and comparison
// modes, the threaded all-pairs matrix with its progress bar, and complete-linkage clustering.
#include "cladon/CRmsEngine.h"

#include "cladon/ClusterDrawable.h"
#include "cladon/Flags.h"

#include "molbase/CException.h"
#include "molbase/CompleteLinkage.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "molbase/ResidueType.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>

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

unsigned CRmsEngine::PairIndex(unsigned i, unsigned j, unsigned n)
{
  // Row i starts after the i rows above it, of n - 1, n - 2 ... entries.
  return unsigned(std::uint64_t(i) * n - std::uint64_t(i) * (i + 3) / 2 + j - 1);
}

std::pair<unsigned, unsigned> CRmsEngine::PairOfIndex(unsigned k, unsigned n)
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

CResIdSet intersection(const CResIdSet& a, const CResIdSet& b)
{
  CResIdSet out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

// Reports the identifiers of set outside common and keeps the others.
void reduce(CResIdSet& set, const CResIdSet& common, const char* use)
{
  CResIdSet unused;
  std::set_difference(set.begin(), set.end(), common.begin(), common.end(),
                      std::inserter(unused, unused.end()));
  if (!unused.empty())
    std::cerr << "Residues " << unused << " not used in " << use << std::endl;
  set = intersection(set, common);
}

std::vector<t_Residue*> generalizedTypes(const std::vector<CFragHandler>& frags,
                                         const CResIdSet& set)
{
  std::vector<t_Residue*> types;
  for (const CResId& id : set)
    types.push_back(frags.front().GetResidueType(id));
  for (std::size_t f = 1; f < frags.size(); ++f) {
    std::size_t k = 0;
    for (const CResId& id : set) {
      types[k] = CRmsEngine::GeneralizeBase(types[k], frags[f].GetResidueType(id));
      ++k;
    }
  }
  return types;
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
    const t_Atom* ta = a[i]->GetType();
    const t_Atom* tb = b[i]->GetType();
    // The glycosidic nitrogens of a purine and a pyrimidine stand for each other.
    const bool glycosidic = (ta->is_N9() || ta->is_N1()) && (tb->is_N9() || tb->is_N1());
    if (ta != tb && !glycosidic)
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
  CResIdSet common = mFrags.front().GetIds();
  if (mAlignSet.empty())
    mAlignSet = common;
  if (mRmsdSet.empty())
    mRmsdSet = common;
  for (std::size_t f = 1; f < mFrags.size(); ++f)
    common = intersection(common, mFrags[f].GetIds());

  reduce(mAlignSet, common, "alignment");
  reduce(mRmsdSet, common, "comparison");

  mAlignTypes = generalizedTypes(mFrags, mAlignSet);
  const bool same = mAlignSet.size() == mRmsdSet.size() &&
                    std::equal(mAlignSet.begin(), mAlignSet.end(), mRmsdSet.begin());
  mRmsdTypes = same ? mAlignTypes : generalizedTypes(mFrags, mRmsdSet);

  prepareHandlers();
}

void CRmsEngine::checkPairing(const CFragHandler& first, const CFragHandler& other)
{
  checkAtomPairing(first, other, first.GetAlignAtoms(), other.GetAlignAtoms());
  checkAtomPairing(first, other, first.GetRmsdAtoms(), other.GetRmsdAtoms());
}

void CRmsEngine::settle(CFragHandler& h)
{
  // Placed coordinates are computed lazily and without locks: made current before any
  // other thread reads them.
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

void CRmsEngine::runWorkers(ComparisonResults* results)
{
  std::vector<WorkerRecord> records(mRanges.size());
  std::vector<pthread_t> threads(mRanges.size());
  std::vector<bool> started(mRanges.size(), false);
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

void CRmsEngine::reportProgress(unsigned done)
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
  const std::pair<int, int> range = mRanges[thread];
  // The engine lock is taken once per batch of pairs, not per pair, and the most distant pair
  // is kept per thread and settled after the join.
  const unsigned kBatch = 64;
  unsigned pending = 0;
  MostDistant& best = mThreadMostDistant[thread];
  for (int k = range.first; k <= range.second; ++k) {
    if (failed())
      return;
    const std::pair<unsigned, unsigned> pair = PairOfIndex(unsigned(k), n);
    const float r = pairDistance(pair.first, pair.second);
    mMatrix[k] = r;
    if (r > best.distance)
      best = MostDistant{r, pair.first, pair.second};
    if (++pending == kBatch) {
      reportProgress(pending);
      pending = 0;
    }
  }
  if (pending > 0)
    reportProgress(pending);
}

void CRmsEngine::placeStructures()
{
  // Where the pairs in order leave them: each structure superposed onto the one before it,
  // as that one was placed.
  for (std::size_t b = 1; b < mFrags.size(); ++b) {
    CTransfo t;
    mFrags[b - 1].ReferenceSuperposition(mFrags[b], t);
    mFrags[b - 1].Place(mFrags[b], t);
  }
}

void CRmsEngine::Execute()
{
  const std::size_t n = mFrags.size();
  if (n < 2)
    return;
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
      runWorkers(&results);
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
  ofPdbstream out;
  out.open(mAlignFile.get());
  if (!out.is_open() || !out)
    throw CException("File ") << mAlignFile.get() << " cannot be written.";
  WriteAlignmentHeader(out);
  for (const CFragHandler& h : mFrags) {
    out << h;
    static_cast<std::ostream&>(out) << "TER" << '\n' << "REMARK" << '\n';
  }
  out.close(); // writes the END record
  if (!out)
    throw CException("File ") << mAlignFile.get() << " cannot be written.";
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
  const unsigned n = unsigned(mFrags.size());
  mPairCount = n * (n - 1) / 2;
  __nb_threads = ThreadsFor(mPairCount);

  std::cout << "[" << mPairCount << "] " << std::endl
            << "%:  0    25   50   75   100" << std::endl
            << "   <|" << std::flush;

  mMaxDistance = 0;
  mNextMark = 0.05f;
  mDoneCount = 0;
  mMostDistantA = mMostDistantB = &mFrags[0];
  mMatrix.reset(new float[mPairCount]);

  if (__nb_threads >= 2) {
    cutRanges(mPairCount, __nb_threads, false);
    mThreadMostDistant.assign(__nb_threads, MostDistant{0, 0, 0});
    runWorkers(nullptr);
    // In thread order, the first pair of the largest distance, as one thread would find it.
    for (const MostDistant& best : mThreadMostDistant)
      if (best.distance > mMaxDistance) {
        mMaxDistance = best.distance;
        mMostDistantA = &mFrags[best.a];
        mMostDistantB = &mFrags[best.b];
      }
  } else {
    for (unsigned a = 0; a < n; ++a)
      for (unsigned b = a + 1; b < n; ++b) {
        const float r = pairDistance(a, b);
        mMatrix[PairIndex(a, b, n)] = r;
        recordPair(a, b, r);
      }
  }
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
