// The toolkit loaded only for the window: runs that never open it load none of its libraries,
// the toolkit's own options still leave the command line before cladon reads it (the rule that
// decides is held against the installed toolkit), and a window module that cannot be loaded
// fails only the runs that need it, naming the module.
#include "CladonTestUtil.h"

#include "cladon/ClusterWindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace cladontest;

namespace {

namespace fs = std::filesystem;

const char* const kToolkitLibrary = "libgtk-x11-2.0";
const std::string kNoDisplay =
    "cladon:4.0: The cluster window needs a display (use -R for the root alone)\n";

struct ArgumentsCase {
  std::vector<std::string> words;
  bool atStart;         // the toolkit started before the options are read
  bool toolkitTakesAny; // what the installed toolkit does to the words
};

void PrintTo(const ArgumentsCase& c, std::ostream* os)
{
  for (const std::string& w : c.words)
    *os << "[" << w << "]";
}

class ToolkitArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ToolkitArguments, StartAtOnceWheneverTheToolkitCouldTakeAWord)
{
  const ArgumentsCase& c = GetParam();
  std::vector<std::string> argv{"cladon"};
  argv.insert(argv.end(), c.words.begin(), c.words.end());
  std::vector<char*> pointers;
  for (std::string& w : argv)
    pointers.push_back(&w[0]);
  pointers.push_back(nullptr);
  EXPECT_EQ(cladon::ToolkitTakesArguments(int(argv.size()), pointers.data()), c.atStart);

  std::vector<std::string> driver{CLADON_WINDOW_DRIVER, "arguments"};
  driver.insert(driver.end(), c.words.begin(), c.words.end());
  const RunResult r = RunProgram(driver, ".", {"DISPLAY"});
  ASSERT_EQ(r.status, 0) << r.err;
  const bool taken = Lines(r.out) != c.words;
  EXPECT_EQ(taken, c.toolkitTakesAny) << r.out;
  // Deferring is only sound where the toolkit would have left every word alone.
  if (taken) {
    EXPECT_TRUE(c.atStart);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ToolkitArguments,
    ::testing::Values(ArgumentsCase{{}, false, false},
                      ArgumentsCase{{"-R", "a.pdb", "b.pdb"}, false, false},
                      ArgumentsCase{{"-c", "-j", "4", "-o", "out.pdb", "-", "a.pdb"}, false, false},
                      ArgumentsCase{{"-bBefnRhvV?x", "a.pdb"}, false, false},
                      ArgumentsCase{{"--sync", "-R", "a.pdb"}, true, true},
                      ArgumentsCase{{"-R", "--class=x", "a.pdb"}, true, true},
                      ArgumentsCase{{"--name", "n", "a.pdb"}, true, true},
                      ArgumentsCase{{"a.pdb", "--display=:99"}, true, true},
                      // Not the toolkit's, but told apart only by its own tables.
                      ArgumentsCase{{"--unknown", "a.pdb"}, true, false},
                      // After a lone "--" nothing is an option; the "--" stays while an option
                      // precedes it or a word after it begins with "-".
                      ArgumentsCase{{"-R", "--", "--sync", "a.pdb"}, false, false},
                      ArgumentsCase{{"a.pdb", "--", "-b.pdb"}, false, false},
                      ArgumentsCase{{"a.pdb", "--", "b.pdb", "--", "c.pdb"}, false, false},
                      // ... and is dropped otherwise.
                      ArgumentsCase{{"--", "a.pdb", "b.pdb"}, true, true},
                      ArgumentsCase{{"-", "--", "b.pdb"}, true, true},
                      ArgumentsCase{{"-R", "a.pdb", "--"}, true, true}));

class Toolkit : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new TempDir;
    sModels = SplitModels(DataFile("pdb/1RAW.pdb"), sDir->path(), "raw");
    sModels.resize(3);
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }

  // program on args then the three models, without a display.
  static RunResult run(const std::string& program, std::vector<std::string> args,
                       std::vector<std::string> env = {})
  {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), sModels.begin(), sModels.end());
    env.push_back("DISPLAY");
    return RunProgram(argv, sDir->path(), env);
  }
  static RunResult cladon(std::vector<std::string> args, std::vector<std::string> env = {})
  {
    return run(CLADON_PROGRAM, std::move(args), std::move(env));
  }

  static TempDir* sDir;
  static std::vector<std::string> sModels;
};

