// modelcheck end to end: real entries, a broken backbone link, two nucleotides inside each
// other, the exit statuses, gzip input, several models in one file, the limits and bad input.
#include "CladonTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cladontest;

namespace {

RunResult modelcheck(const std::vector<std::string>& args, const std::string& dir)
{
  std::vector<std::string> argv{MODELCHECK_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, dir);
}

std::string data(const std::string& name)
{
  return DataFile("pdb/" + name);
}

// What the program prints for a file, and its status. The distances were checked against an
// independent computation over the PDB text.
struct CheckCase {
  const char* label;
  std::vector<std::string> args; // names under tests/data/pdb are given without the folder
  int status;
  std::vector<std::string> lines; // each a whole line of standard output
  unsigned faultLines;            // lines beside the verdicts and notes
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
  *os << c.label;
}

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, PrintTheFaultsAndTheVerdict)
{
  const CheckCase& c = GetParam();
  const RunResult r = modelcheck(c.args, DataFile("pdb"));
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  for (const std::string& expected : c.lines)
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
        << expected << "\nmissing from\n"
        << r.out;
  unsigned faults = 0;
  for (const std::string& line : lines)
    faults += Contains(line, ": link ") || Contains(line, ": clash ");
  EXPECT_EQ(faults, c.faultLines) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Checks,
    ::testing::Values(
        // The crystal structure passes: its links are 1.6 A, and the atoms two bonds apart
        // across a link (C3'-P, O3'-OP1 ...) lie beyond 2.2 A. Water and ions are left out;
        // the modified nucleotides (2MG, PSU ...) are checked as nucleotides.
        CheckCase{"CrystalStructure",
                  {"1EHZ.pdb"},
                  0,
                  {"1EHZ.pdb: 169 other residues not checked (water, ions, amino acids ...)",
                   "1EHZ.pdb: valid: 76 residues, 75 links, 0 links out of range, 0 clashing "
                   "pairs"},
                  0},
        // A31's link to A32 (2'-O-methylcytidine) stretched to 2.9 A; nothing else wrong.
        CheckCase{"BrokenLink",
                  {"broken_link.pdb"},
                  1,
                  {"broken_link.pdb: link A31 O3' - A32 P 2.902 A, out of 1.3-1.9 A",
                   "broken_link.pdb: INVALID: 4 residues, 3 links, 1 links out of range, 0 "
                   "clashing pairs"},
                  1},
        // G30 and a copy of it 0.6 A away in another chain: no link between them, and every
        // heavy atom of one within 2.2 A of some of the other.
        CheckCase{"OverlappingBases",
                  {"overlap.pdb"},
                  1,
                  {"overlap.pdb: clash A30 N1 - B30 N1 0.600 A, under 2.2 A",
                   "overlap.pdb: clash A30 O3' - B30 O3' 0.600 A, under 2.2 A",
                   "overlap.pdb: clash A30 N9 - B30 C1' 1.806 A, under 2.2 A",
                   "overlap.pdb: INVALID: 2 residues, 0 links, 0 links out of range, 100 "
                   "clashing pairs"},
                  100},
        // The NMR models of 1RAW, hydrogens and all: hydrogens are no heavy atoms, so model 5
        // passes; the others hold real contacts just under 2.2 A. A TER record ends the chain
        // before the AMP ligand (A37): no link to it.
        CheckCase{"SeveralModels",
                  {"1RAW.pdb"},
                  1,
                  {"1RAW.pdb model 1: clash A17 N3 - A37 O3' 2.142 A, under 2.2 A",
                   "1RAW.pdb model 1: INVALID: 37 residues, 35 links, 0 links out of range, 2 "
                   "clashing pairs",
                   "1RAW.pdb model 5: valid: 37 residues, 35 links, 0 links out of range, 0 "
                   "clashing pairs",
                   "1RAW.pdb model 10: INVALID: 37 residues, 35 links, 0 links out of range, 4 "
                   "clashing pairs"},
                  2 + 4 + 5 + 4 + 0 + 5 + 1 + 2 + 2 + 4},
        CheckCase{"OneFailingFileOfTwo",
                  {"1EHZ.pdb", "broken_link.pdb"},
                  1,
                  {"2 files: 1 valid, 1 invalid"},
                  1},
        // The limits: 1EHZ's links of 1.6 A fall out of 1.0-1.5 A; at 3 A its hydrogen bonds
        // and stacking contacts count.
        CheckCase{"LinkRange",
                  {"-l", "1.0-1.5", "broken_link.pdb"},
                  1,
                  {"broken_link.pdb: INVALID: 4 residues, 3 links, 3 links out of range, 0 "
                   "clashing pairs"},
                  3},
        CheckCase{"ClashDistance",
                  {"-c", "1.5", "overlap.pdb"},
                  1,
                  {"overlap.pdb: INVALID: 2 residues, 0 links, 0 links out of range, 47 "
                   "clashing pairs"},
                  47}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.label; });

