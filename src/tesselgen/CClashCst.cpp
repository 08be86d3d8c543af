// Clash constraints and the maker of their family.
#include "tesselgen/CClashCst.h"

#include "molbase/Indent.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CstSupport.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Lanes.h"
#include "molbase/Messagestream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {
const char kRecord[] = "clash constraint";

using lanes::Any;
using lanes::Load;
using lanes::Splat;
using lanes::Store;
using Lanes = lanes::Floats;
using Mask = lanes::Mask;
static_assert(ClashAtoms::kLanes == lanes::kCount, "the arrays run on by whole lanes");

// Residues whose C1' atoms are this much farther apart than the clash distance cannot clash.
constexpr float kFarMargin = 15.0f;

// The atom of the 5' residue and the atom of the 3' residue of every pair that is bonded across
// the O3'-P link, or two bonds apart: at 1.4 to 2.6 Å in any real chain.
struct LinkPair {
  t_Atom** upstream;
  t_Atom** downstream;
};
const LinkPair kLinkPairs[] = {
    {&a_O3p, &a_P}, {&a_C3p, &a_P}, {&a_O3p, &a_O1P}, {&a_O3p, &a_O2P}, {&a_O3p, &a_O5p},
};

// Up to this many atom pairs the atoms are tested without the spheres.
constexpr std::size_t kDirectPairs = 16;

// The coordinates of the atoms that pad the arrays of tested atoms.
constexpr float kFarAway = 1e30f;

// What rounding can add to or take from a distance computed in float near a point that far
// from the origin (Å): far more than the few units in the last place it is.
float RoundingSlack(float x, float y, float z, float extent)
{
  return 1e-3f + 1e-5f * (std::fabs(x) + std::fabs(y) + std::fabs(z) + extent);
}

const char* ModeWord(bool vdw)
{
  return vdw ? " vdw_distance" : " fixed_distance";
}
} // namespace

ClashAtoms::ClashAtoms(Model::model_iterator residue, AtomSet* set) : mResidue(residue), mSet(set)
{
}

bool ClashAtoms::Collect()
{
  mIndices.clear();
  AbstractResidue& r = *mResidue;
  for (AbstractResidue::ResidueIterator it = r.begin(mSet->clone()); it != r.end(); ++it)
    mIndices.push_back(r.indexOf(it->GetType()));
  mRef = r.indexOf(a_C1p);
  // Placed side by side from slot 0: whole lanes from there too.
  const std::size_t slots = (1 + Padded() + kLanes - 1) / kLanes * kLanes;
  for (std::vector<float>* v : {&mLocalX, &mLocalY, &mLocalZ, &mX, &mY, &mZ})
    v->assign(slots, kFarAway);
  mR.assign(slots, 0);
  mStamp = mSphereStamp = mLocalStamp = 0;
  mRadii = false;
  return mRef != AbstractResidue::AtomIndex::kEnd;
}

std::size_t ClashAtoms::PositionOf(const t_Atom* type) const
{
  std::size_t k = 0;
  while (k < Count() && mResidue->ref(mIndices[k]).GetType() != type)
    ++k;
  return k;
}

