// Residues with a local frame: placement, editing, completion, ideal bases and their three stream
// forms.
#include "molbase/CResidue.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <ostream>
#include <unordered_set>

namespace {
const char* const kSource = "lib/Residue";

// ---- ideal bases ----------------------------------------------------------

struct IdealAtom {
  t_Atom** type;
  float x, y, z;
};

// Standard RNA bases with C1' at the origin (Å).
const IdealAtom kAdenine[] = {
    {&a_N9, 0.213f, 0.660f, 1.287f}, {&a_C4, 0.250f, 2.016f, 1.509f},
    {&a_N3, 0.016f, 2.995f, 0.619f}, {&a_C2, 0.142f, 4.189f, 1.194f},
    {&a_N1, 0.451f, 4.493f, 2.459f}, {&a_C6, 0.681f, 3.485f, 3.329f},
    {&a_N6, 0.990f, 3.787f, 4.592f}, {&a_C5, 0.579f, 2.170f, 2.844f},
    {&a_N7, 0.747f, 0.934f, 3.454f}, {&a_C8, 0.520f, 0.074f, 2.491f},
    {&a_C1p, 0.f, 0.f, 0.f},
};
const IdealAtom kCytosine[] = {
    {&a_N1, 0.212f, 0.668f, 1.294f}, {&a_C6, 0.193f, -0.043f, 2.462f},
    {&a_C2, 0.374f, 2.055f, 1.315f}, {&a_O2, 0.388f, 2.673f, 0.240f},
    {&a_N3, 0.511f, 2.687f, 2.504f}, {&a_C4, 0.491f, 1.984f, 3.638f},
    {&a_N4, 0.631f, 2.649f, 4.788f}, {&a_C5, 0.328f, 0.569f, 3.645f},
    {&a_C1p, 0.f, 0.f, 0.f},
};
const IdealAtom kGuanine[] = {
    {&a_N9, 0.214f, 0.659f, 1.283f},  {&a_C4, 0.254f, 2.014f, 1.509f},
    {&a_N3, 0.034f, 2.979f, 0.591f},  {&a_C2, 0.142f, 4.190f, 1.110f},
    {&a_N2, -0.047f, 5.269f, 0.336f}, {&a_N1, 0.444f, 4.437f, 2.427f},
    {&a_C6, 0.676f, 3.459f, 3.389f},  {&a_O6, 0.941f, 3.789f, 4.552f},
    {&a_C5, 0.562f, 2.154f, 2.846f},  {&a_N7, 0.712f, 0.912f, 3.448f},
    {&a_C8, 0.498f, 0.057f, 2.485f},  {&a_C1p, 0.f, 0.f, 0.f},
};
const IdealAtom kUracil[] = {
    {&a_N1, 0.212f, 0.676f, 1.281f}, {&a_C6, 0.195f, -0.023f, 2.466f},
    {&a_C2, 0.370f, 2.048f, 1.265f}, {&a_O2, 0.390f, 2.698f, 0.235f},
    {&a_N3, 0.505f, 2.629f, 2.502f}, {&a_C4, 0.497f, 1.990f, 3.725f},
    {&a_O4, 0.629f, 2.653f, 4.755f}, {&a_C5, 0.329f, 0.571f, 3.657f},
    {&a_C1p, 0.f, 0.f, 0.f},
};

struct IdealBase {
  const IdealAtom* atoms;
  unsigned count;
};

template <unsigned N> IdealBase base(const IdealAtom (&atoms)[N])
{
  return {atoms, N};
}

// The ideal base of an RNA residue type; none for any other type.
IdealBase idealBaseOf(const t_Residue* type)
{
  if (type->is_rA())
    return base(kAdenine);
  if (type->is_rC())
    return base(kCytosine);
  if (type->is_rG())
    return base(kGuanine);
  if (type->is_rU())
    return base(kUracil);
  return {nullptr, 0};
}

// The coordinates bit for bit: -0 is not 0, and a NaN is itself.
bool sameBits(const CPoint3D& a, const CPoint3D& b)
{
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  return std::memcmp(pa, pb, sizeof pa) == 0;
}

CPoint3D unit(CPoint3D v)
{
  return v.Normalize();
}

// Coincident or (nearly) collinear pivots span no usable frame: the frame's normal would come
// from rounding alone, no longer orthogonal to its first axis, and the atoms moved into it would
// not come back where they were (or come back as NaN). One degree of spread is far below what
// the pivots of any residue show, and far above where rounding matters.
bool spanAFrame(const CPoint3D& p1, const CPoint3D& p2, const CPoint3D& p3)
{
  const CPoint3D a = p2 - p1;
  const CPoint3D b = p3 - p1;
  const float normal = a.Cross(b).Length();
  const float spread = a.Length() * b.Length();
  return std::isfinite(normal) && std::isfinite(spread) && normal > 0.0175f * spread;
}

// Completion and the PDB reader keep the first atom of a type and drop the others.
template <class Self> void reportDuplicated(const t_Atom* type, const CResId& id)
{
  gOut->setLevel(2) << Self::kClassName << ": Duplicated atom [" << (const char*)*type
                    << "] in residue " << id << "." << std::endl;
}

void requireType(const CAtom& atom)
{
  if (!atom.GetType())
    throw CFatalIntLibException("An atom without a type cannot join a residue", kSource, __LINE__);
}
} // namespace

