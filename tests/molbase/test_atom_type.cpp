// Atom types: binary codes and their reader, misc atom types and their registry, order of making.
#include "FakeResidue.h"

#include "molbase/AtomType.h"
#include "molbase/Binstream.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {
// Pins down how atom types are encoded, registered, ordered and valued. bytesOf and readType pass
// a type through an in-memory stream: a catalogue type is a four-byte code that must come back as
// the same pointer, while a misc type is code 82 followed by its key and field, and is found again
// by key in gMiscAtomString. That registry is global and keeps its entries from test to test, so
// the misc tests use different keys. The later tests compare places, predicates and force-field
// values, using FakeResidue where a value depends on the atoms a residue holds.
std::string bytesOf(const t_Atom* t)
{
  std::ostringstream out;
  oBinstream bin(out.rdbuf());
  bin << t;
  return out.str();
}

// Highest byte first, as in the stream: 82 gives 00 00 00 52 and -82 gives FF FF FF AE.
std::string intBytes(int v)
{
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Reads one type; also reports how many bytes it took and whether the stream is still good.
t_Atom* readType(const std::string& bytes, std::size_t* consumed = nullptr, bool* good = nullptr)
{
  std::istringstream in(bytes);
  iBinstream bin(in.rdbuf());
  t_Atom* t = a_C1p; // the reader must overwrite it
  bin >> t;
  if (good)
    *good = bool(bin);
  // A failed stream has no position to report, so the state is cleared, but only after it was
  // copied to good.
  bin.clear();
  if (consumed)
    *consumed = std::size_t(bin.tellg());
  return t;
}
} // namespace

TEST(AtomTypeCode, EveryCatalogueCodeReadsBackAsItsSingleton)
{
  std::set<int> codes;
  for (unsigned i = 0; i < kAtomTypeCount; ++i) {
    t_Atom* t = *gAtomTypeSlots[i];
    std::string b = bytesOf(t);
    // Fatal on a mismatch, because the next statement indexes all four bytes.
    ASSERT_EQ(b.size(), 4u) << (const char*)*t;
    // Without the casts a signed char would spoil the result: code 170 is byte AA, which would
    // extend to a negative number and set all the upper bits.
    int code = (unsigned char)b[0] << 24 | (unsigned char)b[1] << 16 | (unsigned char)b[2] << 8 |
               (unsigned char)b[3];
    // insert reports false when the code is already there, which means two types share it.
    EXPECT_TRUE(codes.insert(code).second) << "code " << code << " used twice";
    std::size_t consumed = 0;
    EXPECT_EQ(readType(b, &consumed), t) << (const char*)*t;
    EXPECT_EQ(consumed, 4u);
  }
  // The codes fill 2..171 but for the misc code and three holes of the amino acids.
  for (int c = 2; c <= 171; ++c)
    EXPECT_EQ(codes.count(c), (c == 82 || (c >= 119 && c <= 121)) ? 0u : 1u) << c;
}

TEST(AtomTypeCode, KnownCodesAndTheirBytes)
{
  const std::pair<t_Atom**, int> cases[] = {
      {&a_C1p, 14},        {&a_P, 31},          {&a_HO3p, 37}, {&a_C2, 38},    {&a_H8, 50},
      {&a_3H5M, 69},       {&a_PSY, 70},        {&a_2LP6, 80}, {&a_H3T, 81},   {&a_HXT, 122},
      {&a_1H, 167},        {&a_MG, 166},        {&a_H5T, 170}, {&a_PSAZ, 171}, {&a_H5p, 23},
      {&a_Magnesium, 165}, {&a_NucleicAcid, 2},
  };
  for (const auto& c : cases) {
    // Fixed numbers, unlike the round trip above: renumbering the types would still read back
    // correctly there but fails here.
    EXPECT_EQ(bytesOf(*c.first), intBytes(c.second)) << (const char*)**c.first;
    EXPECT_EQ(readType(intBytes(c.second)), *c.first) << c.second;
  }
}

