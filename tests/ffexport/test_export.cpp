// ffexport on real RNA chains: strand ends from the O3'-P links, the atoms LEaP gets, the
// printed names, "corresp.leap", dropped residues, the linking distance and checked outputs.
#include "helpers.h"

#include "molbase/AbstractResidue.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

using leaptest::CaseDir;
using leaptest::ResidueRecord;
using leaptest::RunResult;

namespace {

// Strings at namespace scope are initialized in the order they are defined in this file, so this
// one must stay above the paths built from it.
const std::string kPdbDir = std::string(TEST_DATA_DIR) + "/pdb/";
// 1L3D: G2 to G28 of chain A, one bonded strand, after a GTP and before 14 waters.
const std::string k1L3D = kPdbDir + "1L3D.pdb";
// One letter per residue: index 0 is G2, so index i stands for residue i + 2. The tests below rely
// on this to find residues, for example index 15 for C17.
const std::string k1L3DSequence = "GCGCGGCACCGUCCGCGGAACAAACGG";
// 1RAW, NMR: the first model holds A1 to A36 with hydrogens, then an AMP.
const std::string k1RAW = kPdbDir + "1RAW.pdb";
// The 36 letters stand for A1 to A36, so here index i is residue i + 1. The AMP is not among them.
const std::string k1RAWSequence = "GGGAAGGGAAGAAACUGCGGCUUCGGCCGGCUUCCC";

// LEaP names of one strand of RNA: 5' end first, 3' end last.
std::vector<std::string> strandNames(const std::string& sequence)
{
  std::vector<std::string> names;
  for (size_t i = 0; i < sequence.size(); ++i) {
    // Each name fills the three columns of a residue name, with a blank as the marker inside the
    // strand: GCG gives "RG5", "RC " and "RG3". The 5' test comes first, so a strand of one
    // residue is marked '5'.
    char end = i == 0 ? '5' : i + 1 == sequence.size() ? '3' : ' ';
    names.push_back(std::string("R") + sequence[i] + end);
  }
  return names;
}

std::string joinLines(const std::vector<std::string>& items)
{
  // Matches the list ffexport prints, one name per line. The trailing blank of an inner name is
  // kept and counts in the comparison.
  std::string text;
  for (const std::string& s : items)
    text += s + "\n";
  return text;
}

// The names in a ResidueRecord have lost their blanks, so "P" is found without the padding of the
// PDB columns.
bool hasAtom(const ResidueRecord& r, const std::string& name)
{
  for (const std::string& a : r.atoms)
    if (a == name)
      return true;
  return false;
}

// The element letter of a PDB atom name: hydrogens may be written "1H5*" or "H5'".
bool isHydrogenName(const std::string& name)
{
  size_t i = 0;
  // The cast is needed because isdigit is undefined for negative char values. Leading digits are
  // skipped, so "1H5*" is judged by its H.
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])))
    ++i;
  // The length check covers a name that is empty or made of digits only.
  return i < name.size() && name[i] == 'H';
}

