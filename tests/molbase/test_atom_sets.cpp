// The per-type atom sets and the bond-length table that start-up fills.
#include "molbase/MolBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Checks the global tables that start-up fills: an obligatory and an optional set of atom types
// for each of 28 residue types, and the map from two atom types to a bond length. kSizes pairs
// each set with its expected size and also drives the search for atoms that belong in no set. The
// tests read the globals as they find them, then call the fill functions again to show that a
// repeat changes nothing they measure.
struct SetSizes {
  const char* name;
  // A pointer, so the set is looked at when a test runs and not when this table is built.
  const AtomTypeSet* obligatory;
  const AtomTypeSet* optional;
  std::size_t obligatorySize, optionalSize;
};

// Sizes count distinct types. Ribose and deoxyribose forms differ by few atoms: rA has 24
// obligatory types against 23 for dA, and O2p is in the first only.
const SetSizes kSizes[] = {
    {"dA", &gdAOblAtomSet, &gdAOptAtomSet, 23, 17},
    {"rA", &grAOblAtomSet, &grAOptAtomSet, 24, 17},
    {"dC", &gdCOblAtomSet, &gdCOptAtomSet, 21, 17},
    {"rC", &grCOblAtomSet, &grCOptAtomSet, 22, 17},
    {"dG", &gdGOblAtomSet, &gdGOptAtomSet, 24, 18},
    {"rG", &grGOblAtomSet, &grGOptAtomSet, 25, 18},
    {"dT", &gdTOblAtomSet, &gdTOptAtomSet, 22, 19},
    {"rU", &grUOblAtomSet, &grUOptAtomSet, 22, 17},
    {"ALA", &gALAOblAtomSet, &gALAOptAtomSet, 5, 6},
    {"ARG", &gARGOblAtomSet, &gARGOptAtomSet, 11, 14},
    {"ASN", &gASNOblAtomSet, &gASNOptAtomSet, 8, 7},
    {"ASP", &gASPOblAtomSet, &gASPOptAtomSet, 8, 5},
    {"CYS", &gCYSOblAtomSet, &gCYSOptAtomSet, 6, 6},
    {"GLN", &gGLNOblAtomSet, &gGLNOptAtomSet, 9, 9},
    {"GLU", &gGLUOblAtomSet, &gGLUOptAtomSet, 9, 7},
    {"GLY", &gGLYOblAtomSet, &gGLYOptAtomSet, 4, 4},
    {"HIS", &gHISOblAtomSet, &gHISOptAtomSet, 10, 8},
    {"ILE", &gILEOblAtomSet, &gILEOptAtomSet, 8, 12},
    {"LEU", &gLEUOblAtomSet, &gLEUOptAtomSet, 8, 12},
    {"LYS", &gLYSOblAtomSet, &gLYSOptAtomSet, 9, 14},
    {"MET", &gMETOblAtomSet, &gMETOptAtomSet, 8, 10},
    {"PHE", &gPHEOblAtomSet, &gPHEOptAtomSet, 11, 10},
    {"PRO", &gPROOblAtomSet, &gPROOptAtomSet, 7, 8},
    {"SER", &gSEROblAtomSet, &gSEROptAtomSet, 6, 6},
    {"THR", &gTHROblAtomSet, &gTHROptAtomSet, 7, 8},
    {"TRP", &gTRPOblAtomSet, &gTRPOptAtomSet, 14, 11},
    {"TYR", &gTYROblAtomSet, &gTYROptAtomSet, 12, 10},
    {"VAL", &gVALOblAtomSet, &gVALOptAtomSet, 7, 10},
};

void expectSizes()
{
  for (const SetSizes& s : kSizes) {
    EXPECT_EQ(s.obligatory->size(), s.obligatorySize) << s.name;
    EXPECT_EQ(s.optional->size(), s.optionalSize) << s.name;
  }
}
} // namespace

TEST(AtomSets, SizesStayTheSameAfterASecondFill)
{
  // Has to come before the second fill, as it checks what start-up alone produced.
  expectSizes();
  setAtomSets();
  expectSizes();
}

