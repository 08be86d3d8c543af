// Starting and stopping the stand-in fragment server for tests.
#include "StandIn.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

// Runs the server as a child process whose standard output is a pipe. The constructor forks, then
// blocks until the port line arrives or the pipe closes. Stop ends and reaps the child and resets
// mPid, so a second Stop, or the destructor after it, sends no signal.
StandIn::StandIn(const std::vector<std::string>& options)
{
  int pipefd[2];
  if (::pipe(pipefd) != 0)
    return;
  std::vector<std::string> args{Program()};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  mPid = ::fork();
  if (mPid == 0) {
    ::dup2(pipefd[1], 1);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  mOut = pipefd[0];
  if (mPid < 0)
    return;
  // The first line: "port N".
  std::string line;
  // The parent closed its own write end above, so read returns 0 once a child that fails to start
  // has exited, instead of waiting forever.
  char c;
  while (::read(mOut, &c, 1) == 1 && c != '\n')
    line += c;
  if (std::sscanf(line.c_str(), "port %d", &mPort) != 1)
    mPort = 0;
}

StandIn::~StandIn()
{
  Stop();
  if (mOut >= 0)
    ::close(mOut);
}

int StandIn::Stop()
{
  if (mPid <= 0)
    return -1;
  ::kill(mPid, SIGTERM);
  int status = 0;
  ::waitpid(mPid, &status, 0);
  mPid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> StandIn::Requests(const std::string& logDir)
{
  std::vector<std::string> requests;
  for (int k = 1;; ++k) {
    std::ifstream in(logDir + "/request-" + std::to_string(k) + ".bin", std::ios::binary);
    if (!in)
      break;
    requests.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return requests;
}

const char* StandIn::Program()
{
  return STANDIN_PROGRAM;
}
