// Hydrogen bonds: the Gaussian-mixture value, the virtual methyl hydrogen, the text forms and
// the AMBER restraints.
#include "molbase/HBond.h"

#include "molbase/AbstractResidue.h"

#include <cmath>
#include <iostream>

namespace {
// Scores a hydrogen bond between two residues and writes bonds as text and as AMBER restraints.
// The score starts from atom positions looked up in the residues, turns one distance and two
// angles into three coordinates, and asks a seven-component Gaussian mixture how far they belong
// to the bonded component. The conversion to float runs this chain once and stores the result,
// which the printed form also uses. Missing atoms or residues give a score of 0.
const char* nameOf(const t_Atom* t)
{
  return t ? (const char*)*t : "(none)";
}

const char* amberOf(const t_Atom* t)
{
  return t ? t->getAmberRep() : "(none)";
}

const float kTwoPi = 6.2831853f;
const float kMethylCH = 1.08f;
const float kMethylTilt = 2.7474773f; // tan 70°

CPoint3D unit(CPoint3D v)
{
  // The parameter is a copy, so the caller's vector keeps its length; it must not be the zero
  // vector.
  return v.Normalize();
}
} // namespace

bool HBond::operator==(const HBond& other) const
{
  // Compares the atom type pointers alone; the residues that a CHBond adds play no part here.
  return mDonor == other.mDonor && mHydrogen == other.mHydrogen && mAcceptor == other.mAcceptor &&
         mLonePair == other.mLonePair;
}

std::ostream& operator<<(std::ostream& os, const HBond& b)
{
  return os << nameOf(b.getDonor()) << "-" << nameOf(b.getHydro()) << " -> "
            << nameOf(b.getAcceptor()) << " (" << nameOf(b.getLonePair()) << ") " << std::flush;
}

// The tables from here to sProbH are parallel: index m means the same component in each, so
// components must be added, removed or reordered in all of them together.
const float CHBond::sWeight[sNbGauss] = {0.00752508f, 0.00989524f, 0.0259051f, 0.109535f,
                                         0.120741f,   0.534611f,   0.191654f};
// The columns follow the order of Eval's arguments x, y and z.
const float CHBond::sMean[sNbGauss][3] = {
    {0.100846f, 2.45718f, 2.25155f},    {8.78474f, 1.13239f, -0.0738701f},
    {3.28653f, 0.449332f, 0.474348f},   {5.92268f, -0.553811f, 0.0362715f},
    {5.06479f, -0.443828f, -0.424931f}, {6.52255f, -0.165407f, -0.0835928f},
    {7.73618f, -0.296942f, -0.299877f},
};
// Inverse covariances as 3 by 3 matrices, row by row and symmetric; a changed off-diagonal entry
// needs its mirror changed too.
const float CHBond::sCovarInv[sNbGauss][9] = {
    {2.80141f, 1.04863f, 0.88979f, 1.04863f, 2.37603f, -0.59708f, 0.88979f, -0.59708f, 2.58077f},
    {0.173398f, 0.292812f, 0.0360642f, 0.292812f, 1.02071f, 0.192637f, 0.0360642f, 0.192637f,
     1.75143f},
    {8.89039f, 4.47243f, 4.42705f, 4.47243f, 3.16789f, 2.61418f, 4.42705f, 2.61418f, 3.14729f},
    {3.1899f, 0.842455f, 0.862609f, 0.842455f, 0.753278f, 0.317195f, 0.862609f, 0.317195f,
     0.839071f},
    {11.7232f, 13.8285f, 11.7912f, 13.8285f, 20.5467f, 11.29f, 11.7912f, 11.29f, 18.2967f},
    {0.907316f, 0.522994f, 0.614166f, 0.522994f, 3.27058f, 0.547732f, 0.614166f, 0.547732f,
     3.37027f},
    {2.18977f, 0.416751f, 0.437718f, 0.416751f, 1.10475f, 0.0841468f, 0.437718f, 0.0841468f,
     1.06094f},
};
// Determinants of the covariances themselves, not of the inverses above, which is why Eval divides
// by their square root.
const float CHBond::sCovarDet[sNbGauss] = {0.096653f,   6.40514f,  0.157177f, 0.999763f,
                                           0.00418066f, 0.126178f, 0.45749f};