void ClashAtoms::ReadLocal(bool vdw)
{
  const AbstractResidue& r = *mResidue;
  const std::size_t n = Count();
  if (mRef != AbstractResidue::AtomIndex::kEnd) {
    const CAtom& ref = r.ref(mRef);
    mLocalX[0] = ref.x, mLocalY[0] = ref.y, mLocalZ[0] = ref.z;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const CAtom& a = r.ref(mIndices[i]);
    mLocalX[1 + i] = a.x, mLocalY[1 + i] = a.y, mLocalZ[1 + i] = a.z;
  }
  // The centroid and the farthest atom from it. An atom that does not compare (NaN) makes the
  // centre one, and then the sphere rules nothing out.
  CPoint3D sum(0, 0, 0);
  for (std::size_t i = 1; i <= n; ++i)
    sum += CPoint3D(mLocalX[i], mLocalY[i], mLocalZ[i]);
  mLocalCentre = n > 0 ? sum * (1.0f / float(n)) : sum;
  float far = 0;
  for (std::size_t i = 1; i <= n; ++i)
    far = std::max(far, CPoint3D(mLocalX[i], mLocalY[i], mLocalZ[i]) || mLocalCentre);
  mLocalRadius = std::sqrt(far);
  // Radii follow the residue's atoms (a terminal hydrogen changes O3' and O5').
  mRadii = vdw;
  if (vdw) {
    mMinR = n > 0 ? std::numeric_limits<float>::max() : 0;
    mMaxR = n > 0 ? std::numeric_limits<float>::lowest() : 0;
    for (std::size_t i = 0; i < n; ++i) {
      const float radius = r.ref(mIndices[i]).GetType()->getVDWR(&r);
      mR[1 + i] = radius;
      mMinR = std::min(mMinR, radius);
      mMaxR = std::max(mMaxR, radius);
    }
  }
  mLocalStamp = r.localStamp();
}

void ClashAtoms::Refresh(bool vdw)
{
  const AbstractResidue& r = *mResidue;
  if (mLocalStamp != r.localStamp() || (vdw && !mRadii))
    ReadLocal(vdw);
  const CTransfo& t = r;
  // C1' and the tested atoms, by whole lanes: the slots past them are never placed and stay
  // padding, but for those that share the last lanes with them.
  const std::size_t used = 1 + Count();
  const std::size_t end = (used + kLanes - 1) / kLanes * kLanes;
  if (t.isIdentity()) {
    // As the residue gives its atoms then: the local ones, untouched.
    std::copy(mLocalX.begin(), mLocalX.begin() + std::ptrdiff_t(end), mX.begin());
    std::copy(mLocalY.begin(), mLocalY.begin() + std::ptrdiff_t(end), mY.begin());
    std::copy(mLocalZ.begin(), mLocalZ.begin() + std::ptrdiff_t(end), mZ.begin());
  } else {
    // Each lane as CTransfo::Apply computes it.
    Lanes m[12];
    for (int k = 0; k < 12; ++k)
      m[k] = Splat(t.data()[k]);
    for (std::size_t i = 0; i < end; i += kLanes) {
      const Lanes x = Load(&mLocalX[i]), y = Load(&mLocalY[i]), z = Load(&mLocalZ[i]);
      Store(&mX[i], m[0] * x + m[1] * y + m[2] * z + m[3]);
      Store(&mY[i], m[4] * x + m[5] * y + m[6] * z + m[7]);
      Store(&mZ[i], m[8] * x + m[9] * y + m[10] * z + m[11]);
    }
    for (std::size_t i = used; i < end; ++i)
      mX[i] = mY[i] = mZ[i] = kFarAway;
  }
  mStamp = r.stamp();
}

void ClashAtoms::RefreshSphere()
{
  // A placement is a rotation only up to rounding (and the drift of many moves): it may
  // stretch the sphere by the largest singular value of its 3 x 3 part, bounded here from
  // M^T M through its rows (Gershgorin).
  const CTransfo& t = *mResidue;
  const float* m = t.data();
  float stretch = 0;
  for (int i = 0; i < 3; ++i) {
    float row = 0;
    for (int j = 0; j < 3; ++j) {
      const float g = m[i] * m[j] + m[4 + i] * m[4 + j] + m[8 + i] * m[8 + j];
      row += std::fabs(i == j ? g - 1 : g);
    }
    stretch = std::max(stretch, row);
  }
  CPoint3D c = mLocalCentre;
  c.Transform(t);
  mCX = c.x, mCY = c.y, mCZ = c.z;
  const float radius = mLocalRadius * std::sqrt(1 + stretch);
  mReach = radius + RoundingSlack(mCX, mCY, mCZ, radius);
  mSphereStamp = mStamp;
}

CClashCst::CClashCst() : mAtomSet(new all_atom_set) {}

