// The atom-type lattice: t_Atom, its family and catalogued at_ classes, a_ singletons, at_Misc.
#ifndef MOLBASE_ATOMTYPE_H
#define MOLBASE_ATOMTYPE_H

#include "molbase/ResidueType.h"

#include <map>

class AbstractResidue;
class iBinstream;
class oBinstream;

// An atom type. Every family and catalogued class has exactly one object, made by MolBaseInit
// and reached through its a_ singleton; types are compared by pointer and never copied or
// freed. Each type carries its place in the order of making: 1 to 166 for the catalogue (the
// order of AtomCatalogue.def), then misc types in the order in which they are made. A
// residue's atoms, the atom sets and the bond table follow this order.
class t_Atom {
public:
  virtual ~t_Atom();

  virtual operator const char*() const = 0;
  virtual const char* getPDBRep() const = 0;
  virtual const char* getAmberRep() const = 0;

  // clang-format off
  virtual bool is_Misc() const { return false; }
#define ATOM_FAMILY(id, pdb, amber, code, charge) virtual bool is_##id() const { return false; }
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)          \
  virtual bool is_##id() const { return false; }
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
  // Asked by callers, answered by no type.
  virtual bool is_HD3() const { return false; }
  virtual bool is_HG3() const { return false; }
  // clang-format on

  // Whether an atom of this type and one of type other are bonded inside one residue of
  // type residueType.
  virtual bool is_connected(const t_Atom* other, const t_Residue* residueType) const;
  // Van der Waals radius (Å), AMBER well depth (kcal/mol) and AMBER charge of this atom in
  // residue. Types whose value depends on the residue read its type and atoms; the others
  // accept null.
  virtual float getVDWR(const AbstractResidue* residue) const = 0;
  virtual float getAmberEpsilon(const AbstractResidue* residue) const = 0;
  virtual float getAmberCharge(const AbstractResidue* residue) const = 0;
  // Writes the type's binary code (and a misc type's key and field).
  virtual oBinstream& Binoutput(oBinstream& os) const = 0;

  // clang-format off
  unsigned getPlace() const { return mPlace; }
  // clang-format on

  t_Atom(const t_Atom&) = delete;
  t_Atom& operator=(const t_Atom&) = delete;

protected:
  explicit t_Atom(unsigned place) : mPlace(place) {}

private:
  unsigned mPlace;
};

// Orders atom types by their making, never by address.
struct less_atom_type {
  bool operator()(const t_Atom* a, const t_Atom* b) const { return a->getPlace() < b->getPlace(); }
};

#define ATOM_FAMILY(id, pdb, amber, code, charge)                                                  \
  class at_##id : public virtual t_Atom {                                                          \
  public:                                                                                          \
    at_##id();                                                                                     \
    ~at_##id() override;                                                                           \
    operator const char*() const override;                                                         \
    const char* getPDBRep() const override;                                                        \
    const char* getAmberRep() const override;                                                      \
    bool is_##id() const override { return true; }                                                 \
    float getVDWR(const AbstractResidue* residue) const override;                                  \
    float getAmberEpsilon(const AbstractResidue* residue) const override;                          \
    float getAmberCharge(const AbstractResidue* residue) const override;                           \
    oBinstream& Binoutput(oBinstream& os) const override;                                          \
  };
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE

// The base list of a concrete type: its families, shared.
// clang-format off
#define MOLBASE_AT_PICK(a, b, c, name, ...) name
#define MOLBASE_AT_BASES1(a) public virtual at_##a
#define MOLBASE_AT_BASES3(a, b, c) public virtual at_##a, public virtual at_##b, public virtual at_##c
#define MOLBASE_AT_BASES(...)                                                                      \
  MOLBASE_AT_PICK(__VA_ARGS__, MOLBASE_AT_BASES3, , MOLBASE_AT_BASES1, )(__VA_ARGS__)
// clang-format on

