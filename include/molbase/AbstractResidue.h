// The residue interface: identifier, type, placement and atoms in the fixed order of atom types.
#ifndef MOLBASE_ABSTRACTRESIDUE_H
#define MOLBASE_ABSTRACTRESIDUE_H

#include "molbase/AtomType.h"
#include "molbase/CAtom.h"
#include "molbase/CResId.h"
#include "molbase/CTransfo.h"
#include "molbase/ResidueType.h"

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

class iBinstream;
class oBinstream;
class iPdbstream;
class oPdbstream;

// A residue: at most one atom of each atom type, indexed by type. The index orders types by
// their making, so every residue is visited in the fixed order of atom types, whatever order
// its atoms were given in. CResidue is the implementation.
class AbstractResidue {
public:
  // Atom type to the position of its atom in the implementation's storage, in the order of
  // atom types: one sorted array. A residue holds a few dozen atoms; a tree node per atom took
  // more memory than the atom itself, and walking the tree more time than reading the atom.
  class AtomIndex {
  public:
    struct Entry {
      const t_Atom* type;
      unsigned index; // in the storage
      unsigned place; // of the type, compared without reaching the type
    };
    // The position past the last entry, whatever the size: an end iterator stays the end
    // when atoms are added.
    static constexpr unsigned kEnd = ~0u;

    unsigned size() const { return unsigned(mEntries.size()); }
    bool empty() const { return mEntries.empty(); }
    const Entry& operator[](unsigned position) const { return mEntries[position]; }
    const Entry* begin() const { return mEntries.data(); }
    const Entry* end() const { return mEntries.data() + mEntries.size(); }
    // The first position and the one after position, kEnd past the last.
    unsigned first() const { return mEntries.empty() ? kEnd : 0; }
    unsigned next(unsigned position) const
    {
      return position != kEnd && position + 1 < size() ? position + 1 : kEnd;
    }
    // The position of the type's entry, kEnd when absent.
    unsigned find(const t_Atom* type) const;
    bool count(const t_Atom* type) const { return find(type) != kEnd; }
    // Enters the type at index unless it is there: the entry's position, and whether it was
    // entered. The entries after it move one position on.
    std::pair<unsigned, bool> emplace(const t_Atom* type, unsigned index);
    // Removes the entry at position, whose atom left the storage: the atoms after it moved
    // one place down.
    void erase(unsigned position);
    void clear() { mEntries.clear(); }
    void shrink_to_fit() { mEntries.shrink_to_fit(); }

  private:
    // The first entry whose type is not before place.
    std::size_t lowerBound(unsigned place) const;
    std::vector<Entry> mEntries;
  };

  class ResidueConstIterator;

  // Walks the atoms accepted by its filter, which it owns; dereferencing gives the atom in the
  // model's frame.
  class ResidueIterator {
  public:
    ResidueIterator();
    // Takes the filter; null stands for every atom. Moves to the first accepted atom.
    ResidueIterator(AbstractResidue* residue, unsigned position, AtomSet* filter);
    ResidueIterator(const ResidueIterator& other);
    // A moved-from iterator keeps its position and takes every atom.
    ResidueIterator(ResidueIterator&& other) noexcept;
    ~ResidueIterator();
    ResidueIterator& operator=(const ResidueIterator& other);
    ResidueIterator& operator=(ResidueIterator&& other) noexcept;

    ResidueIterator& operator++();
    ResidueIterator operator++(int);
    ResidueIterator& operator+=(int n);
    // Same residue, same position; the filters do not count.
    bool operator==(const ResidueIterator& other) const;
    bool operator!=(const ResidueIterator& other) const { return !(*this == other); }
    CAtom& operator*() const;
    CAtom* operator->() const;
    // The atom as stored in the residue's frame, and a copy of the coordinates that
    // dereferencing gives: neither places the residue's atoms.
    const CAtom& Local() const;
    CPoint3D Placed() const;