CClashCst::CClashCst(Model::model_iterator resA, Model::model_iterator resB, float d, AtomSet* set,
                     bool vdw, float margin)
    : mResA(resA), mResB(resB), mAtomSet(set ? set : new all_atom_set), mVdwDistance(vdw),
      mDistSq(d * d), mFarSq((d + kFarMargin) * (d + kFarMargin)), mMargin(margin)
{
}

CClashCst::CClashCst(const CClashCst& other)
    : CConstraint(other), mResA(other.mResA), mResB(other.mResB), mAtomSet(other.mAtomSet->clone()),
      mVdwDistance(other.mVdwDistance), mAtomsA(other.mAtomsA), mAtomsB(other.mAtomsB),
      mBonded(other.mBonded), mDistSq(other.mDistSq), mFarSq(other.mFarSq), mMargin(other.mMargin),
      mResolved(other.mResolved)
{
}

CClashCst& CClashCst::operator=(const CClashCst& other)
{
  if (this != &other) {
    std::unique_ptr<AtomSet> set(other.mAtomSet->clone());
    CConstraint::operator=(other);
    delete mAtomSet;
    mAtomSet = set.release();
    mResA = other.mResA;
    mResB = other.mResB;
    mVdwDistance = other.mVdwDistance;
    mAtomsA = other.mAtomsA;
    mAtomsB = other.mAtomsB;
    mBonded = other.mBonded;
    mDistSq = other.mDistSq;
    mFarSq = other.mFarSq;
    mMargin = other.mMargin;
    mResolved = other.mResolved;
  }
  return *this;
}

CClashCst::~CClashCst()
{
  delete mAtomSet;
}

bool CClashCst::Collect()
{
  if (!mAtomsA)
    mAtomsA = std::make_shared<ClashAtoms>(mResA, mAtomSet->clone());
  if (!mAtomsB)
    mAtomsB = std::make_shared<ClashAtoms>(mResB, mAtomSet->clone());
  const bool a = mAtomsA->Collect();
  const bool b = mAtomsB->Collect();
  mBonded.clear();
  const bool aFirst = cst::Follows(cst::IdOf(mResA), cst::IdOf(mResB));
  if (aFirst || cst::Follows(cst::IdOf(mResB), cst::IdOf(mResA)))
    for (const LinkPair& p : kLinkPairs) {
      const std::size_t i = mAtomsA->PositionOf(aFirst ? *p.upstream : *p.downstream);
      const std::size_t j = mAtomsB->PositionOf(aFirst ? *p.downstream : *p.upstream);
      if (i < mAtomsA->Count() && j < mAtomsB->Count())
        mBonded.emplace_back(i, j);
    }
  return a && b;
}

bool CClashCst::Bonded(std::size_t a, std::size_t b) const
{
  for (const std::pair<std::size_t, std::size_t>& p : mBonded)
    if (p.first == a && p.second == b)
      return true;
  return false;
}

void CClashCst::Init()
{
  if (mReady)
    return;
  mReady = true;
  mResolved = Collect();
  if (!mResolved)
    throw CIntLibException("Bad flag!", "src/CClashCst", __LINE__);
}

