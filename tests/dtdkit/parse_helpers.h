// Test helpers for the dtdkit parser: in-process parses, captured standard error and
// runs of the driver program.
#ifndef TESTS_DTDKIT_PARSE_HELPERS_H
#define TESTS_DTDKIT_PARSE_HELPERS_H

#include "helpers.h"

#include "dtdkit/dtdkit.h"
#include "dtdkit/parser.h"
#include "dtdkit/validator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Every test starts from fresh process-wide tables and reporting bits.
class DtdkitParse : public ::testing::Test {
protected:
  void SetUp() override
  {
    dtdkitUserOptions = 0;
    dtdkitLineNo = 1; // the library counts on across documents
    dtdkitinit();
  }
  void TearDown() override
  {
    dtdkitsetCharDataContentHandler(nullptr);
    dtdkitsetDocumentContentHandler(nullptr, nullptr);
    dtdkitsetElementContentHandler(nullptr, nullptr);
    dtdkitdelete(dtdkitast);
    dtdkitast = nullptr;
    dtdkitdestroy();
    dtdkitUserOptions = 0;
  }
};

// What one in-process parse gave: its result, its tree (owned) and standard error.
struct Parsed {
  int result = -1;
  Owned tree;
  std::string err;
};

// Parses `text` as one document from a memory FILE.
inline Parsed parseText(const std::string& text)
{
  Parsed p;
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (text.empty())
    f = fopen("/dev/null", "r");
  dtdkitin = dtdkitnewFileInputStreamFILE(f);
  testing::internal::CaptureStderr();
  p.result = dtdkitparse();
  p.err = testing::internal::GetCapturedStderr();
  p.tree.reset(dtdkitast);
  dtdkitast = nullptr;
  dtdkitdeleteInputStream(dtdkitin);
  dtdkitin = nullptr;
  fclose(f);
  return p;
}

// Standard error written while `f` runs.
template <class F> std::string stderrOf(F f)
{
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// A directory of its own for a test's files, removed afterwards.
class TempDir {
public:
  TempDir()
  {
    std::string pattern = std::string(BUILD_DIR) + "/dtdkit-test-XXXXXX";
    mPath = pattern;
    if (mkdtemp(&mPath[0]) == nullptr)
      mPath.clear();
  }
  ~TempDir()
  {
    if (mPath.empty())
      return;
    pid_t pid = fork();
    if (pid == 0) {
      execlp("rm", "rm", "-rf", mPath.c_str(), (char*)nullptr);
      _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
  }
  const std::string& path() const { return mPath; }
  std::string write(const std::string& name, const std::string& content) const
  {
    std::string file = mPath + "/" + name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

private:
  std::string mPath;
};

inline std::string readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A run of the driver program on documents written to files; it is killed after 30 s.
struct DriverRun {
  int status = -1; // exit status, or -signal
  std::string out, err;
};

inline DriverRun runDriver(const std::vector<std::string>& options,
                           const std::vector<std::string>& documents)
{
  TempDir dir;
  std::vector<std::string> args{DTDKIT_DRIVER};
  args.insert(args.end(), options.begin(), options.end());
  for (size_t i = 0; i < documents.size(); ++i)
    args.push_back(dir.write("doc" + std::to_string(i) + ".xml", documents[i]));
  std::string outPath = dir.path() + "/stdout", errPath = dir.path() + "/stderr";
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  DriverRun run;
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 3000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the driver did not finish in 30 s";
      break;
    }
    usleep(10000);
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

#endif