TEST(AtomTypeCode, CodesOfNoTypeGiveNullAfterFourBytesAndLeaveTheStreamGood)
{
  // The values sit at the edges: 0 and 1 below the lowest code, 119 to 121 in the gap, 172 just
  // past the highest, and -82 in case the sign of the misc code were dropped.
  for (int code : {0, 1, 119, 120, 121, 172, 1000, -1, -82}) {
    std::size_t consumed = 0;
    bool good = false;
    // What follows the code must stay unread.
    EXPECT_EQ(readType(intBytes(code) + intBytes(82) + "\0\1Z", &consumed, &good), nullptr) << code;
    EXPECT_EQ(consumed, 4u) << code;
    EXPECT_TRUE(good) << code;
  }
  bool good = true;
  // Three bytes are too few for a code. The result is null as for an unknown code, and only the
  // failed stream tells the two apart.
  EXPECT_EQ(readType(std::string("\0\0\0", 3), nullptr, &good), nullptr);
  EXPECT_FALSE(good);
}

TEST(MiscAtomType, WrittenAsKeyAndFieldAndReadBackAsTheSameObject)
{
  t_Atom* zn = GetMiscAtomType("ZN", " ZN ");
  // Code 82 (0x52), then each text with a two-byte length: 4 + 2 + 2 + 2 + 4 makes 14 bytes.
  EXPECT_EQ(bytesOf(zn), std::string("\0\0\0\x52\0\2ZN\0\4 ZN ", 14));
  EXPECT_EQ(readType(bytesOf(zn)), zn);
  // The key alone identifies a misc type, so the field given for a known key is ignored.
  EXPECT_EQ(GetMiscAtomType("ZN", "other"), zn);
  EXPECT_STREQ(*zn, " ZN ");
  EXPECT_STREQ(zn->getPDBRep(), " ZN ");
  EXPECT_STREQ(zn->getAmberRep(), " ZN ");
  EXPECT_TRUE(zn->is_Misc());
  // Places follow the order of making, and this type was made after the catalogue.
  EXPECT_TRUE(zn->getPlace() > a_PSAZ->getPlace());
}

TEST(MiscAtomType, ReadingAnUnknownKeyTwiceKeepsTheFirstField)
{
  std::string first = intBytes(82) + std::string("\0\2XX\0\4XX1 ", 10);
  std::string second = intBytes(82) + std::string("\0\2XX\0\4XX2 ", 10);
  // The key must be new here, or the field would come from an earlier registration and the test
  // would prove nothing.
  ASSERT_EQ(gMiscAtomString.count("XX"), 0u);
  t_Atom* a = readType(first);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(readType(second), a);
  EXPECT_STREQ(*a, "XX1 ");
  EXPECT_EQ(gMiscAtomString.at("XX"), a);
}

TEST(MiscAtomType, KeyOrFieldTooLongFailsTheRead)
{
  for (const std::string& tail :
       {std::string("\0\5ABCDE\0\1A", 11), std::string("\0\1A\0\5ABCDE", 11)}) {
    // Key and field hold at most four characters. One row has a key of five, the other a field of
    // five.
    bool good = true;
    EXPECT_EQ(readType(intBytes(82) + tail, nullptr, &good), nullptr);
    EXPECT_FALSE(good);
  }
  EXPECT_EQ(gMiscAtomString.count("ABCDE"), 0u);
  // The key must not be registered in a shortened form either.
  EXPECT_EQ(gMiscAtomString.count("ABCD"), 0u);
}

