// Clash constraints and the maker of their family.
#include "tesselgen/CClashCst.h"

#include "molbase/Indent.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CstSupport.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"

#include <memory>

namespace {
const char kRecord[] = "clash constraint";

// Residues whose C1' atoms are this much farther apart than the clash distance cannot clash.
constexpr float kFarMargin = 15.0f;

// The residue's atoms that the set accepts, in the residue's order.
std::vector<AbstractResidue::ResidueIterator> AtomsOf(Model::model_iterator residue,
                                                      const AtomSet& set)
{
  std::vector<AbstractResidue::ResidueIterator> atoms;
  for (AbstractResidue::ResidueIterator it = residue->begin(set.clone()); it != residue->end();
       ++it)
    // Found again by type: the same atom, without a copy of the set to carry along.
    atoms.push_back(residue->find(it->GetType()));
  return atoms;
}

// The atom of the 5' residue and the atom of the 3' residue of every pair that is bonded across
// the O3'-P link, or two bonds apart: at 1.4 to 2.6 Å in any real chain.
struct LinkPair {
  t_Atom** upstream;
  t_Atom** downstream;
};
const LinkPair kLinkPairs[] = {
    {&a_O3p, &a_P}, {&a_C3p, &a_P}, {&a_O3p, &a_O1P}, {&a_O3p, &a_O2P}, {&a_O3p, &a_O5p},
};

// The position of the atom of that type in the list, or the list's size.
std::size_t PositionOf(const std::vector<AbstractResidue::ResidueIterator>& atoms,
                       const t_Atom* type)
{
  std::size_t k = 0;
  while (k < atoms.size() && atoms[k]->GetType() != type)
    ++k;
  return k;
}

const char* ModeWord(bool vdw)
{
  return vdw ? " vdw_distance" : " fixed_distance";
}
} // namespace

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
      mBonded(other.mBonded), mRefA(other.mRefA), mRefB(other.mRefB), mDistSq(other.mDistSq),
      mFarSq(other.mFarSq), mMargin(other.mMargin), mResolved(other.mResolved)
{
}

CClashCst& CClashCst::operator=(const CClashCst& other)
{
  if (this != &other) {
    std::unique_ptr<AtomSet> set(other.mAtomSet->clone());
    std::vector<AbstractResidue::ResidueIterator> atomsA(other.mAtomsA);
    std::vector<AbstractResidue::ResidueIterator> atomsB(other.mAtomsB);
    std::vector<std::pair<std::size_t, std::size_t>> bonded(other.mBonded);
    CConstraint::operator=(other);
    delete mAtomSet;
    mAtomSet = set.release();
    mResA = other.mResA;
    mResB = other.mResB;
    mVdwDistance = other.mVdwDistance;
    mAtomsA.swap(atomsA);
    mAtomsB.swap(atomsB);
    mBonded.swap(bonded);
    mRefA = other.mRefA;
    mRefB = other.mRefB;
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

void CClashCst::Collect()
{
  mAtomsA = AtomsOf(mResA, *mAtomSet);
  mAtomsB = AtomsOf(mResB, *mAtomSet);
  mBonded.clear();
  const bool aFirst = cst::Follows(cst::IdOf(mResA), cst::IdOf(mResB));
  if (!aFirst && !cst::Follows(cst::IdOf(mResB), cst::IdOf(mResA)))
    return;
  for (const LinkPair& p : kLinkPairs) {
    std::size_t a = PositionOf(mAtomsA, aFirst ? *p.upstream : *p.downstream);
    std::size_t b = PositionOf(mAtomsB, aFirst ? *p.downstream : *p.upstream);
    if (a < mAtomsA.size() && b < mAtomsB.size())
      mBonded.emplace_back(a, b);
  }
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
  Collect();
  mResolved = cst::FindAtoms({{mResA, a_C1p, &mRefA}, {mResB, a_C1p, &mRefB}}) == nullptr;
  if (!mResolved)
    throw CIntLibException("Bad flag!", "src/CClashCst", __LINE__);
}

bool CClashCst::Evaluate()
{
  if (!mResolved)
    return Tally(false, sCalls, sFailures);
  if (!((*mRefA || *mRefB) < mFarSq))
    return Tally(true, sCalls, sFailures);
  const AbstractResidue* resA = &*mResA;
  const AbstractResidue* resB = &*mResB;
  for (std::size_t ia = 0; ia < mAtomsA.size(); ++ia) {
    const CAtom& pa = *mAtomsA[ia];
    float ra = mVdwDistance ? pa.GetType()->getVDWR(resA) : 0;
    for (std::size_t ib = 0; ib < mAtomsB.size(); ++ib) {
      const CAtom& pb = *mAtomsB[ib];
      float s2 = pa || pb;
      bool clash;
      if (mVdwDistance) {
        float r = ra + pb.GetType()->getVDWR(resB) + mMargin;
        clash = r * r > s2;
      } else {
        clash = s2 < mDistSq;
      }
      // The bonded pairs are few and only looked up when their atoms come close.
      if (clash && !Bonded(ia, ib))
        return Tally(false, sCalls, sFailures);
    }
  }
  return Tally(true, sCalls, sFailures);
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
  Collect();
  mResolved =
      cst::ResolveOrWarn("Clash constraint", {{mResA, a_C1p, &mRefA}, {mResB, a_C1p, &mRefB}});
}

void GenerateClashCsts(float d, CFragGen* generator, AtomSet* set, bool vdw, float margin,
                       PendingConstraints& out)
{
  std::unique_ptr<AtomSet> owned(set);
  ResidueSet residues = generator->GetResidues();
  int count = 0;
  for (ResidueSet::const_iterator i = residues.begin(); i != residues.end(); ++i)
    for (ResidueSet::const_iterator j = std::next(i); j != residues.end(); ++j) {
      std::unique_ptr<CConstraint> c(
          new CClashCst(*i, *j, d, owned ? owned->clone() : nullptr, vdw, margin));
      out.push_back(c.get());
      c.release();
      ++count;
    }
  owned.reset();
  gOut->setLevel(3) << "Generated " << count << " residue clash cst." << std::endl;
}
