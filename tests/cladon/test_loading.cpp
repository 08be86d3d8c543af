// Loading structures (plain and gzip PDB, renumbering by file order or identifier order,
// repeated identifiers), the atom lists of each mode for each pair of residue types, and the
// errors of missing atoms and of types a mode cannot compare.
#include "CladonTestUtil.h"

#include "cladon/CFragHandler.h"
#include "cladon/CRmsEngine.h"
#include "cladon/Flags.h"
#include "cladon/RnamlInput.h"

#include "rnamlmol/RnamlWriter.h"

#include "molbase/CException.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using cladon::CFragHandler;
using cladon::CRmsEngine;
using namespace cladontest;

namespace {

const std::string kRaw = DataFile("pdb/1RAW.pdb");

// The names keep the order of the list, since some tests check which atoms come first.
std::vector<std::string> atomNames(const CFragHandler::AtomList& atoms)
{
  std::vector<std::string> names;
  for (const AbstractResidue::ResidueIterator& it : atoms)
    names.push_back((const char*)*it->GetType());
  return names;
}

bool has(const std::vector<std::string>& names, const std::string& name)
{
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Goes through the stream operator, so the text checked is what a caller printing the exception
// would see.
std::string message(const CException& e)
{
  std::ostringstream s;
  s << e;
  return s.str();
}

TEST(Load, GzipFileLoadsLikePlainFile)
{
  FlagScope flags;
  TempDir dir;
  const std::string text = ReadFile(DataFile("pdb/1EHZ.pdb"));
  const std::string gz = dir.file("1EHZ.pdb.gz");
  gzFile f = gzopen(gz.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // gzwrite returns the number of uncompressed bytes it took, so the count is compared with the
  // length of the text. The close that follows must succeed before loading, as it writes out what
  // is still buffered.
  ASSERT_EQ(gzwrite(f, text.data(), unsigned(text.size())), int(text.size()));
  ASSERT_EQ(gzclose(f), Z_OK);

  // The order of construction matters: the indexes checked at the end are 0 for the first handler
  // and 1 for the second.
  CFragHandler plain(DataFile("pdb/1EHZ.pdb").c_str()), packed(gz.c_str());
  plain.Load();
  packed.Load();
  // Without this guard, two handlers that loaded nothing would compare as equal and the test would
  // pass.
  ASSERT_GT(plain.GetIds().size(), 60u);
  EXPECT_TRUE(plain.GetIds() == packed.GetIds());
  for (const CFragHandler::ResidueMap::value_type& entry : plain.GetResidues()) {
    const AbstractResidue& a = *entry.second;
    const AbstractResidue& b = *packed.GetResidues().at(entry.first);
    ASSERT_EQ(a.size(), b.size()) << entry.first;
    EXPECT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(a.res(0u).x, b.res(0u).x);
  }
  EXPECT_EQ(plain.GetIndex(), 0);
  EXPECT_EQ(packed.GetIndex(), 1);
}

TEST(Load, UnreadableFileIsNotFound)
{
  FlagScope flags;
  TempDir dir;
  // Built outside the try block: naming a file that does not exist is accepted, and the error
  // belongs to Load.
  CFragHandler h(dir.file("absent.pdb").c_str());
  try {
    h.Load();
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(message(e), "File " + dir.file("absent.pdb") + " not found.");
  }
}

TEST(Load, RepeatedIdentifierKeepsTheFirstResidue)
{
  FlagScope flags;
  TempDir dir;
  // Residue 3 twice: the second copy comes from another model, so it stands elsewhere.
  std::string first = ResidueRange(kRaw, 2, 3, 1);
  // The four characters are \"END\" and its line break. Cutting them lets the second copy follow
  // as part of the same structure.
  first.resize(first.size() - 4); // without its END
  const std::string path = dir.write("twice.pdb", first + ResidueRange(kRaw, 3, 3, 2));
  CFragHandler h(path.c_str());
  h.Load();
  ASSERT_EQ(h.GetIds().size(), 2u);

  CFragHandler alone(dir.write("alone.pdb", ResidueRange(kRaw, 3, 3, 1)).c_str());
  alone.Load();
  const AbstractResidue& kept = *h.GetResidues().at(CResId(3, 'A'));
  const AbstractResidue& model1 = *alone.GetResidues().at(CResId(3, 'A'));
  // Counting identifiers cannot tell which copy was kept. The first atom's x can, since the two
  // models place the residue differently.
  EXPECT_EQ(kept.res(0u).x, model1.res(0u).x);
}

TEST(Load, FileOrderAndIdentifierOrderRenumber)
{
  TempDir dir;
  // The same three residues, in order in one file and shuffled in the other.
  const std::string inOrder = dir.write("order.pdb", ResidueRange(kRaw, 3, 5));
  std::string shuffled = ResidueRange(kRaw, 5, 5);
  shuffled.resize(shuffled.size() - 4);
  shuffled += ResidueRange(kRaw, 3, 4);
  const std::string other = dir.write("shuffled.pdb", shuffled);

  struct Case {
    // With file order alone, the shuffled file 5, 3, 4 puts residue 5 at position 1. With
    // identifier order residue 3 comes first, and when both flags are set the identifier order
    // wins.
    char fileEq, strandEq;
    bool identical; // the shuffled file compares as the same structure
  } cases[] = {{1, 0, false}, {0, 1, true}, {1, 1, true}};
  for (const Case& c : cases) {
    FlagScope flags;
    cladon::__file_eq = c.fileEq;
    cladon::__strand_eq = c.strandEq;
    CRmsEngine engine;
    engine.AddFrag(inOrder.c_str());
    engine.AddFrag(other.c_str());
    const CFragHandler& h = engine.GetFrags()[1];
    ASSERT_EQ(h.GetIds().size(), 3u);
    // The new identifiers count from 1 and have a blank chain, so files with different numbers or
    // chains can meet at the same positions.
    EXPECT_EQ(*h.GetIds().begin(), CResId(1, ' '));
    // The key changes, the residue keeps the identifier of its file.
    const CResId own = *h.GetResidues().at(CResId(1, ' '));
    EXPECT_EQ(own, c.identical ? CResId(3, 'A') : CResId(5, 'A'));
    if (c.identical) {
      cladon::__all_atoms = 1;
      engine.Initialize();
      // Run only where the residues line up. In plain file order, residue 3 would be paired with
      // 5, 4 with 3 and 5 with 4.
      engine.GetFrags()[0].Align(engine.GetFrags()[1]);
      EXPECT_LT(engine.GetFrags()[0].Rmsd(engine.GetFrags()[1]), 1e-3);
    }
  }
}

// Two one-residue files, renumbered so that the residues meet at one position.
struct FilterCase {
  const char* label;
  char all, base, backbone;
  int first, second; // residue numbers of 1RAW, models 1 and 2
  // The counts add up across the modes. The backbone has 12 atoms and the base the rest: 11 for G
  // with G gives 23, 9 for A with G gives 21, 7 for C with U gives 19, and 3 for A with U gives
  // 15.
  unsigned count;
  std::vector<std::string> present;
  std::vector<std::string> absent;
  // Checked by position and for the first file only, as the same place can hold N9 in one residue
  // and N1 in the other. Empty when the order is not tested.
  std::vector<std::string> leading; // the first atoms of the first file's list
};

// Found by the test library through the argument's namespace, so a failing case is reported by its
// label and not as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os)
{
  *os << c.label;
}

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, SelectsTheAtomsTheTwoResiduesShare)
{
  const FilterCase& c = GetParam();
  FlagScope flags;
  // Needed because the residues have different numbers, such as 4 and 16. Renumbered by file
  // order, both become position 1 and are paired.
  cladon::__file_eq = 1;
  cladon::__all_atoms = c.all;
  cladon::__base_only = c.base;
  cladon::__backbone_only = c.backbone;
  TempDir dir;
  CRmsEngine engine;
  engine.AddFrag(dir.write("a.pdb", ResidueRange(kRaw, c.first, c.first, 1)).c_str());
  engine.AddFrag(dir.write("b.pdb", ResidueRange(kRaw, c.second, c.second, 2)).c_str());
  engine.Initialize();
  const std::vector<std::string> a = atomNames(engine.GetFrags()[0].GetAlignAtoms());
  const std::vector<std::string> b = atomNames(engine.GetFrags()[1].GetAlignAtoms());
  EXPECT_EQ(a.size(), c.count);
  EXPECT_EQ(b.size(), c.count);
  for (const std::string& n : c.present)
    EXPECT_TRUE(has(a, n) && has(b, n)) << n;
  for (const std::string& n : c.absent)
    EXPECT_FALSE(has(a, n) || has(b, n)) << n;
  for (std::size_t i = 0; i < c.leading.size(); ++i)
    EXPECT_EQ(a.at(i), c.leading[i]);
  // No comparison set is given, so the comparison atoms must be as many as the alignment atoms.
  EXPECT_EQ(engine.GetFrags()[0].GetRmsdAtoms().size(), c.count);
  for (const std::string& n : a)
    EXPECT_NE(n[0], 'H') << "hydrogen " << n;
}

// 1RAW: 2 G, 4 A, 15 C, 16 U.
INSTANTIATE_TEST_SUITE_P(
    Modes, Filter,
    ::testing::Values(
        FilterCase{"all atoms, G with G", 1, 0, 0, 2, 2, 23, {"N2", "O6", "P", "O2*"}, {}, {}},
        FilterCase{
            "all atoms, A with G", 1, 0, 0, 4, 2, 21, {"N1", "C8", "O2*"}, {"N2", "O6", "N6"}, {}},
        FilterCase{"all atoms, C with U", 1, 0, 0, 15, 16, 19, {"O2", "C5"}, {"N4", "O4"}, {}},
        FilterCase{"all atoms, A with U",
                   1,
                   0,
                   0,
                   4,
                   16,
                   15,
                   {"P", "C1*", "O2*"},
                   {"C8", "C2", "N3"},
                   {"PSY", "PSZ", "N9"}},
        FilterCase{"all atoms, U with A", 1, 0, 0, 16, 4, 15, {}, {"O2"}, {"PSY", "PSZ", "N1"}},
        FilterCase{"backbone, A with U",
                   0,
                   0,
                   1,
                   4,
                   16,
                   12,
                   {"P", "O1P", "O2P", "C1*", "O2*"},
                   {"PSY", "N9", "N1"},
                   {}},
        FilterCase{"base, G with G", 0, 1, 0, 2, 2, 11, {"N9", "N2", "O6"}, {"P", "C1*"}, {}},
        FilterCase{"base, A with G", 0, 1, 0, 4, 2, 9, {"N9", "C4"}, {"N2", "O6", "N6"}, {}},
        FilterCase{"base, C with U", 0, 1, 0, 15, 16, 7, {"N1", "O2"}, {"N4", "O4"}, {}},
        FilterCase{"base, A with U", 0, 1, 0, 4, 16, 3, {}, {"P", "C8"}, {"PSY", "PSZ", "N9"}},
        // -b with -B: all atoms again.
        FilterCase{"base and backbone, A with G", 1, 1, 1, 4, 2, 21, {"P"}, {"N6"}, {}}));

// An alanine and a glycine, backbone and side chain as in any protein file.
const char* const kAla =
    "ATOM      1  N   ALA A   1      -0.677  -1.230  -0.491  1.00  0.00           N\n"
    "ATOM      2  CA  ALA A   1      -0.001   0.064  -0.491  1.00  0.00           C\n"
    "ATOM      3  C   ALA A   1       1.499  -0.110  -0.491  1.00  0.00           C\n"
    "ATOM      4  O   ALA A   1       2.030  -1.227  -0.502  1.00  0.00           O\n"
    "ATOM      5  CB  ALA A   1      -0.509   0.856   0.727  1.00  0.00           C\n"
    "END\n";
// Has the same chain and number as the alanine, so the two are paired without renumbering. It
// lacks only the side-chain atom CB.
const char* const kGly =
    "ATOM      1  N   GLY A   1      -0.643  -1.201  -0.478  1.00  0.00           N\n"
    "ATOM      2  CA  GLY A   1       0.012   0.089  -0.466  1.00  0.00           C\n"
    "ATOM      3  C   GLY A   1       1.522  -0.101  -0.486  1.00  0.00           C\n"
    "ATOM      4  O   GLY A   1       2.061  -1.217  -0.513  1.00  0.00           O\n"
    "END\n";

TEST(FilterAminoAcids, DifferentAminoAcidsCompareOnTheBackboneOnly)
{
  struct Case {
    char all, base, backbone;
    const char* error; // null: compared
  } cases[] = {
      {1, 0, 0, "All atom rmsd cannot be computed for type: Amino"},
      {0, 1, 0, "Base only rmsd cannot be computed for type: Amino (try -B or -b)"},
      {0, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    FlagScope flags;
    cladon::__all_atoms = c.all;
    cladon::__base_only = c.base;
    cladon::__backbone_only = c.backbone;
    TempDir dir;
    CRmsEngine engine;
    engine.AddFrag(dir.write("ala.pdb", kAla).c_str());
    engine.AddFrag(dir.write("gly.pdb", kGly).c_str());
    // If validation dropped the alanine, there would be no pair to compare and the missing error
    // would be misleading.
    ASSERT_EQ(engine.GetFrags()[0].GetIds().size(), 1u) << "the alanine did not validate";
    if (c.error) {
      try {
        engine.Initialize();
        ADD_FAILURE() << "no exception for " << c.error;
      } catch (const CFatalLibException& e) {
        EXPECT_STREQ(e.GetMessage(), c.error);
      }
    } else {
      engine.Initialize();
      // The shared atoms come in this order, not in the file's N, CA, C, O. Both lists need the
      // same order, since superposing pairs the atoms by position.
      EXPECT_EQ(atomNames(engine.GetFrags()[0].GetAlignAtoms()),
                (std::vector<std::string>{"C", "CA", "N", "O"}));
      engine.GetFrags()[0].Align(engine.GetFrags()[1]);
      EXPECT_LT(engine.GetFrags()[0].Rmsd(engine.GetFrags()[1]), 0.1);
    }
  }
}

// Removes the first ATOM line of residue `number` naming `atom`.
std::string withoutAtom(const std::string& pdb, int number, const std::string& atom)
{
  std::string out;
  bool removed = false;
  for (const std::string& line : Lines(pdb)) {
    // The record name is tested before the number is cut out, because taking a substring from
    // beyond the end of a short line such as END would throw.
    if (!removed && line.compare(0, 4, "ATOM") == 0 &&
        std::atoi(line.substr(22, 4).c_str()) == number) {
      std::string name = line.substr(12, 4);
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      if (name == atom) {
        removed = true;
        continue;
      }
    }
    out += line + "\n";
  }
  // A non-fatal check, as the fatal kind cannot be used in a function that returns a value. It
  // catches a misspelt atom, which would otherwise leave the text whole and the test meaningless.
  EXPECT_TRUE(removed) << atom << " of " << number;
  return out;
}

TEST(MissingAtoms, DifferentCountsNameBothFiles)
{
  FlagScope flags;
  cladon::__residue_validation = 0; // keeps the incomplete residue
  TempDir dir;
  const std::string a = dir.write("a.pdb", ResidueRange(kRaw, 2, 6, 1));
  const std::string b = dir.write("b.pdb", withoutAtom(ResidueRange(kRaw, 2, 6, 2), 5, "OP1"));
  CRmsEngine engine;
  engine.AddFrag(a.c_str());
  engine.AddFrag(b.c_str());
  // Succeeds although one list is shorter. The counts are compared when the pair is superposed, so
  // the error is expected from Align.
  engine.Initialize();
  // The complete file gives the expected number, and the other must report exactly one less for
  // the single atom removed.
  const unsigned full = unsigned(engine.GetFrags()[0].GetAlignAtoms().size());
  try {
    engine.GetFrags()[0].Align(engine.GetFrags()[1]);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(message(e), "Missing atoms (" + a + " = " + std::to_string(full) + ")  vs (" + b +
                              " = " + std::to_string(full - 1) + ")");
  }
}

TEST(MissingAtoms, AbsentGlycosidicNitrogenIsReportedNotUsed)
{
  FlagScope flags;
  cladon::__residue_validation = 0;
  cladon::__file_eq = 1;
  TempDir dir;
  // An adenine without N9 (so without the pseudo-atoms placed from it) against a uracil: the
  // base frame needs them.
  const std::string a = dir.write("a.pdb", withoutAtom(ResidueRange(kRaw, 4, 4, 1), 4, "N9"));
  const std::string u = dir.write("u.pdb", ResidueRange(kRaw, 16, 16, 2));
  CRmsEngine engine;
  engine.AddFrag(a.c_str());
  engine.AddFrag(u.c_str());
  try {
    // Unlike a plain difference in counts, this error comes up while the lists are built: a purine
    // against a pyrimidine is compared through PSY, PSZ and the glycosidic nitrogen, and PSY is
    // the first one sought.
    engine.Initialize();
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(message(e), "Missing atoms (" + a + ": residue A4 has no PSY)");
  }
}

TEST(Align, NeedsThreeAtoms)
{
  FlagScope flags;
  TempDir dir;
  CRmsEngine engine;
  engine.AddFrag(dir.write("a.pdb", ResidueRange(kRaw, 2, 4, 1)).c_str());
  engine.AddFrag(dir.write("b.pdb", ResidueRange(kRaw, 2, 4, 2)).c_str());
  // An identifier found in no file is dropped by Initialize, which leaves the set empty. That is
  // not the same as giving no selection, which compares everything: here no atoms remain to align.
  engine.GetAlignSet()._parse_and_insert("B7"); // in no file
  CoutCapture quiet;
  engine.Initialize();
  EXPECT_TRUE(engine.GetAlignSet().empty());
  try {
    engine.GetFrags()[0].Align(engine.GetFrags()[1]);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(message(e), "RMSD Alignement requires at least three atoms");
  }
}

TEST(PdbOutput, RemarkNamesTheFileWithinOneRecord)
{
  FlagScope flags;
  TempDir dir;
  const std::string shortName = dir.write("s.pdb", ResidueRange(kRaw, 2, 3, 1));
  // The fixed part of the remark takes 26 columns, so a record of 80 has room for 54 characters of
  // the path. This name alone is longer and has to be cut.
  const std::string longName =
      dir.write(std::string(120, 'x') + ".pdb", ResidueRange(kRaw, 2, 3, 1));
  for (const std::string& name : {shortName, longName}) {
    CFragHandler h(name.c_str());
    h.Load();
    const std::string out = dir.file("out.pdb");
    {
      // The inner block closes the stream, so the file is complete before it is read back.
      ofPdbstream os(out.c_str());
      os << h;
    }
    const std::string text = ReadFile(out);
    const std::vector<std::string> remarks = LinesStarting(text, "REMARK 220 ");
    // A long name must not spill into a second remark: it is cut at the end of the record.
    ASSERT_EQ(remarks.size(), 1u);
    const std::string expected = ("REMARK 220 Original file: " + name).substr(0, 80);
    EXPECT_EQ(remarks[0], expected);
    // Both residues, with the identifiers of the file.
    std::set<std::string> residues;
    for (const std::string& l : LinesStarting(text, "ATOM"))
      residues.insert(l.substr(17, 10));
    // The ten columns hold the residue name, the chain and the number. Collecting them in a set
    // reduces the many atom lines to one entry per residue.
    EXPECT_EQ(residues, (std::set<std::string>{"  G A   2 ", "  G A   3 "}));
  }
}

} // namespace

namespace {

// Only a file that starts like XML goes to the RNAML reader; any other is left to PDB.
TEST(Load, TheRnamlAttemptTakesDocumentsOnly)
{
  TempDir dir;
  const std::string pdb = DataFile("pdb/1RAW.pdb");
  Model fromPdb;
  izfPdbstream in(pdb.c_str());
  in >> fromPdb;
  Molecule molecule;
  molecule.push_back(new Model(fromPdb));
  {
    RnamlWriter writer(dir.file("raw.xml").c_str());
    // The writer returns true on failure, hence the negated check. The block ends its life before
    // the file is read.
    ASSERT_FALSE(writer.write(molecule));
  }
  Model model;
  EXPECT_TRUE(cladon::ReadRnamlModel(dir.file("raw.xml").c_str(), model));
  EXPECT_EQ(model.size(), fromPdb.size());
  // Begins like XML but holds no RNAML, so the first characters alone must not be enough for
  // success.
  dir.write("other.xml", "<?xml version=\"1.0\"?>\n<other/>\n");
  ::testing::internal::CaptureStderr();
  for (const std::string& name : {pdb, dir.file("other.xml"), dir.file("missing.xml")}) {
    // A fresh model for each file, hiding the one filled above, so that a refused file can be
    // shown to leave it empty.
    Model model;
    EXPECT_FALSE(cladon::ReadRnamlModel(name.c_str(), model)) << name;
    EXPECT_TRUE(model.empty());
  }
  ::testing::internal::GetCapturedStderr();
}

} // namespace
