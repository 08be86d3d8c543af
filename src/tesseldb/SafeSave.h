// Saving a file whole or not at all: a temporary file renamed over the target, SIGINT held off.
#ifndef TESSEL_SAFESAVE_H
#define TESSEL_SAFESAVE_H

#include <signal.h>

#include <string>

// A temporary file beside the target (beside the file a symbolic link names), created when
// the object is made. Commit renames it over the target, keeping the old file's permission
// bits; until then, and whenever the object goes without a commit, the target is untouched
// and the temporary file is removed.
class TemporaryFile {
public:
  explicit TemporaryFile(const char* target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // False when the temporary file could not be created (errno tells why).
  bool IsOpen() const { return !mTemp.empty(); }
  const char* GetName() const { return mTemp.c_str(); }
  // False, with errno set and the temporary file removed, when the rename fails.
  bool Commit();

private:
  std::string mTarget;
  std::string mTemp;
};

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
