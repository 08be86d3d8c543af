// Shared pieces of cladon's tests: scratch directories, running programs with a time bound,
// the models of an ensemble as separate files, and a clean slate of option flags.
#ifndef TESTS_CLADON_CLADONTESTUTIL_H
#define TESTS_CLADON_CLADONTESTUTIL_H

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace cladontest {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }
  // Writes text (mode 0755 when executable); returns the path.
  std::string write(const std::string& name, const std::string& text,
                    bool executable = false) const;

private:
  std::string mPath;
};

struct RunResult {
  int status = -1;       // exit status; -1 when the program did not exit normally
  bool timedOut = false; // killed at the time bound
  std::string out;
  std::string err;
};

// Runs argv (argv[0] looked up along PATH) in dir with standard input from /dev/null, in a
// process group of its own. env holds "NAME=VALUE" to set and "NAME" to unset. The whole
// group is killed when it runs past limitSeconds.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                     const std::vector<std::string>& env = {}, int limitSeconds = 120);

// Each model of a PDB file written as a file of its own, "<prefix>01.pdb", "<prefix>02.pdb"
// ...; returns their paths in model order.
std::vector<std::string> SplitModels(const std::string& pdb, const std::string& dir,
                                     const std::string& prefix);
// The ATOM and HETATM lines of the first model whose residue numbers lie in [first, last],
// and a closing END.
std::string ResidueRange(const std::string& pdb, int first, int last, int model = 1);

std::string DataFile(const std::string& name); // under tests/data
std::string ReadFile(const std::string& path);
std::vector<std::string> Lines(const std::string& text);
// Lines of text that start with prefix.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix);
bool Contains(const std::string& text, const std::string& piece);

// Option flags at their initial values and handler numbering from 0, on entry and on exit.
class FlagScope {
public:
  FlagScope();
  ~FlagScope();
};

// Collects what is written to std::cout while it lives.
class CoutCapture {
public:
  CoutCapture() : mOld(std::cout.rdbuf(mText.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(mOld); }
  std::string text() const { return mText.str(); }

private:
  std::ostringstream mText;
  std::streambuf* mOld;
};

// Holds an exclusive lock on a file shared by every test that writes the viewer's fixed file,
// so that concurrent test programs take turns.
class ViewerFileLock {
public:
  ViewerFileLock();
  ~ViewerFileLock();

private:
  int mFd;
};

} // namespace cladontest

#endif