  private:
    friend class ResidueConstIterator;
    AbstractResidue* mResidue;
    unsigned mPosition; // in the residue's atom index
    AtomSet* mFilter; // owned; null takes every atom
  };

  class ResidueConstIterator {
  public:
    ResidueConstIterator();
    ResidueConstIterator(const AbstractResidue* residue, unsigned position, AtomSet* filter);
    ResidueConstIterator(const ResidueConstIterator& other);
    ResidueConstIterator(ResidueConstIterator&& other) noexcept;
    ResidueConstIterator(const ResidueIterator& other);
    ~ResidueConstIterator();
    ResidueConstIterator& operator=(const ResidueConstIterator& other);
    ResidueConstIterator& operator=(ResidueConstIterator&& other) noexcept;
    ResidueConstIterator& operator=(const ResidueIterator& other);

    ResidueConstIterator& operator++();
    ResidueConstIterator operator++(int);
    ResidueConstIterator& operator+=(int n);
    bool operator==(const ResidueConstIterator& other) const;
    bool operator!=(const ResidueConstIterator& other) const { return !(*this == other); }
    const CAtom& operator*() const;
    const CAtom* operator->() const;

  private:
    const AbstractResidue* mResidue;
    unsigned mPosition; // in the residue's atom index
    AtomSet* mFilter; // owned; null takes every atom
  };

  AbstractResidue() = default;
  AbstractResidue(const CResId& id, t_Residue* type) : mId(id), mType(type) {}
  AbstractResidue(const AbstractResidue& other);
  virtual AbstractResidue* clone() const = 0;
  virtual ~AbstractResidue() {}

  virtual void setIdeal() = 0;
  virtual AbstractResidue& operator=(const CTransfo& placement) = 0;
  virtual CAtom& operator[](t_Atom* type) = 0;
  virtual const CAtom& operator[](const t_Atom* type) const = 0;
  virtual ResidueIterator begin(AtomSet* filter = nullptr) = 0;
  virtual ResidueIterator end() = 0;
  virtual ResidueConstIterator begin(AtomSet* filter = nullptr) const = 0;
  virtual ResidueConstIterator end() const = 0;
  virtual ResidueIterator find(const t_Atom* type) = 0;
  virtual ResidueConstIterator find(const t_Atom* type) const = 0;
  virtual CAtom& place(unsigned index) const = 0;
  // Makes every placed atom current: readers on other threads then only read.
  virtual void placeAll() const = 0;
  // What place(index) holds, computed without placing the residue's atoms when they are not
  // current: readers of a few atoms need not make a placed copy of every atom.
  virtual CPoint3D placedCopy(unsigned index) const { return place(index); }
  // The atom of that type in the local frame, null when absent.
  virtual CAtom* ref(t_Atom* type) const = 0;
  virtual CAtom& ref(unsigned index) const = 0;
  // The atom of that type in the model's frame, null when absent.
  virtual CAtom* res(t_Atom* type) const = 0;
  virtual CAtom& res(unsigned index) const = 0;
  virtual unsigned size() const = 0;
  virtual bool empty() const = 0;
  virtual void insert_local(const CAtom& atom) = 0;
  virtual void insert(const CAtom& atom) = 0;
  virtual ResidueIterator erase(t_Atom* type) = 0;
  // Gives back the room the atom arrays keep beyond their atoms: what validation leaves (its
  // hydrogens and lone pairs grow them) is often kept as long as the program runs.
  virtual void compact() {}
  virtual void AtomCopy(const AbstractResidue& other) = 0;
  // A new residue of copies of the listed atoms; the list ends with a null pointer.
  virtual AbstractResidue* select(t_Atom* type, ...) const = 0;
  virtual AbstractResidue& Transform(const CTransfo& t) = 0;
  virtual void Align() = 0;
  virtual iBinstream& read(iBinstream& is) = 0;
  virtual oBinstream& write(oBinstream& os) const = 0;
  virtual iPdbstream& read(iPdbstream& is) = 0;
  virtual oPdbstream& write(oPdbstream& os) const = 0;
  virtual std::ostream& write(std::ostream& os) const = 0;

