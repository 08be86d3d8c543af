// A residue that only has a type and holds atoms of given types: enough to ask the atom types'
// rules.
#ifndef TESTS_MOLBASE_FAKERESIDUE_H
#define TESTS_MOLBASE_FAKERESIDUE_H

#include "molbase/AbstractResidue.h"

#include <stdexcept>
#include <vector>

// Lets the rules of atom types be tested without building a real residue. The constructor turns
// each given type into an atom at the origin, and ref, res, size and empty answer from that list.
// Every other override calls unused(), which throws, so a rule that begins to ask for more fails
// at once instead of working with an invented answer.
class FakeResidue : public AbstractResidue {
public:
  explicit FakeResidue(t_Residue* type, std::vector<t_Atom*> held = {})
      : AbstractResidue(CResId(), type)
  {
    for (t_Atom* t : held)
      mAtoms.emplace_back(0.f, 0.f, 0.f, t);
  }

  // Types are compared by pointer, and nullptr means that the atom is absent. If a type was given
  // twice, the first atom is returned, though size() counts both.
  CAtom* ref(t_Atom* type) const override
  {
    for (CAtom& a : mAtoms)
      if (a.GetType() == type)
        return &a;
    return nullptr;
  }
  CAtom* res(t_Atom* type) const override { return ref(type); }
  unsigned size() const override { return unsigned(mAtoms.size()); }
  bool empty() const override { return mAtoms.empty(); }

  // Nothing else is asked by the rules of the atom types.
  AbstractResidue* clone() const override { unused(); }
  void setIdeal() override { unused(); }
  AbstractResidue& operator=(const CTransfo&) override { unused(); }
  CAtom& operator[](t_Atom*) override { unused(); }
  const CAtom& operator[](const t_Atom*) const override { unused(); }
  ResidueIterator begin(AtomSet*) override { unused(); }
  ResidueIterator end() override { unused(); }
  ResidueConstIterator begin(AtomSet*) const override { unused(); }
  ResidueConstIterator end() const override { unused(); }
  ResidueIterator find(const t_Atom*) override { unused(); }
  ResidueConstIterator find(const t_Atom*) const override { unused(); }
  CAtom& place(unsigned) const override { unused(); }
  void placeAll() const override { unused(); }
  CAtom& ref(unsigned) const override { unused(); }
  CAtom& res(unsigned) const override { unused(); }
  void insert_local(const CAtom&) override { unused(); }
  void insert(const CAtom&) override { unused(); }
  ResidueIterator erase(t_Atom*) override { unused(); }
  void AtomCopy(const AbstractResidue&) override { unused(); }
  AbstractResidue* select(t_Atom*, ...) const override { unused(); }
  AbstractResidue& Transform(const CTransfo&) override { unused(); }
  void Align() override { unused(); }
  iBinstream& read(iBinstream&) override { unused(); }
  oBinstream& write(oBinstream&) const override { unused(); }
  iPdbstream& read(iPdbstream&) override { unused(); }
  oPdbstream& write(oPdbstream&) const override { unused(); }
  std::ostream& write(std::ostream&) const override { unused(); }

private:
  // Being noreturn, it lets overrides that return references or iterators do without a return
  // statement.
  [[noreturn]] static void unused() { throw std::logic_error("not offered by FakeResidue"); }
  // Mutable because ref() is const but hands out a pointer to a non-const atom. The list does not
  // grow after construction, so such pointers hold as long as the object.
  mutable std::vector<CAtom> mAtoms;
};

#endif
