// Running the built ffexport and ffimport in a scratch directory, and reading PDB columns back.
#include "helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace leaptest {

namespace fs = std::filesystem;

// Two levels are made: the scratch directory, and "work" inside it for the programs. The captured
// output stays in the outer one, so strayFiles() does not report it.
CaseDir::CaseDir()
{
  std::string pattern = (fs::temp_directory_path() / "ffexport-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a zero byte.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  mCapture = buf.data();
  mPath = mCapture + "/work";
  fs::create_directory(mPath);
}

CaseDir::~CaseDir()
{
  // The error_code form does not throw on a file system error. An exception leaving a destructor
  // would end the whole test program.
  std::error_code ec;
  fs::remove_all(mCapture, ec);
}

void CaseDir::write(const std::string& name, const std::string& text) const
{
  std::ofstream f(file(name), std::ios::binary);
  f << text;
  // ASSERT_TRUE returns from this function only. The calling test is marked as failed but runs on.
  ASSERT_TRUE(f.good()) << "cannot write " << file(name);
}

std::string CaseDir::read(const std::string& name) const
{
  std::ifstream f(file(name), std::ios::binary);
  // An ASSERT needs a void function, so this one reports with EXPECT and goes on to return what
  // was read.
  EXPECT_TRUE(f.good()) << "cannot read " << file(name);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool CaseDir::exists(const std::string& name) const
{
  return fs::exists(file(name));
}

std::vector<std::string> CaseDir::strayFiles(const std::set<std::string>& expected) const
{
  // Directory iteration has no defined order; the set provides the sorting. Only the top level is
  // looked at, by file name.
  std::set<std::string> stray;
  for (const auto& entry : fs::directory_iterator(mPath))
    if (expected.count(entry.path().filename().string()) == 0)
      stray.insert(entry.path().filename().string());
  return std::vector<std::string>(stray.begin(), stray.end());
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const CaseDir& dir)
{
  const std::string outPath = dir.capturePath() + "/stdout";
  const std::string errPath = dir.capturePath() + "/stderr";
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  // These pointers point into the strings of argvText, which must not be changed or moved before
  // execv.
  std::vector<char*> argv;
  for (std::string& a : argvText)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  RunResult result;
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  if (pid == 0) {
    // From here to execv this is the child. Any failed step ends it with 126 through _exit, which
    // skips exit handlers and does not flush stdio buffers copied from the test process.
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.path().c_str()) != 0)
      _exit(126);
    // execv does not search PATH, and a relative program path would be resolved from the case
    // directory because of the chdir above. It returns only on failure, hence 127.
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "waitpid failed";
    return result;
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

std::vector<AtomRecord> atomRecords(const std::string& pdb)
{
  std::vector<AtomRecord> records;
  for (const std::string& l : lines(pdb)) {
    if (l.compare(0, 6, "ATOM  ") != 0 && l.compare(0, 6, "HETATM") != 0)
      continue;
    // The insertion code at index 26 is the last column read, so 27 characters are enough for all
    // the fields.
    if (l.size() < 27) {
      ADD_FAILURE() << "short atom record: " << l;
      continue;
    }
    // Columns count from 1 and indexes from 0: columns 23-26 are substr(22, 4). atoi skips the
    // leading blanks, so "   7" gives 7.
    records.push_back(
        {l.substr(12, 4), l.substr(17, 3), l[21], std::atoi(l.substr(22, 4).c_str()), l[26]});
  }
  return records;
}

std::vector<ResidueRecord> residueRecords(const std::string& pdb)
{
  std::vector<ResidueRecord> residues;
  for (const AtomRecord& a : atomRecords(pdb)) {
    // Only the previous residue is compared, so a residue whose records are interrupted by another
    // one gets two entries.
    if (residues.empty() || residues.back().resName != a.resName ||
        residues.back().chain != a.chain || residues.back().number != a.number ||
        residues.back().insertion != a.insertion)
      residues.push_back({a.resName, a.chain, a.number, a.insertion, {}});
    std::string name;
    for (char c : a.name)
      if (c != ' ')
        name += c;
    residues.back().atoms.push_back(name);
  }
  return residues;
}

std::vector<std::string> lines(const std::string& text)
{
  std::vector<std::string> result;
  std::istringstream s(text);
  std::string l;
  // A line end at the very end of the text adds no empty entry: "a\nb\n" gives two lines.
  while (std::getline(s, l))
    result.push_back(l);
  return result;
}

std::string readFile(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeGzip(const std::string& path, const std::string& text)
{
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << "cannot create " << path;
  EXPECT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())),
            static_cast<int>(text.size()));
  // Data may still be buffered after gzwrite, so a write error can show up only when the file is
  // closed.
  EXPECT_EQ(gzclose(f), Z_OK);
}

} // namespace leaptest
