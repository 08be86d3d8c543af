// What the constraint classes share: atoms looked up in holder residues, the residue and
// atom-type fields of their records, and the pieces of their texts.
#ifndef TESSEL_CSTSUPPORT_H
#define TESSEL_CSTSUPPORT_H

#include "tesselgen/CResHolder.h"

#include "molbase/AbstractResidue.h"

#include <initializer_list>
#include <ostream>

class iBinstream;
class oBinstream;

namespace cst {

// The atom of that type in the residue. False, leaving atom as it was, when the residue has
// none (or the type is null).
bool FindAtom(Model::model_iterator residue, const t_Atom* type,
              AbstractResidue::ResidueIterator& atom);

// An atom that a constraint looks up: its residue, its type and where the atom goes.
struct AtomSlot {
  Model::model_iterator residue;
  const t_Atom* type;
  AbstractResidue::ResidueIterator* atom;
};

// Looks the atoms up in order and returns the first slot whose atom is missing, or null when
// every atom was found.
const AtomSlot* FindAtoms(std::initializer_list<AtomSlot> slots);

// FindAtoms; a missing atom is reported on gOut (level 2): "<what>: residue <id> has no atom
// <name>; the constraint fails every evaluation.". True when every atom was found.
bool ResolveOrWarn(const char* what, std::initializer_list<AtomSlot> slots);

// The placed-residue set of the given residues; a residue named twice is in it once.
ResidueSet SetOf(std::initializer_list<Model::model_iterator> residues);

// The identifier of a holder residue.
const CResId& IdOf(Model::model_iterator residue);

// Whether b is the residue after a in a's chain (its number one higher), so that the O3' of a
// links to the P of b.
bool Follows(const CResId& a, const CResId& b);

// A holder residue in its text form. The stream keeps its number format: the residue's text
// leaves fixed notation behind (from its placement), which the constraint texts do not want.
struct ResidueText {
  Model::model_iterator residue;
};
std::ostream& operator<<(std::ostream& os, const ResidueText& r);

// The type's name; "(none)" for a constraint made by the factory and not yet read.
const char* NameOf(const t_Atom* type);

// A value that the texts print in the stream's default double form.
inline double Shown(float v)
{
  return static_cast<double>(v);
}

// An angle of radians, shown in degrees.
double Degrees(float radians);

// A square root of a stored square, shown.
double Root(float square);

// The identifier of the residue, then the code of the type.
void WriteAtomRef(oBinstream& os, Model::model_iterator residue, const t_Atom* type);

// An atom-type code of a record. A code of no type throws CLibException "Corrupt <what>
// record: unknown atom type.", as a truncated record throws "Truncated or corrupt <what>
// record.".
t_Atom* ReadAtomType(iBinstream& is, const char* what);

} // namespace cst

#endif
