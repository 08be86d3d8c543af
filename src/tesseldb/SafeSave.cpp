// The SIGINT guard of saves.
#include "tesseldb/SafeSave.h"

// The SIGINT action is process-wide; mOld keeps the previous one, so guards can nest.
SigintHeldOff::SigintHeldOff()
{
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &mOld);
}

SigintHeldOff::~SigintHeldOff()
{
  sigaction(SIGINT, &mOld, nullptr);
}
