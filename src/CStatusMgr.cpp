// The status check of the searches and the flags that the signal handlers raise.
#include "CStatusMgr.h"

#include "molbase/CException.h"

CStatusMgr* gCurrentStatusMgr = nullptr;
volatile std::sig_atomic_t gSaveDue = 0;
volatile std::sig_atomic_t gInterrupted = 0;
volatile std::sig_atomic_t gAutosave = 0;
volatile std::sig_atomic_t gRenice = 0;
volatile std::sig_atomic_t gStatusInterval = 1800;

void CStatusMgr::CheckStatus()
{
  if (gSaveDue && gCurrentStatusMgr) {
    gCurrentStatusMgr->SaveStatus();
    gSaveDue = 0;
  }
  if (gInterrupted) {
    gInterrupted = 0;
    throw CInterruptException();
  }
}

void CStatusMgr::SaveStatus()
{
  // No manager is made before the evaluator's checkpoint files exist, so nothing reaches this.
  throw CIntLibException("SaveStatus: status files are not written by this build.",
                         "src/CStatusMgr", __LINE__);
}