// The share of each component that counts as bonded: the first in full, the others not at all.
const float CHBond::sProbH[sNbGauss] = {1, 0, 0, 0, 0, 0, 0};

CHBond::CHBond(const AbstractResidue* donorResidue, const AbstractResidue* acceptorResidue,
               t_Atom* donor, t_Atom* hydrogen, t_Atom* acceptor, t_Atom* lonePair)
    : HBond(donor, hydrogen, acceptor, lonePair), mDonorResidue(donorResidue),
      mAcceptorResidue(acceptorResidue)
{
}

void CHBond::SetHBond(const AbstractResidue* donorResidue, const AbstractResidue* acceptorResidue,
                      t_Atom* donor, t_Atom* hydrogen, t_Atom* acceptor, t_Atom* lonePair)
{
  *this = CHBond(donorResidue, acceptorResidue, donor, hydrogen, acceptor, lonePair);
}

// A residue passed in replaces the stored one for this lookup, so the same bond can be read on
// another residue; one of the two must be non-null.
const CAtom& CHBond::GetDonor(const AbstractResidue* r) const
{
  return (*(r ? r : mDonorResidue))[mDonor];
}

const CAtom& CHBond::GetHydrogen(const AbstractResidue* r) const
{
  return (*(r ? r : mDonorResidue))[mHydrogen];
}

const CAtom& CHBond::GetAcceptor(const AbstractResidue* r) const
{
  return (*(r ? r : mAcceptorResidue))[mAcceptor];
}

const CAtom& CHBond::GetLonePair(const AbstractResidue* r) const
{
  return (*(r ? r : mAcceptorResidue))[mLonePair];
}

CHBond::operator float() const
{
  // A negative value means not yet computed. The score is never negative, so a 0 is kept as well,
  // and later calls do not look at the residues again.
  if (mValue < 0)
    mValue = compute();
  return mValue;
}

float CHBond::compute() const
{
  // The hydrogen is left out of this test because a methyl donor needs none; the other branch
  // checks it.
  if (!mDonorResidue || !mAcceptorResidue || !mDonor || !mAcceptor || !mLonePair)
    return 0;
  const CAtom* d = mDonorResidue->res(mDonor);
  const CAtom* a = mAcceptorResidue->res(mAcceptor);
  const CAtom* lp = mAcceptorResidue->res(mLonePair);
  if (!d || !a || !lp)
    return 0;
  CPoint3D h;
  if (mDonor->is_C5M()) {
    // The methyl hydrogens of a file are not trusted: one is built pointing at the lone pair.
    const CAtom* c5 = mDonorResidue->res(a_C5);
    if (!c5)
      return 0;
    CPoint3D toLp = unit(*lp - *c5);
    CPoint3D axis = unit(*d - *c5);
    CPoint3D n = unit(toLp.Cross(axis));
    // This is the unit direction perpendicular to the axis on the lone pair's side, since n is the
    // cross product of toLp and axis in that order.
    CPoint3D side = axis.Cross(n);
    // Adding the side scaled by tan 70° tilts the hydrogen 70 degrees off the C5-to-methyl axis,
    // which makes a bond angle of 110 degrees; the result is scaled to the C-H length.
    h = *d + unit(axis + side * kMethylTilt) * kMethylCH;
  } else {
    const CAtom* hydrogen = mHydrogen ? mDonorResidue->res(mHydrogen) : nullptr;
    if (!hydrogen)
      return 0;
    h = *hydrogen;
  }
  float distance = h | *lp;
  // The log of the cubed distance, in double: a distance of 2 gives ln 8, about 2.08.
  float x = float(std::log(double(distance) * distance * distance));
  // The angle at the donor between hydrogen and acceptor. atanh stretches the cosine from (-1, 1)
  // to the whole real line, as suits a Gaussian: 60 degrees gives atanh(0.5), about 0.55.
  float y = float(std::atanh(double(std::cos(d->Angle(h, *a)))));
  // The same for the angle at the acceptor between donor and lone pair.
  float z = float(std::atanh(double(std::cos(a->Angle(*d, *lp)))));
  return Eval(x, y, z, true);
}

