// Atoms (a point with a type and an alternate location) and atom sets, the predicates on atom
// types.
#ifndef MOLBASE_CATOM_H
#define MOLBASE_CATOM_H

#include "molbase/AtomType.h"
#include "molbase/CPoint3D.h"

#include <iosfwd>

class iBinstream;
class oBinstream;

class CAtom : public CPoint3D {
public:
  CAtom() = default;
  CAtom(float x, float y, float z, t_Atom* type) : CPoint3D(x, y, z), mType(type) {}
  CAtom(const CAtom&) = default;
  CAtom& operator=(const CAtom&) = default;
  ~CAtom() override = default;

  // A new copy owned by the caller.
  virtual CAtom* clone() const;

  // Keeps the serial.
  void SetAll(float nx, float ny, float nz, t_Atom* type, char altLoc);

  t_Atom* GetType() const { return mType; }
  char GetAltLoc() const { return mAltLoc; }
  void SetAltLoc(char altLoc) { mAltLoc = altLoc; }
  // The serial number under which the PDB writer last wrote the atom; the writer sets it on
  // the constant atoms it is given.
  int GetSerial() const { return mSerial; }
  void SetSerial(int serial) const { mSerial = serial; }

private:
  t_Atom* mType = nullptr; // not owned; null until the atom has a type
  char mAltLoc = ' ';
  mutable int mSerial = 0;
};

// The point, a blank, the type's name, a blank and the alternate location; no line end. An
// atom without a type shows "(none)" for its name.
std::ostream& operator<<(std::ostream& os, const CAtom& a);
// The point, the type and the alternate location; the serial does not travel. An atom without
// a type is written with the code 0, which reads back as no type.
oBinstream& operator<<(oBinstream& os, const CAtom& a);
// Sets the point, the type (null for a code of no type) and the alternate location; the serial
// stays as it was.
iBinstream& operator>>(iBinstream& is, CAtom& a);

// A predicate on atoms that judges by the atom's type alone. Whoever holds a set owns it;
// copies are made with clone.
class AtomSet {
public:
  virtual ~AtomSet() = default;
  virtual bool operator()(const CAtom& atom) const = 0;
  virtual operator const char*() const = 0;
  // A new copy owned by the caller.
  virtual AtomSet* clone() const = 0;
  // The tag (and the operands of a conjunction).
  virtual oBinstream& BinOutput(oBinstream& os) const = 0;
};

// The sets without state: class, name, tag, and whether a type is accepted. A set that looks at
// the type rejects an atom without one.
#define MOLBASE_ATOM_SETS(X)                                                                       \
  X(all_atom_set, "all", 3, true)                                                                  \
  X(base_atom_set, "base_only", 4, t->is_SideChain())                                              \
  X(backbone_atom_set, "backbone_only", 5, t->is_Backbone())                                       \
  X(pse_atom_set, "pse_only", 6, t->is_C1p() || t->is_PSY() || t->is_PSZ())                        \
  X(no_hydrogen_set, "no_hydrogen", 7, !t->is_Hydrogen())                                          \
  X(no_pse_lp_atom_set, "no_pse_lp", 8, !t->is_Pseudo() && !t->is_LonePair())                      \
  X(no_O2p_atom_set, "no_O2p", 9, !t->is_O2p())

#define MOLBASE_DECLARE_ATOM_SET(cls, name, tag, accepts)                                          \
  class cls : public AtomSet {                                                                     \
  public:                                                                                          \
    static constexpr char kTag = tag;                                                              \
    cls() = default;                                                                               \
    cls(const cls&) = default;                                                                     \
    bool operator()(const CAtom& atom) const override;                                             \
    operator const char*() const override { return name; }                                         \
    AtomSet* clone() const override { return new cls(*this); }                                     \
    oBinstream& BinOutput(oBinstream& os) const override;                                          \
  };
MOLBASE_ATOM_SETS(MOLBASE_DECLARE_ATOM_SET)
#undef MOLBASE_DECLARE_ATOM_SET

// Accepts an atom when both operands do (the second is asked only when the first accepts).
// Owns its operands. Its name is the operands' names joined by one blank, cut to 255
// characters.
class atomset_and : public AtomSet {
public:
  static constexpr char kTag = 2;
  static constexpr unsigned kNameMax = 255;
  // Deepest nesting of conjunctions the binary reader takes: far beyond any set a program
  // builds, and far within the stack of any thread.
  static constexpr int kNestMax = 1000;

  // Takes ownership of both operands, neither null.
  atomset_and(AtomSet* first, AtomSet* second);
  atomset_and(const atomset_and& other);
  atomset_and& operator=(const atomset_and& other);
  ~atomset_and() override;

  bool operator()(const CAtom& atom) const override;
  // Rewritten on every request; valid until the set is assigned to or destroyed.
  operator const char*() const override;
  AtomSet* clone() const override { return new atomset_and(*this); }
  oBinstream& BinOutput(oBinstream& os) const override;

private:
  AtomSet* mFirst;
  AtomSet* mSecond;
  mutable char* mName = nullptr;
};

// Writes the set through its BinOutput; the set must not be null.
oBinstream& operator<<(oBinstream& os, const AtomSet* set);
// Reads a set into the pointer, owned by the caller. A tag of no set (at any depth) leaves
// the pointer as it was; a conjunction whose operand cannot be read, or nested more than
// atomset_and::kNestMax deep, also fails the stream.
iBinstream& operator>>(iBinstream& is, AtomSet*& set);

#endif