namespace molbase_detail {
OwnedAtoms::OwnedAtoms(const OwnedAtoms& other)
{
  mAtoms.reserve(other.mAtoms.size());
  for (const std::unique_ptr<CAtom>& a : other.mAtoms)
    mAtoms.emplace_back(a->clone());
}

OwnedAtoms& OwnedAtoms::operator=(const OwnedAtoms& other)
{
  if (this != &other) {
    OwnedAtoms copy(other);
    mAtoms.swap(copy.mAtoms);
  }
  return *this;
}
} // namespace molbase_detail

// ---- construction ---------------------------------------------------------

template <class Self, class Atoms>
ResidueBase<Self, Atoms>::ResidueBase(t_Residue* type, const std::vector<CAtom>& atoms,
                                      const CResId& id)
    : AbstractResidue(id, type)
{
  mLocal.reserve(unsigned(atoms.size()) + 2);
  for (const CAtom& a : atoms)
    mLocal.push_back(a);
  init();
}

template <class Self, class Atoms> AbstractResidue* ResidueBase<Self, Atoms>::clone() const
{
  return new Self(static_cast<const Self&>(*this));
}

// ---- placement ------------------------------------------------------------

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::localChanged()
{
  ++mStamp;
  mLocalStamp = NextLocalStamp();
}

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::placementChanged()
{
  ++mStamp;
  mIdentityKnown = false;
}

template <class Self, class Atoms> bool ResidueBase<Self, Atoms>::identity() const
{
  if (!mIdentityKnown) {
    mIdentity = mTransfo.isIdentity();
    mIdentityKnown = true;
  }
  return mIdentity;
}

template <class Self, class Atoms>
AbstractResidue& ResidueBase<Self, Atoms>::operator=(const CTransfo& placement)
{
  mTransfo = placement;
  placementChanged();
  return *this;
}

template <class Self, class Atoms>
AbstractResidue& ResidueBase<Self, Atoms>::Transform(const CTransfo& t)
{
  mTransfo = t * mTransfo;
  placementChanged();
  return *this;
}

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::Align()
{
  mTransfo.SetIdentity();
  ++mStamp;
  mIdentity = mIdentityKnown = true;
}

// The array is made once, of copies of the local atoms (their types and the rest); placing an
// atom then writes its coordinates only. Its atoms are stale until placed.
template <class Self, class Atoms> void ResidueBase<Self, Atoms>::holdPlaced() const
{
  mPlaced.clear();
  mPlaced.reserve(mLocal.size());
  for (unsigned i = 0; i < mLocal.size(); ++i)
    mPlaced.push_back(mLocal[i]);
  mStamps.assign(mLocal.size(), 0);
}

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::placeAll() const
{
  // The identity flag too: after this, readers find everything made and write nothing.
  identity();
  for (unsigned i = 0; i < mLocal.size(); ++i)
    place(i);
}

// ---- atom access ----------------------------------------------------------

