// Temporary files renamed over their targets.
#include "molbase/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace {
// Through a link, the file it names is the one replaced; the link stays.
std::string Resolved(const char* target)
{
  char resolved[PATH_MAX];
  return realpath(target, resolved) != nullptr ? std::string(resolved) : std::string(target);
}
} // namespace

TemporaryFile::TemporaryFile(const char* target) : mTarget(Resolved(target))
{
  // The process id in the name lets a later run tell the file of a killed save from one that
  // is being written.
  std::string pattern = mTarget + ".tmp" + std::to_string(getpid()) + "-XXXXXX";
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

void TemporaryFile::RemoveStale(const char* target)
{
  const std::string path = Resolved(target);
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    return;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0)
      continue;
    // "<pid>-" and the six characters of mkostemp, nothing else.
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash > prefix.size() + 9 ||
        name.size() != dash + 7 || name.find_first_not_of("0123456789", prefix.size()) != dash)
      continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    ::unlink((slash == std::string::npos ? name : dir + name).c_str());
  }
  closedir(d);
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
