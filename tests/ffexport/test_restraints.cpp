// ffexport's restraint mode: canonical pairs of a base-pair list become AMBER "&rst" namelists,
// other pairs are reported and skipped, unknown residues and overlong words stop the run.
#include "helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

using leaptest::CaseDir;
using leaptest::RunResult;

namespace {

// 1RAW, first of its models: G1 G2 G3 A4 A5 G6 ... U32 U33 C34 C35 C36 of chain A, then an AMP
// (A37). ffexport numbers the 36 nucleotides 1 to 36, so old and new numbers agree.
const std::string k1RAW = std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb";

// Each hydrogen bond gives two namelists: a distance between donor and acceptor, then an angle
// over donor, hydrogen and acceptor. G:C has three bonds, hence six namelists. The donor's residue
// comes first, so the N4 bond starts with 36 and the N2 and N1 bonds with 1. The distance is free
// between r2 and r3, and rk2=0.0 leaves it without a force below 1.5 as well. The leading newline
// belongs to the block, so blocks of several pairs can simply be joined.
const std::string kGC = "\n"
                        "# G:C WC pairing between A1 and A36\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=36, iat(2)=1,\n"
                        "      atnam(1)= 'N4', atnam(2)= 'O6',\n"
                        "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                        "      rk2=0.0, rk3=32.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=36, iat(2)=36, iat(3)=1,\n"
                        "      atnam(1)= 'N4', atnam(2)= 'H42', atnam(3)= 'O6',\n"
                        "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                        "      rk2=20.0, rk3=20.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=1, iat(2)=36,\n"
                        "      atnam(1)= 'N2', atnam(2)= 'O2',\n"
                        "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                        "      rk2=0.0, rk3=32.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=1, iat(2)=1, iat(3)=36,\n"
                        "      atnam(1)= 'N2', atnam(2)= 'H22', atnam(3)= 'O2',\n"
                        "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                        "      rk2=20.0, rk3=20.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=1, iat(2)=36,\n"
                        "      atnam(1)= 'N1', atnam(2)= 'N3',\n"
                        "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                        "      rk2=0.0, rk3=32.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=1, iat(2)=1, iat(3)=36,\n"
                        "      atnam(1)= 'N1', atnam(2)= 'H1', atnam(3)= 'N3',\n"
                        "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                        "      rk2=20.0, rk3=20.0\n"
                        " &end\n";

// Two bonds, hence four namelists. The adenine gives N6 to O4, so the first two start with residue
// 4; the uracil gives N3 to N1, so the last two start with 33.
const std::string kAU = "\n"
                        "# A:U WC pairing between A4 and A33\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=4, iat(2)=33,\n"
                        "      atnam(1)= 'N6', atnam(2)= 'O4',\n"
                        "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                        "      rk2=0.0, rk3=32.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=4, iat(2)=4, iat(3)=33,\n"
                        "      atnam(1)= 'N6', atnam(2)= 'H61', atnam(3)= 'O4',\n"
                        "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                        "      rk2=20.0, rk3=20.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=33, iat(2)=4,\n"
                        "      atnam(1)= 'N3', atnam(2)= 'N1',\n"
                        "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                        "      rk2=0.0, rk3=32.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=33, iat(2)=33, iat(3)=4,\n"
                        "      atnam(1)= 'N3', atnam(2)= 'H3', atnam(3)= 'N1',\n"
                        "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                        "      rk2=20.0, rk3=20.0\n"
                        " &end\n";

// The wobble pair also has two bonds, but other partners than A:U: N1 of G6 gives to O2 of U32,
// and N3 of U32 gives to O6 of G6. Ranges and force constants are the same as in the other pairs.
const std::string kGU = "\n"
                        "# G:U Wobble pairing between A6 and A32\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=6, iat(2)=32,\n"
                        "      atnam(1)= 'N1', atnam(2)= 'O2',\n"
                        "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                        "      rk2=0.0, rk3=32.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=6, iat(2)=6, iat(3)=32,\n"
                        "      atnam(1)= 'N1', atnam(2)= 'H1', atnam(3)= 'O2',\n"
                        "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                        "      rk2=20.0, rk3=20.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=32, iat(2)=6,\n"
                        "      atnam(1)= 'N3', atnam(2)= 'O6',\n"
                        "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
                        "      rk2=0.0, rk3=32.0\n"
                        " &end\n"
                        " &rst iresid=1,\n"
                        "      iat(1)=32, iat(2)=32, iat(3)=6,\n"
                        "      atnam(1)= 'N3', atnam(2)= 'H3', atnam(3)= 'O6',\n"
                        "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
                        "      rk2=20.0, rk3=20.0\n"
                        " &end\n";

// The same pair listed the other way round: the namelists stay with the donor of each bond,
// only the comment line follows the list.
std::string swapped(const std::string& text, const std::string& from, const std::string& to)
{
  // Only the first match is replaced. If the text to replace is absent, the expectation records a
  // failure and the text comes back unchanged. An ASSERT could not be used here, since it needs a
  // function that returns void.
  std::string result = text;
  size_t at = result.find(from);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos)
    result.replace(at, from.size(), to);
  return result;
}

