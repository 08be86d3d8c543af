// Temporary files renamed over their targets.
#include "molbase/TemporaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

TemporaryFile::TemporaryFile(const char* target) : mTarget(target)
{
  // Through a link, the file it names is the one replaced; the link stays.
  char resolved[PATH_MAX];
  if (realpath(target, resolved) != nullptr)
    mTarget = resolved;
  std::string pattern = mTarget + ".tmpXXXXXX";
  mFd = mkostemp(&pattern[0], O_CLOEXEC);
  if (mFd < 0)
    return;
  mTemp = pattern;
}

TemporaryFile::~TemporaryFile()
{
  if (!mTemp.empty()) {
    int saved = errno;
    if (mFd >= 0)
      ::close(mFd);
    ::unlink(mTemp.c_str());
    errno = saved;
  }
}

bool TemporaryFile::Commit()
{
  if (mTemp.empty()) {
    errno = EBADF;
    return false;
  }
  // A write the system could only report at the close fails the commit.
  const int fd = mFd;
  mFd = -1;
  if (::close(fd) != 0)
    return false; // the destructor removes the temporary file
  struct stat old;
  mode_t mode;
  if (::stat(mTarget.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // A new file gets what a plain creation would give: 0664 less the umask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0664 & ~mask;
  }
  ::chmod(mTemp.c_str(), mode);
  if (::rename(mTemp.c_str(), mTarget.c_str()) != 0)
    return false; // the destructor removes the temporary file
  mTemp.clear();
  return true;
}