template <class Self, class Atoms> CAtom& ResidueBase<Self, Atoms>::place(unsigned index) const
{
  if (!placedHeld())
    holdPlaced();
  return placeHeld(index);
}

template <class Self, class Atoms>
CPoint3D ResidueBase<Self, Atoms>::placedCopy(unsigned index) const
{
  if (placedCurrent(index))
    return mPlaced[index];
  CAtom p = mLocal[index];
  p.Transform(mTransfo);
  return p;
}

template <class Self, class Atoms> CAtom& ResidueBase<Self, Atoms>::res(unsigned index) const
{
  return identity() ? ref(index) : place(index);
}

template <class Self, class Atoms> CAtom* ResidueBase<Self, Atoms>::ref(t_Atom* type) const
{
  const unsigned p = mAtomIndex.find(type);
  return p == AtomIndex::kEnd ? nullptr : &ref(mAtomIndex[p].index);
}

template <class Self, class Atoms> CAtom* ResidueBase<Self, Atoms>::res(t_Atom* type) const
{
  const unsigned p = mAtomIndex.find(type);
  return p == AtomIndex::kEnd ? nullptr : &res(mAtomIndex[p].index);
}

template <class Self, class Atoms>
const CAtom& ResidueBase<Self, Atoms>::operator[](const t_Atom* type) const
{
  const unsigned p = type ? mAtomIndex.find(type) : AtomIndex::kEnd;
  if (p == AtomIndex::kEnd)
    throw CFatalIntLibException("No atom of type ", kSource, __LINE__)
        << (type ? (const char*)*type : "(none)") << " in residue " << (const char*)mId;
  return res(mAtomIndex[p].index);
}

template <class Self, class Atoms> CAtom& ResidueBase<Self, Atoms>::operator[](t_Atom* type)
{
  if (!type)
    throw CFatalIntLibException("No atom type given", kSource, __LINE__);
  const unsigned p = mAtomIndex.find(type);
  if (p != AtomIndex::kEnd)
    return place(mAtomIndex[p].index);
  // The new local atom carries the type, as every stored atom does: the index and the atoms
  // name the same types.
  CAtom atom;
  if (kSeparate && mLocal.size() > 0)
    atom = mLocal[0];
  atom.SetAll(atom.x, atom.y, atom.z, type, atom.GetAltLoc());
  const unsigned index = mLocal.size();
  const bool held = placedHeld();
  mLocal.push_back(atom);
  if (held) {
    mPlaced.push_back(atom);
    mStamps.push_back(0);
  }
  mAtomIndex.emplace(type, index);
  localChanged();
  return place(index);
}

template <class Self, class Atoms>
AbstractResidue::ResidueIterator ResidueBase<Self, Atoms>::begin(AtomSet* filter)
{
  return ResidueIterator(this, mAtomIndex.first(), filter);
}

template <class Self, class Atoms> AbstractResidue::ResidueIterator ResidueBase<Self, Atoms>::end()
{
  return ResidueIterator(this, AtomIndex::kEnd, nullptr);
}

template <class Self, class Atoms>
AbstractResidue::ResidueConstIterator ResidueBase<Self, Atoms>::begin(AtomSet* filter) const
{
  return ResidueConstIterator(this, mAtomIndex.first(), filter);
}

template <class Self, class Atoms>
AbstractResidue::ResidueConstIterator ResidueBase<Self, Atoms>::end() const
{
  return ResidueConstIterator(this, AtomIndex::kEnd, nullptr);
}

template <class Self, class Atoms>
AbstractResidue::ResidueIterator ResidueBase<Self, Atoms>::find(const t_Atom* type)
{
  return ResidueIterator(this, mAtomIndex.find(type), nullptr);
}

template <class Self, class Atoms>
AbstractResidue::ResidueConstIterator ResidueBase<Self, Atoms>::find(const t_Atom* type) const
{
  return ResidueConstIterator(this, mAtomIndex.find(type), nullptr);
}