TEST(Export, RealChainGetsStrandEndsAndLosesTheFirstPhosphate)
{
  CaseDir dir;
  RunResult r = leaptest::run(FFEXPORT_PROGRAM, {k1L3D, "out.pdb"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;

  const std::vector<std::string> names = strandNames(k1L3DSequence);
  // The second line of output has one sign per input residue: "?" for the GTP, 27 times "n" for
  // the strand and 14 times "?" for the waters. The names that follow cover the strand alone.
  EXPECT_EQ(r.out, "Working on: [" + k1L3D + "]\n" + "?" + std::string(27, 'n') +
                       std::string(14, '?') + "\n" + joinLines(names) +
                       "Coordinates wrote in file \"out.pdb\".\n");

  const std::string pdb = dir.read("out.pdb");
  std::vector<ResidueRecord> residues = leaptest::residueRecords(pdb);
  // Must be an ASSERT: the loop below uses the same index for both lists.
  ASSERT_EQ(residues.size(), names.size());
  for (size_t i = 0; i < residues.size(); ++i) {
    const ResidueRecord& res = residues[i];
    SCOPED_TRACE("residue " + std::to_string(i + 1));
    EXPECT_EQ(res.resName, names[i]);
    // The output is numbered from 1 whatever the input numbers were, and chain and insertion code
    // are blank. G2 of chain A becomes residue 1.
    EXPECT_EQ(res.number, static_cast<int>(i + 1));
    EXPECT_EQ(res.chain, ' ');
    EXPECT_EQ(res.insertion, ' ');
    // Only the strand's first residue loses its phosphate (OP1/OP2 in the input).
    bool first = i == 0;
    EXPECT_EQ(hasAtom(res, "P"), !first);
    EXPECT_EQ(hasAtom(res, "O1P"), !first);
    EXPECT_EQ(hasAtom(res, "O2P"), !first);
    // LEaP's own spelling of O2'.
    EXPECT_TRUE(hasAtom(res, "O2'"));
    EXPECT_FALSE(hasAtom(res, "O2*"));
  }
  std::vector<std::string> pdbLines = leaptest::lines(pdb);
  ASSERT_FALSE(pdbLines.empty());
  EXPECT_EQ(pdbLines.back().substr(0, 3), "END");
  // The END line may be padded with blanks, but nothing else may follow the word.
  EXPECT_EQ(pdbLines.back().find_first_not_of(' ', 3), std::string::npos);

  std::string corresp;
  // Each line pairs the chain and number of the input with the new number, separated by three
  // blanks. The first is "A2   1" and the last "A28   27".
  for (int i = 0; i < 27; ++i)
    corresp += "A" + std::to_string(i + 2) + "   " + std::to_string(i + 1) + "\n";
  EXPECT_EQ(dir.read("corresp.leap"), corresp);
}

TEST(Export, GzipInputWithHydrogensLosesThemAll)
{
  CaseDir dir;
  const std::string input = leaptest::readFile(k1RAW);
  // The program gets a compressed copy from the case directory, while the hydrogens are counted in
  // the plain text read above.
  leaptest::writeGzip(dir.file("1RAW.pdb.gz"), input);
  size_t inputHydrogens = 0;
  // atomRecords() keeps the blanks of the four name columns, so the leading ones are cut off
  // before the element letter is looked for. Every model in the file is counted here.
  for (const leaptest::AtomRecord& a : leaptest::atomRecords(input))
    if (isHydrogenName(a.name.substr(a.name.find_first_not_of(' '))))
      ++inputHydrogens;
  ASSERT_GT(inputHydrogens, 500u); // the fixture is what the test is about

  RunResult r = leaptest::run(FFEXPORT_PROGRAM, {"1RAW.pdb.gz", "lp.pdb"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> names = strandNames(k1RAWSequence);
  // The line has 36 signs for the strand and one for the AMP. The further models of the file add
  // none, which shows that only the first one is converted.
  EXPECT_EQ(r.out, "Working on: [1RAW.pdb.gz]\n" + std::string(36, 'n') + "?\n" + joinLines(names) +
                       "Coordinates wrote in file \"lp.pdb\".\n");

  std::vector<ResidueRecord> residues = leaptest::residueRecords(dir.read("lp.pdb"));
  ASSERT_EQ(residues.size(), 36u);
  for (const ResidueRecord& res : residues)
    for (const std::string& a : res.atoms)
      EXPECT_FALSE(isHydrogenName(a)) << a << " in residue " << res.number;
  // The second residue is checked because the first one loses its phosphate.
  EXPECT_TRUE(hasAtom(residues[1], "P"));
  EXPECT_TRUE(hasAtom(residues[1], "O2'"));
}

// Atom lines of the nucleotides of 1L3D with the given numbers, in file order.
std::string linesOfResidues(const std::string& pdb, const std::vector<int>& numbers,
                            const char* resName)
{
  std::string text;
  for (const std::string& l : leaptest::lines(pdb)) {
    if (l.compare(0, 6, "ATOM  ") != 0 && l.compare(0, 6, "HETATM") != 0)
      continue;
    int n = std::atoi(l.substr(22, 4).c_str());
    // The whole three-column field is compared, so a caller passes the name right-aligned, as "
    // G". This also tells nucleotides from other residues that share a number.
    if (l.substr(17, 3) != resName)
      continue;
    for (int want : numbers)
      if (n == want)
        text += l + "\n";
  }
  return text;
}

TEST(Export, AminoAcidsAndWatersAreDroppedAndNotNumbered)
{
  const std::string source = leaptest::readFile(k1L3D);
  // G2, an alanine, C3, a water, G4: the alanine sits between two bonded nucleotides.
  const std::string alanine =
      "ATOM    900  N   ALA B   7      10.000  10.000  10.000  1.00  0.00           N\n"
      "ATOM    901  CA  ALA B   7      11.458  10.000  10.000  1.00  0.00           C\n"
      "ATOM    902  C   ALA B   7      12.009  11.420  10.000  1.00  0.00           C\n"
      "ATOM    903  O   ALA B   7      11.249  12.390  10.000  1.00  0.00           O\n"
      "ATOM    904  CB  ALA B   7      11.990   9.232  11.207  1.00  0.00           C\n";
  const std::string water =
      "HETATM  905  O   HOH A  29      20.000  20.000  20.000  1.00  0.00           O\n";
  CaseDir dir;
  // The pieces keep the coordinates of the original file, so G2, C3 and G4 are still within
  // linking distance although other residues now stand between them.
  dir.write("in.pdb", linesOfResidues(source, {2}, "  G") + alanine +
                          linesOfResidues(source, {3}, "  C") + water +
                          linesOfResidues(source, {4}, "  G"));

  RunResult r = leaptest::run(FFEXPORT_PROGRAM, {"in.pdb", "out.pdb"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The signs show all five residues in input order, with "?" for the alanine and the water. C3
  // has no strand marker, so it was linked to both neighbours across the dropped residues.
  EXPECT_EQ(r.out, "Working on: [in.pdb]\nn?n?n\nRG5\nRC \nRG3\n"
                   "Coordinates wrote in file \"out.pdb\".\n");
  std::vector<ResidueRecord> residues = leaptest::residueRecords(dir.read("out.pdb"));
  ASSERT_EQ(residues.size(), 3u);
  EXPECT_EQ(residues[2].number, 3);
  // The dropped residues leave no line and no gap in the numbers.
  EXPECT_EQ(dir.read("corresp.leap"), "A2   1\nA3   2\nA4   3\n");
}

// A base without its sugar stays a generic adenine, neither RNA nor DNA: LEaP still gets its
// base letter and strand marker.
TEST(Export, NucleotideOfNoKnownKindKeepsItsBaseLetter)
{
  std::string base;
  // Takes residue 9, an adenine, without its backbone. Sugar atoms have a prime in their name and
  // phosphate atoms a P, so what passes these two filters is the base.
  for (const std::string& l : leaptest::lines(leaptest::readFile(k1L3D)))
    if (l.compare(0, 6, "ATOM  ") == 0 && std::atoi(l.substr(22, 4).c_str()) == 9 &&
        l.find('\'') == std::string::npos && l.substr(12, 4).find('P') == std::string::npos)
      base += l + "\n";
  CaseDir dir;
  dir.write("base.pdb", base);
  RunResult r = leaptest::run(FFEXPORT_PROGRAM, {"base.pdb", "out.pdb"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The residue still counts as a nucleotide and prints "n". In its name "?" takes the place of
  // the R, A is the base, and the 5 comes from being first in its strand.
  EXPECT_EQ(r.out, "Working on: [base.pdb]\nn\n?A5\nCoordinates wrote in file \"out.pdb\".\n");
  std::vector<ResidueRecord> residues = leaptest::residueRecords(dir.read("out.pdb"));
  ASSERT_EQ(residues.size(), 1u);
  EXPECT_EQ(residues[0].resName, "?A5");
}

// The largest O3'(i)-P(i+1) distance of 1L3D's strand as the library computes it, and the
// index of the residue whose phosphate makes it.
struct LongestLink {
  // Both stay 0 when no link could be measured, and the test then stops at its check of the index.
  float distance = 0;
  size_t index = 0;
};

LongestLink longestLink()
{
  izfPdbstream in;
  in.open(k1L3D.c_str(), binmode::in);
  Model model;
  in >> model;
  std::vector<AbstractResidue*> nucleotides;
  // The GTP and the waters are left out, so positions in this vector match those in
  // strandNames(k1L3DSequence).
  for (AbstractResidue& r : model)
    if (r.GetType()->is_NucleicAcid())
      nucleotides.push_back(&r);
  LongestLink longest;
  for (size_t i = 1; i < nucleotides.size(); ++i) {
    const CAtom* o3p = nucleotides[i - 1]->res(a_O3p);
    const CAtom* p = nucleotides[i]->res(a_P);
    // The | of two atoms is their distance. A pair that lacks either atom is skipped, and the
    // strict comparison keeps the first of two equal distances.
    if (o3p && p && (*o3p | *p) > longest.distance)
      longest = {*o3p | *p, i};
  }
  return longest;
}

std::string exactText(float f)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", f); // reads back as the same float
  return buf;
}

TEST(Export, LinkingDistanceIsInclusive)
{
  const LongestLink longest = longestLink();
  // In 1L3D: C17 P at 1.622 from G16 O3', the 16th residue of the strand.
  ASSERT_EQ(longest.index, 15u);
  ASSERT_NEAR(longest.distance, 1.622, 0.001);

  std::vector<std::string> linked = strandNames(k1L3DSequence);
  std::vector<std::string> broken = linked;
  // Cutting the link splits the strand in two. With index 15 the residue before the gap, G16,
  // turns from "RG " into "RG3", and C17 turns from "RC " into "RC5".
  broken[longest.index - 1][2] = '3';
  broken[longest.index][2] = '5';
  // With a distance of 0 no two residues are linked, so each one is a strand of its own and gets
  // the 5' marker.
  std::vector<std::string> unlinked;
  for (char base : k1L3DSequence)
    unlinked.push_back(std::string("R") + base + '5');

  // The cutoffs are text because they go through the command line. The first is the longest link
  // itself, which must still count as linked; the second is the next smaller float, which must
  // break that one link and no other.
  struct Case {
    std::string cutoff;
    std::vector<std::string> names;
  } cases[] = {
      {exactText(longest.distance), linked},
      {exactText(std::nextafter(longest.distance, 0.0f)), broken},
      {"0", unlinked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("-d " + c.cutoff);
    CaseDir dir;
    RunResult r = leaptest::run(FFEXPORT_PROGRAM, {"-d", c.cutoff, k1L3D, "out.pdb"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ostringstream message;
    // The message is built with a stream's default six significant digits, so it does not repeat
    // the nine digits passed to -d. Converting the text to float first gives the rounding expected
    // in the output.
    message << "Using O3'-P distance equal or below " << std::strtof(c.cutoff.c_str(), nullptr)
            << " as adjacency criterion.\n";
    EXPECT_EQ(r.out.substr(0, message.str().size()), message.str());

    std::vector<ResidueRecord> residues = leaptest::residueRecords(dir.read("out.pdb"));
    ASSERT_EQ(residues.size(), c.names.size());
    for (size_t i = 0; i < residues.size(); ++i) {
      EXPECT_EQ(residues[i].resName, c.names[i]) << "residue " << i + 1;
      // Every residue marked 5' loses its phosphate, not just the first of the file: C17 in the
      // second case and all 27 in the third.
      EXPECT_EQ(hasAtom(residues[i], "P"), c.names[i][2] != '5') << "residue " << i + 1;
    }
  }
}

TEST(Export, UnwritableOutputsFailWithoutClaimingSuccess)
{
  // How corresp.leap is prepared before the run: left alone, taken by a directory of that name, or
  // linked to /dev/full.
  enum Corresp { Plain, Directory, FullDevice };
  struct Case {
    const char* label;
    std::vector<std::string> args;
    Corresp corresp;
    std::string message;
  } cases[] = {
      {"pdb in a missing directory",
       {k1L3D, "nodir/out.pdb"},
       Plain,
       "ffexport: Can't write file \"nodir/out.pdb\""},
      {"pdb on a full device",
       {k1L3D, "/dev/full"},
       Plain,
       "ffexport: Can't write file \"/dev/full\""},
      {"corresp.leap not creatable",
       {k1L3D, "out.pdb"},
       Directory,
       "ffexport: Can't write file \"corresp.leap\": Is a directory"},
      {"corresp.leap on a full device",
       {k1L3D, "out.pdb"},
       FullDevice,
       "ffexport: Can't write file \"corresp.leap\": No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CaseDir dir;
    if (c.corresp == Directory)
      std::filesystem::create_directory(dir.file("corresp.leap"));
    // /dev/full can be opened, but every write to it fails with "No space left on device". The
    // error therefore appears only when data is written out, unlike the directory, which already
    // fails on opening.
    if (c.corresp == FullDevice)
      std::filesystem::create_symlink("/dev/full", dir.file("corresp.leap"));
    RunResult r = leaptest::run(FFEXPORT_PROGRAM, c.args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // In the two corresp.leap cases the PDB path itself is writable, and still the success line
    // must not appear.
    EXPECT_EQ(r.out.find("Coordinates wrote"), std::string::npos) << r.out;
  }
}

} // namespace
