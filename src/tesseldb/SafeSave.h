// Saving a file whole or not at all: a temporary file renamed over the target, SIGINT held off.
#ifndef TESSEL_SAFESAVE_H
#define TESSEL_SAFESAVE_H

#include "molbase/TemporaryFile.h"

#include <signal.h>

// Ignores SIGINT while it lives and then restores the disposition it found.
class SigintHeldOff {
public:
  SigintHeldOff();
  SigintHeldOff(const SigintHeldOff&) = delete;
  SigintHeldOff& operator=(const SigintHeldOff&) = delete;
  ~SigintHeldOff();

private:
  struct sigaction mOld;
};

#endif
