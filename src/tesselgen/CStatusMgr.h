// The status manager of a search: checkpoint files, the alarm that makes them due, the lowering
// of the priority of long searches, and interrupts turned into an orderly stop.
#ifndef TESSEL_CSTATUSMGR_H
#define TESSEL_CSTATUSMGR_H

#include <csignal>
#include <string>

class CFragGen;
class CResHolder;
class ModelFilterStrategy;

// A manager lives from the set-up of a search to its end. The signal handlers only raise the
// flags below; the searches act on them at their safe points through CheckStatus, which writes
// a due checkpoint and throws CInterruptException for a pending interrupt. Once installed by the
// first manager, the handlers stay for the rest of the run.
//
// Status file "<gCacheDir><root name>-<pid>.stz", gzip binary: "tessel", "3.3.2", the database
// minor version and patch, the model count, the residue holder, the generator tree, a filter
// flag (char) and the filter, the 12 class-wide constraint counters, then "exact placements"
// and the exact coordinates of every holder residue and of the conformations of the tree, then
// "exact caches" and those of every residue cached by the tree's cache generators (older files
// end before either).
class CStatusMgr {
public:
  // Keeps the root, the holder and the addresses of the search's filter pointer and model
  // counter, then Init. With a null root (a restore) nothing more happens until Restore.
  CStatusMgr(CFragGen* root, CResHolder* holder, ModelFilterStrategy** filter, unsigned int* count);
  CStatusMgr(const CStatusMgr&) = delete;
  CStatusMgr& operator=(const CStatusMgr&) = delete;
  // No longer the current manager; the handlers and the alarm stay.
  ~CStatusMgr();

  // Names the status file after the root and this process, writes "Autosaving progress in
  // <name>." at level 2, becomes the current manager, restarts the elapsed time, installs the
  // handlers of SIGINT, SIGTERM and SIGALRM and starts the alarm.
  void Init();
  // The handler of SIGINT and SIGTERM (an interrupt is pending) and SIGALRM (a checkpoint is
  // due when autosaving; the priority drops to 19 once gReniceTime has passed).
  static void OnSignal(int signal);
  // When a checkpoint is due and a search is running, saves its status file and clears the
  // request; then, when an interrupt is pending, clears it and throws CInterruptException.
  static void CheckStatus();

  // Writes the status file whole: to "<name>~", then renamed over the name. A file that cannot
  // be created or written throws CFatalIntLibException ("SaveStatus: open failed on ..." or
  // "SaveStatus: write failed on ...") and leaves an earlier checkpoint as it was; a failed
  // rename is reported at level 2 and the temporary file stays.
  void SaveStatus();
  // Removes the status file; a missing one is no error.
  void RemoveStatusFile();
  // Reads a status file: the residues into the holder, the tree (a new root, whose generators
  // nobody owns yet: GetAllFGs lists them), the filter (a new one that the caller owns, or
  // null) into the search's filter pointer, the count into GetRestoredCount and the constraint
  // counters; then Init. A file that cannot be
  // opened throws CLibException "Invalid restore file name: <file>."; a damaged one
  // CLibException (the readers' messages), leaving the holder, the filter and the counters as
  // they were and making no tree.
  void Restore(const char* file);

  CFragGen* GetRoot() const { return mRoot; }
  unsigned int GetRestoredCount() const { return mRestoredCount; }
  // The file held every residue's exact coordinates, which Restore put back: the tree must not
  // be placed again (Reposition).
  bool IsPlacedExactly() const { return mExact; }
  const char* GetStatusFile() const { return mStatusFile.c_str(); }

private:
  std::string mStatusFile;
  CFragGen* mRoot;
  CResHolder* mHolder;
  ModelFilterStrategy** mFilterRef;
  unsigned int* mCountRef;
  unsigned int mRestoredCount = 0;
  bool mExact = false;
};

// The manager of the running search; null when none runs.
extern CStatusMgr* gCurrentStatusMgr;
// A checkpoint is due (set by the alarm).
extern volatile std::sig_atomic_t gSaveDue;
// SIGINT or SIGTERM arrived and was not acted on yet.
extern volatile std::sig_atomic_t gInterrupted;
// Checkpoints are wanted (set by main; the probabilistic search clears it for good).
extern volatile std::sig_atomic_t gAutosave;
// Lower the process priority once a search has run gReniceTime seconds (set by main).
extern volatile std::sig_atomic_t gRenice;
// The priority was lowered; never reset.
extern volatile std::sig_atomic_t gReniced;
// Seconds counted by the alarm since the current manager started.
extern volatile std::sig_atomic_t gElapsed;
// The alarm period in seconds (1800).
extern volatile std::sig_atomic_t gStatusInterval;
// Seconds after which the priority is lowered (5400).
extern volatile std::sig_atomic_t gReniceTime;

#endif
