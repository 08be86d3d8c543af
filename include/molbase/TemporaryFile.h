// Writing a file whole or not at all: a temporary file beside the target, renamed over it.
#ifndef MOLBASE_TEMPORARYFILE_H
#define MOLBASE_TEMPORARYFILE_H

#include <memory>
#include <string>

// A temporary file beside the target (beside the file a symbolic link names), created when
// the object is made, named the target's name, ".tmp" and six characters. Commit renames it
// over the target, keeping the old file's permission bits; until then, and whenever the
// object goes without a commit, the target is untouched and the temporary file is removed.
// The file may be written by its name or through the descriptor the object holds open.
// While the object has it, the file is locked (flock): one left by a process that was killed
// is unlocked, and RemoveStale finds it.
class TemporaryFile {
public:
  explicit TemporaryFile(const char* target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // False when the temporary file could not be created (errno tells why).
  bool IsOpen() const { return !mTemp.empty(); }
  const char* GetName() const { return mTemp.c_str(); }
  // Open for writing (close-on-exec) until Commit or destruction, which close it; -1 when
  // the file could not be created.
  int GetDescriptor() const { return mFd; }
  // False, with errno set and the temporary file removed, when closing the descriptor or the
  // rename fails.
  bool Commit();

  // Removes the temporary files of the target's pattern that no live writer holds, left by
  // runs that were killed; the number removed.
  static unsigned RemoveStale(const char* target);

private:
  std::string mTarget;
  std::string mTemp;
  int mFd = -1;
};

// Where an output goes: a regular file (or a new one) is written as a temporary file beside it
// that commit() renames over it, so that a failed run leaves the old file as it was; a device,
// pipe or other special file (say /dev/stdout) is written directly, as it cannot be replaced.
// The stale temporary files of the target, left by killed runs, are removed first.
class StagedOutput {
public:
  explicit StagedOutput(const char* target);
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  // False (errno tells why) when the temporary file could not be made.
  bool ready() const { return mReady; }
  // The file to open for writing.
  const char* path() const { return mTemp ? mTemp->GetName() : mTarget.c_str(); }
  // False, with errno set, when the rename fails.
  bool commit() { return mTemp ? mTemp->Commit() : true; }

private:
  std::string mTarget;
  std::unique_ptr<TemporaryFile> mTemp;
  bool mReady = true;
};

#endif