// Returns the mixture density at the point, or with posterior set the bonded share of it: 0.3 from
// the first component and 0.1 from the rest give 0.75.
float CHBond::Eval(float x, float y, float z, bool posterior)
{
  // The normalising factor of a Gaussian in three dimensions, (2 pi) to the power 3/2.
  const float norm = std::pow(kTwoPi, 1.5f);
  float total = 0;
  float bond = 0;
  for (int m = 0; m < 7; ++m) {
    const float v[3] = {x - sMean[m][0], y - sMean[m][1], z - sMean[m][2]};
    // Gathers the squared distance from the mean, weighted by the inverse covariance.
    float q = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        q += v[i] * sCovarInv[m][3 * i + j] * v[j];
    float e = std::exp(-0.5f * q);
    float p = 0;
    // A component with a NaN exponential or a nearly singular covariance adds 0, so it cannot
    // spoil the sum of the others.
    if (!std::isnan(e) && std::fabs(sCovarDet[m]) >= 0.0005f)
      p = e * sWeight[m] / (std::sqrt(sCovarDet[m]) * norm);
    total += p;
    bond += p * sProbH[m];
  }
  if (!posterior)
    return total;
  // Far from every component the posterior is 0/0: no bond.
  return total > 0 ? bond / total : 0;
}

// Writes two restraints: the donor-acceptor distance, then the angle donor-hydrogen-acceptor. A
// missing residue is written as number 0 and a missing atom as (none).
void CHBond::DumpAmberRestraint(std::ostream& os) const
{
  int n1 = mDonorResidue ? ((const CResId&)*mDonorResidue).GetResNo() : 0;
  int n2 = mAcceptorResidue ? ((const CResId&)*mAcceptorResidue).GetResNo() : 0;
  const char* d = amberOf(mDonor);
  const char* h = amberOf(mHydrogen);
  const char* a = amberOf(mAcceptor);
  os << " &rst iresid=1," << std::endl;
  os << "      iat(1)=" << n1 << ", iat(2)=" << n2 << "," << std::endl;
  os << "      atnam(1)= '" << d << "', atnam(2)= '" << a << "'," << std::endl;
  // AMBER applies no force between r2 and r3. With rk2 at 0 the short side is free too, so only
  // distances above 3.0 are pulled back.
  os << "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0," << std::endl;
  os << "      rk2=0.0, rk3=32.0" << std::endl;
  os << " &end" << std::endl;
  os << " &rst iresid=1," << std::endl;
  // The donor's residue number appears twice because the hydrogen belongs to the same residue.
  os << "      iat(1)=" << n1 << ", iat(2)=" << n1 << ", iat(3)=" << n2 << "," << std::endl;
  os << "      atnam(1)= '" << d << "', atnam(2)= '" << h << "', atnam(3)= '" << a << "',"
     << std::endl;
  // The free range of 170 to 190 degrees is centred on a straight bond, and both sides are
  // penalised alike.
  os << "      r1= 150, r2= 170, r3= 190, r4= 210," << std::endl;
  os << "      rk2=20.0, rk3=20.0" << std::endl;
  os << " &end" << std::endl;
}

std::ostream& operator<<(std::ostream& os, const CHBond& b)
{
  // Both residues are dereferenced for their identifiers below, so without either one a
  // placeholder line is written and neither the lone pair nor a score appears.
  if (!b.GetDonorResidue() || !b.GetAcceptorResidue()) {
    std::cerr << "Error..." << std::endl;
    return os << "baseA"
              << " -> "
              << "baseB"
              << "     " << nameOf(b.getDonor()) << "-" << nameOf(b.getHydro()) << " -> "
              << nameOf(b.getAcceptor()) << "     "
              << "["
              << "???"
              << "]" << std::flush;
  }
  // Printing may trigger the computation, since float(b) calls the caching conversion.
  return os << (const CResId&)*b.GetDonorResidue() << " -> "
            << (const CResId&)*b.GetAcceptorResidue() << "     " << nameOf(b.getDonor()) << "-"
            << nameOf(b.getHydro()) << " -> " << nameOf(b.getAcceptor()) << " ("
            << nameOf(b.getLonePair()) << ")     "
            << "[" << double(float(b)) << "]" << std::flush;
}
