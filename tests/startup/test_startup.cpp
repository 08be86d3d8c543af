// Library start-up in a process of its own: every singleton is null until MolBaseInit makes it.
#include "molbase/AtomType.h"
#include "molbase/MolBase.h"
#include "molbase/ResidueType.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<t_Residue**> residueSlots()
{
  return {
#define RESIDUE_TYPE(id, bases, name, pdb, oneLetter, code) &r_##id,
#include "molbase/ResidueCatalogue.def"
#undef RESIDUE_TYPE
  };
}
} // namespace

// One test, so that it runs before anything else in its process.
TEST(Startup, SingletonsAreMadeOnceInTheirOrder)
{
  std::vector<t_Residue**> residues = residueSlots();
  ASSERT_EQ(residues.size(), 40u);
  for (t_Atom** slot : gAtomTypeSlots)
    EXPECT_EQ(*slot, nullptr);
  for (t_Residue** slot : residues)
    EXPECT_EQ(*slot, nullptr);
  EXPECT_TRUE(gAtomicBond.empty());
  EXPECT_TRUE(gMiscAtomString.empty());
  EXPECT_TRUE(gMiscResidueString.empty());
  EXPECT_TRUE(grAOblAtomSet.empty() && gVALOptAtomSet.empty());

  MolBaseInit();
  std::vector<t_Atom*> atoms;
  for (unsigned i = 0; i < kAtomTypeCount; ++i) {
    ASSERT_NE(*gAtomTypeSlots[i], nullptr) << i;
    EXPECT_EQ((*gAtomTypeSlots[i])->getPlace(), i + 1);
    atoms.push_back(*gAtomTypeSlots[i]);
  }
  std::vector<t_Residue*> made;
  for (unsigned i = 0; i < residues.size(); ++i) {
    ASSERT_NE(*residues[i], nullptr) << i;
    EXPECT_EQ((*residues[i])->getPlace(), i + 1);
    made.push_back(*residues[i]);
  }

  // The per-type atom sets and the bond table are filled from the singletons just made.
  EXPECT_EQ(grAOblAtomSet.size(), 24u);
  EXPECT_EQ(gVALOptAtomSet.size(), 10u);
  EXPECT_TRUE(grAOblAtomSet.count(a_C1p));
  EXPECT_EQ(gAtomicBond.size(), 14u);
  EXPECT_EQ(gAtomicBond.at(a_P).at(a_O3p), 1.60f);

  // A second call changes nothing.
  MolBaseInit();
  for (unsigned i = 0; i < kAtomTypeCount; ++i)
    EXPECT_EQ(*gAtomTypeSlots[i], atoms[i]);
  for (unsigned i = 0; i < residues.size(); ++i)
    EXPECT_EQ(*residues[i], made[i]);
  // Misc types still come right after the catalogue.
  EXPECT_EQ(GetMiscAtomType("FST", " FST")->getPlace(), kAtomTypeCount + 1);
  EXPECT_EQ(GetMiscResidueType("FST")->getPlace(), 41u);
}
