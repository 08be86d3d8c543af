// ffimport after ffexport: residue identifiers restored through "corresp.leap", a
// correspondence that misses residues, and a missing, unreadable or malformed one.
#include "helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    // The record name is tested first, so a short record never reaches substr(17, 3), which throws
    // on a line of fewer than 17 characters.
    if ((l.compare(0, 6, "ATOM  ") == 0 || l.compare(0, 6, "HETATM") == 0) &&
        l.substr(17, 3) != "HOH" && l.substr(17, 3) != "GTP") {
      int n = std::atoi(l.substr(22, 4).c_str());
      l[21] = n <= 14 ? 'B' : 'C';
      // The number field stays four characters wide, so no later column moves. Residues 15, 16,
      // 17, 18 end up as 15, 15A, 15B, 18.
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

// Lets GoogleTest print a mismatching identifier readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Id& id)
{
  return os << "'" << id.chain << "'" << id.number << "'" << id.insertion << "'";
}

// Leaves out the residue name, so comparing two lists judges chain, number, insertion code and
// order alone.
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
  // ffexport numbers from 1 and the strand starts at G2, so each number drops by one: the former
  // G16 is 15 and the former C17 is 16.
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
  // The fixed count keeps two empty lists from passing as equal.
  ASSERT_EQ(input.size(), 27u);
  EXPECT_EQ(residueIds(output), residueIds(input));
  // The LEaP names are read back as the library's own.
  EXPECT_EQ(output[0].resName, "  G");
  EXPECT_EQ(output[26].resName, "  G");
  // Compared with leap.pdb, not in.pdb, because the input still holds the GTP and water atoms.
  EXPECT_EQ(leaptest::atomRecords(back).size(), leaptest::atomRecords(dir.read("leap.pdb")).size());
  for (const std::string& l : leaptest::lines(back))
    EXPECT_NE(l.substr(0, 3), "END") << "ffimport writes no END record";
}

TEST(Import, CorrespondenceThatMissesAResidueIsRefusedAndTheEarlierOutputKept)
{
  // The second word of each line is the number in leap.pdb. "some" covers 1 and 2, so 3 is the
  // first one missed; "none" lists only 101 and 102, so the run already stops at 1.
  struct Case {
    const char* label;
    std::string corresp;
    std::string err;
  } cases[] = {
      // Residue 1 listed twice (the later line counts), residue 3 onwards not at all.
      {"some", "X5   1\nA3   2\nB9.C   1\n",
       "ffimport: Residue 3 of leap.pdb is not listed in \"corresp.leap\"\n"},
      {"none", "A1   101\nA2   102\n",
       "ffimport: Residue 1 of leap.pdb is not listed in \"corresp.leap\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CaseDir dir;
    RunResult exported = leaptest::run(FFEXPORT_PROGRAM, {k1L3D, "leap.pdb"}, dir);
    ASSERT_EQ(exported.status, 0) << exported.err;
    dir.write("corresp.leap", c.corresp);
    dir.write("back.pdb", "earlier\n");

    RunResult r = leaptest::run(FFIMPORT_PROGRAM, {"leap.pdb", "back.pdb"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              c.err + "  (the correspondence must be the one ffexport wrote with this file)\n");
    EXPECT_EQ(dir.read("back.pdb"), "earlier\n");
    EXPECT_EQ(dir.strayFiles({"leap.pdb", "back.pdb", "corresp.leap"}), std::vector<std::string>());
  }
}

TEST(Import, MissingUnreadableOrMalformedCorrespondenceFails)
{
  // These two values are marks for the loop below, not file contents; the other cases are written
  // out as text.
  const std::string kMissing = "", kDirectory = "/";
  // The overlong word has 256 characters, one above the limit. The NUL is appended as a
  // std::string, because inside a plain literal it would end the C string.
  struct Case {
    const char* label;
    std::string corresp;
    std::string err;
  } cases[] = {
      {"missing", kMissing,
       "ffimport: Can't read file \"corresp.leap\" in the current directory (written there by "
       "ffexport)\n"},
      {"directory", kDirectory, "ffimport: Can't read file \"corresp.leap\": Is a directory\n"},
      {"overlong word", "A2   1\n" + std::string(256, '9') + "   2\n",
       "ffimport: Word longer than 255 characters in \"corresp.leap\"\n"},
      {"lone word", "A2   1\nA3\n",
       "ffimport: Lone word \"A3\" at the end of \"corresp.leap\" (line 2): its words go in "
       "pairs\n"},
      {"NUL in a name", "A2   1\nA3   2" + std::string(1, '\0') + "\n",
       "ffimport: NUL byte in a word of \"corresp.leap\" (line 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CaseDir dir;
    RunResult exported = leaptest::run(FFEXPORT_PROGRAM, {k1L3D, "leap.pdb"}, dir);
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The export has just written this file, and it must go before a directory can take its name.
    std::remove(dir.file("corresp.leap").c_str());
    if (c.corresp == kDirectory)
      std::filesystem::create_directory(dir.file("corresp.leap"));
    else if (c.corresp != kMissing)
      dir.write("corresp.leap", c.corresp);

    RunResult r = leaptest::run(FFIMPORT_PROGRAM, {"leap.pdb", "back.pdb"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(dir.exists("back.pdb"));
    EXPECT_EQ(dir.strayFiles({"leap.pdb", "corresp.leap"}), std::vector<std::string>());
  }
}

} // namespace
