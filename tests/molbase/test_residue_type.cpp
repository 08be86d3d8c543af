// Residue types: the kind-of matrix, misc residue types and the binary form of every type.
#include "molbase/Binstream.h"
#include "molbase/ResidueType.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Checks the residue type globals against a hand-written table that pairs each type with its
// ancestors. The kind-of test compares every ordered pair from that table, and the code test sends
// the same types through bytesOf and readType, which write to and read from streams in memory.
// Misc types are made on demand and stay registered for the whole process, so a name used in one
// test is still known in the next.
struct Kind {
  t_Residue** type;
  // Every class the type's class derives from, itself excluded.
  std::vector<t_Residue**> above;
};

// The lattice, written out: nucleotides reach their base letter, their polymer, their purine
// or pyrimidine family and the nucleic acids; amino acids reach the amino acids.
const std::vector<Kind>& lattice()
{
  // The table stores addresses of the globals, so their values are read when a test runs, not when
  // the table is built. Each list must name all ancestors, not just the nearest: the matrix test
  // does not climb from one entry to the next, which is why r_rA lists r_Purine and r_NucleicAcid
  // beside r_A and r_RNA.
  static const std::vector<Kind> kinds = {
      {&r_NucleicAcid, {}},
      {&r_AminoAcid, {}},
      {&r_Phosphate, {&r_NucleicAcid}},
      {&r_Purine, {&r_NucleicAcid}},
      {&r_Pyrimidine, {&r_NucleicAcid}},
      {&r_DNA, {&r_NucleicAcid}},
      {&r_RNA, {&r_NucleicAcid}},
      {&r_A, {&r_Purine, &r_NucleicAcid}},
      {&r_C, {&r_Pyrimidine, &r_NucleicAcid}},
      {&r_G, {&r_Purine, &r_NucleicAcid}},
      {&r_U, {&r_Pyrimidine, &r_NucleicAcid}},
      {&r_T, {&r_Pyrimidine, &r_NucleicAcid}},
      {&r_rA, {&r_A, &r_RNA, &r_Purine, &r_NucleicAcid}},
      {&r_rC, {&r_C, &r_RNA, &r_Pyrimidine, &r_NucleicAcid}},
      {&r_rG, {&r_G, &r_RNA, &r_Purine, &r_NucleicAcid}},
      {&r_rU, {&r_U, &r_RNA, &r_Pyrimidine, &r_NucleicAcid}},
      {&r_dA, {&r_A, &r_DNA, &r_Purine, &r_NucleicAcid}},
      {&r_dC, {&r_C, &r_DNA, &r_Pyrimidine, &r_NucleicAcid}},
      {&r_dG, {&r_G, &r_DNA, &r_Purine, &r_NucleicAcid}},
      {&r_dT, {&r_T, &r_DNA, &r_Pyrimidine, &r_NucleicAcid}},
      {&r_ALA, {&r_AminoAcid}},
      {&r_ARG, {&r_AminoAcid}},
      {&r_ASN, {&r_AminoAcid}},
      {&r_ASP, {&r_AminoAcid}},
      {&r_CYS, {&r_AminoAcid}},
      {&r_GLN, {&r_AminoAcid}},
      {&r_GLU, {&r_AminoAcid}},
      {&r_GLY, {&r_AminoAcid}},
      {&r_HIS, {&r_AminoAcid}},
      {&r_ILE, {&r_AminoAcid}},
      {&r_LEU, {&r_AminoAcid}},
      {&r_LYS, {&r_AminoAcid}},
      {&r_MET, {&r_AminoAcid}},
      {&r_PHE, {&r_AminoAcid}},
      {&r_PRO, {&r_AminoAcid}},
      {&r_SER, {&r_AminoAcid}},
      {&r_THR, {&r_AminoAcid}},
      {&r_TRP, {&r_AminoAcid}},
      {&r_TYR, {&r_AminoAcid}},
      {&r_VAL, {&r_AminoAcid}},
  };
  return kinds;
}

std::string bytesOf(const t_Residue* t)
{
  std::ostringstream out;
  oBinstream bin(out.rdbuf());
  bin << t;
  return out.str();
}

