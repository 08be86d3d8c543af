// The status check of the searches: checkpoints that are due and interrupts that are pending.
#ifndef TESSEL_CSTATUSMGR_H
#define TESSEL_CSTATUSMGR_H

#include <csignal>

// Checkpoints and interrupts of a running search. The signal handlers only raise the flags
// below; the searches act on them at their safe points through CheckStatus.
class CStatusMgr {
public:
  // When a checkpoint is due and a search is running, saves its status file and clears the
  // request; then, when an interrupt is pending, clears it and throws CInterruptException.
  static void CheckStatus();

  // Writes the status file of this manager's search.
  void SaveStatus();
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
// The alarm period in seconds.
extern volatile std::sig_atomic_t gStatusInterval;

#endif