TEST(MiscAtomType, ElementsFollowTheFirstLetterOfTheField)
{
  // A pointer to a member function lets the table pair each element letter with the predicate that
  // should answer to it.
  typedef bool (t_Atom::*Predicate)() const;
  const std::pair<const char*, Predicate> elements[] = {
      {"C", &t_Atom::is_Carbon},    {"H", &t_Atom::is_Hydrogen}, {"N", &t_Atom::is_Nitrogen},
      {"P", &t_Atom::is_Phosphate}, {"O", &t_Atom::is_Oxygen},   {"S", &t_Atom::is_Sulfur},
      {"M", &t_Atom::is_Magnesium}, {"L", &t_Atom::is_LonePair},
  };
  const std::pair<const char*, const char*> cases[] = {
      {"MN  ", "M"}, {" LP1", "L"}, {"1HXY", "H"}, {"    ", ""}, {"1234", ""},
      {" cx ", ""},  {"2SE ", "S"}, {" CL ", "C"}, {"", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new key for each case, so that no case replaces the type of another in the registry.
    std::string key = "E" + std::to_string(n++);
    at_Misc* t = new at_Misc(key.c_str(), c.first);
    // At most one predicate may hold. Blanks and digits before the letter are skipped, so "1HXY"
    // is a hydrogen; " cx " matches nothing because lower case does not count, and " CL " counts
    // as carbon.
    for (const auto& e : elements)
      EXPECT_EQ((t->*e.second)(), std::string(e.first) == c.second)
          << '"' << c.first << "\" " << e.first;
    for (auto p : {&t_Atom::is_NucleicAcid, &t_Atom::is_AminoAcid, &t_Atom::is_Backbone,
                   &t_Atom::is_SideChain, &t_Atom::is_Pseudo, &t_Atom::is_C1p, &t_Atom::is_O})
      EXPECT_FALSE((t->*p)());
    // The residue holds H3T, which changes the values of O3p; a misc type must give zero even
    // then.
    FakeResidue rA(r_rA, {a_H3T});
    EXPECT_EQ(t->getVDWR(&rA), 0.f);
    EXPECT_EQ(t->getAmberEpsilon(&rA), 0.f);
    EXPECT_EQ(t->getAmberCharge(&rA), 0.f);
    for (unsigned i = 0; i < kAtomTypeCount; ++i)
      EXPECT_FALSE(t->is_connected(*gAtomTypeSlots[i], r_rA));
  }
}

TEST(MiscAtomType, ANewTypeOfARegisteredKeyReplacesItAndTheOldStaysValid)
{
  t_Atom* first = GetMiscAtomType("RPL", "RPL1");
  // The constructor itself registers the type, so this line alone redirects the key to the new
  // object.
  at_Misc* second = new at_Misc("RPL", "RPL2");
  EXPECT_EQ(GetMiscAtomType("RPL", "x"), second);
  EXPECT_STREQ(*first, "RPL1");
  // The replaced type keeps its place, so containers already ordered by it stay valid.
  EXPECT_LT(first->getPlace(), second->getPlace());
  // A copy is a type of its own, unregistered.
  at_Misc copy(*second);
  EXPECT_STREQ(copy, "RPL2");
  EXPECT_EQ(GetMiscAtomType("RPL", "x"), second);
}

TEST(MiscAtomType, DestroyedTypeLeavesTheRegistryUsable)
{
  {
    at_Misc local("TMP", " TMP");
    // The registry holds the address of this local object. Its destructor has to remove the entry,
    // or the next lookup would return a dangling pointer.
    EXPECT_EQ(GetMiscAtomType("TMP", "x"), &local);
  }
  EXPECT_EQ(gMiscAtomString.count("TMP"), 0u);
  // With the key gone a new type is made, which is why the new field is taken this time.
  t_Atom* again = GetMiscAtomType("TMP", " T2 ");
  EXPECT_STREQ(*again, " T2 ");
}

TEST(AtomTypeOrder, ByMakingNeverByAddress)
{
  std::map<const t_Atom*, int, less_atom_type> ordered;
  // Inserted out of order on purpose, so the result can only come from the comparator.
  for (t_Atom** slot : {&a_N9, &a_P, &a_O5p, &a_C1p, &a_PSAZ, &a_MG, &a_Carbon, &a_3HG2})
    ordered[*slot] = 0;
  t_Atom* misc = GetMiscAtomType("ORD", " ORD");
  ordered[misc] = 0;
  std::string names;
  for (const auto& e : ordered)
    names += std::string(*e.first) + " ";
  // The misc type was made last and therefore sorts last; its field starts with a blank, hence the
  // two spaces before ORD.
  EXPECT_EQ(names, "Carbon C1* O5* P N9 3HG2 MG PSAZ  ORD ");
}

TEST(AtomTypePredicates, FamiliesOfSomeTypes)
{
  EXPECT_TRUE(a_C1p->is_NucleicAcid() && a_C1p->is_Carbon() && a_C1p->is_Backbone() &&
              a_C1p->is_C1p());
  EXPECT_FALSE(a_C1p->is_SideChain() || a_C1p->is_Misc() || a_C1p->is_Pseudo() || a_C1p->is_C2p());
  EXPECT_TRUE(a_MG->is_Magnesium() && a_MG->is_MG());
  EXPECT_FALSE(a_MG->is_NucleicAcid() || a_MG->is_AminoAcid() || a_MG->is_Backbone() ||
               a_MG->is_SideChain());
  EXPECT_TRUE(a_Magnesium->is_Magnesium());
  // The general element type and the concrete atom are different types: both are magnesium, but
  // only a_MG answers to is_MG.
  EXPECT_FALSE(a_Magnesium->is_MG());
  EXPECT_STREQ(a_NucleicAcid->getPDBRep(), "NucleicAcid");
  for (unsigned i = 0; i < kAtomTypeCount; ++i) {
    EXPECT_FALSE((*gAtomTypeSlots[i])->is_HD3());
    EXPECT_FALSE((*gAtomTypeSlots[i])->is_HG3());
  }
}

TEST(AtomTypeValues, TerminalHydrogensMakeO3pAndO5pHydroxyls)
{
  struct Case {
    t_Atom** type;
    t_Residue** residue;
    // The one atom type the residue holds, or null for a residue that holds none.
    t_Atom** held;
    float radius, epsilon, charge;
  };
  // H3T turns O3p into a hydroxyl, raising epsilon from 0.17 to 0.2104, and H5T does the same for
  // O5p. H5T leaves O3p alone. In r_A radius and epsilon still change, but the charge is 0.
  const Case cases[] = {
      {&a_O3p, &r_rA, nullptr, 1.6837f, 0.17f, -0.5246f},
      {&a_O3p, &r_rA, &a_H3T, 1.721f, 0.2104f, -0.6541f},
      {&a_O3p, &r_dT, nullptr, 1.6837f, 0.17f, -0.5232f},
      {&a_O3p, &r_dT, &a_H3T, 1.721f, 0.2104f, -0.6549f},
      {&a_O3p, &r_A, &a_H3T, 1.721f, 0.2104f, 0.f},
      {&a_O3p, &r_rA, &a_H5T, 1.6837f, 0.17f, -0.5246f},
      {&a_O5p, &r_rG, &a_H5T, 1.721f, 0.2104f, -0.6223f},
      {&a_O5p, &r_dG, nullptr, 1.6837f, 0.17f, -0.4954f},
  };
  for (const Case& c : cases) {
    FakeResidue r(*c.residue, c.held ? std::vector<t_Atom*>{*c.held} : std::vector<t_Atom*>{});
    const t_Atom* t = *c.type;
    EXPECT_EQ(t->getVDWR(&r), c.radius) << (const char*)*t << " in " << *c.residue;
    EXPECT_EQ(t->getAmberEpsilon(&r), c.epsilon) << (const char*)*t << " in " << *c.residue;
    EXPECT_EQ(t->getAmberCharge(&r), c.charge) << (const char*)*t << " in " << *c.residue;
  }
  // Residue-independent values need no residue.
  EXPECT_EQ(a_HO2p->getVDWR(nullptr), 0.f);
  // A null residue shows that the value is found without looking at one.
  EXPECT_EQ(a_C1p->getVDWR(nullptr), 1.908f);
  EXPECT_EQ(a_LonePair->getAmberCharge(nullptr), 0.2f);
}