// ---- editing --------------------------------------------------------------

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::insert_local(const CAtom& atom)
{
  requireType(atom);
  auto found = mAtomIndex.emplace(atom.GetType(), mLocal.size());
  const unsigned index = mAtomIndex[found.first].index;
  if (found.second) {
    const bool held = placedHeld();
    mLocal.push_back(atom);
    if (held) {
      mPlaced.push_back(atom);
      mStamps.push_back(0);
    }
  } else {
    mLocal[index] = atom;
    if (placedHeld())
      mPlaced[index] = atom;
  }
  localChanged();
}

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::insert(const CAtom& atom)
{
  requireType(atom);
  auto found = mAtomIndex.emplace(atom.GetType(), mLocal.size());
  const unsigned index = mAtomIndex[found.first].index;
  if (found.second) {
    const bool held = placedHeld();
    mLocal.push_back(atom);
    if (held) {
      mPlaced.push_back(atom);
      mStamps.push_back(0);
    }
  } else {
    mLocal[index] = atom;
  }
  if (!identity()) {
    CTransfo back(mTransfo);
    back.Inverse();
    mLocal[index].Transform(back);
  }
  localChanged();
  // The placed atom is the one given, not its trip through the local frame and back.
  if (placedHeld()) {
    mPlaced[index] = atom;
    mStamps[index] = mStamp;
  }
}

template <class Self, class Atoms>
AbstractResidue::ResidueIterator ResidueBase<Self, Atoms>::erase(t_Atom* type)
{
  const unsigned p = mAtomIndex.find(type);
  if (p == AtomIndex::kEnd)
    return end();
  const unsigned index = mAtomIndex[p].index;
  const unsigned following = mAtomIndex.next(p);
  const t_Atom* next = following == AtomIndex::kEnd ? nullptr : mAtomIndex[following].type;
  mLocal.erase(index);
  mAtomIndex.erase(p);
  // The placed atoms after it would no longer be the copies of their local ones.
  mPlaced.clear();
  mStamps.clear();
  localChanged();
  return next ? find(next) : end();
}

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::compact()
{
  mLocal.shrink_to_fit();
  mPlaced.shrink_to_fit();
  mStamps.shrink_to_fit();
  mAtomIndex.shrink_to_fit();
}

template <class Self, class Atoms>
void ResidueBase<Self, Atoms>::AtomCopy(const AbstractResidue& other)
{
  const Self* from = dynamic_cast<const Self*>(&other);
  if (from == this || !from)
    return;
  if (from->mType != mType) {
    const char* name = from->mType ? (const char*)*from->mType : "(none)";
    if (kSeparate)
      throw CIntLibException("Invalid residue type ", kSource, __LINE__) << name << ".";
    throw CLibException("Invalid residue type ") << name << ".";
  }
  // Coordinates only: each atom keeps its type, so the index stays true to the atoms even
  // when the two residues do not hold the same atom types.
  const AtomIndex::Entry* mine = mAtomIndex.begin();
  const AtomIndex::Entry* theirs = from->mAtomIndex.begin();
  // Placed atoms are copied where both residues hold them and the other's is current, else
  // computed when next asked for.
  ++mStamp;
  const bool placed = placedHeld() && from->placedHeld();
  // A conformation copied again over itself changes nothing: the local stamp stays, and what
  // readers derived from the local atoms holds. Equal local stamps mean equal local atoms, so
  // a conformation copied again from an unchanged source onto an unchanged residue is not
  // walked at all (a search copies the same one at every step of the link above it).
  const bool again = from->mLocalStamp == mCopiedLocal && mLocalStamp == mLocalAfterCopy;
  bool changed = false;
  for (; !again && mine != mAtomIndex.end() && theirs != from->mAtomIndex.end(); ++mine, ++theirs) {
    CPoint3D& to = mLocal[mine->index];
    const CPoint3D& p = from->mLocal[theirs->index];
    if (!sameBits(to, p)) {
      to = p;
      changed = true;
    }
    if (placed && from->placedCurrent(theirs->index)) {
      static_cast<CPoint3D&>(mPlaced[mine->index]) = from->mPlaced[theirs->index];
      mStamps[mine->index] = mStamp;
    }
  }
  if (changed)
    mLocalStamp = NextLocalStamp();
  mCopiedLocal = from->mLocalStamp;
  mLocalAfterCopy = mLocalStamp;
  mTransfo = from->mTransfo;
  mIdentity = from->mIdentity;
  mIdentityKnown = from->mIdentityKnown;
}

