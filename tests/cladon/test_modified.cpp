// Modified nucleotides against the standard ones of a model: compared on the atoms they share,
// and the report of the residues compared and left out, with the reasons.
#include "CladonTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace cladontest;

namespace {

// The anticodon stem-loop of 1EHZ (A27-A43): OMC32, OMG34, YYG37, PSU39 and 5MC40 are
// modified nucleotides.
const int kFirst = 27, kLast = 43;

// The lines of residue number n, renumbered to m.
std::string residueLines(const std::string& text, int n, int m)
{
  std::string out;
  char number[8];
  std::snprintf(number, sizeof number, "%4d", m);
  for (const std::string& line : Lines(text))
    if (line.size() > 26 && std::atoi(line.substr(22, 4).c_str()) == n)
      out += line.substr(0, 22) + number + line.substr(26) + "\n";
  return out;
}

// The stem-loop as a model would hold it: the modified nucleotides under the names of their
// standard ones (their extra atoms go in validation), except the residues in without, and
// with the residues of replace taken from other residues of the entry.
std::string modelOf(const std::string& ref, const std::vector<int>& without = {},
                    const std::map<int, int>& replace = {})
{
  const std::map<std::string, std::string> standard = {
      {"OMC", "  C"}, {"OMG", "  G"}, {"YYG", "  G"}, {"PSU", "  U"}, {"5MC", "  C"}};
  const std::string entry = ResidueRange(DataFile("pdb/1EHZ.pdb"), 1, 76);
  std::string out;
  for (int n = kFirst; n <= kLast; ++n) {
    if (std::find(without.begin(), without.end(), n) != without.end())
      continue;
    auto other = replace.find(n);
    const std::string lines =
        other == replace.end() ? residueLines(ref, n, n) : residueLines(entry, other->second, n);
    for (std::string line : Lines(lines)) {
      auto name = standard.find(line.substr(17, 3));
      if (name != standard.end())
        line = "ATOM  " + line.substr(6, 11) + name->second + line.substr(20);
      out += line + "\n";
    }
  }
  return out + "END\n";
}

class Modified : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new TempDir;
    const std::string ref = ResidueRange(DataFile("pdb/1EHZ.pdb"), kFirst, kLast);
    sDir->write("ref.pdb", ref);
    sDir->write("same.pdb", modelOf(ref));
    // A real uridine (U33, its base attached through N1) where the pseudouridine stands.
    sDir->write("u39.pdb", modelOf(ref, {}, {{39, 33}}));
    sDir->write("model1.pdb", modelOf(ref));
    sDir->write("model2.pdb", modelOf(ref, {37}));
    sDir->write("model3.pdb", modelOf(ref, {37, 38}));
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }
  static RunResult cladon(const std::vector<std::string>& args)
  {
    std::vector<std::string> argv{CLADON_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, sDir->path(), {"DISPLAY"});
  }
  static TempDir* sDir;
};

TempDir* Modified::sDir = nullptr;

const std::string kSharedNotes =
    "residue A32 compared on the 20 atoms its residues share (OMC in ref.pdb, rC in %s)\n"
    "residue A34 compared on the 23 atoms its residues share (OMG in ref.pdb, rG in %s)\n";

std::string named(std::string text, const std::string& file)
{
  for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
    text.replace(at, 2, file);
  return text;
}

