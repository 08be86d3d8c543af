// Bonds inside a residue: conditions on the residue type, and symmetry of the whole table.
#include "molbase/AtomType.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The catalogue include expands to one singleton per entry, so a residue type added there joins
// the symmetry check without an edit here.
std::vector<t_Residue*> residueTypesAndAMisc()
{
  std::vector<t_Residue*> all = {
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) r_##id,
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
  };
  // A type made from a bare name stands for residues outside the catalogue, where a conditional
  // bond may answer differently.
  all.push_back(GetMiscResidueType("BND"));
  return all;
}
} // namespace

TEST(Bonds, ConditionsOnTheResidueType)
{
  // Each row asks one direction only, a about b. Direction matters for C1p and N9: in r_ALA, C1p
  // denies the bond while N9 confirms it, so both rows are needed.
  const struct {
    t_Atom** a;
    t_Atom** b;
    t_Residue** residue;
    bool bonded;
  } cases[] = {
      {&a_C1p, &a_N9, &r_rA, true},       {&a_C1p, &a_N9, &r_dG, true},
      {&a_C1p, &a_N9, &r_A, true},        {&a_C1p, &a_N9, &r_rC, false},
      {&a_C1p, &a_N9, &r_ALA, false},     {&a_N9, &a_C1p, &r_rC, true},
      {&a_N9, &a_C1p, &r_ALA, true},      {&a_C1p, &a_N1, &r_rC, true},
      {&a_C1p, &a_N1, &r_dT, true},       {&a_C1p, &a_N1, &r_U, true},
      {&a_C1p, &a_N1, &r_rA, false},      {&a_N1, &a_C1p, &r_Pyrimidine, true},
      {&a_N1, &a_C1p, &r_G, false},       {&a_O3p, &a_P, &r_Phosphate, true},
      {&a_P, &a_O3p, &r_Phosphate, true}, {&a_O3p, &a_P, &r_rA, false},
      {&a_P, &a_O3p, &r_rA, false},       {&a_CD, &a_N, &r_PRO, true},
      {&a_N, &a_CD, &r_PRO, true},        {&a_N, &a_CD, &r_ALA, false},
      {&a_N, &a_H, &r_PRO, true},         {&a_CB, &a_OG, &r_ALA, true},
      {&a_C, &a_N, &r_ALA, false},        {&a_HXT, &a_OXT, &r_rA, true},
      {&a_C5p, &a_H5p, &r_rA, true},      {&a_H5p, &a_O5p, &r_rA, false},
      {&a_N6, &a_H6, &r_rA, false},       {&a_1LP2, &a_2LP2, &r_rC, false},
      {&a_PSY, &a_N9, &r_rA, false},      {&a_MG, &a_O1P, &r_rA, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ((*c.a)->is_connected(*c.b, *c.residue), c.bonded)
        << (const char*)**c.a << "-" << (const char*)**c.b << " in " << *c.residue;
  // Conditional partners ask the residue type; without one they are not bonded.
  EXPECT_FALSE(a_C1p->is_connected(a_N9, nullptr));
  EXPECT_TRUE(a_C1p->is_connected(a_C2p, nullptr));
}

TEST(Bonds, EveryBondIsNamedFromBothSidesButC1pN9)
{
  std::vector<t_Residue*> residues = residueTypesAndAMisc();
  // Counts unordered pairs, since j starts at i + 1. A pair adds one however many residue types it
  // is bonded in.
  int bonds = 0;
  for (unsigned i = 0; i < kAtomTypeCount; ++i) {
    t_Atom* a = *gAtomTypeSlots[i];
    EXPECT_FALSE(a->is_connected(a, r_rA)) << (const char*)*a;
    for (unsigned j = i + 1; j < kAtomTypeCount; ++j) {
      t_Atom* b = *gAtomTypeSlots[j];
      // Relies on C1p coming before N9 in gAtomTypeSlots. In the other order this would never be
      // true, and the pair would fail the symmetry check in r_rC.
      bool c1pN9 = (a == a_C1p && b == a_N9);
      bool anywhere = false;
      for (t_Residue* r : residues) {
        // Both directions are asked before they are combined, so a bond named from one side only
        // still counts in the total.
        bool ab = a->is_connected(b, r), ba = b->is_connected(a, r);
        anywhere = anywhere || ab || ba;
        if (!c1pN9) {
          EXPECT_EQ(ab, ba) << (const char*)*a << "-" << (const char*)*b << " in " << r;
        }
      }
      bonds += anywhere;
    }
  }
  // 72 bonds of the nucleotides, 106 of the amino acids.
  EXPECT_EQ(bonds, 72 + 106);
}
