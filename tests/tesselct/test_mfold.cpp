// Running mfold: file names and arguments, the FASTA file, the process started without a
// shell, and the private directory of a run; mfold is the stand-in script of tests/standin.
#include "tesselscript/CEvalException.h"
#include "CtTestUtil.h"
#include "tesselct/Mfold.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
// A file that cannot be opened gives an empty string, the same as an empty file.
std::string contents(const std::string& path)
{
  std::ifstream in(path);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Returns the refusal, or an empty string when the names are accepted. Structure 1 makes the CT
// name end in _1.ct, and the two -1 values add no P= or W= to the command line.
std::string runMessage(const std::string& dir, const std::string& name)
{
  try {
    MakeMfoldRun(dir, name, 1, -1, -1);
  } catch (CEvalException& e) {
    return e.GetMessage();
  }
  return "";
}

// The stand-in first on PATH for the test's length.
class Mfold : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The value is copied before setenv() runs, since changing the variable may invalidate the
    // pointer from getenv().
    const char* path = std::getenv("PATH");
    mSavedPath = path ? path : "";
    setenv("PATH", (std::string(MFOLD_STANDIN_DIR) + ":" + mSavedPath).c_str(), 1);
    unsetenv("MFOLD_STANDIN_EXIT");
  }
  void TearDown() override
  {
    setenv("PATH", mSavedPath.c_str(), 1);
    unsetenv("MFOLD_STANDIN_EXIT");
  }

  std::string mSavedPath;
};
} // namespace

// A structure number below 1 falls back to 1, so both 0 and -4 give _1.ct. Negative epc and win
// values are left out, while 0 is a real value and is passed on as P=0 or W=0.
TEST(MfoldRun, FilesAndArguments)
{
  struct Case {
    const char* dir;
    int secStruct, epc, win;
    const char* ct;
    const char* command;
  };
  const Case cases[] = {
      {"out", -1, -1, -1, "out/hp.fa_1.ct", "mfold SEQ=out/hp.fa"},
      {"/tmp", 3, -1, -1, "/tmp/hp.fa_3.ct", "mfold SEQ=/tmp/hp.fa"},
      {"/tmp", 0, 0, -1, "/tmp/hp.fa_1.ct", "mfold SEQ=/tmp/hp.fa P=0"},
      {"/tmp", -4, -2, 0, "/tmp/hp.fa_1.ct", "mfold SEQ=/tmp/hp.fa W=0"},
      {"d", 12, 5, 30, "d/hp.fa_12.ct", "mfold SEQ=d/hp.fa P=5 W=30"},
  };
  for (const Case& c : cases) {
    MfoldRun run = MakeMfoldRun(c.dir, "hp", c.secStruct, c.epc, c.win);
    EXPECT_EQ(run.fasta, std::string(c.dir) + "/hp.fa");
    EXPECT_EQ(run.ct, c.ct);
    EXPECT_EQ(run.commandLine(), c.command);
    EXPECT_EQ(run.argv[0], "mfold");
  }
}

TEST(MfoldRun, LongTextsAndPathNamesAreRefused)
{
  // A FASTA path of 249 characters keeps its CT path within 255, but not the command line.
  const std::string dir(243, 'd');
  // "mfold SEQ=" adds 10 characters to the 249, which makes 259.
  EXPECT_EQ(runMessage(dir, "hp"), "sprout: the mfold command line is longer than 255 "
                                   "characters: \"mfold SEQ=" +
                                       dir + "/hp.fa\".");
  // With 245 letters the FASTA path has 251 characters and still fits, but "/hp.fa_1.ct" adds 11
  // and the CT path reaches 256.
  EXPECT_EQ(runMessage(dir + "dd", "hp"), "sprout: the CT file name is longer than 255 "
                                          "characters: \"" +
                                              dir + "dd/hp.fa_1.ct\".");
  // At 251 letters the FASTA path itself has 257 characters. The CT path and the command line are
  // too long as well, so this also fixes the order: the FASTA name is reported first.
  EXPECT_EQ(runMessage(dir + "dddddddd", "hp"), "sprout: the FASTA file name is longer than 255 "
                                                "characters: \"" +
                                                    dir + "dddddddd/hp.fa\".");
  // 230 letters give a command line of 246 characters, within the limit.
  EXPECT_EQ(runMessage(std::string(230, 'd'), "hp"), "");
  // The name stays a file name inside the directory.
  EXPECT_EQ(runMessage("/tmp", "../etc/x"), "sprout: \"../etc/x\" cannot name a file.");
  EXPECT_EQ(runMessage("/tmp", ""), "sprout: \"\" cannot name a file.");
}

// Each full group of ten is followed by a space and each full row of fifty by a newline; finish()
// then adds two newlines. So 50 letters end in three newlines, and letter 51 starts a new row.
TEST(FastaWriter, LettersInGroups)
{
  PrivateDirectory dir;
  struct Case {
    int letters;
    std::string text; // after the header line
  };
  const std::string ten = "ACGUACGUAC";
  const Case cases[] = {
      {0, "\n\n"},
      {3, "ACG\n\n"},
      {10, ten + " \n\n"},
      {23, ten + " " + ten + " ACG\n\n"},
      {50, ten + " " + ten + " " + ten + " " + ten + " " + ten + " \n\n\n"},
      {51, ten + " " + ten + " " + ten + " " + ten + " " + ten + " \nA\n\n"},
  };
  for (const Case& c : cases) {
    // The cases share one path, so a writer that appended to an existing file would fail from the
    // second case on.
    const std::string path = dir.path() + "/seq.fa";
    FastaWriter fasta(path, "seq");
    for (int i = 0; i < c.letters; ++i)
      fasta.add(ten[i % 10]);
    // The writer is still alive when the file is read back, so the text has to be complete after
    // finish(), not only after destruction.
    fasta.finish();
    EXPECT_EQ(contents(path), "> seq\n" + c.text) << c.letters;
  }
}

