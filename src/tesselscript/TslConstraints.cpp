// Constraint statement nodes: construction, dispatch and printing.
#include "tesselscript/TslConstraints.h"

#include "tesselscript/TslPrint.h"
#include "tesselscript/TslVisitor.h"

// Builds, copies, dispatches and prints the constraint statements of a script. Adjacency and
// res_clash hold one generator and their limits directly; the others own a list of items, each
// with its residues and limits. A visitor enters through accept, which passes on only the node
// itself, so going on to the items is up to the visitor. Printing a list statement hands its
// keyword and items to the shared list printers, while the items write their own fields. Angle,
// distance and torsion items share the template below for storage and printing.
template <int N> void TslAtomBoundsStruc<N>::display(std::ostream& os) const
{
  for (int k = 0; k < N; ++k) {
    TslWriteResRef(os, *residues[k]);
    os << ':' << atoms[k] << ' ';
  }
  // No blank is written before minimum, because the loop already left one after the last atom.
  os << minimum << ' ' << maximum;
}

template <int N> void TslAtomBoundsStruc<N>::prettyDisplay(std::ostream& os, int indent) const
{
  TslNewLine(os, indent);
  display(os);
}

// The template's members are defined in this source file, so other sources can link only against
// the sizes instantiated here: 2 for distance, 3 for angle and 4 for torsion. An item with another
// number of atoms needs its own line.
template class TslAtomBoundsStruc<2>;
template class TslAtomBoundsStruc<3>;
template class TslAtomBoundsStruc<4>;

// adjacency

TslPStruct* TslAdjacencyCstStat::clone() const
{
  return new TslAdjacencyCstStat(*this);
}

// The body looks the same in every node but cannot move to a base class: the static type of *this
// picks the visit overload.
void TslAdjacencyCstStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// The generator is dereferenced without a check, so it must be set before the node is printed.
void TslAdjacencyCstStat::display(std::ostream& os) const
{
  os << "adjacency (";
  generator->display(os);
  os << ' ' << minimum << ' ' << maximum << ')';
}

void TslAdjacencyCstStat::prettyDisplay(std::ostream& os, int) const
{
  display(os);
  os << std::endl;
}

// angle

TslAngleCstStat::_AngleStruc::_AngleStruc(TslResRefStruc* first, std::string firstAtom,
                                          TslResRefStruc* second, std::string secondAtom,
                                          TslResRefStruc* third, std::string thirdAtom,
                                          float minimum, float maximum)
{
  // The arrays and bounds belong to the template base, which has no constructor taking them, so
  // they are filled in the body rather than in an initialiser list.
  residues[0].reset(first);
  residues[1].reset(second);
  residues[2].reset(third);
  atoms[0] = std::move(firstAtom);
  atoms[1] = std::move(secondAtom);
  atoms[2] = std::move(thirdAtom);
  // The parameters hide the members of the same name, so this-> is needed for the assignment to
  // reach the item.
  this->minimum = minimum;
  this->maximum = maximum;
}

// Items do not derive from TslPStruct and this accept is not virtual, so it has to be called on
// the concrete item type.
void TslAngleCstStat::_AngleStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// Inside the initialiser, items means the parameter. Replacing null with a new list here lets
// display, prettyDisplay and add dereference the member without a check.
TslAngleCstStat::TslAngleCstStat(TslList<_AngleStruc>* items)
    : items(items ? items : new TslList<_AngleStruc>)
{
}

TslPStruct* TslAngleCstStat::clone() const
{
  return new TslAngleCstStat(*this);
}

void TslAngleCstStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslAngleCstStat::display(std::ostream& os) const
{
  TslDisplayList(os, "angle", *items);
}

void TslAngleCstStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "angle", *items, indent);
}

void TslAngleCstStat::add(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
                          std::string secondAtom, TslResRefStruc* third, std::string thirdAtom,
                          float minimum, float maximum)
{
  // The item takes over the three residue pointers, so the caller must not delete them afterwards.
  // The bounds are stored as given, without being compared or swapped.
  items->emplace_back(new _AngleStruc(first, std::move(firstAtom), second, std::move(secondAtom),
                                      third, std::move(thirdAtom), minimum, maximum));
}

// res_clash

TslPStruct* TslClashCstStat::clone() const
{
  return new TslClashCstStat(*this);
}

void TslClashCstStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslClashCstStat::display(std::ostream& os) const
{
  os << "res_clash (";
  generator->display(os);
  // The flag only selects the keyword; the number follows either way. With vdw false and a
  // distance of 2.5 this writes " fixed_distance 2.5".
  os << (vdw ? " vdw_distance " : " fixed_distance ") << distance;
  // The numeric codes for atom set and hydrogens are turned back into script words by the shared
  // helper, so they must keep the meanings given at the fields.
  TslWriteAtomOptions(os, atomSet, hydrogen);
  os << ')';
}

void TslClashCstStat::prettyDisplay(std::ostream& os, int) const
{
  display(os);
  os << std::endl;
}

// cycle

void TslCycleCstStat::_CycleStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// With residues A1 and A2, a cutoff of 1.5 and 12 repeats, the item reads "A1 A2 1.5 12". Cycle
// items name whole residues, so unlike the atom-bound items they print no atom names.
void TslCycleCstStat::_CycleStruc::display(std::ostream& os) const
{
  TslWriteResRef(os, *first);
  os << ' ';
  TslWriteResRef(os, *second);
  os << ' ' << cutoff << ' ' << repeat;
}