TEST(AtomSets, MembersThatTellTheSetsApart)
{
  // Sizes alone would miss one atom swapped for another. These rows name atoms that separate
  // similar sets, such as C5M, obligatory in dT but not in rU though both sets have 22 members.
  const struct {
    const AtomTypeSet* set;
    t_Atom** type;
    bool member;
  } cases[] = {
      {&grAOblAtomSet, &a_O2p, true},   {&gdAOblAtomSet, &a_O2p, false},
      {&grAOblAtomSet, &a_PSY, true},   {&grAOblAtomSet, &a_PSZ, true},
      {&gdTOblAtomSet, &a_C5M, true},   {&grUOblAtomSet, &a_C5M, false},
      {&grAOptAtomSet, &a_H5p, true},   {&gdAOptAtomSet, &a_H5p, false},
      {&gdAOptAtomSet, &a_HO2p, true},  {&gdAOptAtomSet, &a_2H2p, true},
      {&grAOptAtomSet, &a_2H2p, false}, {&grAOptAtomSet, &a_1H2p, true},
      {&grGOptAtomSet, &a_2LP6, true},  {&grCOptAtomSet, &a_LP3, true},
      {&gPROOptAtomSet, &a_H, true},    {&gALAOptAtomSet, &a_H, false},
      {&gGLYOptAtomSet, &a_HA1, true},  {&gGLYOblAtomSet, &a_CA, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.set->count(*c.type) == 1, c.member) << (const char*)**c.type;
  // No set names the terminal atoms, the third phosphate oxygen, PSAZ, magnesium.
  for (const SetSizes& s : kSizes)
    for (t_Atom* t : {a_H5T, a_H3T, a_O3P, a_OXT, a_HXT, a_PSAZ, a_MG}) {
      EXPECT_FALSE(s.obligatory->count(t)) << s.name << " " << (const char*)*t;
      EXPECT_FALSE(s.optional->count(t)) << s.name << " " << (const char*)*t;
    }
}

TEST(AtomicBond, FifteenBondsStoredUnderBothOrders)
{
  // Each bond is listed once, in either order, because the loop below looks it up both ways.
  const struct {
    t_Atom** a;
    t_Atom** b;
    float length;
  } bonds[] = {
      {&a_N1, &a_C1p, 1.47f},  {&a_N9, &a_C1p, 1.46f},  {&a_C1p, &a_C2p, 1.53f},
      {&a_C2p, &a_O2p, 1.42f}, {&a_C1p, &a_O4p, 1.41f}, {&a_O4p, &a_C4p, 1.45f},
      {&a_C2p, &a_C3p, 1.52f}, {&a_C3p, &a_C4p, 1.52f}, {&a_C4p, &a_C5p, 1.51f},
      {&a_C5p, &a_O5p, 1.44f}, {&a_O5p, &a_P, 1.59f},   {&a_C3p, &a_O3p, 1.42f},
      {&a_O3p, &a_P, 1.60f},   {&a_O1P, &a_P, 1.485f},  {&a_O2P, &a_P, 1.485f},
  };
  std::size_t entries = 0;
  for (const auto& row : gAtomicBond)
    entries += row.second.size();
  // Fifteen bonds under two orders make 30 entries. The count catches surplus bonds, which the
  // lookups below would not notice.
  EXPECT_EQ(entries, 30u);
  for (const auto& b : bonds) {
    // at() throws for a missing pair, where [] would add a zero length to the global table.
    EXPECT_EQ(gAtomicBond.at(*b.a).at(*b.b), b.length) << (const char*)**b.a;
    EXPECT_EQ(gAtomicBond.at(*b.b).at(*b.a), b.length) << (const char*)**b.a;
  }
  // The two absences differ: N9 has a row without N1, while N6 has no row at all.
  EXPECT_FALSE(gAtomicBond.at(a_N9).count(a_N1));
  EXPECT_FALSE(gAtomicBond.count(a_N6));
  // Filling again rewrites the same entries.
  setAtomicGeometry();
  // The sum must restart from zero, or the second count would be added to the first.
  entries = 0;
  for (const auto& row : gAtomicBond)
    entries += row.second.size();
  EXPECT_EQ(entries, 30u);
  // The insertion overwrites, under both orders, in any table.
  AtomicBondMap table;
  atomicBondSymetricInsertion(a_P, a_O3p, table, 1.0f);
  // The same bond with its ends swapped must land on the two existing entries, so the table keeps
  // two rows and 1.0 disappears under both orders.
  atomicBondSymetricInsertion(a_O3p, a_P, table, 2.0f);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table[a_P][a_O3p], 2.0f);
  EXPECT_EQ(table[a_O3p][a_P], 2.0f);
}
