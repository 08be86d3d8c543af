// PDB atom and residue names, in every accepted spelling, to types; unknown names to misc types.
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// GetAtomType rewrites the field it is given, so a literal must be copied to a writable buffer
// first. At most 7 characters go into 8 zeroed bytes, which keeps the text terminated.
t_Atom* atomType(const char* field, t_Residue* residue)
{
  char buffer[8] = {};
  std::strncpy(buffer, field, 7);
  return iPdbstream::GetAtomType(buffer, residue);
}

// The same precaution as for atom fields: the lookup may strip blanks from the name in place.
t_Residue* residueType(const char* name)
{
  char buffer[12] = {};
  std::strncpy(buffer, name, 11);
  return iPdbstream::GetResidueType(buffer);
}
} // namespace

TEST(PdbNames, AtomFieldsInEveryAcceptedSpelling)
{
  // The table holds addresses of the global type pointers, which are read only when a case is
  // compared.
  const struct {
    const char* field;
    t_Atom** type;
  } cases[] = {
      // Primes as ' or *, either case, any blanks.
      {" C1'", &a_C1p},
      {"C1* ", &a_C1p},
      {" c1'", &a_C1p},
      {"C1'", &a_C1p},
      {" C1*", &a_C1p},
      {" O2'", &a_O2p},
      {" o5*", &a_O5p},
      {" H5'", &a_H5p},
      // Two primes: the second C5' hydrogen, and the 2' hydroxyl hydrogen.
      {"H5''", &a_2H5p},
      {"H5**", &a_2H5p},
      {"H2''", &a_HO2p},
      // Numbered hydrogens, number first or last.
      {"1H2'", &a_1H2p},
      {"H2'1", &a_1H2p},
      {"2H2*", &a_2H2p},
      {"1H5*", &a_1H5p},
      {"H5'1", &a_1H5p},
      {"H5'2", &a_2H5p},
      {"HO2'", &a_HO2p},
      {"HO'2", &a_HO2p},
      {"2HO*", &a_HO2p},
      {"HO3'", &a_HO3p},
      {"HO'3", &a_HO3p},
      {"1H2 ", &a_1H2},
      {" H21", &a_1H2},
      {"2H2 ", &a_2H2},
      {" H22", &a_2H2},
      {"1H4 ", &a_1H4},
      {" H41", &a_1H4},
      {" H42", &a_2H4},
      {"1H6 ", &a_1H6},
      {" H61", &a_1H6},
      {" H62", &a_2H6},
      {"1H5M", &a_1H5M},
      {" H71", &a_1H5M},
      {"1H5A", &a_1H5M},
      {" H72", &a_2H5M},
      {"2H5A", &a_2H5M},
      {" H73", &a_3H5M},
      {"3H5A", &a_3H5M},
      // Aliases of the heavy atoms and the terminal oxygens.
      {" C7 ", &a_C5M},
      {" C5A", &a_C5M},
      {" C5M", &a_C5M},
      {" O3T", &a_O3p},
      {" O5T", &a_O5p},
      {" H3T", &a_H3T},
      {" H5T", &a_H5T},
      {" P  ", &a_P},
      // Phosphate oxygens, old and current naming.
      {" O1P", &a_O1P},
      {" O2P", &a_O2P},
      {" O3P", &a_O3P},
      {" OP1", &a_O1P},
      {" OP2", &a_O2P},
      {" OP3", &a_O3P},
      {" op1", &a_O1P},
      // Amino-acid hydrogens named by number first; the N-terminal ones also as HN.
      {"1HA ", &a_HA1},
      {"2HA ", &a_HA2},
      {"1HB ", &a_HB1},
      {"2HB ", &a_HB2},
      {"3HB ", &a_HB3},
      {"1HD ", &a_HD1},
      {" HD1", &a_HD1},
      {"2HD ", &a_HD2},
      {"1HE ", &a_HE1},
      {"2HE ", &a_HE2},
      {"3HE ", &a_HE3},
      {"1HG ", &a_HG1},
      {"2HG ", &a_HG2},
      {"1HZ ", &a_HZ1},
      {"2HZ ", &a_HZ2},
      {"3HZ ", &a_HZ3},
      {" HN1", &a_1H},
      {"1H  ", &a_1H},
      {" HN2", &a_2H},
      {" HN3", &a_3H},
      {" HXT", &a_HXT},
      {" OXT", &a_OXT},
      {"1HD1", &a_1HD1},
      {"3HG2", &a_3HG2},
      // Pseudo-atoms, lone pairs, magnesium.
      {" PSY", &a_PSY},
      {" PSZ", &a_PSZ},
      {"PSAZ", &a_PSAZ},
      {" LP1", &a_LP1},
      {"2LP6", &a_2LP6},
      {" MG ", &a_MG},
      {"MG  ", &a_MG},
  };
  // Each field is looked up in an amino acid and in a nucleotide, and the answer must be the same.
  // The field \" O  \", where the residue does matter, is left to a test of its own.
  for (const auto& c : cases) {
    EXPECT_EQ(atomType(c.field, r_ALA), *c.type) << '"' << c.field << '"';
    EXPECT_EQ(atomType(c.field, r_rA), *c.type) << '"' << c.field << '"';
  }
}

