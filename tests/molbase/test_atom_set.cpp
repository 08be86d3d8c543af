// Atoms (copies, text and binary forms) and atom sets (membership, names, tags, conjunctions).
#include "molbase/Binstream.h"
#include "molbase/CAtom.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {
// Pushes atoms and atom sets through in-memory binary streams and compares exact bytes, text and
// membership. Two helpers turn an object into its bytes, readSet goes the other way, and chars
// spells tags by hand so that the expected layout does not rest on the writer under test. The atom
// tests come first; the set tests then go from plain sets to nested conjunctions, refused input,
// the nesting limit and cut names. Reading, cloning and building a conjunction all pass ownership
// through raw pointers, so results go into unique_ptr at once.
std::string bytesOfAtom(const CAtom& a)
{
  std::ostringstream out;
  oBinstream bin(out.rdbuf());
  bin << a;
  return out.str();
}

std::string bytesOfSet(const AtomSet* s)
{
  std::ostringstream out;
  oBinstream bin(out.rdbuf());
  bin << s;
  return out.str();
}

// The set read from bytes (null when none), whether the stream stayed good and how many bytes
// were read.
std::unique_ptr<AtomSet> readSet(const std::string& bytes, bool* good = nullptr,
                                 std::size_t* consumed = nullptr)
{
  std::istringstream in(bytes);
  iBinstream bin(in.rdbuf());
  // Starts as null so that a null result shows the reader stored nothing.
  AtomSet* set = nullptr;
  bin >> set;
  if (good)
    *good = bool(bin);
  // The state must be saved before this line and cleared before tellg, which answers -1 on a
  // failed stream.
  bin.clear();
  if (consumed)
    *consumed = std::size_t(bin.tellg());
  return std::unique_ptr<AtomSet>(set);
}

// Each tag takes two bytes, a zero and then the tag, the way the binary stream writes a char:
// chars({2, 3}) gives 00 02 00 03.
std::string chars(std::initializer_list<int> tags)
{
  std::string s;
  for (int t : tags)
    s += {'\0', char(t)};
  return s;
}
} // namespace

TEST(Atom, DefaultCopyAndSetAll)
{
  CAtom a;
  EXPECT_EQ(a.x, 0.f);
  EXPECT_EQ(a.y, 0.f);
  EXPECT_EQ(a.z, 0.f);
  EXPECT_EQ(a.GetType(), nullptr);
  EXPECT_EQ(a.GetAltLoc(), ' ');
  EXPECT_EQ(a.GetSerial(), 0);

  a.SetSerial(12);
  // SetAll takes no serial number, so the 12 set before it must survive.
  a.SetAll(1, 2, 3, a_P, 'B');
  EXPECT_EQ(a.GetSerial(), 12);
  EXPECT_EQ(a.GetType(), a_P);
  EXPECT_EQ(a.GetAltLoc(), 'B');
  CAtom copy(a);
  EXPECT_EQ(copy.GetSerial(), 12);
  std::unique_ptr<CAtom> clone(a.clone());
  EXPECT_EQ(clone->GetType(), a_P);
  EXPECT_EQ(clone->z, 3.f);
  EXPECT_EQ(clone->GetSerial(), 12);
}

TEST(Atom, TextFormEndsWithTheAlternateLocation)
{
  std::ostringstream text;
  // The last blank of the expected text is the alternate location itself, which is ' ' when none
  // was given.
  text << CAtom(1, 2, 3, a_C1p);
  EXPECT_EQ(text.str(), "     1.000      2.000      3.000 C1*  ");
}

