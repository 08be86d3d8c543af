// Residue conformation: pucker and glycosyl orientation of real residues against a listing
// computed apart from the library, of residues edited to a chosen chi, the band edges, and
// residues whose torsions are not defined.
#include "nexus/ResidueConformation.h"

#include "trna.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// A null property, the undetermined result, becomes "none", so it can be compared as text and a
// failed check prints readable names.
std::string nameOf(const t_Property* p)
{
  return p ? static_cast<const char*>(*p) : "none";
}

// The atom must be present: the iterator from find is dereferenced without a test against end().
CPoint3D at(const AbstractResidue& r, const t_Atom* type)
{
  return *r.find(type);
}

// A copy of r built from its heavy atoms, with edit applied to each.
std::unique_ptr<CResidue> rebuilt(const AbstractResidue& r, const std::function<bool(CAtom&)>& edit)
{
  // The edit works on a copy of each atom, so r itself stays as it was. An edit that returns false
  // drops its atom from the new residue.
  std::vector<CAtom> atoms;
  for (auto it = r.begin(); it != r.end(); ++it) {
    CAtom a = *it;
    const t_Atom* t = a.GetType();
    // Skipped before edit is called, so an edit never sees hydrogens, lone pairs or pseudo atoms,
    // and the result holds none from r.
    if (t->is_Hydrogen() || t->is_LonePair() || t->is_Pseudo())
      continue;
    if (edit(a))
      atoms.push_back(a);
  }
  return std::make_unique<CResidue>(r.GetType(), atoms, static_cast<const CResId&>(r));
}

std::unique_ptr<AbstractResidue> without(const AbstractResidue& r, t_Atom* type)
{
  // Erasing from a clone keeps the source residue whole for the cases that follow. Unlike rebuilt,
  // this does not filter out the hydrogens and lone pairs.
  std::unique_ptr<AbstractResidue> copy(r.clone());
  copy->erase(type);
  return copy;
}

// The glycosidic chain of the residue: O4', C1', then N9 and C4 of a purine, N1 and C2 else.
double chiOf(const AbstractResidue& r)
{
  bool purine = r.GetType()->is_Purine();
  // The point the call is made on is the second of the four, C1'. The angle is signed and in
  // radians; callers convert it to degrees. All four atoms must be present.
  return at(r, a_C1p).TorsionAngleDir(at(r, a_O4p), at(r, purine ? a_N9 : a_N1),
                                      at(r, purine ? a_C4 : a_C2));
}

// The residue with its base turned about the glycosidic bond until chi is degrees.
std::unique_ptr<CResidue> withChi(const AbstractResidue& r, double degrees)
{
  CPoint3D c1 = at(r, a_C1p);
  CPoint3D n = at(r, r.GetType()->is_Purine() ? a_N9 : a_N1);
  CPoint3D axis = n - c1;
  axis /= axis.Length();
  CTransfo turn, to, back;
  // Turns by the difference between the wanted and the present chi: from -160 to -60 degrees is a
  // turn of +100. The axis must run from C1' to N, as the reverse direction would change the sign
  // of the turn.
  turn.SetRotation(axis, static_cast<float>(degrees * kPi / 180 - chiOf(r)));
  to.SetTranslation(c1);
  back.SetTranslation(-c1);
  // Applied right to left: C1' goes to the origin, the base turns, C1' goes back. Without the two
  // translations the axis would pass through the origin instead of the glycosidic bond.
  CTransfo about = to * turn * back;
  return rebuilt(r, [&](CAtom& a) {
    // Only base atoms move. Sugar and backbone keep their places, so the pucker must come out
    // unchanged.
    if (a.GetType()->is_SideChain())
      a.Transform(about);
    return true;
  });
}