void TslCycleCstStat::_CycleStruc::prettyDisplay(std::ostream& os, int indent) const
{
  TslNewLine(os, indent);
  display(os);
}

// As for angles, a null list becomes an empty one, which add and the printing methods rely on.
TslCycleCstStat::TslCycleCstStat(TslList<_CycleStruc>* items)
    : items(items ? items : new TslList<_CycleStruc>)
{
}

TslPStruct* TslCycleCstStat::clone() const
{
  return new TslCycleCstStat(*this);
}

void TslCycleCstStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslCycleCstStat::display(std::ostream& os) const
{
  TslDisplayList(os, "cycle", *items);
}

void TslCycleCstStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "cycle", *items, indent);
}

// Takes over both references. Their order matters, since the transform runs from first to second.
void TslCycleCstStat::add(TslResRefStruc* first, TslResRefStruc* second, float cutoff, int repeat)
{
  items->emplace_back(new _CycleStruc(first, second, cutoff, repeat));
}

// distance

TslDistCstStat::_DistStruc::_DistStruc(TslResRefStruc* first, std::string firstAtom,
                                       TslResRefStruc* second, std::string secondAtom,
                                       float minimum, float maximum)
{
  // Slot k of residues and slot k of atoms describe the same end of the distance, and display
  // pairs them by index.
  residues[0].reset(first);
  residues[1].reset(second);
  atoms[0] = std::move(firstAtom);
  atoms[1] = std::move(secondAtom);
  this->minimum = minimum;
  this->maximum = maximum;
}

void TslDistCstStat::_DistStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

TslDistCstStat::TslDistCstStat(TslList<_DistStruc>* items)
    : items(items ? items : new TslList<_DistStruc>)
{
}

TslPStruct* TslDistCstStat::clone() const
{
  return new TslDistCstStat(*this);
}

void TslDistCstStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslDistCstStat::display(std::ostream& os) const
{
  TslDisplayList(os, "distance", *items);
}

void TslDistCstStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "distance", *items, indent);
}

void TslDistCstStat::add(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
                         std::string secondAtom, float minimum, float maximum)
{
  items->emplace_back(
      new _DistStruc(first, std::move(firstAtom), second, std::move(secondAtom), minimum, maximum));
}

// relation

void TslRelationCstStat::_RelationStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslRelationCstStat::_RelationStruc::display(std::ostream& os) const
{
  TslWriteResRef(os, *first);
  os << ' ';
  TslWriteResRef(os, *second);
  os << ' ';
  query->display(os);
}

// Repeats the two references instead of calling display, so that the query can lay itself out with
// prettyDisplay at the same indentation. A change to the item's format has to be made in both
// methods.
void TslRelationCstStat::_RelationStruc::prettyDisplay(std::ostream& os, int indent) const
{
  TslNewLine(os, indent);
  TslWriteResRef(os, *first);
  os << ' ';
  TslWriteResRef(os, *second);
  os << ' ';
  query->prettyDisplay(os, indent);
}

// There is no add method for this statement: items are put straight into the list, so it must
// exist from construction on, even when null is passed.
TslRelationCstStat::TslRelationCstStat(TslList<_RelationStruc>* items)
    : items(items ? items : new TslList<_RelationStruc>)
{
}

TslPStruct* TslRelationCstStat::clone() const
{
  return new TslRelationCstStat(*this);
}

void TslRelationCstStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslRelationCstStat::display(std::ostream& os) const
{
  TslDisplayList(os, "relation", *items);
}

void TslRelationCstStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "relation", *items, indent);
}

// torsion

TslTorsionCstStat::_TorsionStruc::_TorsionStruc(TslResRefStruc* first, std::string firstAtom,
                                                TslResRefStruc* second, std::string secondAtom,
                                                TslResRefStruc* third, std::string thirdAtom,
                                                TslResRefStruc* fourth, std::string fourthAtom,
                                                float minimum, float maximum)
{
  // The four atoms keep the order of the arguments, which is also the order display prints. A
  // torsion depends on that order: exchanging only the two middle atoms, for example, describes a
  // different angle.
  residues[0].reset(first);
  residues[1].reset(second);
  residues[2].reset(third);
  residues[3].reset(fourth);
  atoms[0] = std::move(firstAtom);
  atoms[1] = std::move(secondAtom);
  atoms[2] = std::move(thirdAtom);
  atoms[3] = std::move(fourthAtom);
  this->minimum = minimum;
  this->maximum = maximum;
}

void TslTorsionCstStat::_TorsionStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

TslTorsionCstStat::TslTorsionCstStat(TslList<_TorsionStruc>* items)
    : items(items ? items : new TslList<_TorsionStruc>)
{
}

TslPStruct* TslTorsionCstStat::clone() const
{
  return new TslTorsionCstStat(*this);
}

void TslTorsionCstStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslTorsionCstStat::display(std::ostream& os) const
{
  TslDisplayList(os, "torsion", *items);
}

void TslTorsionCstStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "torsion", *items, indent);
}

void TslTorsionCstStat::add(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
                            std::string secondAtom, TslResRefStruc* third, std::string thirdAtom,
                            TslResRefStruc* fourth, std::string fourthAtom, float minimum,
                            float maximum)
{
  // The strings are moved into the new item, while the four residue pointers pass to its owning
  // slots; the list element then owns the item itself.
  items->emplace_back(new _TorsionStruc(first, std::move(firstAtom), second, std::move(secondAtom),
                                        third, std::move(thirdAtom), fourth, std::move(fourthAtom),
                                        minimum, maximum));
}
