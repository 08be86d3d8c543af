// cladon's engine: the loaded structures reduced to their common residues, the pair and
// comparison modes, the all-pairs RMSD matrix on worker threads and its complete-linkage tree.
#ifndef CLADON_CRMSENGINE_H
#define CLADON_CRMSENGINE_H

#include "cladon/CFragHandler.h"

#include "molbase/CResIdSet.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cladon {

class CRmsEngine;

// A node of the cluster tree: a leaf stands for one file, an inner node joins two groups.
class CGroup {
public:
  // A leaf of the file index.
  CGroup(float height, int index, CRmsEngine* engine);
  // The join of a and b (not owned; the engine keeps every node of its tree).
  CGroup(float height, CRmsEngine* engine, CGroup* a, CGroup* b);

  // Complete linkage: the largest distance between a member of each group (0 if none is
  // larger).
  float Distance(const CGroup& other) const;
  // Lays the tree out: leaves in one column at x0 in tree order, spread over height; inner
  // nodes at x0 + width * (own height / this node's height).
  void SetInSpace(float x0, float y0, float width, float height);
  // Writes the members superposed one onto the next to the viewer file and starts the viewer
  // on it, without waiting for it.
  void RasmolDisplay();

  float height;
  std::set<int> members;
  CRmsEngine* engine;
  CGroup* left = nullptr;
  CGroup* right = nullptr;
  float x = 0;
  float y = 0;
  // The member with the least sum of squared distances to the others (the lowest index
  // among equal sums), which the engine finds for every node of its tree; -1 for a leaf.
  int lms_member = -1;

private:
  void layOut(float x0, float width, float rootHeight, float step, float& runningY);
};

// Height, LMS member and member file names, one per line.
std::ostream& operator<<(std::ostream& os, CGroup& group);

// Comparison results: RMSD to handler, ascending, equal values in insertion order.
typedef std::multimap<float, CFragHandler*> ComparisonResults;

// What a worker thread is given.
struct WorkerRecord {
  CRmsEngine* engine;
  unsigned thread;
  ComparisonResults* results; // comparison mode only
};

class CRmsEngine {
public:
  // Where the viewer export writes, and the viewer program it starts.
  static const char* const kViewerFile;

  CRmsEngine();
  ~CRmsEngine();
  CRmsEngine(const CRmsEngine&) = delete;
  CRmsEngine& operator=(const CRmsEngine&) = delete;

  // Loads the file into a new handler (nothing for a null name).
  void AddFrag(const char* name);
  // AddFrag for each name in turn; with -j, the files are read on worker threads, with the
  // same messages in the same order, the same handlers and the first failing file's error.
  void AddFrags(const std::vector<std::string>& names);
  // Keeps a copy of the name of the superposed-structures file, replacing an earlier one.
  void SetPdbAlignFile(const char* name);
  const char* GetPdbAlignFile() const { return mAlignFile.get(); }

  // Filled by the -a and -r options, reduced by Initialize.
  CResIdSet& GetAlignSet() { return mAlignSet; }
  CResIdSet& GetRmsdSet() { return mRmsdSet; }
  const std::vector<t_Residue*>& GetAlignTypes() const { return mAlignTypes; }
  const std::vector<t_Residue*>& GetRmsdTypes() const { return mRmsdTypes; }
  const std::vector<CFragHandler>& GetFrags() const { return mFrags; }
  std::vector<CFragHandler>& GetFrags() { return mFrags; }

  // -1 without a matrix, 0 for i = j, else the matrix entry of the pair.
  float Distance(int i, int j) const;
  // Position of the pair (i, j), i < j, in the upper-triangle matrix of N files, and back.
  // Past 92,682 files the pairs outnumber 32 bits.
  static std::uint64_t PairIndex(unsigned i, unsigned j, unsigned n);
  static std::pair<unsigned, unsigned> PairOfIndex(std::uint64_t k, unsigned n);
  // The pairs of n files, n(n-1)/2, without overflow for any n below 2^32.
  static std::uint64_t PairCount(std::uint64_t n);
  // The bytes that clustering n files holds at once: the matrix and the clustering's working
  // copy of it. The largest value for a count whose bytes pass 64 bits.
  static std::uint64_t ClusteringBytes(std::uint64_t n);
  // Refuses (CException) the clustering of n files when its matrices need more than
  // available bytes, or more than this process can address.
  static void RequireMatrixFits(std::uint64_t n, std::uint64_t available);
  // The memory a matrix can take: the machine's physical memory, less where the process's
  // address-space limit is lower.
  static std::uint64_t AvailableMemory();
  const float* GetMatrix() const { return mMatrix.get(); }
  std::uint64_t GetPairCount() const { return mPairCount; }