TEST(ResidueConformation, RealResiduesAgreeWithAnIndependentListing)
{
  std::ifstream in(TEST_DATA_DIR "/conformation/1EHZ.txt");
  ASSERT_TRUE(in);
  int checked = 0, syn = 0, c2endo = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    char chain;
    int number;
    std::string name, pucker, glycosyl;
    double phase, chi;
    // The name, phase and chi are read only to reach the columns behind them; just the two labels
    // are compared.
    fields >> chain >> number >> name >> phase >> pucker >> chi >> glycosyl;
    SCOPED_TRACE(line);
    ResidueConformation c(&trna::residue(number, chain));
    EXPECT_EQ(nameOf(c.getPucker()), pucker);
    EXPECT_EQ(nameOf(c.getGlycosyl()), glycosyl);
    ++checked;
    syn += glycosyl == "syn";
    c2endo += pucker == "C2'_endo";
  }
  // The loop would also pass on an empty or shortened listing, so the number of residues compared
  // is fixed here.
  EXPECT_EQ(checked, 62);
  // Makes sure the listing exercises the syn and C2'-endo answers too, not just anti and the other
  // puckers.
  EXPECT_GT(syn, 0);
  EXPECT_GT(c2endo, 0);
}

TEST(ResidueConformation, EditedGlycosylTorsion)
{
  // A5 is a purine, U6 a pyrimidine; both start anti and C3'-endo.
  const struct {
    int number;
    double chi;
    const char* glycosyl;
  } cases[] = {
      {5, -60, "syn"},   {5, -100, "anti"}, {5, 0, "syn"},    {5, 89, "syn"},
      {5, -91, "anti"},  {5, 100, "anti"},  {5, 180, "anti"}, {6, -60, "syn"},
      {6, -100, "anti"}, {6, 60, "syn"},    {6, 120, "anti"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.number) + " at " + std::to_string(k.chi));
    std::unique_ptr<CResidue> r = withChi(trna::residue(k.number), k.chi);
    // The tolerance is 0.01 degree, well inside the 1 degree by which the cases 89 and -91 miss
    // the limits at 90 and -90.
    ASSERT_NEAR(chiOf(*r) * 180 / kPi, k.chi, 1e-2) << "the edit reached its angle";
    ResidueConformation c(r.get());
    EXPECT_EQ(nameOf(c.getGlycosyl()), k.glycosyl);
    EXPECT_EQ(c.getPucker(), p_C3p_endo) << "turning the base leaves the sugar";
  }
}

TEST(ResidueConformation, PuckerOfRealRings)
{
  const struct {
    int number;
    const t_Property* pucker;
  } cases[] = {{5, p_C3p_endo}, {9, p_C2p_endo}, {14, p_C2p_exo}, {36, p_C4p_exo}};
  for (const auto& k : cases) {
    ResidueConformation c(&trna::residue(k.number));
    EXPECT_EQ(c.getPucker(), k.pucker) << k.number;
  }
}

TEST(ResidueConformation, MissingAtomsLeaveItUndetermined)
{
  // Both residues have a pucker and an orientation when whole, so a null in the table below can
  // only come from the removed atom.
  const CResidue& purine = trna::residue(9);     // C2'-endo, syn
  const CResidue& pyrimidine = trna::residue(7); // C2'-endo, anti
  const struct {
    const char* what;
    const CResidue* from;
    t_Atom* removed;
    const t_Property* pucker;
    // Null stands for undetermined. The two results fail separately: C3' is only in the ring and
    // N9 only in the purine's chi, while O4' and C1' are in both and losing either clears both.
    const t_Property* glycosyl;
  } cases[] = {
      {"purine without O4'", &purine, a_O4p, nullptr, nullptr},
      {"purine without C3'", &purine, a_C3p, nullptr, p_syn},
      {"purine without C1'", &purine, a_C1p, nullptr, nullptr},
      {"purine without N9", &purine, a_N9, p_C2p_endo, nullptr},
      {"purine without C4", &purine, a_C4, p_C2p_endo, nullptr},
      // A purine's chi does not use N1 or C2, a pyrimidine's does not use N9 or C4.
      {"purine without N1", &purine, a_N1, p_C2p_endo, p_syn},
      {"purine without C2", &purine, a_C2, p_C2p_endo, p_syn},
      {"pyrimidine without C4", &pyrimidine, a_C4, p_C2p_endo, p_anti},
      {"pyrimidine without C2", &pyrimidine, a_C2, p_C2p_endo, nullptr},
      {"pyrimidine without N1", &pyrimidine, a_N1, p_C2p_endo, nullptr},
      {"pyrimidine without C2'", &pyrimidine, a_C2p, nullptr, p_anti},
  };
  for (const auto& k : cases) {
    std::unique_ptr<AbstractResidue> r = without(*k.from, k.removed);
    // Stops if the atom is still there, since the expectations would then be tested on an
    // unchanged residue.
    ASSERT_TRUE(r->find(k.removed) == r->end()) << k.what;
    ResidueConformation c(r.get());
    EXPECT_EQ(nameOf(c.getPucker()), nameOf(k.pucker)) << k.what;
    EXPECT_EQ(nameOf(c.getGlycosyl()), nameOf(k.glycosyl)) << k.what;
  }

  // Coinciding ring atoms make the ring torsions undefined: no pucker rather than a guess.
  CPoint3D c1 = at(purine, a_C1p);
  // C2' is put onto C1', giving a ring bond of length zero. Chi does not use C2', so the
  // orientation is still found.
  std::unique_ptr<CResidue> folded = rebuilt(purine, [&](CAtom& a) {
    if (a.GetType() == a_C2p)
      a.SetXYZ(c1.x, c1.y, c1.z);
    return true;
  });
  ResidueConformation c(folded.get());
  EXPECT_EQ(c.getPucker(), nullptr);
  EXPECT_EQ(c.getGlycosyl(), p_syn);

  // Built without a residue, the object answers null to both questions.
  ResidueConformation none;
  EXPECT_EQ(none.getPucker(), nullptr);
  EXPECT_EQ(none.getGlycosyl(), nullptr);
}

