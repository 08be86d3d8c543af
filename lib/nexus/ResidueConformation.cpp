// Residue conformation: pseudorotation phase of the sugar ring and the glycosidic torsion.
#include "nexus/ResidueConformation.h"

#include "molbase/AbstractResidue.h"
#include "molbase/AtomType.h"
#include "molbase/CPoint3D.h"

#include <cmath>

namespace {
// 2 (sin 36 + sin 72), to nine significant digits.
constexpr double kPseudorotationFactor = 3.07768354;
constexpr double kHalfPi = 1.5707963267948966;

// The position of the residue's atom of that type; false when it has none.
bool Position(const AbstractResidue& r, const t_Atom* type, CPoint3D& at)
{
  AbstractResidue::ResidueConstIterator it = r.find(type);
  if (it == r.end())
    return false;
  at = *it;
  return true;
}

// Signed torsion w-x-y-z about x-y in radians; false when an atom is missing or the torsion is
// undefined (coinciding atoms).
bool Torsion(const AbstractResidue& r, const t_Atom* w, const t_Atom* x, const t_Atom* y,
             const t_Atom* z, double& angle)
{
  CPoint3D pw, px, py, pz;
  if (!Position(r, w, pw) || !Position(r, x, px) || !Position(r, y, py) || !Position(r, z, pz))
    return false;
  angle = px.TorsionAngleDir(pw, py, pz);
  return !std::isnan(angle);
}
} // namespace

const t_Property* PuckerOfPhase(float p)
{
  // Ten bands of 36 degrees from C3'-endo round the pseudorotation cycle.
  const t_Property* const bands[] = {p_C3p_endo, p_C4p_exo,  p_O4p_endo, p_C1p_exo, p_C2p_endo,
                                     p_C3p_exo,  p_C4p_endo, p_O4p_exo,  p_C1p_endo};
  if (p == 360)
    return p_C3p_endo;
  for (int band = 0; band < 9; ++band)
    if (p >= 36 * band && p < 36 * (band + 1))
      return bands[band];
  return p_C2p_exo;
}

const t_Property* GlycosylOfChi(double chi)
{
  if ((chi >= -10.0 && chi <= -kHalfPi) || (chi > kHalfPi && chi <= 10.0))
    return p_anti;
  if (chi > -kHalfPi && chi <= kHalfPi)
    return p_syn;
  return nullptr;
}

const t_Property* ResidueConformation::getPucker()
{
  if (!computed) {
    computeConformation();
    computed = true;
  }
  return pucker;
}

const t_Property* ResidueConformation::getGlycosyl()
{
  if (!computed) {
    computeConformation();
    computed = true;
  }
  return glycosyl;
}

void ResidueConformation::computeConformation()
{
  if (!residue)
    return;
  const AbstractResidue& r = *residue;

  double nu0, nu1, nu2, nu3, nu4;
  if (Torsion(r, a_C4p, a_O4p, a_C1p, a_C2p, nu0) && Torsion(r, a_O4p, a_C1p, a_C2p, a_C3p, nu1) &&
      Torsion(r, a_C1p, a_C2p, a_C3p, a_C4p, nu2) && Torsion(r, a_C2p, a_C3p, a_C4p, a_O4p, nu3) &&
      Torsion(r, a_C3p, a_C4p, a_O4p, a_C1p, nu4)) {
    double phase = arctan2(nu4 + nu1 - nu3 - nu0, kPseudorotationFactor * nu2);
    float degrees = RadToDegree(static_cast<float>(phase));
    pucker = PuckerOfPhase(phase > 0 ? degrees : degrees + 360);
  }

  const t_Residue* type = r.GetType();
  double chi;
  bool defined = type && type->is_Purine() ? Torsion(r, a_O4p, a_C1p, a_N9, a_C4, chi)
                                           : Torsion(r, a_O4p, a_C1p, a_N1, a_C2, chi);
  if (defined)
    glycosyl = GlycosylOfChi(chi);
}