TEST(Atom, BinaryFormCarriesPointTypeAndAltLocButNotTheSerial)
{
  CAtom a(1, 2, 3, a_P);
  a.SetAltLoc('A');
  a.SetSerial(7);
  std::string bytes = bytesOfAtom(a);
  // Three big-endian floats take 12 bytes, the type code of P (0x1F, 31) takes 4 and the alternate
  // location 2, which makes 18. The length is spelled out because the literal contains NUL bytes.
  EXPECT_EQ(bytes, std::string("\x3F\x80\0\0\x40\0\0\0\x40\x40\0\0\0\0\0\x1F\0A", 18));

  CAtom back;
  // A value the stream cannot supply: if reading reset the serial instead of leaving it alone, 99
  // would be lost.
  back.SetSerial(99);
  std::istringstream in(bytes);
  iBinstream bin(in.rdbuf());
  EXPECT_TRUE(bin >> back);
  EXPECT_EQ(back.GetType(), a_P);
  EXPECT_EQ(back.GetAltLoc(), 'A');
  EXPECT_EQ(back.y, 2.f);
  EXPECT_EQ(back.GetSerial(), 99);

  // An atom of an unknown code reads as an atom without a type, and writes back the same way.
  std::string unknown = bytes.substr(0, 12) + std::string("\0\0\0\x77\0A", 6);
  // Code 0x77 is 119, which no type uses. Its four bytes are still consumed, so the alternate
  // location behind it is read correctly; the null type is then written as code 0.
  std::istringstream in2(unknown);
  iBinstream bin2(in2.rdbuf());
  CAtom untyped;
  EXPECT_TRUE(bin2 >> untyped);
  EXPECT_EQ(untyped.GetType(), nullptr);
  EXPECT_EQ(bytesOfAtom(untyped), bytes.substr(0, 12) + std::string("\0\0\0\0\0A", 6));
}

TEST(AtomSet, MembershipNamesAndTags)
{
  all_atom_set all;
  base_atom_set base;
  backbone_atom_set backbone;
  pse_atom_set pse;
  no_hydrogen_set noH;
  no_pse_lp_atom_set noPseLp;
  no_O2p_atom_set noO2p;
  // The order matters: the index of a set is its column in the accepted strings below, and its
  // stream tag is that index plus 3.
  const AtomSet* sets[] = {&all, &base, &backbone, &pse, &noH, &noPseLp, &noO2p};
  const char* names[] = {"all",         "base_only", "backbone_only", "pse_only",
                         "no_hydrogen", "no_pse_lp", "no_O2p"};
  // Types outside the catalogue, to show that the sets also judge by element: the first letter of
  // the field makes these a lone pair, a hydrogen and a carbon.
  t_Atom* miscLp = GetMiscAtomType("LPX", " LPX");
  t_Atom* miscH = GetMiscAtomType("HXY", "1HXY");
  t_Atom* miscC = GetMiscAtomType("CX9", " CX9");

  // Accepted by all, base, backbone, pse, no_hydrogen, no_pse_lp, no_O2p.
  const struct {
    t_Atom** type;
    // One character per set, '1' for accepted. O2p has 1010110: taken by all, backbone,
    // no_hydrogen and no_pse_lp, refused by base, pse and no_O2p.
    const char* accepted;
  } cases[] = {
      {&a_N9, "1100111"},       {&a_C5M, "1100111"},    {&a_CB, "1100111"},
      {&a_PSY, "1101101"},      {&a_PSZ, "1101101"},    {&a_LP1, "1100101"},
      {&a_1LP2, "1100101"},     {&a_C1p, "1011111"},    {&a_P, "1010111"},
      {&a_O2p, "1010110"},      {&a_HO2p, "1010011"},   {&a_CA, "1010111"},
      {&a_PSAZ, "1010101"},     {&a_H1p, "1010011"},    {&a_H5T, "1010011"},
      {&a_H3T, "1010011"},      {&a_1H, "1010011"},     {&a_HA, "1100011"},
      {&a_MG, "1000111"},       {&a_Pseudo, "1000101"}, {&a_LonePair, "1000101"},
      {&a_Hydrogen, "1000011"}, {&miscLp, "1000101"},   {&miscH, "1000011"},
      {&miscC, "1000111"},
  };
  for (const auto& c : cases) {
    CAtom atom(0, 0, 0, *c.type);
    for (int s = 0; s < 7; ++s)
      EXPECT_EQ((*sets[s])(atom), c.accepted[s] == '1')
          << names[s] << " of " << (const char*)**c.type;
  }
  for (int s = 0; s < 7; ++s) {
    EXPECT_STREQ(*sets[s], names[s]);
    // A plain set is nothing but its tag, from 3 for all up to 9 for no_O2p.
    EXPECT_EQ(bytesOfSet(sets[s]), chars({s + 3}));
    std::unique_ptr<AtomSet> back = readSet(chars({s + 3}));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(*back, names[s]);
    std::unique_ptr<AtomSet> clone(sets[s]->clone());
    EXPECT_STREQ(*clone, names[s]);
  }
  // Only the all-atom set takes an atom without a type.
  CAtom untyped;
  EXPECT_TRUE(all(untyped));
  for (int s = 1; s < 7; ++s)
    EXPECT_FALSE((*sets[s])(untyped)) << names[s];
}

