// AMBER charges of the amino-acid atom types: net charge of every residue type, and the rows
// that depend on the residue type.
#include "FakeResidue.h"

#include "molbase/AtomType.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(AminoAcidCharges, SumOverAllTypesIsTheNetChargeLessTheUntypedHydrogens)
{
  // Net charge less the HD3 and HG3 charges, which belong to no type.
  const struct {
    t_Residue** residue;
    double sum;
  } cases[] = {
      {&r_ALA, 0},       {&r_ARG, 0.9028},  {&r_ASN, 0},      {&r_ASP, -1}, {&r_CYS, 0},
      {&r_GLN, -0.0352}, {&r_GLU, -0.9575}, {&r_GLY, 0},      {&r_HIS, 0},  {&r_ILE, 0},
      {&r_LEU, 0},       {&r_LYS, 0.9276},  {&r_MET, -0.044}, {&r_PHE, 0},  {&r_PRO, -0.0604},
      {&r_SER, 0},       {&r_THR, 0},       {&r_TRP, 0},      {&r_TYR, 0},  {&r_VAL, 0},
      {&r_rA, 0},        {&r_AminoAcid, 0},
  };
  for (const auto& c : cases) {
    FakeResidue residue(*c.residue);
    double sum = 0;
    int charged = 0;
    // The amino-acid catalogue; its pseudo-atom PSAZ is no atom of the force field.
    for (t_Atom** slot : gAtomTypeSlots)
      if ((*slot)->is_AminoAcid() && !(*slot)->is_Pseudo()) {
        float q = (*slot)->getAmberCharge(&residue);
        sum += q;
        charged += q != 0;
      }
    EXPECT_NEAR(sum, c.sum, 1e-4) << *c.residue;
    if (!(*c.residue)->is_AminoAcid()) {
      EXPECT_EQ(charged, 0) << *c.residue;
    }
  }
}

TEST(AminoAcidCharges, ValuesThatDependOnTheResidueType)
{
  const struct {
    t_Atom** type;
    t_Residue** residue;
    float charge;
  } cases[] = {
      {&a_C, &r_ARG, 0.7341f},   {&a_C, &r_rA, 0},           {&a_C, &r_PRO, 0.5896f},
      {&a_N, &r_LYS, -0.3479f},  {&a_N, &r_GLU, -0.5163f},   {&a_N, &r_VAL, -0.4157f},
      {&a_H, &r_PRO, 0},         {&a_H, &r_ASP, 0.2936f},    {&a_O, &r_PRO, -0.5748f},
      {&a_HA, &r_GLY, 0},        {&a_HA1, &r_GLY, 0.0698f},  {&a_HA2, &r_ALA, 0},
      {&a_CA, &r_LYS, -0.24f},   {&a_HB1, &r_ALA, 0.0603f},  {&a_HB1, &r_SER, 0},
      {&a_HD1, &r_HIS, 0.3649f}, {&a_HD1, &r_ARG, 0},        {&a_HE3, &r_MET, 0.0684f},
      {&a_1HG1, &r_ILE, 0},      {&a_1HG1, &r_VAL, 0.0791f}, {&a_3HG1, &r_ILE, 0.0236f},
      {&a_CD1, &r_ILE, -0.066f}, {&a_HG1, &r_THR, 0.4102f},  {&a_HG1, &r_SER, 0},
      {&a_OXT, &r_ALA, 0},       {&a_HXT, &r_ALA, 0},        {&a_1H, &r_GLY, 0},
  };
  for (const auto& c : cases) {
    FakeResidue residue(*c.residue);
    EXPECT_FLOAT_EQ((*c.type)->getAmberCharge(&residue), c.charge)
        << (const char*)**c.type << " in " << *c.residue;
  }
  // The terminal types do not look at the residue.
  for (t_Atom* t : {a_1H, a_2H, a_3H, a_OXT, a_HXT})
    EXPECT_EQ(t->getAmberCharge(nullptr), 0) << (const char*)*t;
}