// Converts 1RAW and the list in one scratch directory.
RunResult runPairs(const CaseDir& dir, const std::string& list)
{
  // The list has a fixed name because the error messages expected below quote it.
  dir.write("pairs", list);
  return leaptest::run(FFEXPORT_PROGRAM, {k1RAW, "out.pdb", "pairs", "out.rst"}, dir);
}

// What ffexport prints up to the restraints: progress, names and the PDB message.
std::string conversionOutput()
{
  // One letter for each of the 36 nucleotides, in file order; the loop below relies on that length
  // when it marks index 35 as the last.
  const std::string sequence = "GGGAAGGGAAGAAACUGCGGCUUCGGCCGGCUUCCC";
  std::string text = "Working on: [" + k1RAW + "]\n" + std::string(36, 'n') + "?\n";
  // The first name ends in 5, the last in 3 and the others in a blank: "RG5", then "RG ", and at
  // the end "RC3".
  for (size_t i = 0; i < sequence.size(); ++i)
    text += std::string("R") + sequence[i] + (i == 0 ? '5' : i == 35 ? '3' : ' ') + "\n";
  // The conversion is reported before the pairs are handled, so failing runs are expected to print
  // this text too.
  return text + "Coordinates wrote in file \"out.pdb\".\n";
}

TEST(Restraints, CanonicalPairsGiveTheirNamelists)
{
  // Each kind of pair is listed in both directions. The progress line follows the order of the
  // list, as in "36 - 1", while the namelists must not change.
  struct Case {
    const char* list;
    std::string progress;
    std::string restraints;
  } cases[] = {
      {"A1 A36\n", "A1 - A36 -> 1 - 36\n", kGC},
      {"A36 A1\n", "A36 - A1 -> 36 - 1\n",
       swapped(kGC, "# G:C WC pairing between A1 and A36", "# C:G WC pairing between A36 and A1")},
      {"A4 A33\n", "A4 - A33 -> 4 - 33\n", kAU},
      {"A33 A4\n", "A33 - A4 -> 33 - 4\n",
       swapped(kAU, "# A:U WC pairing between A4 and A33", "# U:A WC pairing between A33 and A4")},
      {"A6 A32\n", "A6 - A32 -> 6 - 32\n", kGU},
      {"A32 A6\n", "A32 - A6 -> 32 - 6\n",
       swapped(kGU, "# G:U Wobble pairing between A6 and A32",
               "# U:G Wobble pairing between A32 and A6")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    CaseDir dir;
    RunResult r = runPairs(dir, c.list);
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so an extra message or a missing "done." fails the test.
    EXPECT_EQ(r.out, conversionOutput() + c.progress + "done.\n");
    EXPECT_EQ(dir.read("out.rst"), c.restraints);
  }
}

TEST(Restraints, NonCanonicalPairsAreReportedAndSkipped)
{
  CaseDir dir;
  // Blank lines and tabs separate words like blanks do.
  RunResult r = runPairs(dir, "A1 A36\n\nA4\tA5\n  A6 A32");
  EXPECT_EQ(r.status, 0) << r.err;
  // The six words form three pairs although a blank line, a tab, leading blanks and a missing
  // final newline surround them. A4 and A5 are both adenines: the pair gets its progress line and
  // a notice, but the status stays 0.
  EXPECT_EQ(r.out, conversionOutput() + "A1 - A36 -> 1 - 36\n" + "A4 - A5 -> 4 - 5\n" +
                       "Pairing rA:A4 * rA:A5 is not canonical...  (ignored)\n" +
                       "A6 - A32 -> 6 - 32\n" + "done.\n");
  // The skipped pair leaves nothing in the file, not even a comment line, so the blocks of its
  // neighbours follow each other directly.
  EXPECT_EQ(dir.read("out.rst"), kGC + kGU);
}

TEST(Restraints, EmptyListWritesAnEmptyFile)
{
  CaseDir dir;
  // Having no pairs is not an error: the run still goes through to "done." with status 0.
  RunResult r = runPairs(dir, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, conversionOutput() + "done.\n");
  EXPECT_EQ(dir.read("out.rst"), "");
}

TEST(Restraints, UnknownResiduesStopTheRun)
{
  struct Case {
    const char* list;
    std::string progress;
    std::string err;
  } cases[] = {
      // The AMP was dropped, so its identifier is not in the correspondence.
      {"A1 A36\nA37 A1\nA4 A33\n", "A1 - A36 -> 1 - 36\nA37 - A1 -> -1 - 1\n",
       "ffexport: Can't find residue A37 (pairs, line 2) in " + std::string(k1RAW) + "\n"},
      {"A1 A36\nA1\n  B1\n", "A1 - A36 -> 1 - 36\nA1 - B1 -> 1 - -1\n",
       "ffexport: Can't find residue B1 (pairs, line 3) in " + std::string(k1RAW) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    CaseDir dir;
    RunResult r = runPairs(dir, c.list);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, conversionOutput() + c.progress);
    // A failed run writes none of its files.
    EXPECT_FALSE(dir.exists("out.rst"));
    EXPECT_FALSE(dir.exists("out.pdb"));
    EXPECT_FALSE(dir.exists("corresp.leap"));
  }
}

TEST(Restraints, WordsAreBoundedAt255Characters)
{
  // The two lengths lie on either side of the limit: 255 characters are accepted as a word, 256
  // are not.
  const std::string longest(255, 'x');
  const std::string tooLong(256, 'x');
  {
    CaseDir dir;
    RunResult r = runPairs(dir, "A1 A36\n" + longest + " A1\n");
    // Read whole, then not found in the correspondence.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ffexport: Can't find residue " + longest + " (pairs, line 2)"),
              std::string::npos)
        << r.err;
  }
  {
    CaseDir dir;
    // The long word is the second of its pair, and A4 before it leaves no progress line: a pair is
    // printed only once both words have been read.
    RunResult r = runPairs(dir, "A1 A36\nA4 " + tooLong + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ffexport: Word longer than 255 characters in \"pairs\"\n");
    EXPECT_EQ(r.out, conversionOutput() + "A1 - A36 -> 1 - 36\n");
    EXPECT_FALSE(dir.exists("out.rst"));
  }
}

