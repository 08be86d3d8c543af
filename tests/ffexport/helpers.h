// Running the built ffexport and ffimport in a scratch directory, and reading PDB columns back.
#ifndef TESTS_FFEXPORT_HELPERS_H
#define TESTS_FFEXPORT_HELPERS_H

#include <set>
#include <string>
#include <vector>

namespace leaptest {

// A fresh directory under the system's temporary directory, removed with everything in it.
// The programs write "corresp.leap" into their working directory, so every case gets one.
class CaseDir {
public:
  CaseDir();
  ~CaseDir();
  CaseDir(const CaseDir&) = delete;
  CaseDir& operator=(const CaseDir&) = delete;

  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }
  void write(const std::string& name, const std::string& text) const;
  // The whole file; fails the test (and gives "") when it cannot be read.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Beside the working directory: where run() keeps the captured output.
  const std::string& capturePath() const { return mCapture; }
  // The entries of the directory that are not named in expected (temporary files left
  // behind, say), in sorted order.
  std::vector<std::string> strayFiles(const std::set<std::string>& expected) const;

private:
  std::string mCapture; // removed with everything in it
  std::string mPath;    // the programs' working directory, inside mCapture
};

struct RunResult {
  int status = -1; // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs program with args (argv[1]...) in dir, standard input from /dev/null.
RunResult run(const std::string& program, const std::vector<std::string>& args, const CaseDir& dir);

// The fields of one ATOM or HETATM record.
struct AtomRecord {
  std::string name;    // columns 13-16
  std::string resName; // columns 18-20
  char chain;          // column 22
  int number;          // columns 23-26
  char insertion;      // column 27
};
std::vector<AtomRecord> atomRecords(const std::string& pdb);

// One entry per residue, in file order: the records of consecutive atoms that share residue
// name, chain, number and insertion code.
struct ResidueRecord {
  std::string resName;
  char chain;
  int number;
  char insertion;
  std::vector<std::string> atoms; // atom names, blanks stripped
};
std::vector<ResidueRecord> residueRecords(const std::string& pdb);

std::vector<std::string> lines(const std::string& text);
std::string readFile(const std::string& path);
// Writes text gzip-compressed; fails the test when it cannot.
void writeGzip(const std::string& path, const std::string& text);

} // namespace leaptest

#endif
