// The README's example commands, run as written, in order, against the built programs: the
// README cannot drift from what the programs do.
#include "CladonTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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
// goes on in the next; one ending in <<'EOF' takes the lines up to EOF as its input.
std::vector<Example> readmeExamples(const std::string& text)
{
  const std::string hereDocument = "<<'EOF'";
  std::vector<Example> examples;
  bool fenced = false;
  bool continued = false;
  bool inCommand = false; // a command of this block came before
  bool inDocument = false;
  for (const std::string& line : Lines(text)) {
    if (inDocument) {
      examples.back().command += "\n" + line;
      inDocument = line != "EOF";
      continue;
    }
    if (line.compare(0, 3, "```") == 0) {
      fenced = !fenced;
      continued = inCommand = false;
      continue;
    }
    if (!fenced)
      continue;
    inDocument =
        line.size() >= hereDocument.size() &&
        line.compare(line.size() - hereDocument.size(), hereDocument.size(), hereDocument) == 0;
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
  const std::vector<Example> c = readmeExamples(
      "text\n```\n$ one\nprinted\n$ two \\\n  more\n```\n$ not in a block\n"
      "```\nUsage: x\n```\n```\n$ cat > f <<'EOF'\n$ in f\n```\nEOF\n$ three\n```\n");
  EXPECT_EQ(c, (std::vector<Example>{{"one", {"printed"}},
                                     {"two \\\n  more", {}},
                                     {"cat > f <<'EOF'\n$ in f\n```\nEOF", {}},
                                     {"three", {}}}));
}

// Text as one single-quoted shell word.
std::string quoted(const std::string& text)
{
  std::string q = "'";
  for (char c : text)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// What git reports as changed or untracked in the source tree; nothing when git or the
// repository is not at hand.
std::optional<std::string> TreeStatus()
{
  const RunResult r =
      RunProgram({"git", "-C", SOURCE_DIR, "status", "--porcelain", "--untracked-files=all"},
                 SOURCE_DIR, {}, 120);
  if (r.timedOut || r.status != 0)
    return std::nullopt;
  return r.out;
}

// A scratch directory laid out as a clone after scripts/demo.sh: the examples and the test
// data of the source tree, the bin/ folder of this build on PATH, a home and a temporary
// folder of its own. The examples leave the source tree as it was.
TEST(Readme, EveryExampleCommandRunsAsWritten)
{
  const std::optional<std::string> before = TreeStatus();
  const std::vector<Example> examples = readmeExamples(ReadFile(README_FILE));
  ASSERT_GE(examples.size(), 10u) << "the README's examples are no longer marked with \"$ \"";

  TempDir dir;
  const std::string source = SOURCE_DIR;
  fs::create_directories(dir.file("tests"));
  fs::create_directory_symlink(source + "/tests/data", dir.file("tests/data"));
  fs::create_directory_symlink(source + "/examples", dir.file("examples"));
  fs::create_directories(dir.file("home"));
  fs::create_directories(dir.file("tmp"));
  for (const char* program : {TESSEL_PROGRAM, CLADON_PROGRAM, FFEXPORT_PROGRAM, FFIMPORT_PROGRAM,
                              TESSEL_ADDPDB_PROGRAM, MODELCHECK_PROGRAM})
    ASSERT_EQ(fs::path(program).parent_path(), fs::path(BIN_DIR)) << program;

  // Each command is echoed before it runs, in the shell itself (an export holds for the next
  // ones); the first that fails, or that does not print a line the README shows, ends the run.
  std::string script = "set -e -o pipefail\n";
  for (std::size_t i = 0; i < examples.size(); ++i) {
    const Example& e = examples[i];
    // Named in full: a command may change the directory.
    const std::string out = quoted(dir.file("readme-out." + std::to_string(i)));
    script += "printf '%s\\n' " + quoted("$ " + e.command) + " >&2\n";
    script += "{ " + e.command + "\n} > " + out + "\ncat " + out + "\n";
    for (const std::string& line : e.printed)
      script += "grep -qxF -- " + quoted(line) + " " + out + " || { echo " +
                quoted("README: not printed: " + line) + " >&2; exit 1; }\n";
  }
  dir.write("readme.sh", script);

  const RunResult r = RunProgram({"/bin/bash", "readme.sh"}, dir.path(),
                                 {"HOME=" + dir.file("home"), "TMPDIR=" + dir.file("tmp"),
                                  "PATH=" BIN_DIR ":/usr/bin:/bin", "TESSEL_DB", "TESSEL_CACHE_DIR",
                                  "TESSEL_PDB_DIR", "DISPLAY", "LOGNAME=readme"},
                                 600);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << "standard output:\n" << r.out << "standard error:\n" << r.err;
  EXPECT_FALSE(Contains(r.err, "Sanitizer")) << r.err;
  if (before) {
    EXPECT_EQ(TreeStatus(), before) << "the examples changed the source tree";
  }
  EXPECT_TRUE(fs::is_empty(dir.file("home"))) << "the examples wrote into $HOME";
}

} // namespace
