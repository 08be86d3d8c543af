// Shared pieces of the constraint tests: residues built atom by atom at exact coordinates,
// record round trips through the constraint factory, and captured texts.
#ifndef TESSEL_TESTS_CSTFIXTURES_H
#define TESSEL_TESTS_CSTFIXTURES_H

#include "GenFixtures.h"

#include "molbase/CResidue.h"
#include "molbase/ResidueType.h"

#include <iterator>

struct AtomAt {
  t_Atom* type;
  float x, y, z;
};

// Appends a residue of the given atoms (identity placement, so the placed atoms are exactly the
// coordinates given) and returns its place in the holder.
inline Model::model_iterator AddBuilt(CResHolder& holder, int number,
                                      std::initializer_list<AtomAt> atoms, t_Residue* type = r_rA,
                                      char chain = 'A')
{
  CResidue* r = new CResidue;
  *r = CResId(number, chain);
  r->setType(type);
  for (const AtomAt& a : atoms)
    r->insert(CAtom(a.x, a.y, a.z, a.type));
  holder.push_back(r);
  return std::prev(holder.end());
}

// What a writer puts on a text stream.
inline std::string Shown(const std::function<void(std::ostream&)>& write)
{
  std::ostringstream os;
  write(os);
  return os.str();
}

inline std::string Record(const CConstraint& c)
{
  return Encoded([&](oBinstream& os) { c.Write(os); });
}

// A whole record read back through the factory and Read.
inline std::unique_ptr<CConstraint> ReadBack(const std::string& bytes, CResHolder& holder)
{
  std::stringbuf sb(bytes);
  iBinstream in(&sb);
  return std::unique_ptr<CConstraint>(ReadConstraint(in, holder));
}

// The message of an exception as its output operator writes it.
template <class E> std::string MessageOf(const E& e)
{
  std::ostringstream os;
  os << e;
  return os.str();
}

#endif
