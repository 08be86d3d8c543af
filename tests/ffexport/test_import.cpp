// ffimport after ffexport: residue identifiers restored through "corresp.leap", unlisted
// residues, and a missing or malformed correspondence file.
#include "helpers.h"

#include <gtest/gtest.h>

using leaptest::AtomRecord;
using leaptest::CaseDir;
using leaptest::ResidueRecord;
using leaptest::RunResult;

namespace {

const std::string k1L3D = std::string(TEST_DATA_DIR) + "/pdb/1L3D.pdb";

// 1L3D with chains and insertion codes: G2-C14 become chain B, G16 and C17 become C15.A and
// C15.B of chain C, the rest of the strand chain C under its own numbers.
std::string relabelled1L3D()
{
  std::string text;
  for (std::string l : leaptest::lines(leaptest::readFile(k1L3D))) {
    if ((l.compare(0, 6, "ATOM  ") == 0 || l.compare(0, 6, "HETATM") == 0) &&
        l.substr(17, 3) != "HOH" && l.substr(17, 3) != "GTP") {
      int n = std::atoi(l.substr(22, 4).c_str());
      l[21] = n <= 14 ? 'B' : 'C';
      if (n == 16 || n == 17) {
        l.replace(22, 4, "  15");
        l[26] = n == 16 ? 'A' : 'B';
      }
    }
    text += l + "\n";
  }
  return text;
}

struct Id {
  char chain;
  int number;
  char insertion;
  bool operator==(const Id& o) const
  {
    return chain == o.chain && number == o.number && insertion == o.insertion;
  }
};

std::ostream& operator<<(std::ostream& os, const Id& id)
{
  return os << "'" << id.chain << "'" << id.number << "'" << id.insertion << "'";
}

std::vector<Id> residueIds(const std::vector<ResidueRecord>& residues)
{
  std::vector<Id> ids;
  for (const ResidueRecord& r : residues)
    ids.push_back({r.chain, r.number, r.insertion});
  return ids;
}

TEST(Import, RestoresChainsAndInsertionCodesOfTheExportInput)
{
  CaseDir dir;
  dir.write("in.pdb", relabelled1L3D());
  RunResult exported = leaptest::run(FFEXPORT_PROGRAM, {"in.pdb", "leap.pdb"}, dir);
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(dir.read("corresp.leap").find("C15.A   15\nC15.B   16\n"), std::string::npos);

  RunResult r = leaptest::run(FFIMPORT_PROGRAM, {"leap.pdb", "back.pdb"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Working on: [leap.pdb]\n");
  EXPECT_EQ(r.err, "");

  std::vector<ResidueRecord> input;
  for (const ResidueRecord& res : leaptest::residueRecords(dir.read("in.pdb")))
    if (res.resName != "GTP" && res.resName != "HOH")
      input.push_back(res);
  const std::string back = dir.read("back.pdb");
  std::vector<ResidueRecord> output = leaptest::residueRecords(back);
  ASSERT_EQ(input.size(), 27u);
  EXPECT_EQ(residueIds(output), residueIds(input));
  // The LEaP names are read back as the library's own.
  EXPECT_EQ(output[0].resName, "  G");
  EXPECT_EQ(output[26].resName, "  G");
  EXPECT_EQ(leaptest::atomRecords(back).size(), leaptest::atomRecords(dir.read("leap.pdb")).size());
  for (const std::string& l : leaptest::lines(back))
    EXPECT_NE(l.substr(0, 3), "END") << "ffimport writes no END record";
}

TEST(Import, UnlistedResiduesBecomeMinusOneAndAreReported)
{
  CaseDir dir;
  RunResult exported = leaptest::run(FFEXPORT_PROGRAM, {k1L3D, "leap.pdb"}, dir);
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Residue 1 listed twice: the later line counts. Residue 3 onwards not listed at all.
  dir.write("corresp.leap", "X5   1\nA3   2\nB9.C   1\n");

  RunResult r = leaptest::run(FFIMPORT_PROGRAM, {"leap.pdb", "back.pdb"}, dir);
  EXPECT_EQ(r.status, 0);
  std::string expectedErr;
  for (int n = 3; n <= 27; ++n)
    expectedErr += "ffimport: Residue " + std::to_string(n) +
                   " is not listed in \"corresp.leap\"; written as -1\n";
  EXPECT_EQ(r.err, expectedErr);

  std::vector<AtomRecord> atoms = leaptest::atomRecords(dir.read("back.pdb"));
  std::vector<ResidueRecord> leap = leaptest::residueRecords(dir.read("leap.pdb"));
  ASSERT_EQ(atoms.size(), leaptest::atomRecords(dir.read("leap.pdb")).size());
  const size_t first = leap[0].atoms.size(), second = leap[1].atoms.size();
  for (size_t i = 0; i < atoms.size(); ++i) {
    Id id{atoms[i].chain, atoms[i].number, atoms[i].insertion};
    Id want = i < first ? Id{'B', 9, 'C'} : i < first + second ? Id{'A', 3, ' '} : Id{' ', -1, ' '};
    ASSERT_EQ(id, want) << "atom " << i;
  }
}

TEST(Import, MissingOrMalformedCorrespondenceFails)
{
  struct Case {
    const char* label;
    const char* corresp; // null: no file
    std::string err;
  } cases[] = {
      {"missing", nullptr,
       "ffimport: Can't read file \"corresp.leap\" in the current directory (written there by "
       "ffexport)\n"},
      {"overlong word", "A2   1\n",
       "ffimport: Word longer than 255 characters in \"corresp.leap\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CaseDir dir;
    RunResult exported = leaptest::run(FFEXPORT_PROGRAM, {k1L3D, "leap.pdb"}, dir);
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::remove(dir.file("corresp.leap").c_str());
    if (c.corresp)
      dir.write("corresp.leap", c.corresp + std::string(256, '9') + "   2\n");

    RunResult r = leaptest::run(FFIMPORT_PROGRAM, {"leap.pdb", "back.pdb"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(dir.exists("back.pdb"));
  }
}

} // namespace
