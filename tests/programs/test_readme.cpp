// The README's example commands, run as written, in order, against the built programs: the
// README cannot drift from what the programs do.
#include "CladonTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace cladontest;
namespace fs = std::filesystem;

namespace {

// A command of the README and the lines it is shown to print.
struct Example {
  std::string command;
  std::vector<std::string> printed;
  bool operator==(const Example& o) const { return command == o.command && printed == o.printed; }
};

// The commands of the README: in its fenced blocks, the lines that begin with "$ "; the other
// lines after a command, up to the next one, are what it prints. A line ending in a backslash
// goes on in the next.
std::vector<Example> readmeExamples(const std::string& text)
{
  std::vector<Example> examples;
  bool fenced = false;
  bool continued = false;
  bool inCommand = false; // a command of this block came before
  for (const std::string& line : Lines(text)) {
    if (line.compare(0, 3, "```") == 0) {
      fenced = !fenced;
      continued = inCommand = false;
      continue;
    }
    if (!fenced)
      continue;
    if (continued) {
      examples.back().command += "\n" + line;
    } else if (line.compare(0, 2, "$ ") == 0) {
      examples.push_back({line.substr(2), {}});
      inCommand = true;
    } else {
      if (inCommand)
        examples.back().printed.push_back(line);
      continue;
    }
    continued = !line.empty() && line.back() == '\\';
  }
  return examples;
}

TEST(Readme, ExamplesAreFound)
{
  const std::vector<Example> c =
      readmeExamples("text\n```\n$ one\nprinted\n$ two \\\n  more\n```\n$ not in a block\n"
                     "```\nUsage: x\n```\n");
  EXPECT_EQ(c, (std::vector<Example>{{"one", {"printed"}}, {"two \\\n  more", {}}}));
}

// Text as one single-quoted shell word.
std::string quoted(const std::string& text)
{
  std::string q = "'";
  for (char c : text)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A scratch directory laid out as a clone after scripts/demo.sh: the examples and the test
// data of the source tree, the bin/ folder of this build on PATH, a home of its own.
TEST(Readme, EveryExampleCommandRunsAsWritten)
{
  const std::vector<Example> examples = readmeExamples(ReadFile(README_FILE));
  ASSERT_GE(examples.size(), 10u) << "the README's examples are no longer marked with \"$ \"";

  TempDir dir;
  const std::string source = SOURCE_DIR;
  fs::create_directories(dir.file("tests"));
  fs::create_directory_symlink(source + "/tests/data", dir.file("tests/data"));
  fs::create_directory_symlink(source + "/examples", dir.file("examples"));
  fs::create_directories(dir.file("home"));
  for (const char* program : {TESSEL_PROGRAM, CLADON_PROGRAM, FFEXPORT_PROGRAM, FFIMPORT_PROGRAM,
                              TESSEL_ADDPDB_PROGRAM, MODELCHECK_PROGRAM})
    ASSERT_EQ(fs::path(program).parent_path(), fs::path(BIN_DIR)) << program;

  // Each command is echoed before it runs, in the shell itself (an export holds for the next
  // ones); the first that fails, or that does not print a line the README shows, ends the run.
  std::string script = "set -e -o pipefail\n";
  for (std::size_t i = 0; i < examples.size(); ++i) {
    const Example& e = examples[i];
    const std::string out = "readme-out." + std::to_string(i);
    script += "printf '%s\\n' " + quoted("$ " + e.command) + " >&2\n";
    script += "{ " + e.command + "\n} > " + out + "\ncat " + out + "\n";
    for (const std::string& line : e.printed)
      script += "grep -qxF -- " + quoted(line) + " " + out + " || { echo " +
                quoted("README: not printed: " + line) + " >&2; exit 1; }\n";
  }
  dir.write("readme.sh", script);

  const RunResult r =
      RunProgram({"/bin/bash", "readme.sh"}, dir.path(),
                 {"HOME=" + dir.file("home"), "PATH=" BIN_DIR ":/usr/bin:/bin", "TESSEL_DB",
                  "TESSEL_CACHE_DIR", "TESSEL_PDB_DIR", "DISPLAY", "LOGNAME=readme"},
                 600);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << "standard output:\n" << r.out << "standard error:\n" << r.err;
  EXPECT_FALSE(Contains(r.err, "Sanitizer")) << r.err;
}

} // namespace
