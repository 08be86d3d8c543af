// Shared pieces of cladon's tests: scratch directories, bounded program runs, model files.
#include "CladonTestUtil.h"

#include "cladon/CFragHandler.h"
#include "cladon/Flags.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace cladontest {

namespace fs = std::filesystem;

// Gives tests throwaway directories, child processes with a deadline, cuts of PDB text by line,
// and control over state that tests share. RunProgram sends the child's output to files in a
// TempDir of its own and reads them back once the child has ended, so large output cannot block
// the child as a full pipe would. TempDir, FlagScope and ViewerFileLock do their clean-up in the
// destructor, so each must be a named object that outlives the work it covers.
TempDir::TempDir()
{
  std::string pattern = (fs::temp_directory_path() / "cladon-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the path is known only after this call.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  mPath = pattern;
}

TempDir::~TempDir()
{
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, and an exception leaving a
  // destructor would end the test program.
  fs::remove_all(mPath, ec);
}

std::string TempDir::write(const std::string& name, const std::string& text, bool executable) const
{
  const std::string path = file(name);
  {
    // The inner block closes the stream before the path is returned; a script or program still
    // open for writing can be refused by exec.
    std::ofstream f(path, std::ios::binary);
    f << text;
    EXPECT_TRUE(f.good()) << "cannot write " << path;
  }
  if (executable)
    chmod(path.c_str(), 0755);
  return path;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::string& dir,
                     const std::vector<std::string>& env, int limitSeconds)
{
  TempDir capture;
  const std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
  std::vector<std::string> text = args;
  std::vector<char*> argv;
  for (std::string& a : text)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  RunResult result;
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  if (pid == 0) {
    // Parent and child both set the group, so it exists whichever runs first and kill(-pid) below
    // can reach it.
    setpgid(0, 0);
    for (const std::string& e : env) {
      // Splits at the first equals sign: "A=b=c" sets A to "b=c", and "A=" sets it to empty rather
      // than unsetting it.
      const std::size_t eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(126);
    // Returns only on failure, reported as 127; 126 means the setup before it failed. _exit leaves
    // alone the output buffers copied from the parent.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  int status = 0;
  // Polled, so that a program that hangs is stopped instead of stopping the suite.
  for (int waited = 0;; waited += 20) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      break;
    if (done < 0) {
      ADD_FAILURE() << "waitpid failed";
      return result;
    }
    // waited adds up the sleeps, not clock time: a limit of 1 second is reached after 50 sleeps of
    // 20 ms. The blocking waitpid after the kill reaps the child.
    if (waited >= limitSeconds * 1000) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    usleep(20 * 1000);
  }
  result.status = !result.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

std::vector<std::string> SplitModels(const std::string& pdb, const std::string& dir,
                                     const std::string& prefix)
{
  std::vector<std::string> names;
  std::ifstream in(pdb);
  std::ofstream out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.compare(0, 5, "MODEL") == 0) {
      char name[32];
      // Numbers are padded to two digits and grow beyond that: model 3 gives "03.pdb", model 100
      // gives "100.pdb".
      std::snprintf(name, sizeof name, "%02zu.pdb", names.size() + 1);
      names.push_back(dir + "/" + prefix + name);
      out.open(names.back());
    } else if (line.compare(0, 6, "ENDMDL") == 0) {
      out << "END\n";
      out.close();
    } else if (out.is_open() &&
               (line.compare(0, 6, "ATOM  ") == 0 || line.compare(0, 6, "HETATM") == 0 ||
                line.compare(0, 3, "TER") == 0)) {
      out << line << "\n";
    }
  }
  return names;
}

std::string ResidueRange(const std::string& pdb, int first, int last, int model)
{
  std::ifstream in(pdb);
  std::string line, text;
  int current = 1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Models are counted by their ENDMDL lines, so a file without any is read whole as model 1.
    if (line.compare(0, 6, "ENDMDL") == 0 && ++current > model)
      break;
    // The residue number fills columns 23 to 26, offset 22 here. The insertion code after it is
    // ignored, so 12 and 12A both count as 12.
    if (current != model || line.size() < 27 ||
        (line.compare(0, 6, "ATOM  ") != 0 && line.compare(0, 6, "HETATM") != 0))
      continue;
    const int number = std::atoi(line.substr(22, 4).c_str());
    if (number >= first && number <= last)
      text += line + "\n";
  }
  return text + "END\n";
}

std::string DataFile(const std::string& name)
{
  return std::string(TEST_DATA_DIR) + "/" + name;
}

std::string ReadFile(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> result;
  std::istringstream s(text);
  std::string l;
  // A final newline adds no empty line, but blank lines inside the text are kept.
  while (std::getline(s, l))
    result.push_back(l);
  return result;
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix)
{
  std::vector<std::string> result;
  for (const std::string& l : Lines(text))
    if (l.compare(0, prefix.size(), prefix) == 0)
      result.push_back(l);
  return result;
}

bool Contains(const std::string& text, const std::string& piece)
{
  return text.find(piece) != std::string::npos;
}

FlagScope::FlagScope()
{
  cladon::ResetFlags();
  cladon::CFragHandler::next_serial_no = 0;
}

FlagScope::~FlagScope()
{
  cladon::ResetFlags();
  cladon::CFragHandler::next_serial_no = 0;
}

ViewerFileLock::ViewerFileLock()
    : mFd(open((fs::temp_directory_path() / "cladon-viewer-test.lock").c_str(), O_RDWR | O_CREAT,
               0666))
{
  // Blocks until the current holder releases the lock.
  if (mFd >= 0)
    flock(mFd, LOCK_EX);
}

ViewerFileLock::~ViewerFileLock()
{
  if (mFd >= 0) {
    flock(mFd, LOCK_UN);
    close(mFd);
  }
}

} // namespace cladontest
