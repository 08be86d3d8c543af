// Residue validation: the trace, demotion, which atoms stay, and removing the optional atoms.
#include "NucleotideFixtures.h"

#include "molbase/MolBase.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
// Runs validate with the trace shown; returns what gOut received.
std::string validated(AbstractResidue& r)
{
  // The capture has to exist before validate runs. The threshold is set to 2 afterwards whatever
  // it was before, so a test that needs another level must set it again.
  CaptureGOut capture;
  gOut->setThreshold(3);
  r.validate();
  gOut->setThreshold(2);
  return capture.take();
}

// Types are compared by pointer, and repeated atoms of one type collapse into one entry. A
// comparison of these sets therefore says nothing about duplicates or positions.
std::set<const t_Atom*> typesOf(const AbstractResidue& r)
{
  std::set<const t_Atom*> types;
  for (unsigned i = 0; i < r.size(); ++i)
    types.insert(r.ref(i).GetType());
  return types;
}

std::set<const t_Atom*> setOf(std::initializer_list<const AtomTypeSet*> sets)
{
  std::set<const t_Atom*> types;
  for (const AtomTypeSet* s : sets)
    types.insert(s->begin(), s->end());
  return types;
}

// Builds a residue from the four backbone atoms in the plane z = 0 plus the given extras, as
// residue 5 of chain P. Side chain atoms such as CB are present only if passed in.
std::unique_ptr<CResidue> aminoAcid(t_Residue* type, std::vector<t_Atom*> extra)
{
  std::vector<CAtom> atoms = {CAtom(0, 0, 0, a_N), CAtom(1.46f, 0, 0, a_CA),
                              CAtom(2.0f, 1.42f, 0, a_C), CAtom(3.2f, 1.6f, 0, a_O)};
  // The extras are stacked at z = 1, 2, 3 and so on, so no two atoms share a place.
  float z = 1;
  for (t_Atom* t : extra)
    atoms.emplace_back(1.5f, -0.5f, z++, t);
  return std::make_unique<CResidue>(type, atoms, CResId(5, 'P'));
}
} // namespace

TEST(Validation, ANucleotideGetsComputedHydrogensAndKeepsItsSetsOnly)
{
  // The file's hydrogens, a hydrogen the catalogue does not name, and terminal atoms.
  std::vector<CAtom> atoms = atomsOf(tRNAResidue(kAdenine));
  // The added atoms all sit at (1, 2, 3), which is no sensible place for H8. The distance check at
  // the end can therefore pass only if validation computed its position anew.
  atoms.emplace_back(1, 2, 3, a_H8);
  atoms.emplace_back(1, 2, 3, a_H5p);
  atoms.emplace_back(1, 2, 3, GetMiscAtomType("HQ9", "HQ9"));
  atoms.emplace_back(1, 2, 3, a_H5T);
  atoms.emplace_back(1, 2, 3, a_H3T);
  atoms.emplace_back(1, 2, 3, a_O3P);
  CResidue a(r_A, atoms, CResId(9, 'A'));
  // The residue was built with the generic r_A; the constructor has already settled on RNA from
  // the atoms it was given.
  ASSERT_EQ(a.GetType(), r_rA);
  EXPECT_EQ(validated(a), "n");
  EXPECT_EQ(a.GetType(), r_rA);
  // The comparison is for equality, so an atom outside both sets, such as HQ9, fails the test just
  // as a missing one does. The three types erased next must be absent after validation even where
  // a set names them.
  std::set<const t_Atom*> expected = setOf({&grAOblAtomSet, &grAOptAtomSet});
  for (const t_Atom* never : {a_H5p, a_1H2p, a_2H2p})
    expected.erase(never);
  EXPECT_EQ(typesOf(a), expected);
  EXPECT_NEAR(*a.res(a_H8) | *a.res(a_C8), 1.08f, 1e-4);
}

TEST(Validation, VerdictsAndDemotions)
{
  const struct {
    const char* what;
    std::unique_ptr<CResidue> residue;
    // What validate writes, compared in full. In this table n and a go with a type that is kept, m
    // and i with a residue that ends up with a misc type; a message may come before the letter.
    const char* trace;
    const char* demotedTo; // the name of the misc type; null: the type stays
  } cases[] = {
      {"rA without O2'",
       std::make_unique<CResidue>(r_rA, atomsOf(tRNAResidue(kAdenine), {a_O2p}), CResId(9, 'A')),
       "i", "rA"},
      {"rA without N6", nucleotide(r_rA, kAdenine, {a_N6}),
       "Residue rA-A9 is missing one or more critical atoms.\nm", "rA"},
      {"generic A",
       std::make_unique<CResidue>(r_A, atomsOf(tRNAResidue(kAdenine), {a_C1p}), CResId(9, 'A')),
       "m", "A"},
      {"GLY", aminoAcid(r_GLY, {}), "a", nullptr},
      {"ALA without CB", aminoAcid(r_ALA, {}), "i", "ALA"},
      {"generic amino acid", aminoAcid(r_AminoAcid, {}), "m", "Ami"},
      {"uncatalogued",
       std::make_unique<CResidue>(GetMiscResidueType("HOH"),
                                  std::vector<CAtom>{CAtom(0, 0, 0, a_O)}, CResId(301)),
       "m", "HOH"},
  };
  for (const auto& c : cases) {
    CResidue& r = *c.residue;
    // Name and type are taken before validation because a demotion replaces the type. The name is
    // copied into a string so that it can be looked up afterwards.
    std::string before = (const char*)*r.GetType();
    t_Residue* type = r.GetType();
    EXPECT_EQ(validated(r), c.trace) << c.what;
    if (c.demotedTo) {
      EXPECT_TRUE(r.GetType()->is_Misc()) << c.what;
      EXPECT_STREQ((const char*)*r.GetType(), c.demotedTo) << c.what;
      // Misc types hold three characters: a longer name gets a type of its own.
      if (before.size() <= 3) {
        // Pointer equality: asking for the same short name again must give the same misc type
        // object, not an equal copy.
        EXPECT_EQ(r.GetType(), GetMiscResidueType(before.c_str())) << c.what;
      }
    } else {
      EXPECT_EQ(r.GetType(), type) << c.what;
    }
  }
  // A null type: only the trace.
  CResidue none;
  none.insert(CAtom(1, 2, 3, a_P));
  EXPECT_EQ(validated(none), "i");
  EXPECT_EQ(none.GetType(), nullptr);
  EXPECT_EQ(none.size(), 1u);
}

