// The script and interactive shells, run in the test driver with a visitor that prints each
// statement it evaluates: what runs, what is reported, prompts, nesting and line numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

std::string readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Each test works in a directory of its own, where its scripts live.
class Shells : public ::testing::Test {
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/tsl_shells_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  void TearDown() override
  {
    for (const std::string& name : mFiles)
      std::remove((mDir + "/" + name).c_str());
    rmdir(mDir.c_str());
  }

  void write(const std::string& name, const std::string& text)
  {
    std::ofstream(mDir + "/" + name, std::ios::binary) << text;
    mFiles.push_back(name);
  }

  // Runs the driver in the test directory: on the script when one is named, else the
  // interactive shell with input as its standard input.
  Outcome run(const std::string& script, const std::string& input = "")
  {
    write("stdin", input);
    write("stdout", "");
    write("stderr", "");
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(mDir.c_str()) != 0)
        _exit(126);
      int in = open("stdin", O_RDONLY);
      int out = open("stdout", O_WRONLY | O_TRUNC);
      int err = open("stderr", O_WRONLY | O_TRUNC);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(TSL_DRIVER)};
      if (!script.empty())
        argv.push_back(const_cast<char*>(script.c_str()));
      argv.push_back(nullptr);
      execv(TSL_DRIVER, argv.data());
      _exit(127);
    }
    Outcome result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(mDir + "/stdout");
    result.err = readFile(mDir + "/stderr");
    return result;
  }

  Outcome runScript(const std::string& text)
  {
    write("main.tsl", text);
    return run("main.tsl");
  }

  std::string mDir;
  std::vector<std::string> mFiles;
};

// An error after progress marks starts a line of its own, in both shells.
TEST_F(Shells, ErrorsAfterProgressMarksBeginTheirOwnLine)
{
  Outcome r = runScript("remark ( \"marks:nnC\" ) remark ( \"eval:boom\" )\n");
  EXPECT_EQ(r.err, "nnC\nboom\n");
  r = run("", "remark ( \"marks:(AS)\" )\nremark ( \"lib:gone\" )\n");
  EXPECT_EQ(r.err, "(AS)\ngone\n");
}

TEST_F(Shells, ScriptWithASyntaxErrorEvaluatesNothing)
{
  Outcome r = runScript("notes\nversion\nresidue ( A1 { } )\nnotes\n");
  EXPECT_EQ(r.out, "[end]\n");
  EXPECT_EQ(r.err, "Parse error at line 3.\nline 3, column 18: found \")\" where a number was "
                   "expected, in residue ( FIRST [LAST] { QUERY } SIZE [theo] ... ) of line 3.\n");
  EXPECT_EQ(r.status, 0);

  r = runScript("notes\nversion\nnotes ;\n");
  EXPECT_EQ(r.out, "[end]\n");
  EXPECT_EQ(r.err, "Token error: invalid character ; at line 3.\n");
}

TEST_F(Shells, EvaluationErrorStopsTheScript)
{
  Outcome r = runScript("notes\nremark ( \"eval:no such generator\" )\nversion\n");
  EXPECT_EQ(r.out, "notes\nremark (\"eval:no such generator\")\n[end]\n");
  EXPECT_EQ(r.err, "no such generator\n");
}

TEST_F(Shells, InteractiveShellReportsAndGoesOn)
{
  Outcome r = run("", "notes\nremark ( \"eval:boom\" )\nnotes ; version\nresidue ( )\nnotes\n");
  EXPECT_EQ(r.out, "tessel> notes\n"
                   "tessel> remark (\"eval:boom\")\n"
                   "tessel> notes\nversion\n"
                   "tessel> tessel> notes\n"
                   "tessel> [end]\n");
  EXPECT_EQ(r.err, "Evaluation error: boom\n"
                   "Token error: invalid character ; at line 3.\n"
                   "Parse error at line 4.\nline 4, column 11: found \")\" where an integer or "
                   "a residue (A12) was expected, in residue ( FIRST [LAST] { QUERY } SIZE [theo] "
                   "... ) of line 4.\n");
}

// Each row: what the remark throws, what each shell prints, and whether the prompt
// goes on after it.
TEST_F(Shells, CoreLibraryErrorsAsEachShellReportsThem)
{
  const struct {
    const char* remark;
    const char* scriptErr;
    const char* promptErr;
    bool promptGoesOn;
  } cases[] = {
      {"lib:m", "tessel:m\n", "m\n", true},
      {"fatallib:m", "tessel:m\n", "tessel:m\n", false},
      {"intlib:m", "tessel:src/X:7: m\n\n\n", "tessel:src/X:7: m\n\n\n", true},
      {"fatalintlib:m", "tessel:src/X:7: m\n\n\n", "tessel:src/X:7: m\n\n\n", false},
      {"interrupt:m", "tessel: m\n", "m\n", true},
  };
  for (const auto& c : cases) {
    std::string statement = std::string("remark ( \"") + c.remark + "\" )\n";
    Outcome script = runScript(statement + "notes\n");
    EXPECT_EQ(script.err, c.scriptErr) << c.remark;
    EXPECT_EQ(script.out, std::string("remark (\"") + c.remark + "\")\n[end]\n") << c.remark;

    Outcome prompt = run("", statement + "notes\n");
    EXPECT_EQ(prompt.err, c.promptErr) << c.remark;
    std::string expected = std::string("tessel> remark (\"") + c.remark + "\")\n";
    expected += c.promptGoesOn ? "tessel> notes\ntessel> [end]\n" : "[end]\n";
    EXPECT_EQ(prompt.out, expected) << c.remark;
  }
}