template <class Self, class Atoms>
AbstractResidue* ResidueBase<Self, Atoms>::select(t_Atom* type, ...) const
{
  std::vector<CAtom> atoms;
  va_list args;
  va_start(args, type);
  for (t_Atom* t = type; t; t = va_arg(args, t_Atom*))
    if (const CAtom* a = ref(t))
      atoms.push_back(*a);
  va_end(args);
  return new Self(mType, atoms, mId);
}

// ---- completion -----------------------------------------------------------

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::init()
{
  // Keep the first atom of each type.
  mAtomIndex.clear();
  mPlaced.clear();
  mStamps.clear();
  localChanged();
  mLocal.retain([this](const CAtom& a, unsigned index) {
    if (!a.GetType()) {
      gOut->setLevel(2) << Self::kClassName << ": Atom without a type dropped in residue " << mId
                        << "." << std::endl;
      return false;
    }
    if (mAtomIndex.emplace(a.GetType(), index).second)
      return true;
    reportDuplicated<Self>(a.GetType(), mId);
    return false;
  });
  // The placed atoms are made when first asked for: many residues are never placed.

  if (!mType)
    return;
  if (missingCriticalAtoms()) {
    gOut->setLevel(2) << "Residue " << (const char*)*mType << "-" << mId
                      << " is missing one or more critical atoms." << std::endl;
    mType = GetMiscResidueType(static_cast<const char*>(*mType));
    return;
  }
  alignOnPivots();
}

// Adds the pseudo-atoms of a base or an amino acid; true when the atoms they stand on are
// missing.
template <class Self, class Atoms> bool ResidueBase<Self, Atoms>::missingCriticalAtoms()
{
  if (mType->is_Purine() || mType->is_Pyrimidine()) {
    // Origin, and the atoms that fix the first and the second direction.
    const CAtom* o = nullptr;
    const CAtom* a = nullptr;
    const CAtom* w = nullptr;
    if (mType->is_Purine())
      o = ref(a_N9), a = ref(a_C8), w = ref(a_C4);
    if (!(o && a && w) && mType->is_Pyrimidine())
      o = ref(a_N1), a = ref(a_C6), w = ref(a_C2);
    if (!(o && a && w))
      return true;
    const CPoint3D origin = *o;
    const CPoint3D u = unit(*a - origin);
    const CPoint3D v = unit(*w - origin);
    const CPoint3D psy = origin + unit(u + v);
    const CPoint3D psz = origin + unit(v.Cross(u));
    insert_local(CAtom(psy.x, psy.y, psy.z, a_PSY));
    insert_local(CAtom(psz.x, psz.y, psz.z, a_PSZ));
  } else if (mType->is_AminoAcid()) {
    const CAtom* ca = ref(a_CA);
    const CAtom* n = ref(a_N);
    const CAtom* c = ref(a_C);
    if (!ca || !n || !c)
      return true;
    const CPoint3D at = *ca + unit(unit(*c - *ca).Cross(unit(*n - *ca)));
    insert_local(CAtom(at.x, at.y, at.z, a_PSAZ));
  }
  return false;
}

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::refineNucleotide()
{
  if (!ref(a_C1p))
    return;
  if (ref(a_O2p)) {
    if (mType == r_A)
      mType = r_rA;
    else if (mType == r_C)
      mType = r_rC;
    else if (mType == r_G)
      mType = r_rG;
    else if (mType == r_U)
      mType = r_rU;
  } else {
    if (mType == r_A)
      mType = r_dA;
    else if (mType == r_C)
      mType = r_dC;
    else if (mType == r_G)
      mType = r_dG;
    else if (mType == r_T)
      mType = r_dT;
  }
}

