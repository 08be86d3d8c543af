// Writing a file whole or not at all: a temporary file beside the target, renamed over it.
#ifndef MOLBASE_TEMPORARYFILE_H
#define MOLBASE_TEMPORARYFILE_H

#include <string>

// A temporary file beside the target (beside the file a symbolic link names), named after the
// target and the creating process, created when the object is made. Commit renames it over the
// target, keeping the old file's permission bits; until then, and whenever the object goes without
// a commit, the target is untouched and the temporary file is removed. The file may be written by
// its name or through the descriptor the object holds open.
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

  // The temporary files of target ("<target>.tmp<pid>-XXXXXX") whose process is gone, such as
  // a kill during a save leaves, are removed; those of running processes stay.
  static void RemoveStale(const char* target);

private:
  std::string mTarget;
  std::string mTemp;
  int mFd = -1;
};

#endif
