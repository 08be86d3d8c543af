// Starting the outside viewer: fork and execvp with an argument vector, detached.
#include "cladon/Viewer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cladon {

namespace {
// Only async-signal-safe calls between fork and exec.
void say(const char* text)
{
  if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
  }
}
} // namespace

bool StartDetached(const char* const argv[])
{
  // The intermediate child starts the program and leaves at once; the program is then
  // adopted by init, which reaps it.
  const pid_t child = fork();
  if (child < 0)
    return false;
  if (child == 0) {
    const pid_t program = fork();
    if (program == 0) {
      execvp(argv[0], const_cast<char* const*>(argv));
      const int error = errno;
      say("cladon: cannot start ");
      say(argv[0]);
      say(": ");
      say(std::strerror(error));
      say("\n");
      _exit(127);
    }
    _exit(program < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace cladon