TEST(ResidueConformation, ComputedOnceAndCopiedWithItsResults)
{
  std::unique_ptr<CResidue> r = withChi(trna::residue(5), -60);
  ResidueConformation c(r.get());
  // This first request has to work out the pucker as well: only the orientation is asked for
  // before the residue is destroyed, yet the pucker is expected afterwards, from the copy too.
  EXPECT_EQ(c.getGlycosyl(), p_syn);
  ResidueConformation copy(c);
  // Later requests answer the kept values even when the residue goes away.
  r.reset();
  EXPECT_EQ(c.getPucker(), p_C3p_endo);
  EXPECT_EQ(copy.getPucker(), p_C3p_endo);
  EXPECT_EQ(copy.getGlycosyl(), p_syn);
  ResidueConformation assigned;
  // Assigning must carry the results over, because the residue can no longer be read to compute
  // them again.
  assigned = copy;
  EXPECT_EQ(assigned.getPucker(), p_C3p_endo);
}

TEST(ResidueConformation, PhaseBands)
{
  // Each band is 36 degrees wide and includes its lower bound: 35.99 is still C3'-endo, 36 is
  // already C4'-exo. A phase of 160 lies in the band from 144 to 180, C2'-endo. 360 wraps round to
  // the band of 0.
  const struct {
    float phase;
    const t_Property* pucker;
  } cases[] = {
      {0, p_C3p_endo},   {10, p_C3p_endo}, {35.99f, p_C3p_endo}, {36, p_C4p_exo},
      {72, p_O4p_endo},  {90, p_O4p_endo}, {108, p_C1p_exo},     {144, p_C2p_endo},
      {160, p_C2p_endo}, {180, p_C3p_exo}, {216, p_C4p_endo},    {252, p_O4p_exo},
      {288, p_C1p_endo}, {324, p_C2p_exo}, {350, p_C2p_exo},     {359.99f, p_C2p_exo},
      {360, p_C3p_endo},
  };
  for (const auto& k : cases)
    EXPECT_EQ(PuckerOfPhase(k.phase), k.pucker) << k.phase;
}

TEST(ResidueConformation, ChiBands)
{
  const double half = 1.5707963267948966;
  // Angles are in radians. The two limits differ: +90 degrees itself is syn, -90 itself is anti.
  // So -60 degrees (-1.047) is syn and -100 degrees (-1.745), below -1.571, is anti. NaN must give
  // null, although every ordered comparison with it is false and a plain range test would put it
  // in one of the bands.
  const struct {
    double chi;
    const t_Property* glycosyl;
  } cases[] = {
      {-half, p_anti},
      {half, p_syn},
      {0, p_syn},
      {kPi, p_anti},
      {-kPi, p_anti},
      {-100 * kPi / 180, p_anti},
      {100 * kPi / 180, p_anti},
      {-60 * kPi / 180, p_syn},
      {std::numeric_limits<double>::quiet_NaN(), nullptr},
  };
  for (const auto& k : cases)
    EXPECT_EQ(GlycosylOfChi(k.chi), k.glycosyl) << k.chi;
}

} // namespace