TEST_F(Modified, ComparedOnTheAtomsTheyShare)
{
  const RunResult r = cladon({"-c", "ref.pdb", "same.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string report =
      "17 residues compared: A27-A43\n" + named(kSharedNotes, "same.pdb") +
      "residue A37 compared on the 23 atoms its residues share (YYG in ref.pdb, rG in same.pdb)\n"
      "residue A39 compared on the 20 atoms its residues share (PSU in ref.pdb, rU in same.pdb)\n"
      "residue A40 compared on the 20 atoms its residues share (5MC in ref.pdb, rC in "
      "same.pdb)\n\n  RMSD = ";
  EXPECT_EQ(r.out.substr(0, report.size()), report) << r.out;
  // The same coordinates: the shared atoms pair up atom for atom.
  EXPECT_LT(std::atof(r.out.substr(report.size()).c_str()), 1e-3) << r.out;

  // The same modified nucleotides on both sides are compared on all their atoms, unreported.
  const RunResult self = cladon({"-c", "ref.pdb", "ref.pdb"});
  ASSERT_EQ(self.status, 0) << self.err;
  EXPECT_EQ(self.out.substr(0, 40), "17 residues compared: A27-A43\n\n  RMSD = ") << self.out;
}

// A pseudouridine's base is attached through C5, so its atoms of a uridine's names stand
// elsewhere: only the sugar and the phosphate are compared with a uridine, and in base mode
// nothing is.
TEST_F(Modified, BaseAttachedThroughAnotherAtom)
{
  struct Case {
    std::vector<std::string> args;
    std::string count;
    std::string line;
  };
  const Case cases[] = {
      {{"-c", "ref.pdb", "u39.pdb"},
       "17 residues compared: A27-A43\n",
       "residue A39 compared on the 12 sugar and phosphate atoms its residues share (PSU in "
       "ref.pdb, rU in u39.pdb; the bases are attached differently)\n"},
      {{"-c", "-B", "ref.pdb", "u39.pdb"},
       "17 residues compared: A27-A43\n",
       "residue A39 compared on the 12 atoms its residues share (PSU in ref.pdb, rU in "
       "u39.pdb)\n"},
      {{"-c", "-b", "ref.pdb", "u39.pdb"},
       "16 residues compared: A27-A38,A40-A43\n",
       "residue A39 left out: its residues share no atom to compare (PSU in ref.pdb, rU in "
       "u39.pdb; the bases are attached differently)\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = cladon(c.args);
    ASSERT_EQ(r.status, 0) << c.args[1] << r.err;
    EXPECT_EQ(r.out.substr(0, c.count.size()), c.count) << r.out;
    EXPECT_TRUE(Contains(r.out, c.line)) << r.out;
  }
}

// A pattern that also matches models lacking residues: the residues common to all files are
// compared, and the report names the files that lack the others.
TEST_F(Modified, ResiduesMissingInAFile)
{
  const RunResult r = cladon({"-c", "ref.pdb", "model*.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report =
      "15 residues compared: A27-A36,A39-A43\n" + named(kSharedNotes, "model1.pdb") +
      "residue A37 left out: missing in model2.pdb and 1 other file\n"
      "residue A38 left out: missing in model3.pdb\n"
      "residue A39 compared on the 20 atoms its residues share (PSU in ref.pdb, rU in "
      "model1.pdb)\n"
      "residue A40 compared on the 20 atoms its residues share (5MC in ref.pdb, rC in "
      "model1.pdb)\n"
      "\nResults of comparison with ref.pdb:\n";
  EXPECT_EQ(r.out.substr(0, report.size()), report) << r.out;
  // The sets reduced as before, on standard error.
  EXPECT_EQ(r.err, "Residues A37-A38 not used in alignment\nResidues A37-A38 not used in "
                   "comparison\n");
  // Every model is compared on the same residues, whatever else the pattern matches.
  EXPECT_EQ(LinesStarting(r.out, "  model").size(), 3u) << r.out;

  // With -r the residues asked for: those outside the first file are missing there.
  const RunResult asked = cladon({"-c", "-r", "A30-A33,A80", "ref.pdb", "model1.pdb"});
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(asked.out.substr(0, 58), "4 residues compared: A30-A33\n17 residues aligned: A27-A43\n")
      << asked.out;
  EXPECT_TRUE(Contains(asked.out, "residue A80 left out: missing in ref.pdb and 1 other file\n"))
      << asked.out;
}

// The shared atoms are chosen before the files are prepared on the threads: the same report
// and values on any number of them, in comparison and in clustering.
TEST_F(Modified, SameOnThreads)
{
  for (const char* mode : {"-c", "-R"}) {
    const RunResult one = cladon({"-j", "1", mode, "ref.pdb", "model*.pdb", "u39.pdb"});
    ASSERT_EQ(one.status, 0) << one.err;
    const RunResult three = cladon({"-j", "3", mode, "ref.pdb", "model*.pdb", "u39.pdb"});
    EXPECT_EQ(three.status, 0);
    EXPECT_EQ(three.out, one.out) << mode;
    EXPECT_EQ(three.err, one.err) << mode;
  }
}

} // namespace
