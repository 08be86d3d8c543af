// What the constraint classes share: atom lookup, record fields and text pieces.
#include "tesselgen/CstSupport.h"

#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CPoint3D.h"
#include "molbase/Messagestream.h"

#include <cmath>

namespace cst {

bool FindAtom(Model::model_iterator residue, const t_Atom* type,
              AbstractResidue::ResidueIterator& atom)
{
  if (type == nullptr)
    return false;
  AbstractResidue::ResidueIterator found = residue->find(type);
  if (found == residue->end())
    return false;
  atom = found;
  return true;
}

const AtomSlot* FindAtoms(std::initializer_list<AtomSlot> slots)
{
  // Stops at the first miss: atoms of earlier slots are already set, later ones are untouched. The
  // returned pointer refers to the caller's list, so it must not be kept after a braced argument's
  // full expression ends.
  for (const AtomSlot& slot : slots)
    if (!FindAtom(slot.residue, slot.type, *slot.atom))
      return &slot;
  return nullptr;
}

bool ResolveOrWarn(const char* what, std::initializer_list<AtomSlot> slots)
{
  const AtomSlot* missing = FindAtoms(slots);
  if (missing)
    gOut->setLevel(2) << what << ": residue " << IdOf(missing->residue) << " has no atom "
                      << NameOf(missing->type) << "; the constraint fails every evaluation."
                      << std::endl;
  return missing == nullptr;
}

ResidueSet SetOf(std::initializer_list<Model::model_iterator> residues)
{
  return ResidueSet(residues);
}

const CResId& IdOf(Model::model_iterator residue)
{
  return *residue;
}

bool Follows(const CResId& a, const CResId& b)
{
  // The number is widened before adding 1, so the largest residue number cannot overflow. In one
  // chain 41 and 42 give true, 42 and 41 false: the order of the arguments matters.
  return a.GetChainId() == b.GetChainId() &&
         static_cast<long long>(a.GetResNo()) + 1 == b.GetResNo();
}

std::ostream& operator<<(std::ostream& os, const ResidueText& r)
{
  std::ios_base::fmtflags flags = os.flags();
  std::streamsize precision = os.precision();
  os << *r.residue;
  os.flags(flags);
  os.precision(precision);
  return os;
}

const char* NameOf(const t_Atom* type)
{
  return type ? static_cast<const char*>(*type) : "(none)";
}

double Degrees(float radians)
{
  return static_cast<double>(RadToDegree(radians));
}

double Root(float square)
{
  // The square must not be negative, or the result is NaN; a stored 9 shows as 3.
  return std::sqrt(static_cast<double>(square));
}

void WriteAtomRef(oBinstream& os, Model::model_iterator residue, const t_Atom* type)
{
  // The residue goes first and the type code second; ReadAtomType reads only the second part, so a
  // reader must take the residue before calling it.
  WriteResidueRef(os, residue);
  os << type;
}

t_Atom* ReadAtomType(iBinstream& is, const char* what)
{
  t_Atom* type = nullptr;
  is >> type;
  // Checked before the null test, so that a truncated record is reported as such and not as an
  // unknown atom type.
  CheckRecord(is, what);
  if (type == nullptr)
    throw CLibException("Corrupt ") << what << " record: unknown atom type.";
  return type;
}

} // namespace cst