TEST(Validation, ADemotedNucleotideKeepsEveryAtomItHad)
{
  // Without O2' the RNA set is not met: hydrogens are recomputed first, then nothing goes.
  CResidue a(r_rA, atomsOf(tRNAResidue(kAdenine), {a_O2p}), CResId(9, 'A'));
  a.insert(CAtom(1, 2, 3, a_O3P));
  // Only the types present before are required afterwards. Validation may add hydrogens, so the
  // two sets are not expected to be equal.
  std::set<const t_Atom*> before = typesOf(a);
  EXPECT_EQ(validated(a), "i");
  std::set<const t_Atom*> after = typesOf(a);
  for (const t_Atom* t : before)
    EXPECT_TRUE(after.count(t)) << (const char*)*t;
  EXPECT_TRUE(after.count(a_H8) && after.count(a_LP7) && after.count(a_HO3p));
  // O2' was left out, so there is no oxygen to carry HO2p, and H2p is not made either.
  EXPECT_FALSE(after.count(a_H2p) || after.count(a_HO2p));
}

TEST(Validation, AminoAcidsLoseTerminalAndPseudoAtoms)
{
  auto ala = aminoAcid(r_ALA, {a_CB, a_HA, a_HB1, a_OXT, a_HXT, a_H});
  // a_PSAZ is not among the atoms passed in, so the constructor added it. Checking for it first
  // gives its absence after validation a meaning.
  ASSERT_TRUE(ala->exists(a_PSAZ));
  EXPECT_EQ(validated(*ala), "a");
  // The optional set of ALA names H1 and H2 but not the amide H.
  EXPECT_EQ(typesOf(*ala), (std::set<const t_Atom*>{a_N, a_CA, a_C, a_O, a_CB, a_HA, a_HB1}));
  auto gly = aminoAcid(r_GLY, {});
  EXPECT_EQ(validated(*gly), "a");
  EXPECT_EQ(typesOf(*gly), (std::set<const t_Atom*>{a_N, a_CA, a_C, a_O}));
}

TEST(Validation, ValidatingTwiceChangesNothing)
{
  auto a = nucleotide(r_rA, kAdenine);
  // The first run computes the hydrogens and drops what does not belong; the second must reproduce
  // that result. Atoms are compared index by index, so their order has to stay the same as well.
  validated(*a);
  std::vector<CAtom> first = atomsOf(*a);
  EXPECT_EQ(validated(*a), "n");
  std::vector<CAtom> second = atomsOf(*a);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].GetType(), second[i].GetType());
    EXPECT_NEAR(first[i] | second[i], 0, 1e-5) << (const char*)*first[i].GetType();
  }
}

TEST(Validation, RemoveOptionalsTakesExactlyTheOptionalSet)
{
  auto t = nucleotide(r_T, kThymine, {a_O2p});
  ASSERT_EQ(t->GetType(), r_dT);
  // All optional atoms are put at one point, which is enough here because the test looks only at
  // types.
  for (t_Atom* opt : gdTOptAtomSet)
    t->insert(CAtom(1, 1, 1, opt));
  t->insert(CAtom(1, 1, 1, a_H5T));
  t->insert(CAtom(1, 1, 1, a_H5p));
  t->removeOptionals();
  std::set<const t_Atom*> expected = setOf({&gdTOblAtomSet});
  expected.insert(a_H5T);
  // H5T and H5p survive because removeOptionals takes only what the type's optional set names.
  // Validation is stricter: it drops both from the adenine in the first test.
  expected.insert(a_H5p);
  EXPECT_EQ(typesOf(*t), expected);
  // Generic and misc types keep everything.
  CResidue generic(r_A, atomsOf(tRNAResidue(kAdenine), {a_C1p}), CResId(9, 'A'));
  generic.insert(CAtom(1, 1, 1, a_H8));
  unsigned size = generic.size();
  generic.removeOptionals();
  EXPECT_EQ(generic.size(), size);
  // Without a type there is no optional set to look up, so the call must simply return.
  CResidue none;
  none.removeOptionals();
}