TEST(PdbNames, EveryTypeReadsBackFromItsOwnField)
{
  // Each slot holds the address of a global type pointer. The residue passed is an amino acid
  // because \" O  \" would give a misc type in a nucleotide. Slots below 13 are not checked here.
  for (unsigned i = 13; i < kAtomTypeCount; ++i) {
    t_Atom* t = *gAtomTypeSlots[i];
    EXPECT_EQ(atomType(t->getPDBRep(), r_GLY), t) << '"' << t->getPDBRep() << '"';
  }
}

TEST(PdbNames, OxygenOIsTheAminoAcidOxygenOnlyInAminoAcids)
{
  EXPECT_EQ(atomType(" O  ", r_ALA), a_O);
  EXPECT_EQ(atomType(" O  ", r_AminoAcid), a_O);
  // With no residue given, the name is taken as the amino-acid oxygen.
  EXPECT_EQ(atomType(" O  ", nullptr), a_O);
  // In a nucleotide the same field gives a misc type that still counts as an oxygen. Water gets
  // that very type, since misc atom types are shared by name and not kept per residue.
  t_Atom* water = atomType(" O  ", residueType("  A"));
  ASSERT_NE(water, a_O);
  EXPECT_TRUE(water->is_Misc());
  EXPECT_TRUE(water->is_Oxygen());
  EXPECT_STREQ(*water, " O  ");
  EXPECT_EQ(atomType(" O  ", GetMiscResidueType("HOH")), water);
}

TEST(PdbNames, UnknownAtomNamesAreInternedByTheirStrippedName)
{
  // The names that only have aliases are not known under their own text.
  for (const char* field : {" HA1", " HB1", " HB2", " HB3", " HG2", " HZ1", " HD3", " HG3"}) {
    t_Atom* t = atomType(field, r_LYS);
    EXPECT_TRUE(t->is_Misc()) << field;
    EXPECT_STREQ(*t, field);
  }
  // Lower case becomes upper and the prime becomes * in the caller's buffer, so \" zn'\" turns
  // into \" ZN*\".
  char field[8] = " zn'";
  t_Atom* zn = iPdbstream::GetAtomType(field, r_rA);
  EXPECT_STREQ(field, " ZN*");
  EXPECT_STREQ(*zn, " ZN*");
  // Blanks do not count when a misc atom is looked up, so \"ZN* \" finds the type made from \"
  // ZN*\", which keeps the spelling it was made with. A different character, as in \" ZN2\", makes
  // another type.
  EXPECT_EQ(atomType("ZN* ", r_rA), zn);
  EXPECT_NE(atomType(" ZN2", r_rA), zn);
}