// High byte first: 22 becomes 0, 0, 0, 0x16 and -1 becomes four 0xFF bytes. The braces build the
// string from four chars, so zero bytes count as content.
std::string intBytes(int v)
{
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

t_Residue* readType(const std::string& bytes, bool* good = nullptr, std::size_t* consumed = nullptr)
{
  std::istringstream in(bytes);
  iBinstream bin(in.rdbuf());
  t_Residue* t = r_rA; // the reader must overwrite it
  bin >> t;
  // The state has to be taken before clear(), which would wipe out a failed read.
  if (good)
    *good = bool(bin);
  // tellg() gives -1 on a failed stream, so the state is cleared before the position is asked for.
  bin.clear();
  if (consumed)
    *consumed = std::size_t(bin.tellg());
  return t;
}
} // namespace

TEST(ResidueType, IsMatrixFollowsTheLattice)
{
  ASSERT_EQ(lattice().size(), 40u);
  t_Residue* misc = GetMiscResidueType("MX1");
  for (const Kind& a : lattice()) {
    for (const Kind& b : lattice()) {
      // A type is a kind of itself, though the table leaves it out. Direction matters: r_rA is r_A
      // holds, r_A is r_rA does not.
      bool expected = a.type == b.type;
      for (t_Residue** up : a.above)
        expected = expected || up == b.type;
      EXPECT_EQ((*a.type)->is(*b.type), expected) << *a.type << " is " << *b.type;
    }
    EXPECT_FALSE((*a.type)->is(misc)) << *a.type;
    EXPECT_FALSE(misc->is(*a.type)) << *a.type;
    EXPECT_FALSE((*a.type)->describe(nullptr));
    EXPECT_FALSE((*a.type)->is_Misc());
  }
}

TEST(ResidueType, PredicatesOfSomeTypes)
{
  EXPECT_TRUE(r_rA->is_A() && r_rA->is_Purine() && r_rA->is_RNA() && r_rA->is_NucleicAcid());
  // With the conditions joined by or, a single true one fails the check: the plain base letter
  // belongs to neither polymer.
  EXPECT_FALSE(r_A->is_rA() || r_A->is_RNA() || r_A->is_DNA());
  EXPECT_TRUE(r_dT->is_T() && r_dT->is_Pyrimidine() && r_dT->is_DNA());
  EXPECT_TRUE(r_Phosphate->is_NucleicAcid() && r_Phosphate->is_Phosphate());
  EXPECT_FALSE(r_ALA->is_NucleicAcid());
  EXPECT_TRUE(r_ALA->is_AminoAcid() && r_ALA->is_ALA());
}

TEST(ResidueType, TextForms)
{
  std::ostringstream text;
  text << r_rA << '|' << r_ALA << '|' << r_NucleicAcid << '|' << r_Phosphate;
  EXPECT_EQ(text.str(), "rA|ALA|Nucleic|Phosphate");
  // The one-letter form does not tell types apart.
  std::string letters;
  for (t_Residue** t :
       {&r_A, &r_rA, &r_dA, &r_ALA, &r_ASN, &r_NucleicAcid, &r_Purine, &r_Phosphate, &r_AminoAcid})
    letters += (*t)->getOneLetterRep();
  // ASN shares N with the nucleic acid and purine families, and r_ALA shares A with the adenines,
  // so a letter cannot be turned back into a type.
  EXPECT_EQ(letters, "AAAANNN??");
  EXPECT_STREQ(r_rG->getPDBRep(), "  G");
}

TEST(MiscResidueType, NamesAreCutToThreeAndEachNameHasOneType)
{
  // The constructor registers the object, as the lookups below return this very pointer. The test
  // must therefore not delete it.
  t_Residue* abc = new rt_Misc("ABCDE");
  EXPECT_STREQ(*abc, "ABC");
  EXPECT_STREQ(abc->getPDBRep(), "ABC");
  EXPECT_EQ(abc->getOneLetterRep(), 'X');
  EXPECT_TRUE(abc->is_Misc());
  EXPECT_FALSE(abc->is_NucleicAcid() || abc->is_AminoAcid());
  EXPECT_EQ(GetMiscResidueType("ABC"), abc);
  // A longer name finds the type registered under its first three.
  EXPECT_EQ(GetMiscResidueType("ABCDE"), abc);
  EXPECT_EQ(GetMiscResidueType("ABCXY"), abc);
  // Any two misc types are kinds of each other, whatever their names.
  t_Residue* other = GetMiscResidueType("QQ");
  EXPECT_TRUE(abc->is(other) && other->is(abc));
  EXPECT_FALSE(abc->is(r_NucleicAcid) || r_NucleicAcid->is(abc));
  EXPECT_GT(abc->getPlace(), r_VAL->getPlace());
  // ABC comes before QQ both by creation and by alphabet, so this line does not settle which of
  // the two decides the place.
  EXPECT_LT(abc->getPlace(), other->getPlace());
}

