// Residue conformation labels: the owned residue, equality, distance, binary and text forms.
#include "tesseldb/CLabel.h"

#include "molbase/CAtom.h"
#include "molbase/CException.h"
#include "molbase/CResidue.h"
#include "molbase/MolBase.h"
#include "tesseldb/LabelIO.h"

#include <cmath>
#include <memory>
#include <typeinfo>

namespace {
const char* const kSource = "src/CResL";
constexpr double kTwoPi = 6.283185307179586;

// The placed position of the residue's atom of that type; a missing atom is an internal error,
// not a position at the origin.
CPoint3D Position(const AbstractResidue& r, const t_Atom* type)
{
  AbstractResidue::ResidueConstIterator it = r.find(type);
  if (it == r.end())
    throw CIntLibException("Distance: residue ", kSource, __LINE__)
        << static_cast<const char*>(static_cast<const CResId&>(r)) << " has no atom "
        << static_cast<const char*>(*type) << ".";
  return *it;
}

// The H-N-CA-C and N-CA-C-O angles of an amino acid, unsigned, in radians.
void BackboneAngles(const AbstractResidue& r, double& a1, double& a2)
{
  CPoint3D h = Position(r, a_H), n = Position(r, a_N), ca = Position(r, a_CA), c = Position(r, a_C),
           o = Position(r, a_O);
  a1 = n.TorsionAngle(h, ca, c);
  a2 = ca.TorsionAngle(n, c, o);
}

// A copy of the residue in its own frame.
AbstractResidue* Framed(const AbstractResidue& r)
{
  AbstractResidue* copy = r.clone();
  copy->Align();
  return copy;
}

// The atoms that the distance of two nucleotides compares (owned by the caller).
AtomSet* ComparedAtomSet()
{
  return new atomset_and(new backbone_atom_set,
                         new atomset_and(new no_hydrogen_set, new no_O2p_atom_set));
}

double CircularDifference(double x, double y)
{
  double d = std::fabs(x - y);
  return std::fmin(d, kTwoPi - d);
}
} // namespace

CResL::CResL() : residue(new CResidue) {}

CResL::CResL(const CResL& other) : CLabel(other), residue(other.residue->clone()) {}

CResL::~CResL()
{
  delete residue;
}

CResL& CResL::operator=(const CResL& other)
{
  if (this != &other) {
    CLabel::operator=(other);
    AbstractResidue* copy = other.residue->clone();
    delete residue;
    residue = copy;
  }
  return *this;
}

void CResL::SetResidue(const AbstractResidue& r)
{
  AbstractResidue* copy = r.clone();
  delete residue;
  residue = copy;
}

t_Residue* CResL::GetResType() const
{
  return residue->GetType();
}

bool CResL::operator==(const CLabel& other) const
{
  if (!CLabel::operator==(other))
    return false;
  const CResL* o = dynamic_cast<const CResL*>(&other);
  return o && GetResType() == o->GetResType();
}

float CResL::Distance(const CLabel& other) const
{
  const CResL& o = dynamic_cast<const CResL&>(other);
  const t_Residue* type = GetResType();
  if (type && type->is_AminoAcid()) {
    double a1, a2, b1, b2;
    BackboneAngles(*residue, a1, a2);
    BackboneAngles(*o.residue, b1, b2);
    return static_cast<float>(CircularDifference(a1, b1) + CircularDifference(a2, b2));
  }
  // Each residue in its own frame: the frames are laid on each other, nothing is fitted.
  std::unique_ptr<AbstractResidue> mine(Framed(*residue));
  std::unique_ptr<AbstractResidue> theirs(Framed(*o.residue));
  AtomSet* atoms = ComparedAtomSet();
  const AbstractResidue& a = *mine;
  const AbstractResidue& b = *theirs;
  AbstractResidue::ResidueConstIterator endA = a.end(), endB = b.end();
  return rmsd(a.begin(atoms->clone()), endA, b.begin(atoms), endB);
}

void CResL::ComparedAtoms(std::vector<CPoint3D>& points, std::vector<const t_Atom*>& types) const
{
  points.clear();
  types.clear();
  std::unique_ptr<AbstractResidue> framed(Framed(*residue));
  const AbstractResidue& r = *framed;
  for (AbstractResidue::ResidueConstIterator it = r.begin(ComparedAtomSet()), end = r.end();
       it != end; ++it) {
    const CAtom& atom = *it;
    points.push_back(atom);
    types.push_back(atom.GetType());
  }
}

iBinstream& CResL::Read(iBinstream& is)
{
  if (!CLabel::Read(is))
    return is;
  // The residue reader builds the new local frame on top of the residue's placement: start
  // from the identity so that a used label reads the same frame as a fresh one.
  residue->Align();
  // Labels store only heavy atoms: validation puts back the hydrogens, lone pairs and the base
  // pseudo-atom that the generators and the pairing analysis rely on, as for every residue read.
  if (is >> *residue)
    residue->validate();
  return is;
}

oBinstream& CResL::Write(oBinstream& os) const
{
  CLabel::Write(os);
  return os << *residue;
}

std::ostream& CResL::Display(std::ostream& os) const
{
  CLabel::Display(os);
  os << "  Residue   :  " << NameOf(GetResType()) << std::endl;
  return os << "  Residue Id:  " << static_cast<const CResId&>(*residue) << std::endl;
}