TEST(Modelcheck, ReadsGzipLikePlainText)
{
  TempDir dir;
  const std::string text = ReadFile(data("broken_link.pdb"));
  gzFile gz = gzopen(dir.file("broken_link.pdb.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, text.data(), unsigned(text.size())), int(text.size()));
  ASSERT_EQ(gzclose(gz), Z_OK);
  dir.write("broken_link.pdb", text);

  const RunResult plain = modelcheck({"broken_link.pdb"}, dir.path());
  const RunResult packed = modelcheck({"broken_link.pdb.gz"}, dir.path());
  EXPECT_EQ(packed.status, 1) << packed.err;
  std::string expected = plain.out;
  for (std::size_t at = 0; (at = expected.find("broken_link.pdb", at)) != std::string::npos;
       at += 18)
    expected.replace(at, 15, "broken_link.pdb.gz");
  EXPECT_EQ(packed.out, expected);
}

// Unreadable input: status 2 whatever the other files give, a message naming the file, and
// the files that could be read still checked.
TEST(Modelcheck, UnreadableInputNamesTheFile)
{
  TempDir dir;
  dir.write("good.pdb", ReadFile(data("broken_link.pdb")));
  dir.write("empty.pdb", "");
  std::string bad = ReadFile(data("broken_link.pdb"));
  const std::size_t line2 = bad.find('\n') + 1;
  bad.replace(line2 + 38, 8, "   1.2.3");
  dir.write("bady.pdb", bad);

  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"missing.pdb", "modelcheck: File missing.pdb not found.\n"},
      {".", "modelcheck: File . is a directory, not a PDB file.\n"},
      {"empty.pdb", "modelcheck: File empty.pdb holds no PDB ATOM records\n"},
      {"bady.pdb", "modelcheck: File bady.pdb, line 2: the y coordinate (columns 39-46) \"   "
                   "1.2.3\" is not a number\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = modelcheck({"good.pdb", c.file}, dir.path());
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(Contains(r.out, "good.pdb: INVALID: 4 residues")) << r.out;
    EXPECT_TRUE(Contains(r.out, "2 files: 0 valid, 1 invalid, 1 unreadable\n")) << r.out;
  }
}

TEST(Modelcheck, OptionErrorsExitTwo)
{
  TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-x", "a.pdb"},
      {"-l", "1.9-1.3", "a.pdb"},
      {"-l", "1.3", "a.pdb"},
      {"-l", "1.3-nan", "a.pdb"},
      {"-c", "0", "a.pdb"},
      {"-c", "2.2x", "a.pdb"},
  };
  for (const std::vector<std::string>& args : cases) {
    const RunResult r = modelcheck(args, dir.path());
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
  const RunResult help = modelcheck({"-h"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "Usage: modelcheck [-h] [-l min-max] [-c distance] file...\n"));
}

} // namespace