TEST(Restraints, DamagedOrUnreadableListsStopTheRunAndKeepTheEarlierFiles)
{
  struct Case {
    const char* label;
    std::string list; // empty: "pairs" is a directory
    std::string progress;
    std::string err;
  } cases[] = {
      {"directory", "", "", "ffexport: Can't read file \"pairs\": Is a directory\n"},
      {"lone word", "A1 A36\n\nA4\n", "A1 - A36 -> 1 - 36\n",
       "ffexport: Lone word \"A4\" at the end of \"pairs\" (line 3): its words go in pairs\n"},
      {"NUL in a name", "A1 A36\nA4 A3" + std::string(1, '\0') + "3\n", "A1 - A36 -> 1 - 36\n",
       "ffexport: NUL byte in a word of \"pairs\" (line 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CaseDir dir;
    // corresp.leap is among them because ffexport writes it as well, although it is not named on
    // the command line.
    for (const char* earlier : {"out.pdb", "out.rst", "corresp.leap"})
      dir.write(earlier, "earlier\n");
    if (c.list.empty())
      std::filesystem::create_directory(dir.file("pairs"));
    else
      dir.write("pairs", c.list);
    // runPairs() cannot be used here, since it writes "pairs" itself and would collide with the
    // directory of the first case.
    RunResult r = leaptest::run(FFEXPORT_PROGRAM, {k1RAW, "out.pdb", "pairs", "out.rst"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // Pairs completed before the damaged spot have already been printed, so A1 A36 still appears
    // in the last two cases.
    EXPECT_EQ(r.out, conversionOutput() + c.progress);
    for (const char* earlier : {"out.pdb", "out.rst", "corresp.leap"})
      EXPECT_EQ(dir.read(earlier), "earlier\n") << earlier;
    // No leftover is accepted beside the list and the three earlier files, so an interrupted run
    // has to clear away whatever it began.
    EXPECT_EQ(dir.strayFiles({"pairs", "out.pdb", "out.rst", "corresp.leap"}),
              std::vector<std::string>());
  }
}

TEST(Restraints, UnreadableListAndUnwritableFileFail)
{
  {
    CaseDir dir;
    // Nothing creates "nolist", so the list cannot be opened. The output ends after the conversion
    // text, without a progress line or "done.".
    RunResult r = leaptest::run(FFEXPORT_PROGRAM, {k1RAW, "out.pdb", "nolist", "out.rst"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ffexport: Can't read file \"nolist\"\n");
    EXPECT_EQ(r.out, conversionOutput());
    EXPECT_FALSE(dir.exists("out.rst"));
  }
  // Two different failures: on Linux /dev/full can be opened but refuses the data with "no space
  // left", while nodir does not exist, so the file cannot even be created.
  for (const char* rest : {"/dev/full", "nodir/out.rst"}) {
    SCOPED_TRACE(rest);
    CaseDir dir;
    dir.write("pairs", "A1 A36\n");
    RunResult r = leaptest::run(FFEXPORT_PROGRAM, {k1RAW, "out.pdb", "pairs", rest}, dir);
    EXPECT_EQ(r.status, 1);
    // Only the start of the message is fixed, which leaves room for a different reason in each
    // case.
    EXPECT_NE(r.err.find(std::string("ffexport: Can't write file \"") + rest + "\""),
              std::string::npos)
        << r.err;
    // "done." may appear only after the restraints are really written, so a write error must be
    // noticed before it is printed.
    EXPECT_EQ(r.out.find("done."), std::string::npos);
  }
}

} // namespace