namespace {

// The pair clashes when s² < d² (fixed_distance) or (ra + rb + margin)² > s² (vdw_distance),
// s² computed as the points' operator|| does. The atoms of a are taken lanes at a time against
// each atom of b, without a branch; the verdict is looked at after each group of a. A group
// that clashes where bonded pairs are excluded is tested again pair by pair, each pair as its
// lane computed it; skip(i, j) tells the pairs that never clash.
template <bool kVdw, class Skip>
bool PairsClashIn(const ClashAtoms& a, const ClashAtoms& b, float distSq, float margin,
                  bool excluding, Skip skip)
{
  const std::size_t na = a.Padded(), nb = b.Count();
  const float *axs = a.X(), *ays = a.Y(), *azs = a.Z(), *ars = a.R();
  const float *bx = b.X(), *by = b.Y(), *bz = b.Z(), *br = b.R();
  const Lanes limit = Splat(distSq), extra = Splat(margin);
  auto pairClashes = [&](std::size_t i, std::size_t j) {
    const float dx = axs[i] - bx[j], dy = ays[i] - by[j], dz = azs[i] - bz[j];
    const float s2 = dx * dx + dy * dy + dz * dz;
    if (kVdw) {
      const float r = ars[i] + br[j] + margin;
      return r * r > s2;
    }
    return s2 < distSq;
  };
  for (std::size_t i = 0; i < na; i += ClashAtoms::kLanes) {
    const Lanes ax = Load(axs + i), ay = Load(ays + i), az = Load(azs + i);
    const Lanes ra = Load(ars + i);
    Mask clash = {0, 0, 0, 0};
    for (std::size_t j = 0; j < nb; ++j) {
      const Lanes dx = ax - bx[j], dy = ay - by[j], dz = az - bz[j];
      const Lanes s2 = dx * dx + dy * dy + dz * dz;
      if (kVdw) {
        const Lanes r = ra + br[j] + extra;
        clash |= r * r > s2;
      } else {
        clash |= s2 < limit;
      }
    }
    if (!Any(clash))
      continue;
    if (!excluding)
      return true;
    for (std::size_t k = i; k < std::min(i + ClashAtoms::kLanes, a.Count()); ++k)
      for (std::size_t j = 0; j < nb; ++j)
        if (pairClashes(k, j) && !skip(k, j))
          return true;
  }
  return false;
}
} // namespace

bool CClashCst::PairsClash(const ClashAtoms& a, const ClashAtoms& b) const
{
  auto skip = [this](std::size_t i, std::size_t j) { return Bonded(i, j); };
  const bool excluding = !mBonded.empty();
  return mVdwDistance ? PairsClashIn<true>(a, b, mDistSq, mMargin, excluding, skip)
                      : PairsClashIn<false>(a, b, mDistSq, mMargin, excluding, skip);
}

bool CClashCst::Evaluate()
{
  if (!mResolved)
    return Tally(false, sCalls, sFailures);
  ClashAtoms& a = *mAtomsA;
  ClashAtoms& b = *mAtomsB;
  a.Update(mVdwDistance);
  b.Update(mVdwDistance);
  const float rx = a.RefX() - b.RefX(), ry = a.RefY() - b.RefY(), rz = a.RefZ() - b.RefZ();
  if (!(rx * rx + ry * ry + rz * rz < mFarSq))
    return Tally(true, sCalls, sFailures);
  // A few pairs cost less to test than the spheres (pse_only: 3 x 3).
  if (a.Count() * b.Count() <= kDirectPairs)
    return Tally(!PairsClash(a, b), sCalls, sFailures);
  a.UpdateSphere();
  b.UpdateSphere();
  // No pair can clash when the spheres of the tested atoms lie farther apart than the largest
  // clash distance of any pair: the atom test would find none. A centre that does not compare
  // rules nothing out.
  float limit;
  if (mVdwDistance) {
    const float high = a.mMaxR + b.mMaxR + mMargin, low = a.mMinR + b.mMinR + mMargin;
    limit = std::max(std::fabs(high), std::fabs(low));
    limit += RoundingSlack(0, 0, 0, limit);
  } else {
    limit = std::sqrt(mDistSq);
  }
  const float cx = a.mCX - b.mCX, cy = a.mCY - b.mCY, cz = a.mCZ - b.mCZ;
  const float reach = a.mReach + b.mReach + limit;
  if (cx * cx + cy * cy + cz * cz > reach * reach)
    return Tally(true, sCalls, sFailures);
  return Tally(!PairsClash(a, b), sCalls, sFailures);
}

ResidueSet CClashCst::GetResidues() const
{
  return cst::SetOf({mResA, mResB});
}

void CClashCst::Report(std::ostream& os) const
{
  os << "Clash constraint { " << cst::IdOf(mResA) << " - " << cst::IdOf(mResB) << " }"
     << std::flush;
  CConstraint::Report(os);
  os << std::endl;
}