TEST(AtomSet, ConjunctionsNestInTheStream)
{
  // Tags are in prefix order: 2 opens a conjunction and its two operands follow. So 2 2 8 7 3 is a
  // conjunction of (no_pse_lp and no_hydrogen) with all.
  std::string bytes = chars({2, 2, 8, 7, 3});
  bool good = false;
  std::unique_ptr<AtomSet> set = readSet(bytes, &good);
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(good);
  EXPECT_STREQ(*set, "no_pse_lp no_hydrogen all");
  EXPECT_EQ(bytesOfSet(set.get()), bytes);
  EXPECT_TRUE((*set)(CAtom(0, 0, 0, a_N9)));
  EXPECT_FALSE((*set)(CAtom(0, 0, 0, a_H8)));
  EXPECT_FALSE((*set)(CAtom(0, 0, 0, a_LP7)));

  // Copies own clones of the operands.
  atomset_and* original = new atomset_and(new backbone_atom_set, new no_hydrogen_set);
  atomset_and copy(*original);
  // Deleting the original first means that a copy sharing its operands would now point at freed
  // sets.
  delete original;
  EXPECT_STREQ(copy, "backbone_only no_hydrogen");
  atomset_and assigned(new all_atom_set, new all_atom_set);
  EXPECT_STREQ(assigned, "all all");
  // The target already has operands, so assignment has to replace a filled conjunction.
  assigned = copy;
  EXPECT_STREQ(assigned, "backbone_only no_hydrogen");
  EXPECT_TRUE(assigned(CAtom(0, 0, 0, a_P)));
  EXPECT_FALSE(assigned(CAtom(0, 0, 0, a_N9)));
}

TEST(AtomSet, UnknownTagsLeaveThePointer)
{
  std::size_t consumed = 0;
  bool good = false;
  EXPECT_EQ(readSet(chars({10, 3}), &good, &consumed), nullptr);
  EXPECT_TRUE(good);
  EXPECT_EQ(consumed, 2u);
  // A conjunction with an operand of no set is refused whole; the rest of it cannot be found.
  for (const std::string& bytes : {chars({2, 3, 10}), chars({2, 11, 3}), chars({2, 2, 3, 1, 4})}) {
    // The bad operand is the second, the first, and one inside an inner conjunction, whose failure
    // has to reach the outer one.
    EXPECT_EQ(readSet(bytes, &good), nullptr);
    EXPECT_FALSE(good);
  }
  std::istringstream in(chars({10}));
  iBinstream bin(in.rdbuf());
  // Lives on the stack, so the reader must neither replace nor delete what the pointer already
  // refers to.
  no_O2p_atom_set keep;
  AtomSet* pointer = &keep;
  bin >> pointer;
  EXPECT_EQ(pointer, &keep);
}

// Conjunctions nest one level per tag 2 in the stream: a corrupt or hostile record must not
// take the reader down with its stack.
TEST(AtomSet, NestingOfConjunctionsIsBounded)
{
  // A chain of depth conjunctions needs depth + 1 plain sets to close it: depth 2 gives 2 2 3 3 3.
  // The record is therefore complete, and only its depth can make the reader refuse it.
  auto nested = [](int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i)
      bytes += chars({2});
    for (int i = 0; i <= depth; ++i)
      bytes += chars({3});
    return bytes;
  };
  bool good = false;
  // The limit itself is still allowed; one level more is the first to fail.
  std::unique_ptr<AtomSet> deepest = readSet(nested(atomset_and::kNestMax), &good);
  EXPECT_NE(deepest, nullptr);
  EXPECT_TRUE(good);
  for (int depth : {atomset_and::kNestMax + 1, 1000000}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(readSet(nested(depth), &good), nullptr);
    EXPECT_FALSE(good);
  }
}

TEST(AtomSet, LongConjunctionNamesAreCut)
{
  AtomSet* set = new backbone_atom_set;
  // Each pass hands the previous set to a new conjunction as its first operand, so only the
  // outermost one needs an owner.
  for (int i = 0; i < 30; ++i)
    set = new atomset_and(set, new backbone_atom_set);
  std::unique_ptr<AtomSet> owner(set);
  std::string name = (const char*)*set;
  // Uncut, the name would have 31 names of 13 characters and 30 blanks, 433 in all.
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name.substr(0, 28), "backbone_only backbone_only ");
}