TEST_F(Shells, QuitEndsOnlyTheFileThatHoldsIt)
{
  write("inner.tsl", "reset\nquit\nreset_db\n");
  Outcome r = runScript("notes\nsource ( \"inner.tsl\" )\nversion\nquit\nnotes\n");
  EXPECT_EQ(r.out, "notes\nsource (\"inner.tsl\")\nreset\nquit\nversion\nquit\n[end]\n");
  EXPECT_EQ(r.err, "");

  r = run("", "source ( \"inner.tsl\" )\nversion\nquit\nnotes\n");
  EXPECT_EQ(r.out, "tessel> source (\"inner.tsl\")\nreset\nquit\n"
                   "tessel> version\n"
                   "tessel> quit\n[end]\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Shells, EndOfInputEndsThePrompt)
{
  Outcome r = run("", "");
  EXPECT_EQ(r.out, "tessel> [end]\n");
  EXPECT_EQ(r.status, 0);

  // The last line needs no line end of its own.
  r = run("", "notes\nversion");
  EXPECT_EQ(r.out, "tessel> notes\ntessel> version\ntessel> [end]\n");

  // What is left unfinished at the end is reported first.
  r = run("", "note ( \"never closed\n");
  EXPECT_EQ(r.out, "tessel> tessel> [end]\n");
  EXPECT_EQ(r.err, "End Of File found in string.\n");
  r = run("", "residue ( A1\n");
  EXPECT_EQ(r.err, "Parse error at line 2.\nline 2, column 1: found the end of the input where "
                   "\"{\" was expected, in residue ( FIRST [LAST] { QUERY } SIZE [theo] ... ) of "
                   "line 1.\n");
}

TEST_F(Shells, StatementsOfOneLineAfterOnePrompt)
{
  Outcome r = run("", "notes notes\n");
  EXPECT_EQ(r.out, "tessel> notes\nnotes\ntessel> [end]\n");
}

// Every shell counts the lines of its own input from 1; the outer count comes back when a
// sourced file ends.
TEST_F(Shells, LineNumbersAroundASourcedFile)
{
  const std::string kLine3 = "Parse error at line 3.\nline 3, column 1: found \"]\" where a "
                             "statement or the end of the input was expected.\n";
  write("inner.tsl", "notes\n\n\n\nnotes\n");
  Outcome r = run("", "notes\nsource ( \"inner.tsl\" )\n]\n");
  EXPECT_EQ(r.err, kLine3);

  write("bad.tsl", "notes\n\n]\n");
  r = run("", "\nsource ( \"bad.tsl\" )\n");
  EXPECT_EQ(r.out, "tessel> tessel> source (\"bad.tsl\")\ntessel> [end]\n");
  EXPECT_EQ(r.err, kLine3);

  r = runScript("notes\nsource ( \"bad.tsl\" )\nnotes\n");
  EXPECT_EQ(r.out, "notes\nsource (\"bad.tsl\")\nnotes\n[end]\n");
  EXPECT_EQ(r.err, kLine3);
}

// The rest of a typed line after a source statement is read after the sourced file.
TEST_F(Shells, SourceInTheMiddleOfATypedLine)
{
  write("inner.tsl", "reset");
  Outcome r = run("", "source ( \"inner.tsl\" ) version\nnotes\n");
  EXPECT_EQ(r.out,
            "tessel> source (\"inner.tsl\")\nreset\nversion\ntessel> notes\ntessel> [end]\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Shells, LongTypedLinesAreReadWhole)
{
  const std::string text(20000, 'x');
  Outcome r = run("", "note ( \"" + text + "\" ) notes\n");
  EXPECT_EQ(r.out, "tessel> note (\"" + text + "\")\nnotes\ntessel> [end]\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Shells, SourcedFileThatCannotBeOpened)
{
  Outcome r = run("", "source ( \"missing.tsl\" )\nnotes\n");
  EXPECT_EQ(r.err, "Evaluation error: File missing.tsl not found.\n");
  EXPECT_EQ(r.out, "tessel> source (\"missing.tsl\")\ntessel> notes\ntessel> [end]\n");
}

} // namespace
