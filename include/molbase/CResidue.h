// Residues that keep their atoms in a local frame and place them on demand: CResidue, Residue,
// their factories.
#ifndef MOLBASE_CRESIDUE_H
#define MOLBASE_CRESIDUE_H

#include "molbase/AbstractResidue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace molbase_detail {
// The atoms of a residue held by value in one array (CResidue).
class ValueAtoms {
public:
  unsigned size() const { return unsigned(mAtoms.size()); }
  CAtom& operator[](unsigned i) { return mAtoms[i]; }
  const CAtom& operator[](unsigned i) const { return mAtoms[i]; }
  void push_back(const CAtom& a) { mAtoms.push_back(a); }
  void erase(unsigned i) { mAtoms.erase(mAtoms.begin() + i); }
  void pop_back() { mAtoms.pop_back(); }
  void clear() { mAtoms.clear(); }
  void reserve(unsigned n) { mAtoms.reserve(n); }
  void shrink_to_fit() { mAtoms.shrink_to_fit(); }
  // Keeps, in order and in one pass, the atoms for which keep(atom, index it will have) holds.
  template <class Keep> void retain(Keep keep)
  {
    std::size_t n = 0;
    for (std::size_t i = 0; i < mAtoms.size(); ++i)
      if (keep(mAtoms[i], unsigned(n)))
        mAtoms[n++] = mAtoms[i];
    mAtoms.erase(mAtoms.begin() + std::ptrdiff_t(n), mAtoms.end());
  }

private:
  std::vector<CAtom> mAtoms;
};

// The atoms of a residue each made as a separate object, owned by the array (Residue).
class OwnedAtoms {
public:
  OwnedAtoms() = default;
  OwnedAtoms(const OwnedAtoms& other);
  OwnedAtoms& operator=(const OwnedAtoms& other);

  unsigned size() const { return unsigned(mAtoms.size()); }
  CAtom& operator[](unsigned i) { return *mAtoms[i]; }
  const CAtom& operator[](unsigned i) const { return *mAtoms[i]; }
  void push_back(const CAtom& a) { mAtoms.emplace_back(a.clone()); }
  void erase(unsigned i) { mAtoms.erase(mAtoms.begin() + i); }
  void pop_back() { mAtoms.pop_back(); }
  void clear() { mAtoms.clear(); }
  void reserve(unsigned n) { mAtoms.reserve(n); }
  void shrink_to_fit() { mAtoms.shrink_to_fit(); }
  // As ValueAtoms::retain.
  template <class Keep> void retain(Keep keep)
  {
    std::size_t n = 0;
    for (std::size_t i = 0; i < mAtoms.size(); ++i)
      if (keep(*mAtoms[i], unsigned(n)))
        mAtoms[n++] = std::move(mAtoms[i]);
    mAtoms.erase(mAtoms.begin() + std::ptrdiff_t(n), mAtoms.end());
  }

private:
  std::vector<std::unique_ptr<CAtom>> mAtoms;
};
} // namespace molbase_detail