// Moves the atoms into the frame of the three pivots, which the placement then carries: the
// placed atoms stay where the local atoms were.
template <class Self, class Atoms> void ResidueBase<Self, Atoms>::alignOnPivots()
{
  const CAtom *p1, *p2, *p3;
  if (mType->is_Phosphate()) {
    p1 = ref(a_P), p2 = ref(a_O3p), p3 = ref(a_O5p);
  } else if (mType->is_NucleicAcid()) {
    p1 = ref(mType->is_Purine() ? a_N9 : a_N1), p2 = ref(a_PSY), p3 = ref(a_PSZ);
  } else if (mType->is_AminoAcid()) {
    p1 = ref(a_CA), p2 = ref(a_N), p3 = ref(a_PSAZ);
  } else {
    if (mLocal.size() < 3)
      return;
    p1 = &mLocal[0], p2 = &mLocal[1], p3 = &mLocal[2];
  }
  refineNucleotide();
  if (p1 && p2 && p3 && spanAFrame(*p1, *p2, *p3)) {
    const CPoint3D q1 = *p1, q2 = *p2, q3 = *p3;
    mTransfo.Align(&q1, &q2, &q3);
    CTransfo back(mTransfo);
    back.Inverse();
    for (unsigned i = 0; i < mLocal.size(); ++i)
      mLocal[i].Transform(back);
  }
  mIdentity = mTransfo.isIdentity();
  mIdentityKnown = true;
}

template <class Self, class Atoms> void ResidueBase<Self, Atoms>::setIdeal()
{
  const IdealBase ideal = mType ? idealBaseOf(mType) : IdealBase{nullptr, 0};
  if (!ideal.atoms) {
    // The atoms are left as they were: nothing would replace them.
    gOut->setLevel(2) << "Oups, setIdeal erased the residue "
                      << "but the ideal confo is unknown.  Go get a coffee!" << std::endl;
    return;
  }
  mLocal.clear();
  mPlaced.clear();
  mStamps.clear();
  mAtomIndex.clear();
  localChanged();
  for (unsigned i = 0; i < ideal.count; ++i) {
    const IdealAtom& a = ideal.atoms[i];
    insert(CAtom(a.x, a.y, a.z, *a.type));
  }
  Align();
  init();
}

// ---- binary record --------------------------------------------------------

template <class Self, class Atoms> oBinstream& ResidueBase<Self, Atoms>::write(oBinstream& os) const
{
  if (!mType)
    throw CFatalIntLibException("A residue without a type has no binary record", kSource, __LINE__);
  os << mId << static_cast<const t_Residue*>(mType);
  // Heavy atoms only: the reader computes pseudo-atoms again, and validation the hydrogens
  // and lone pairs.
  std::vector<const CAtom*> heavy;
  heavy.reserve(mLocal.size());
  const ResidueConstIterator last = end();
  for (ResidueConstIterator it =
           begin(new atomset_and(new no_pse_lp_atom_set, new no_hydrogen_set));
       it != last; ++it)
    heavy.push_back(&*it);
  os << int(heavy.size());
  for (const CAtom* a : heavy)
    os << *a;
  return os;
}

template <class Self, class Atoms> iBinstream& ResidueBase<Self, Atoms>::read(iBinstream& is)
{
  mLocal.clear();
  int n = 0;
  is >> mId >> mType >> n;
  // Atom by atom up to the first failure, so that a count from a broken record cannot make
  // the residue reserve what the stream does not hold.
  for (int i = 0; i < n && is; ++i) {
    CAtom atom;
    if (is >> atom)
      mLocal.push_back(atom);
  }
  init();
  return is;
}

// ---- PDB ------------------------------------------------------------------