TEST(FastaWriter, FilesThatCannotBeWritten)
{
  PrivateDirectory dir;
  const std::string missing = dir.path() + "/no/such/dir/seq.fa";
  try {
    FastaWriter fasta(missing, "seq");
    ADD_FAILURE() << "opened " << missing;
  } catch (CEvalException& e) {
    EXPECT_EQ(std::string(e.GetMessage()),
              "Unable to open \"" + missing + "\": No such file or directory.");
  }
  // A link planted under the file's name is not followed: its target stays as it was.
  const std::string target = dir.path() + "/precious";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // link is made.
  std::ofstream(target) << "keep me";
  fs::create_symlink(target, dir.path() + "/seq.fa");
  // The constructor itself must throw; no letter has been added yet.
  EXPECT_THROW(FastaWriter(dir.path() + "/seq.fa", "seq"), CEvalException);
  EXPECT_EQ(contents(target), "keep me");
}

TEST(PrivateDirectory, OwnedAndRemovedWithItsContents)
{
  // Declared outside the block so that the path can still be checked once the directory object is
  // gone.
  std::string path;
  {
    PrivateDirectory dir;
    path = dir.path();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits. Only the owner may read, write or enter the directory.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(path.rfind("/tmp/tessel-sprout-", 0), 0u);
    // A file inside a subdirectory makes the removal recursive; deleting the top level alone would
    // fail on it.
    fs::create_directory(path + "/sub");
    std::ofstream(path + "/sub/file") << "x";
    // Both directories exist at the same moment, so the names have to differ.
    PrivateDirectory other;
    EXPECT_NE(other.path(), path);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(Mfold, RunsWithoutAShell)
{
  PrivateDirectory dir;
  const std::string fasta = dir.path() + "/seq.fa";
  {
    // The block closes the writer before mfold reads the file.
    FastaWriter writer(fasta, "seq");
    for (char c : std::string("GGGAAAAAAAAAAAAAAAAACCC"))
      writer.add(c);
    writer.finish();
  }
  // Texts a shell would act on reach the program as they are.
  const std::string odd = "W=1; touch pwned $(touch pwned2) `touch pwned3` \"'";
  EXPECT_EQ(RunProgram({"mfold", "SEQ=" + fasta, "P=5", odd}, dir.path().c_str()), 0);
  EXPECT_EQ(contents(fasta + ".args"), "SEQ=" + fasta + "\nP=5\n" + odd + "\n");
  EXPECT_EQ(contents(fasta + ".cwd"), dir.path() + "\n");
  // The run's working directory is dir, so a touch started by a shell would have left its files
  // there.
  for (const char* name : {"pwned", "pwned2", "pwned3"})
    EXPECT_FALSE(fs::exists(dir.path() + "/" + name)) << name;

  CTFile ct;
  ASSERT_EQ(cttest::load(ct, fasta + "_1.ct"), "");
  EXPECT_EQ(*ct.mSeqName, "seq");
  EXPECT_EQ(ct.size(), 23);
  std::string tags;
  for (int i = 1; i <= ct.size(); ++i)
    tags += ct.getPairTag(i);
  // Three G-C pairs close a loop of 17 A, which makes 3 + 17 + 3 = 23 bases.
  EXPECT_EQ(tags, "WWW" + std::string(17, 'N') + "WWW");
}

TEST_F(Mfold, WaitStatus)
{
  PrivateDirectory dir;
  const std::string fasta = dir.path() + "/seq.fa";
  FastaWriter(fasta, "seq").finish();

  setenv("MFOLD_STANDIN_EXIT", "3", 1);
  // The result is a wait status, not an exit code: the code sits in the second byte, so exit 3
  // gives 768.
  EXPECT_EQ(RunProgram({"mfold", "SEQ=" + fasta}, nullptr), 3 * 256);
  EXPECT_FALSE(fs::exists(fasta + "_1.ct"));
  unsetenv("MFOLD_STANDIN_EXIT");

  CaptureStderr();
  // A program that cannot be started counts as exit code 127, the value shells use for a command
  // not found.
  EXPECT_EQ(RunProgram({"no-such-folding-program", "SEQ=" + fasta}, nullptr), 127 * 256);
  EXPECT_EQ(GetCapturedStderr(),
            "no-such-folding-program: cannot be started: No such file or directory\n");
  CaptureStderr();
  // Here mfold is on PATH but the working directory does not exist, and that ends in the same
  // status. The wording of the error is left open; only its presence is checked.
  EXPECT_EQ(RunProgram({"mfold"}, (dir.path() + "/missing").c_str()), 127 * 256);
  EXPECT_NE(GetCapturedStderr(), "");
  // An empty argument list names no program, and -1 keeps that apart from the statuses of a real
  // run.
  EXPECT_EQ(RunProgram({}, nullptr), -1);
}