void CClashCst::GlobalReport(std::ostream& os) const
{
  os << "CClashCst:  " << std::endl << sCalls << " calls  " << sFailures << " failure" << std::endl;
}

void CClashCst::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "+ Clash cst: " << cst::IdOf(mResA) << " " << cst::IdOf(mResB) << ModeWord(mVdwDistance)
     << " " << cst::Root(mDistSq) << " " << static_cast<const char*>(*mAtomSet) << std::endl;
  CConstraint::Display(os, n + 3);
}

std::ostream& CClashCst::Dump(std::ostream& os) const
{
  return os << "CClashCst: " << std::endl
            << "mResA: " << cst::ResidueText{mResA} << std::endl
            << "mResB: " << cst::ResidueText{mResB} << std::endl
            << ModeWord(mVdwDistance) << " " << cst::Root(mDistSq) << " "
            << static_cast<const char*>(*mAtomSet) << std::endl;
}

void CClashCst::Write(oBinstream& os) const
{
  os << 'C';
  CConstraint::Write(os);
  WriteResidueRef(os, mResA);
  WriteResidueRef(os, mResB);
  os << static_cast<const AtomSet*>(mAtomSet) << static_cast<char>(mVdwDistance ? 1 : 0) << mDistSq
     << mFarSq << mMargin;
}

void CClashCst::Read(iBinstream& is, CResHolder& holder)
{
  CConstraint::Read(is, holder);
  Model::model_iterator resA = ReadResidueRef(is, holder, kRecord);
  Model::model_iterator resB = ReadResidueRef(is, holder, kRecord);
  AtomSet* read = nullptr;
  is >> read;
  std::unique_ptr<AtomSet> set(read);
  if (!set) {
    CheckRecord(is, kRecord);
    throw CLibException("Corrupt ") << kRecord << " record: unknown atom set.";
  }
  bool vdw = ReadFlag(is, kRecord);
  float distSq = ReadFloat(is, kRecord);
  float farSq = ReadFloat(is, kRecord);
  float margin = ReadFloat(is, kRecord);
  mResA = resA;
  mResB = resB;
  delete mAtomSet;
  mAtomSet = set.release();
  mVdwDistance = vdw;
  mDistSq = distSq;
  mFarSq = farSq;
  mMargin = margin;
  mAtomsA.reset();
  mAtomsB.reset();
  Collect();
  AbstractResidue::ResidueIterator refA, refB;
  mResolved =
      cst::ResolveOrWarn("Clash constraint", {{mResA, a_C1p, &refA}, {mResB, a_C1p, &refB}});
}

void GenerateClashCsts(float d, CFragGen* generator, AtomSet* set, bool vdw, float margin,
                       PendingConstraints& out)
{
  std::unique_ptr<AtomSet> owned(set);
  ResidueSet residues = generator->GetResidues();
  // One block of tested atoms per residue, shared by its constraints: a residue's placement is
  // read once however many pairs it is in.
  std::vector<std::shared_ptr<ClashAtoms>> atoms;
  for (Model::model_iterator r : residues)
    atoms.push_back(std::make_shared<ClashAtoms>(r, owned ? owned->clone() : new all_atom_set));
  int count = 0;
  std::size_t a = 0;
  for (ResidueSet::const_iterator i = residues.begin(); i != residues.end(); ++i, ++a) {
    std::size_t b = a + 1;
    for (ResidueSet::const_iterator j = std::next(i); j != residues.end(); ++j, ++b) {
      std::unique_ptr<CClashCst> c(
          new CClashCst(*i, *j, d, owned ? owned->clone() : nullptr, vdw, margin));
      c->mAtomsA = atoms[a];
      c->mAtomsB = atoms[b];
      out.push_back(c.get());
      c.release();
      ++count;
    }
  }
  owned.reset();
  gOut->setLevel(3) << "Generated " << count << " residue clash cst." << std::endl;
}