// Completion names a residue that misses its critical atoms after its former type ("Purine",
// "Pyrimidine"): asking again and again must not make a type each time.
TEST(MiscResidueType, ManyRequestsForOneNameFindOneType)
{
  // Other tests may have registered names already, so only the growth counts. "Pyr" itself must be
  // new to the process here, or the final count would be one short.
  const std::size_t before = gMiscResidueString.size();
  t_Residue* first = GetMiscResidueType("Pyrimidine");
  for (int i = 0; i < 100000; ++i)
    ASSERT_EQ(GetMiscResidueType("Pyrimidine"), first) << i;
  EXPECT_EQ(GetMiscResidueType("Pyr"), first);
  EXPECT_STREQ(*first, "Pyr");
  EXPECT_EQ(gMiscResidueString.size(), before + 1);
}

TEST(ResidueTypeCode, EveryTypeReadsBackAsItself)
{
  std::set<int> codes;
  for (const Kind& k : lattice()) {
    std::string b = bytesOf(*k.type);
    ASSERT_EQ(b.size(), 4u);
    // The casts keep a byte above 127 from turning negative where char is signed. Bytes 0, 0, 0,
    // 42 give 42.
    codes.insert((unsigned char)b[2] << 8 | (unsigned char)b[3]);
    EXPECT_EQ(readType(b), *k.type) << *k.type;
  }
  EXPECT_EQ(codes.size(), 40u);
  EXPECT_EQ(*codes.begin(), 2);
  EXPECT_EQ(*codes.rbegin(), 42);
  // The range 2 to 42 holds 41 numbers; 40 distinct codes without 22 fill it exactly. 22 is the
  // code that misc types share.
  EXPECT_EQ(codes.count(22), 0u);

  t_Residue* lig = GetMiscResidueType("LIG");
  // Four bytes of code (0x16 is 22), two bytes of length, then the name. The explicit 9 is needed
  // because the literal starts with a zero byte, where a plain C string would end.
  EXPECT_EQ(bytesOf(lig), std::string("\0\0\0\x16\0\3LIG", 9));
  EXPECT_EQ(readType(bytesOf(lig)), lig);
  // A name this process has not met yet makes its type.
  t_Residue* fresh = readType(intBytes(22) + std::string("\0\3NEW", 5));
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(*fresh, "NEW");
  EXPECT_EQ(GetMiscResidueType("NEW"), fresh);
}

TEST(ResidueTypeCode, CodesOfNoTypeGiveNullAndLongNamesFail)
{
  // 1 and 43 lie just outside the range of codes in use. The extra four bytes after the code show
  // whether the reader takes more than the code itself.
  for (int code : {0, 1, 43, -1, 1000}) {
    bool good = false;
    std::size_t consumed = 0;
    EXPECT_EQ(readType(intBytes(code) + intBytes(9), &good, &consumed), nullptr) << code;
    // An unknown code is no stream error: the pointer becomes null and reading can go on right
    // after the code.
    EXPECT_TRUE(good) << code;
    EXPECT_EQ(consumed, 4u) << code;
  }
  std::string name255(255, 'N'), name256(256, 'N');
  bool good = false;
  t_Residue* longest = readType(intBytes(22) + '\0' + char(255) + name255, &good);
  EXPECT_TRUE(good);
  ASSERT_NE(longest, nullptr);
  EXPECT_STREQ(*longest, "NNN");
  // Length bytes 1 and 0 mean 256, one more than the longest name accepted above. All 256 letters
  // are there, so the failure comes from the length and not from running out of input.
  EXPECT_EQ(readType(intBytes(22) + '\1' + '\0' + name256, &good), nullptr);
  EXPECT_FALSE(good);
}
