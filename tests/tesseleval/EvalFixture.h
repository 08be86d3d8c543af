// Scratch directories, runs of the built tessel program, and an evaluator fixture whose
// database and cache live in a directory of its own.
#ifndef TESSEL_TESTS_EVALFIXTURE_H
#define TESSEL_TESTS_EVALFIXTURE_H

#include "tesseldb/CEvalGlobals.h"
#include "tesseleval/CEvalVisitor.h"
#include "tesselscript/CRepl.h"
#include "tesselgen/CStatusMgr.h"

#include "molbase/Messagestream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace evaltest {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
  TempDir()
  {
    std::string pattern = (fs::temp_directory_path() / "tesseleval-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    mPath = buf.data();
  }
  ~TempDir()
  {
    std::error_code ec;
    fs::remove_all(mPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }
  void write(const std::string& name, const std::string& text) const
  {
    std::ofstream f(file(name), std::ios::binary);
    f << text;
  }
  std::string read(const std::string& name) const
  {
    std::ifstream f(file(name), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) const { return fs::exists(file(name)); }

private:
  std::string mPath;
};

struct Outcome {
  int status = -1; // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The environment of a run: each entry sets a variable, or unsets it when it has no value.
using Environment = std::map<std::string, std::optional<std::string>>;

// Runs the program with args (argv[1]...) in dir, with the environment changed as env says
// and input as its standard input. With a stop test, looks at it every 100 ms while the
// program runs and interrupts the program (SIGINT) once it holds or after at most limit.
inline Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const TempDir& dir, const Environment& env = {},
                          const std::string& input = "",
                          const std::function<bool()>& stop = nullptr,
                          std::chrono::seconds limit = std::chrono::seconds(0))
{
  TempDir capture;
  capture.write("stdin", input);
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  Outcome result;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  if (pid == 0) {
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    int in = open(capture.file("stdin").c_str(), O_RDONLY);
    int out = open(capture.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(capture.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.path().c_str()) != 0)
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (stop) {
    const auto until = std::chrono::steady_clock::now() + limit;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && !stop() &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done == 0)
      kill(pid, SIGINT);
    else
      pid = 0;
  }
  while (pid != 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = capture.read("stdout");
  result.err = capture.read("stderr");
  return result;
}

// Runs the built tessel with TESSEL_DB and TESSEL_CACHE_DIR in dir (unless env says
// otherwise).
inline Outcome RunTessel(const std::vector<std::string>& args, const TempDir& dir,
                         Environment env = {}, const std::string& input = "")
{
  env.emplace("TESSEL_DB", dir.file("db.gz"));
  env.emplace("TESSEL_CACHE_DIR", dir.path());
  env.emplace("TESSEL_PDB_DIR", std::string(TEST_DATA_DIR) + "/pdb");
  return RunProgram(TESSEL_PROGRAM, args, dir, env, input);
}

inline int Count(const std::string& text, const std::string& part)
{
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Each test gets a database file and a cache directory of its own, local mode, and the
// message threshold at 2; the evaluator is made by the test.
class EvalTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    SetDatabaseFile(dir.file("db.gz").c_str());
    SetCacheDir(dir.path().c_str());
    gLocalDatabase = true;
    gOut->setThreshold(2);
  }
  void TearDown() override
  {
    SetDatabaseFile("");
    SetCacheDir("");
    gLocalDatabase = true;
    gOut->setThreshold(2);
  }

  // Runs text as a script file through the script shell over the evaluator; what the shell and
  // the messages wrote on standard error.
  std::string Run(CEvalVisitor& eval, const std::string& text, const std::string& name = "s.tsl")
  {
    dir.write(name, text);
    FILE* file = std::fopen(dir.file(name).c_str(), "r");
    EXPECT_NE(file, nullptr);
    ::testing::internal::CaptureStderr();
    {
      CRepl shell(file);
      shell.run(eval);
    }
    return ::testing::internal::GetCapturedStderr();
  }

  TempDir dir;
};

} // namespace evaltest

#endif