  // Reduces the residue sets to the residues common to all files, generalises their types
  // and fills every handler's atom lists. A position whose types differ and one of them is a
  // modified nucleotide is compared on the atoms that all its residues share.
  void Initialize();
  // After Initialize: how many residues are compared (and aligned, when those differ), and
  // each residue asked for that is left out or compared on shared atoms, with the reason.
  void ReportResidues(std::ostream& os) const;
  const std::vector<std::string>& GetResidueNotes() const { return mResidueNotes; }
  const CFragHandler::SharedAtoms& GetRmsdShared() const { return mRmsdShared; }
  // Runs the pair, comparison or clustering mode, then writes the superposed structures
  // when a file was named.
  void Execute();
  // The matrix and its tree; shows the tree in the window unless only the root is asked for.
  void Cluster();
  // The all-pairs matrix with its progress bar and the most distant pair (the first part of
  // Cluster); then the structures are placed, unless neither a superposed-structures file nor
  // the window will show them (-R without -o).
  void ComputeMatrix();
  // The root of the last clustering, null before.
  CGroup* GetRoot() const { return mRoot; }
  float GetMaxDistance() const { return mMaxDistance; }
  const CFragHandler* GetMostDistantA() const { return mMostDistantA; }
  const CFragHandler* GetMostDistantB() const { return mMostDistantB; }

  // The type that two residue types at one position are compared as.
  static t_Residue* GeneralizeBase(t_Residue* a, t_Residue* b);

  // Worker bodies, started through __redirect.
  void ComputePartialComparison(unsigned thread, ComparisonResults* results);
  void ComputePartialMatrix(unsigned thread);

  // Writes the standard header and the remark naming the program on a PDB writer.
  static void WriteAlignmentHeader(oPdbstream& os);

  // A worker's error: kept (the first one) for the joining thread, and the other workers stop.
  void fail(std::exception_ptr error);

private:
  friend class CGroup;

  // The threads for a work of that many items: -j, bounded by the items and by what any
  // machine runs at once.
  static unsigned ThreadsFor(std::uint64_t items);
  // Cuts [0, count) into blocks, one per thread, the first (count mod threads) one longer.
  void cutRanges(unsigned count, unsigned threads, bool skipFirst);
  // Cuts the matrix into the tiles that the threads take in turn.
  void cutTiles(unsigned threads);
  // Fills the atom lists of every handler, checks them against the first handler's and
  // keeps their reference coordinates; on worker threads with -j, reporting the error that
  // doing it handler by handler would.
  void prepareHandlers();
  static void checkPairing(const CFragHandler& first, const CFragHandler& other);
  void settle(CFragHandler& h);
  // Starts count workers through __redirect and joins them; a worker's error is raised again
  // here, on the calling thread.
  void runWorkers(unsigned count, ComparisonResults* results);
  bool failed();
  void recordPair(unsigned i, unsigned j, float r);
  // A worker's pairs done since its last report: the progress bars they complete.
  void reportProgress(std::uint64_t done);
  // The matrix value of the pair, with its trace lines.
  float pairDistance(unsigned i, unsigned j);
  // Moves the structures once the matrix is done, as the pairs in order would have left them.
  void placeStructures();
  void groupFiles();
  void writeAlignFile();
  const CFragHandler& frag(int index) const { return mFrags[std::size_t(index)]; }
  CFragHandler& frag(int index) { return mFrags[std::size_t(index)]; }

  std::vector<CFragHandler> mFrags;
  CResIdSet mAlignSet;
  CResIdSet mRmsdSet;
  std::vector<t_Residue*> mAlignTypes;
  std::vector<t_Residue*> mRmsdTypes;
  CFragHandler::SharedAtoms mAlignShared;
  CFragHandler::SharedAtoms mRmsdShared;
  std::vector<std::string> mResidueNotes;
  std::unique_ptr<char[]> mAlignFile;
  std::unique_ptr<float[]> mMatrix;
  std::vector<std::pair<int, int>> mRanges;
  // A tile of the matrix: the pairs (i, j), i < j, of rows [i0, i1) and columns [j0, j1).
  struct Tile {
    unsigned i0, i1, j0, j1;
  };
  // The tiles, and the next one to take.
  std::vector<Tile> mTiles;
  std::atomic<std::size_t> mNextTile{0};
  std::uint64_t mPairCount = 0;
  std::uint64_t mDoneCount = 0;
  std::mutex mMutex;
  float mMaxDistance = 0;
  const CFragHandler* mMostDistantA = nullptr;
  const CFragHandler* mMostDistantB = nullptr;
  float mNextMark = 0.05f;
  // The most distant pair that each worker found, and its matrix position.
  struct MostDistant {
    float distance;
    std::uint64_t k;
    unsigned a, b;
    // Farther, or as far and earlier in matrix order: the pair that the pairs in order keep,
    // from 0 up by strict comparison (so a distance of 0 never takes the place).
    bool Beats(const MostDistant& other) const
    {
      return distance > other.distance ||
             (distance == other.distance && distance > 0 && k < other.k);
    }
  };
  std::vector<MostDistant> mThreadMostDistant;
  std::exception_ptr mError;
  // Asked by every worker at every item, so it is read without the engine lock.
  std::atomic<bool> mFailed{false};
  // Every node of the tree, kept until the engine goes.
  std::vector<std::unique_ptr<CGroup>> mGroups;
  CGroup* mRoot = nullptr;
};

} // namespace cladon

#endif