TEST(PdbNames, ResidueNamesOfOneToThreeLetters)
{
  // Blanks around or between the letters are ignored for known names. The R and D prefixes and the
  // endings 5 and 3 lead to the same base type, so the sugar is not told from the name.
  const struct {
    const char* name;
    t_Residue** type;
  } cases[] = {
      {"  A", &r_A},   {"A", &r_A},           {" RA", &r_A},       {"DA", &r_A},    {"ADE", &r_A},
      {"RA5", &r_A},   {"RA3", &r_A},         {"DA5", &r_A},       {"DA3", &r_A},   {"  C", &r_C},
      {"RC", &r_C},    {"DC", &r_C},          {"CYT", &r_C},       {"RC5", &r_C},   {"RC3", &r_C},
      {"DC5", &r_C},   {"DC3", &r_C},         {"  G", &r_G},       {"RG", &r_G},    {"DG", &r_G},
      {"GUA", &r_G},   {"RG5", &r_G},         {"RG3", &r_G},       {"DG5", &r_G},   {"DG3", &r_G},
      {"  T", &r_T},   {"DT", &r_T},          {"TYM", &r_T},       {"DT5", &r_T},   {"DT3", &r_T},
      {"  U", &r_U},   {"RU", &r_U},          {"URI", &r_U},       {"URA", &r_U},   {"RU5", &r_U},
      {"RU3", &r_U},   {"PO4", &r_Phosphate}, {"ALA", &r_ALA},     {"ARG", &r_ARG}, {"ASN", &r_ASN},
      {"ASP", &r_ASP}, {"CYS", &r_CYS},       {"GLN", &r_GLN},     {"GLU", &r_GLU}, {"GLY", &r_GLY},
      {"HIS", &r_HIS}, {"ILE", &r_ILE},       {"LEU", &r_LEU},     {"LYS", &r_LYS}, {"MET", &r_MET},
      {"PHE", &r_PHE}, {"PRO", &r_PRO},       {"SER", &r_SER},     {"THR", &r_THR}, {"TRP", &r_TRP},
      {"TYR", &r_TYR}, {"VAL", &r_VAL},       {" V A L ", &r_VAL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(residueType(c.name), *c.type) << '"' << c.name << '"';

  // When the name is known, the caller's buffer is left without its blanks.
  char name[12] = " RA";
  iPdbstream::GetResidueType(name);
  EXPECT_STREQ(name, "RA");
}

TEST(PdbNames, UnknownResidueNamesKeepTheirBlanks)
{
  // Residue names, unlike atom names, are not raised to upper case: \"a\" and \"ala\" stay
  // unknown. The prefixes hold only for the listed pairs, so DU and RT are misc types too. Asking
  // again must give the same type.
  for (const char* name : {"a", "DU", "RT", "XY", "ala", "A2M"}) {
    t_Residue* t = residueType(name);
    EXPECT_TRUE(t->is_Misc()) << name;
    EXPECT_STREQ(*t, name);
    EXPECT_EQ(residueType(name), t) << name;
  }
  // Here blanks do count: \" MG\" and \"MG\" are two types, whereas misc atoms are matched by
  // their stripped name. The magnesium atom is still known by its own type inside such a residue.
  t_Residue* mg = residueType(" MG");
  EXPECT_STREQ(*mg, " MG");
  EXPECT_NE(residueType("MG"), mg);
  EXPECT_EQ(atomType(" MG ", mg), a_MG);
}

TEST(PdbNames, StripRemovesBlanksOnly)
{
  // The text is packed in place and the same pointer comes back. The tab stays, since only the
  // blank character is removed.
  char text[] = " a\tb  c ";
  EXPECT_EQ(iPdbstream::Strip(text), text);
  EXPECT_STREQ(text, "a\tbc");
  // A name of nothing but blanks shrinks to the empty string.
  char empty[] = "   ";
  EXPECT_STREQ(iPdbstream::Strip(empty), "");
}
