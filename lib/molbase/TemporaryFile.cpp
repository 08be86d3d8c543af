// Temporary files renamed over their targets.
#include "molbase/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
const char kTempInfix[] = ".tmp";
const std::size_t kTempSuffix = 6; // what mkostemp puts for the X's

// Through a link, the file it names is the one replaced; the link stays.
std::string resolvedPath(const char* target)
{
  char resolved[PATH_MAX];
  return realpath(target, resolved) != nullptr ? std::string(resolved) : std::string(target);
}

// The target's directory and name, after links.
void splitTarget(const char* target, std::string& dir, std::string& name)
{
  const std::string path = resolvedPath(target);
  const std::size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isTempOf(const char* entry, const std::string& name)
{
  const std::size_t infix = sizeof kTempInfix - 1;
  const std::size_t length = std::strlen(entry);
  if (length != name.size() + infix + kTempSuffix ||
      std::strncmp(entry, name.c_str(), name.size()) != 0 ||
      std::strncmp(entry + name.size(), kTempInfix, infix) != 0)
    return false;
  for (const char* p = entry + name.size() + infix; *p != '\0'; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)))
      return false;
  return true;
}
} // namespace

TemporaryFile::TemporaryFile(const char* target) : mTarget(resolvedPath(target))
{
  std::string pattern = mTarget + kTempInfix + "XXXXXX";
  mFd = mkostemp(&pattern[0], O_CLOEXEC);
  if (mFd < 0)
    return;
  // Held until the descriptor closes, by the commit, the destructor or the process's end.
  ::flock(mFd, LOCK_EX | LOCK_NB);
  mTemp = pattern;
}

unsigned TemporaryFile::RemoveStale(const char* target)
{
  std::string dirName, name;
  splitTarget(target, dirName, name);
  DIR* dir = ::opendir(dirName.c_str());
  if (dir == nullptr)
    return 0;
  const int saved = errno;
  unsigned removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTempOf(entry->d_name, name))
      continue;
    const std::string path = dirName + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    // A regular file that no one holds locked, still under that name: its writer is gone.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev && ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  errno = saved;
  return removed;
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

StagedOutput::StagedOutput(const char* target) : mTarget(target)
{
  struct stat st;
  if (::stat(target, &st) == 0 && !S_ISREG(st.st_mode))
    return;
  TemporaryFile::RemoveStale(target);
  mTemp.reset(new TemporaryFile(target));
  mReady = mTemp->IsOpen();
}