TempDir* Toolkit::sDir = nullptr;
std::vector<std::string> Toolkit::sModels;

TEST_F(Toolkit, RunsWithoutTheWindowLoadNoneOfIt)
{
  const std::vector<std::string> loads{"LD_DEBUG=files"};
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-R"}, {"-c"}, {"-R", "-j", "2"}}) {
    const RunResult r = cladon(args, loads);
    EXPECT_EQ(r.status, 0) << args[0] << r.err;
    EXPECT_TRUE(Contains(r.err, "file=libz.so")) << "the loader's trace is missing";
    EXPECT_FALSE(Contains(r.err, kToolkitLibrary)) << args[0];
  }
  const RunResult pair =
      RunProgram({CLADON_PROGRAM, sModels[0], sModels[1]}, sDir->path(), {"DISPLAY", loads[0]});
  EXPECT_EQ(pair.status, 0) << pair.err;
  EXPECT_FALSE(Contains(pair.err, kToolkitLibrary));

  // The window, and a toolkit option, do load it.
  const RunResult window = cladon({}, loads);
  EXPECT_EQ(window.status, 1);
  EXPECT_TRUE(Contains(window.err, kToolkitLibrary));
  EXPECT_TRUE(Contains(window.err, kNoDisplay));
  const RunResult option = cladon({"--sync", "-R"}, loads);
  EXPECT_EQ(option.status, 0) << option.err;
  EXPECT_TRUE(Contains(option.err, kToolkitLibrary));
}

TEST_F(Toolkit, ItsOptionsLeaveTheCommandLineBeforeOursAreRead)
{
  const RunResult plain = cladon({"-R"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_TRUE(Contains(plain.out, "3 - ")) << plain.out;
  // "--name" takes the next word: read as a file, it would not be found.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--sync", "-R"}, {"-R", "--class=cladon-test"}, {"--name", "n", "-R"}}) {
    const RunResult r = cladon(args);
    EXPECT_EQ(r.status, 0) << args[0] << r.err;
    EXPECT_EQ(r.out, plain.out) << args[0];
    EXPECT_EQ(r.err, plain.err) << args[0];
  }
  const RunResult window = cladon({"--sync"});
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.err, kNoDisplay);
  // A long option the toolkit does not know is left for ours, which refuse it.
  const RunResult unknown = cladon({"--unknown", "-R"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(Contains(unknown.err, "invalid option -- '-'\nusage: cladon")) << unknown.err;
}

TEST_F(Toolkit, AModuleThatCannotBeLoadedFailsOnlyTheRunsThatNeedIt)
{
  // The program alone, away from its module.
  TempDir install;
  char real[PATH_MAX];
  ASSERT_NE(realpath(install.path().c_str(), real), nullptr);
  const fs::path bin = fs::path(real) / "bin";
  fs::create_directories(bin);
  fs::copy_file(CLADON_PROGRAM, bin / "cladon");
  const std::string program = (bin / "cladon").string();
  const std::string module = bin.string() + "/" + CLADON_WINDOW_MODULE;
  const std::string refused =
      "cladon:4.0: The cluster window module " + module + " cannot be loaded: ";

  const RunResult root = run(program, {"-R"});
  EXPECT_EQ(root.status, 0) << root.err;
  EXPECT_TRUE(Contains(root.out, "3 - ")) << root.out;

  // The window, or an option of the toolkit, cannot do without it.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--sync", "-R"}}) {
    const RunResult r = run(program, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.compare(0, refused.size(), refused), 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "No such file or directory")) << r.err;
  }

  // A file in its place that is no module: the loader's reason is passed on.
  fs::create_directories(fs::path(module).parent_path());
  std::ofstream(module) << "not a shared object\n";
  const RunResult broken = run(program, {});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err.compare(0, refused.size(), refused), 0) << broken.err;
  EXPECT_EQ(Lines(broken.err).size(), 1u) << broken.err;
}

} // namespace