// The one implementation behind CResidue and Residue, which differ in how they hold atoms and
// in a few details chosen by Self (see Residue). The atoms are stored in the local frame; the
// placement maps that frame into the model's. Moving a residue costs one transform product: a
// placed atom is computed when it is first asked for after a change, alone, so a search that
// reads three atoms of a residue transforms three.
// Only CResidue and Residue instantiate it.
template <class Self, class Atoms> class ResidueBase : public AbstractResidue {
public:
  // Blank atoms in Residue are copies (see Residue).
  static constexpr bool kSeparate = std::is_same<Atoms, molbase_detail::OwnedAtoms>::value;

  ResidueBase() = default;
  // The atoms are given in the model's frame; completion moves them into the pivot frame.
  ResidueBase(t_Residue* type, const std::vector<CAtom>& atoms, const CResId& id);
  ResidueBase(const ResidueBase& other) = default;
  ResidueBase& operator=(const ResidueBase& other) = default;
  ~ResidueBase() override = default;
  // Replaces the identifier only.
  AbstractResidue& operator=(const CResId& id) { return AbstractResidue::operator=(id); }

  AbstractResidue* clone() const override;
  // Replaces the atoms by the ideal base of an RNA residue (C1' at the origin), then completes.
  // For any other type it writes its message and leaves the atoms as they were.
  void setIdeal() override;
  AbstractResidue& operator=(const CTransfo& placement) override;
  // The placed atom of that type. An absent type gets a new atom of that type (at the origin in
  // CResidue), whose placed copy is what is returned: changing it changes that copy only, which
  // the next placement overwrites.
  CAtom& operator[](t_Atom* type) override;
  // The atom of that type (res); the type must be present, else CFatalIntLibException.
  const CAtom& operator[](const t_Atom* type) const override;
  ResidueIterator begin(AtomSet* filter = nullptr) override;
  ResidueIterator end() override;
  ResidueConstIterator begin(AtomSet* filter = nullptr) const override;
  ResidueConstIterator end() const override;
  ResidueIterator find(const t_Atom* type) override;
  ResidueConstIterator find(const t_Atom* type) const override;
  CAtom& place(unsigned index) const override;
  CPoint3D placedCopy(unsigned index) const override;
  CAtom* ref(t_Atom* type) const override;
  CAtom& ref(unsigned index) const override { return const_cast<Atoms&>(mLocal)[index]; }
  CAtom* res(t_Atom* type) const override;
  CAtom& res(unsigned index) const override;
  unsigned size() const override { return mLocal.size(); }
  bool empty() const override { return mLocal.size() == 0; }
  void insert_local(const CAtom& atom) override;
  void insert(const CAtom& atom) override;
  ResidueIterator erase(t_Atom* type) override;
  void compact() override;
  // Copies the coordinates of a residue of the same class and type, atom by atom in the order
  // of atom types, with its placement. Another type throws.
  void AtomCopy(const AbstractResidue& other) override;
  AbstractResidue* select(t_Atom* type, ...) const override;
  AbstractResidue& Transform(const CTransfo& t) override;
  void Align() override;
  // The binary record: identifier, type, count, then the heavy atoms in the model's frame.
  iBinstream& read(iBinstream& is) override;
  oBinstream& write(oBinstream& os) const override;
  // The next residue of the PDB input; atom lines are grouped until the residue changes.
  iPdbstream& read(iPdbstream& is) override;
  oPdbstream& write(oPdbstream& os) const override;
  std::ostream& write(std::ostream& os) const override;

  void placeAll() const override;

protected:
  // Completion: drops duplicated atoms, adds the pseudo-atoms, refines a generic nucleotide
  // into RNA or DNA and moves the atoms into the frame of the type's three pivots.
  void init();

private:
  // The local atoms changed: every placed atom is stale.
  void localChanged();
  void placementChanged();
  bool missingCriticalAtoms();
  void alignOnPivots();
  void refineNucleotide();

  // The placed atoms are either one per local atom or none, until the first is asked for.
  bool placedHeld() const { return mPlaced.size() == mLocal.size(); }
  void holdPlaced() const;
  // The placed atom, its coordinates made from the local one's unless it is current; the array
  // is held.
  CAtom& placeHeld(unsigned index) const
  {
    CAtom& p = mPlaced[index];
    if (mStamps[index] != mStamp) {
      const CAtom& l = mLocal[index];
      float x = l.x, y = l.y, z = l.z;
      mTransfo.Apply(x, y, z);
      p.SetXYZ(x, y, z);
      mStamps[index] = mStamp;
    }
    return p;
  }
  bool placedCurrent(unsigned index) const
  {
    return index < mStamps.size() && mStamps[index] == mStamp;
  }

  Atoms mLocal;
  mutable Atoms mPlaced;
  // The stamp at which each placed atom was made: it is current while the residue's stamp is
  // the same. One per placed atom.
  mutable std::vector<std::uint64_t> mStamps;
  // Whether the placement is the identity, found when first asked after a change.
  bool identity() const;
  // The local stamps of the last residue copied from and of this one after that copy.
  std::uint64_t mCopiedLocal = 0;
  std::uint64_t mLocalAfterCopy = 0;
  mutable bool mIdentity = true;
  mutable bool mIdentityKnown = true;
};

class CResidue : public ResidueBase<CResidue, molbase_detail::ValueAtoms> {
public:
  static constexpr const char* kClassName = "CResidue";

  CResidue() = default;
  CResidue(t_Residue* type, const std::vector<CAtom>& atoms, const CResId& id)
      : ResidueBase(type, atoms, id)
  {
  }
  CResidue(const CResidue&) = default;
  CResidue& operator=(const CResidue&) = default;
  using ResidueBase::operator=;
};

// The second implementation: every atom a separately owned object. Completion names
// "Residue:" in its messages, new atoms start as copies of the first atom, and AtomCopy
// throws CIntLibException on a type mismatch.
class Residue : public ResidueBase<Residue, molbase_detail::OwnedAtoms> {
public:
  static constexpr const char* kClassName = "Residue";

  Residue() = default;
  Residue(t_Residue* type, const std::vector<CAtom>& atoms, const CResId& id)
      : ResidueBase(type, atoms, id)
  {
  }
  Residue(const Residue&) = default;
  Residue& operator=(const Residue&) = default;
  using ResidueBase::operator=;
};

extern template class ResidueBase<CResidue, molbase_detail::ValueAtoms>;
extern template class ResidueBase<Residue, molbase_detail::OwnedAtoms>;

// The default factory of models: makes CResidue.
class CResidueFM : public ResidueFactoryMethod {
public:
  ResidueFactoryMethod* clone() const override { return new CResidueFM; }
  AbstractResidue* createResidue() const override { return new CResidue; }
  AbstractResidue* createResidue(t_Residue* type, const std::vector<CAtom>& atoms,
                                 const CResId& id) const override
  {
    return new CResidue(type, atoms, id);
  }
};

class ResidueFM : public ResidueFactoryMethod {
public:
  ResidueFactoryMethod* clone() const override { return new ResidueFM; }
  AbstractResidue* createResidue() const override { return new Residue; }
  AbstractResidue* createResidue(t_Residue* type, const std::vector<CAtom>& atoms,
                                 const CResId& id) const override
  {
    return new Residue(type, atoms, id);
  }
};

iBinstream& operator>>(iBinstream& is, CResidue& r);
oBinstream& operator<<(oBinstream& os, const CResidue& r);
iPdbstream& operator>>(iPdbstream& is, CResidue& r);
oPdbstream& operator<<(oPdbstream& os, const CResidue& r);
std::ostream& operator<<(std::ostream& os, const CResidue& r);
iBinstream& operator>>(iBinstream& is, Residue& r);
oBinstream& operator<<(oBinstream& os, const Residue& r);
iPdbstream& operator>>(iPdbstream& is, Residue& r);
oPdbstream& operator<<(oPdbstream& os, const Residue& r);
std::ostream& operator<<(std::ostream& os, const Residue& r);

#endif