#define ATOM_FAMILY(id, pdb, amber, code, charge)
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)            \
  class at_##id : MOLBASE_AT_BASES families {                                                      \
  public:                                                                                          \
    at_##id();                                                                                     \
    ~at_##id() override;                                                                           \
    operator const char*() const override;                                                         \
    const char* getPDBRep() const override;                                                        \
    const char* getAmberRep() const override;                                                      \
    bool is_##id() const override { return true; }                                                 \
    bool is_connected(const t_Atom* other, const t_Residue* residueType) const override;           \
    float getVDWR(const AbstractResidue* residue) const override;                                  \
    float getAmberEpsilon(const AbstractResidue* residue) const override;                          \
    float getAmberCharge(const AbstractResidue* residue) const override;                           \
    oBinstream& Binoutput(oBinstream& os) const override;                                          \
  };
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE
#undef MOLBASE_AT_PICK
#undef MOLBASE_AT_BASES1
#undef MOLBASE_AT_BASES3
#undef MOLBASE_AT_BASES

// An atom type for a name outside the catalogue: one per key, made on demand and kept in
// gMiscAtomString. Its element predicates follow the first letter of its field; it is bonded
// to nothing and all its values are 0.
class at_Misc : public virtual t_Atom {
public:
  static constexpr int kCode = 82;
  static constexpr unsigned kTextMax = 4;

  // Copies at most four characters of each text (neither null) and registers the new type
  // under its key, replacing a type registered there before.
  at_Misc(const char* key, const char* field);
  // A copy is not registered.
  at_Misc(const at_Misc& other);
  at_Misc& operator=(const at_Misc& other);
  ~at_Misc() override;

  operator const char*() const override { return mField; }
  const char* getPDBRep() const override { return mField; }
  const char* getAmberRep() const override { return mField; }
  const char* getKey() const { return mKey; }

  bool is_Misc() const override { return true; }
  bool is_Carbon() const override { return GetFirstAlpha() == 'C'; }
  bool is_Hydrogen() const override { return GetFirstAlpha() == 'H'; }
  bool is_Nitrogen() const override { return GetFirstAlpha() == 'N'; }
  bool is_Phosphate() const override { return GetFirstAlpha() == 'P'; }
  bool is_Oxygen() const override { return GetFirstAlpha() == 'O'; }
  bool is_Sulfur() const override { return GetFirstAlpha() == 'S'; }
  bool is_Magnesium() const override { return GetFirstAlpha() == 'M'; }
  bool is_LonePair() const override { return GetFirstAlpha() == 'L'; }

  float getVDWR(const AbstractResidue*) const override { return 0; }
  float getAmberEpsilon(const AbstractResidue*) const override { return 0; }
  float getAmberCharge(const AbstractResidue*) const override { return 0; }
  oBinstream& Binoutput(oBinstream& os) const override;

  // The first letter of the field, NUL when it holds none.
  char GetFirstAlpha() const;

private:
  char mKey[kTextMax + 1];
  char mField[kTextMax + 1];
};

// The registry of misc atom types, by key. It lives to the end of the process, and so do the
// types it holds.
typedef std::map<const char*, t_Atom*, less_string> MiscAtomMap;
extern MiscAtomMap& gMiscAtomString;

// The type for an uncatalogued name: the one registered under key, else a new misc type of
// that key and field.
t_Atom* GetMiscAtomType(const char* key, const char* field);

// The 166 singletons, in the order of making: null until MolBaseInit.
#define ATOM_FAMILY(id, pdb, amber, code, charge) extern t_Atom* a_##id;
#define ATOM_TYPE(id, name, pdb, amber, code, families, radius, epsilon, charge, bonds)            \
  extern t_Atom* a_##id;
#include "molbase/AtomCatalogue.def"
#undef ATOM_FAMILY
#undef ATOM_TYPE

constexpr unsigned kAtomTypeCount = 166;
// The singleton variables in the order of making (&a_NucleicAcid first, &a_PSAZ last).
extern t_Atom** const gAtomTypeSlots[kAtomTypeCount];

// The singleton of a catalogued code, else null (82, the misc code, included).
t_Atom* AtomTypeOfCode(int code);

// Writes the type through its Binoutput; the type must not be null.
oBinstream& operator<<(oBinstream& os, const t_Atom* t);
// Reads a type: a catalogued code gives its singleton; 82, a key and a field give the misc
// type registered under the key (made when absent); any other code gives null, after its four
// bytes only. A key or field of more than four characters fails the stream and gives null.
iBinstream& operator>>(iBinstream& is, t_Atom*& t);

// Prepares the catalogue's rules and makes the 166 singletons in their order; called by
// MolBaseInit.
void MakeAtomTypes();

#endif