template <class Self, class Atoms> iPdbstream& ResidueBase<Self, Atoms>::read(iPdbstream& in)
{
  // The atoms of the lines, in room kept from one residue to the next, and the types they
  // hold: a duplicate is dropped when it is read, so the time stays linear in the lines
  // however many of them one residue identifier gathers.
  const no_pse_lp_atom_set stored;
  thread_local std::vector<CAtom> atoms;
  thread_local std::unordered_set<const t_Atom*> seen;
  atoms.clear();
  // A huge residue must not make every later one pay for clearing its buckets.
  if (seen.bucket_count() > 4096)
    std::unordered_set<const t_Atom*>().swap(seen);
  seen.clear();
  if (const CAtom* kept = in.GetKeptAtom()) {
    atoms.push_back(*kept);
    seen.insert(kept->GetType());
    in.DeleteAtom();
  }
  // A reader that failed short of its end (a file that did not open) would give no atom ever.
  while (in.good() && !in.IsEND()) {
    CAtom atom;
    in >> atom;
    if (atom.GetType() && in.GetLineResidueType()) {
      if (!in.GetCurrentResidueType()) {
        in.NewRes();
      } else if (in.GetLineResidueType() != in.GetCurrentResidueType() ||
                 in.GetLineResId() != in.GetCurrentResId()) {
        in.KeepAtom(atom);
        break;
      }
      if (seen.insert(atom.GetType()).second) {
        atoms.push_back(atom);
      } else if (atom.GetAltLoc() == ' ') {
        // The first one is kept; both the reader and completion say so.
        const t_Residue* current = in.GetCurrentResidueType();
        if (!current->is_Misc())
          gOut->setLevel(2) << "Duplicate atoms " << in.GetCurrentResId() << ":"
                            << (const char*)*atom.GetType() << " in residue type "
                            << (const char*)*current << "." << std::endl;
        if (stored(atom))
          reportDuplicated<Self>(atom.GetType(), in.GetCurrentResId());
      }
      // else a later alternate location: the first one read wins.
    }
    if (in.IsENDMDL())
      break;
  }
  if (atoms.empty())
    return in;

  // Pseudo-atoms and lone pairs of the file are ignored: completion makes its own.
  mLocal.clear();
  mLocal.reserve(unsigned(atoms.size()) + 2);
  for (const CAtom& a : atoms)
    if (stored(a))
      mLocal.push_back(a);
  mId = in.GetCurrentResId();
  mType = in.GetCurrentResidueType();
  init();
  in.NewRes();
  return in;
}

template <class Self, class Atoms> oPdbstream& ResidueBase<Self, Atoms>::write(oPdbstream& os) const
{
  os.SetResidueType(mType);
  os.SetResId(mId);
  for (const auto& entry : mAtomIndex) {
    const CAtom& a = res(entry.index);
    os << a;
    // The serial belongs to the atom, whichever copy of it was written.
    mLocal[entry.index].SetSerial(a.GetSerial());
    if (placedHeld())
      mPlaced[entry.index].SetSerial(a.GetSerial());
  }
  return os;
}

// ---- text dump ------------------------------------------------------------

template <class Self, class Atoms>
std::ostream& ResidueBase<Self, Atoms>::write(std::ostream& os) const
{
  const char* name = mType ? (const char*)*mType : "(none)";
  os << name << "(" << mId << ") type=" << name << ":" << std::endl;
  if (!kSeparate) {
    os << "REFERENTIAL atoms" << std::endl;
    for (unsigned i = 0; i < mLocal.size(); ++i)
      os << mLocal[i] << std::endl;
    os << mTransfo << std::endl;
    os << "PLACED atoms" << std::endl;
  }
  for (const auto& entry : mAtomIndex)
    os << res(entry.index) << std::endl;
  return os;
}

template class ResidueBase<CResidue, molbase_detail::ValueAtoms>;
template class ResidueBase<Residue, molbase_detail::OwnedAtoms>;

// ---- free operators -------------------------------------------------------

#define MOLBASE_RESIDUE_STREAMS(R)                                                                 \
  iBinstream& operator>>(iBinstream& is, R& r)                                                     \
  {                                                                                                \
    return r.read(is);                                                                             \
  }                                                                                                \
  oBinstream& operator<<(oBinstream& os, const R& r)                                               \
  {                                                                                                \
    return r.write(os);                                                                            \
  }                                                                                                \
  iPdbstream& operator>>(iPdbstream& is, R& r)                                                     \
  {                                                                                                \
    return r.read(is);                                                                             \
  }                                                                                                \
  oPdbstream& operator<<(oPdbstream& os, const R& r)                                               \
  {                                                                                                \
    return r.write(os);                                                                            \
  }                                                                                                \
  std::ostream& operator<<(std::ostream& os, const R& r)                                           \
  {                                                                                                \
    return r.write(os);                                                                            \
  }
MOLBASE_RESIDUE_STREAMS(CResidue)
MOLBASE_RESIDUE_STREAMS(Residue)
#undef MOLBASE_RESIDUE_STREAMS
