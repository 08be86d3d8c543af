// Residue validation against the obligatory and optional atom types of the residue's concrete
// type.
#include "molbase/AbstractResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"

#include <vector>

namespace {
struct AtomSets {
  const AtomTypeSet* obligatory;
  const AtomTypeSet* optional;
};

typedef bool (t_Residue::*Is)() const;

struct Concrete {
  Is is;
  AtomSets sets;
};

// The concrete types of each kind, in the order they are asked.
#define MOLBASE_CONCRETE(t)                                                                        \
  {                                                                                                \
    &t_Residue::is_##t,                                                                            \
    {                                                                                              \
      &g##t##OblAtomSet, &g##t##OptAtomSet                                                         \
    }                                                                                              \
  }
const Concrete kDna[] = {MOLBASE_CONCRETE(dA), MOLBASE_CONCRETE(dC), MOLBASE_CONCRETE(dG),
                         MOLBASE_CONCRETE(dT)};
const Concrete kRna[] = {MOLBASE_CONCRETE(rA), MOLBASE_CONCRETE(rC), MOLBASE_CONCRETE(rG),
                         MOLBASE_CONCRETE(rU)};
const Concrete kAminoAcids[] = {
    MOLBASE_CONCRETE(ALA), MOLBASE_CONCRETE(ARG), MOLBASE_CONCRETE(ASN), MOLBASE_CONCRETE(ASP),
    MOLBASE_CONCRETE(CYS), MOLBASE_CONCRETE(GLN), MOLBASE_CONCRETE(GLU), MOLBASE_CONCRETE(GLY),
    MOLBASE_CONCRETE(HIS), MOLBASE_CONCRETE(ILE), MOLBASE_CONCRETE(LEU), MOLBASE_CONCRETE(LYS),
    MOLBASE_CONCRETE(MET), MOLBASE_CONCRETE(PHE), MOLBASE_CONCRETE(PRO), MOLBASE_CONCRETE(SER),
    MOLBASE_CONCRETE(THR), MOLBASE_CONCRETE(TRP), MOLBASE_CONCRETE(TYR), MOLBASE_CONCRETE(VAL)};
#undef MOLBASE_CONCRETE

template <std::size_t N> const AtomSets* among(const t_Residue* type, const Concrete (&kinds)[N])
{
  for (const Concrete& c : kinds)
    if ((type->*c.is)())
      return &c.sets;
  return nullptr;
}

// The sets of the type's concrete residue type; null for a type of no kind and for the generic
// DNA, RNA and amino-acid types, which have no sets.
const AtomSets* setsOf(const t_Residue* type)
{
  if (type->is_DNA())
    return among(type, kDna);
  if (type->is_RNA())
    return among(type, kRna);
  if (type->is_AminoAcid())
    return among(type, kAminoAcids);
  return nullptr;
}

void trace(const char* verdict)
{
  gOut->setLevel(3) << verdict;
}
} // namespace

void AbstractResidue::removeOptionals()
{
  if (!mType)
    return;
  const AtomSets* sets = setsOf(mType);
  if (!sets)
    return;
  for (t_Atom* t : *sets->optional)
    erase(t);
}

void AbstractResidue::validate()
{
  if (!mType) {
    trace("i");
    return;
  }
  if (mType->is_NucleicAcid()) {
    removeOptionals();
    addHydrogens();
    addLP();
  }
  // A generic DNA, RNA or amino-acid type has no sets either: it goes as a type of no kind.
  const AtomSets* sets = setsOf(mType);
  if (!sets) {
    mType = GetMiscResidueType((const char*)*mType);
    trace("m");
    return;
  }
  // The atom index holds the type of every atom, in the order of types; reading it spares
  // computing placed atoms. Erasing moves the entries after the erased one, so the types to
  // look at are taken first.
  for (t_Atom* t : *sets->obligatory)
    if (!mAtomIndex.count(t)) {
      mType = GetMiscResidueType((const char*)*mType);
      trace("i");
      return;
    }
  std::vector<t_Atom*> held;
  held.reserve(mAtomIndex.size());
  for (const auto& entry : mAtomIndex)
    held.push_back(const_cast<t_Atom*>(entry.type));
  for (t_Atom* t : held)
    if (!sets->obligatory->count(t) && !sets->optional->count(t))
      erase(t);
  trace(mType->is_AminoAcid() ? "a" : "n");
}
