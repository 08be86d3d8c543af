// Test helpers for the wrapper library: scratch files, and programs run with an argument
// vector (never a shell).
#ifndef TESTS_RNAMLCXX_HELPERS_H
#define TESTS_RNAMLCXX_HELPERS_H

#include "../rnaml/helpers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A file name under the build tree, removed when the object goes.
class Scratch {
public:
  explicit Scratch(const std::string& name)
      : mPath(std::string(BUILD_DIR) + "/" + name + "-" + std::to_string(getpid()))
  {
  }
  ~Scratch() { unlink(mPath.c_str()); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return mPath; }
  const char* c_str() const { return mPath.c_str(); }
  std::string contents() const
  {
    std::ifstream in(mPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& text) const { std::ofstream(mPath, std::ios::binary) << text; }

private:
  std::string mPath;
};

// Runs the program with its arguments, standard error discarded; its standard output, and
// its exit status in `status` (-1 when it did not exit).
inline std::string runProgram(const std::vector<std::string>& argv, int* status)
{
  int pipeFd[2];
  if (pipe(pipeFd) != 0) {
    *status = -1;
    return "";
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFd[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(pipeFd[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipeFd[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(n));
  close(pipeFd[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

#endif