  AbstractResidue& operator=(const AbstractResidue& other);
  AbstractResidue& operator=(const CResId& id);
  bool operator==(const AbstractResidue& other) const;
  bool operator!=(const AbstractResidue& other) const { return !(*this == other); }
  bool operator<(const AbstractResidue& other) const;
  operator CResId&() { return mId; }
  operator const CResId&() const { return mId; }
  operator const CTransfo&() const { return mTransfo; }

  bool exists(const t_Atom* type) const;
  // The storage index of the atom of that type, for ref and res; AtomIndex::kEnd when absent.
  unsigned indexOf(const t_Atom* type) const
  {
    const unsigned p = mAtomIndex.find(type);
    return p == AtomIndex::kEnd ? p : mAtomIndex[p].index;
  }
  t_Residue* GetType() const { return mType; }
  // Moves on at every change of the placement or of the atoms, and never comes back in the
  // residue's life: what was read from the residue at one stamp holds while it stays.
  std::uint64_t stamp() const { return mStamp; }
  // The same for the atoms in the local frame (the conformation) alone, drawn from one count
  // of the whole process: two residues of one local stamp hold the same local atoms (one is a
  // copy of the other).
  std::uint64_t localStamp() const { return mLocalStamp; }
  void setType(t_Residue* type) { mType = type; }

  // Places the base and sugar hydrogens of a nucleotide from its heavy atoms, in the local
  // frame; an atom of a placed type is overwritten. A nucleotide that lacks a critical atom of
  // its base is reported on gOut (level 2), demoted to the misc type of its name and gets no
  // hydrogen; a sugar hydrogen whose reference atoms are missing is skipped. A residue without
  // a type is left as it is.
  void addHydrogens();
  // Places the lone pairs of the base acceptors; nothing for a residue without a type or of no
  // base. A lone pair whose reference atoms are missing is skipped.
  void addLP();
  // Brings the residue into canonical form: a nucleotide gets computed hydrogens and lone
  // pairs instead of its own; a residue that lacks an obligatory atom of its concrete type, or
  // whose type is of no concrete kind, is demoted to the misc type of its name; one that passes
  // keeps only its obligatory and optional atoms. The verdict goes to gOut at level 3 as one
  // character ("i", "m", "n" or "a").
  void validate();
  // Removes the atoms of the optional set of the residue's concrete type.
  void removeOptionals();
  // Of a type the catalogue lacks and holding a nucleotide's sugar (C1', C4', O4'): a modified
  // nucleotide as the PDB names them (2MG, PSU, OMC ...) or a nucleotide ligand (AMP), not
  // water, an ion or an amino acid.
  bool isModifiedNucleotide() const;

protected:
  CResId mId;
  t_Residue* mType = nullptr; // not owned
  CTransfo mTransfo;
  AtomIndex mAtomIndex;
  // A new local stamp, never given before.
  static std::uint64_t NextLocalStamp();
  std::uint64_t mStamp = 1;
  std::uint64_t mLocalStamp = NextLocalStamp();
};

// Makes the residues of a model.
class ResidueFactoryMethod {
public:
  virtual ResidueFactoryMethod* clone() const = 0;
  virtual ~ResidueFactoryMethod() {}
  // A new empty residue, owned by the caller.
  virtual AbstractResidue* createResidue() const = 0;
  // A new residue of that type, with copies of the atoms and that identifier, completed;
  // owned by the caller.
  virtual AbstractResidue* createResidue(t_Residue* type, const std::vector<CAtom>& atoms,
                                         const CResId& id) const = 0;
};

iBinstream& operator>>(iBinstream& is, AbstractResidue& r);
oBinstream& operator<<(oBinstream& os, const AbstractResidue& r);
iPdbstream& operator>>(iPdbstream& is, AbstractResidue& r);
oPdbstream& operator<<(oPdbstream& os, const AbstractResidue& r);
std::ostream& operator<<(std::ostream& os, const AbstractResidue& r);

#endif
