// The pairing analysis on a real structure: the stems of yeast tRNA-Phe (1EHZ).
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"
#include "nexus/Relation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {
// The model of 1EHZ as validated; the modified nucleotides (HETATM records) are not in it.
const Model& trna()
{
  static Model* m = [] {
    Model* model = new Model;
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb").c_str());
    in >> *model;
    model->validate();
    return model;
  }();
  return *m;
}

const AbstractResidue* residue(int number)
{
  Model::model_const_iterator it = trna().find(CResId(number, 'A', ' '));
  return it == trna().end() ? nullptr : &*it;
}

struct StemPair {
  int first;
  int second;
  const t_Property* const* saenger;
};

TEST(PairingTrna, WatsonCrickPairsOfTheStems)
{
  // The Watson-Crick pairs of the four stems between unmodified nucleotides: acceptor stem
  // (1-7 with 66-72, less the G4-U69 wobble), D stem (11-13 with 22-24), anticodon stem
  // (27-29 with 41-43) and T stem (50-53 with 61-64).
  const StemPair stems[] = {
      {1, 72, &p_XIX},  {2, 71, &p_XIX},  {3, 70, &p_XIX},  {5, 68, &p_XX},
      {6, 67, &p_XX},   {7, 66, &p_XX},   {11, 24, &p_XIX}, {12, 23, &p_XX},
      {13, 22, &p_XIX}, {27, 43, &p_XIX}, {28, 42, &p_XIX}, {29, 41, &p_XX},
      {50, 64, &p_XX},  {51, 63, &p_XIX}, {52, 62, &p_XX},  {53, 61, &p_XIX},
  };
  int found = 0;
  std::ostringstream listing;
  for (const StemPair& p : stems) {
    const AbstractResidue* a = residue(p.first);
    const AbstractResidue* b = residue(p.second);
    ASSERT_TRUE(a && b) << p.first << "-" << p.second;
    Relation r(a, b);
    bool pairs = r.isPairing() && r.getCisTrans() == p_cis && r.hasProperty(*p.saenger) &&
                 r.mRefFace == p_Ww && r.mResFace == p_Ww;
    if (pairs)
      ++found;
    listing << r << (r.mRefFace && r.mResFace ? "" : "\n");
  }
  EXPECT_EQ(found, 16) << listing.str();
}

TEST(PairingTrna, WobbleAndTertiaryPairs)
{
  struct Case {
    int first;
    int second;
    const char* text;
  } cases[] = {
      {4, 69, "A4-A69 pairing cis XXVIII Ww/Ws\n"},   // G-U wobble of the acceptor stem
      {69, 4, "A69-A4 pairing cis XXVIII Ws/Ww\n"},   // the same, given the other way
      {19, 56, "A19-A56 pairing cis XIX Ww/Ww\n"},    // G19-C56, D loop to T loop
      {15, 48, "A15-A48 pairing trans XXII Ww/Ww\n"}, // the trans Levitt pair G15-C48
  };
  for (const Case& c : cases) {
    Relation r(residue(c.first), residue(c.second));
    r.isPairing();
    std::ostringstream text;
    text << r;
    EXPECT_EQ(text.str(), c.text);
  }
}
} // namespace
