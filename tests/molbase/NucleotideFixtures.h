// Test helpers for computed hydrogens and validation: real nucleotides of a tRNA structure,
// residues made from their atoms, and the geometry of the atoms placed on them.
#ifndef TESTS_MOLBASE_NUCLEOTIDEFIXTURES_H
#define TESTS_MOLBASE_NUCLEOTIDEFIXTURES_H

#include "ResidueTestUtil.h"

#include "molbase/CResidue.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The residues of the tRNA-Phe file, read once.
inline const std::vector<std::unique_ptr<CResidue>>& tRNA()
{
  static const std::vector<std::unique_ptr<CResidue>> residues =
      readResidues(slurp(std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb"));
  return residues;
}

inline const CResidue& tRNAResidue(int number)
{
  for (const auto& r : tRNA())
    if (((const CResId&)*r).GetResNo() == number)
      return *r;
  throw std::runtime_error("no such residue in the fixture");
}

// The atoms of a residue in the model's frame, without the listed types.
inline std::vector<CAtom> atomsOf(const AbstractResidue& r,
                                  std::initializer_list<t_Atom*> without = {})
{
  std::vector<CAtom> atoms;
  for (auto it = r.begin(); it != r.end(); ++it) {
    bool skip = false;
    for (t_Atom* t : without)
      skip = skip || it->GetType() == t;
    if (!skip)
      atoms.push_back(*it);
  }
  return atoms;
}

// A new residue of that type from the atoms of a residue of the fixture, completed.
inline std::unique_ptr<CResidue> nucleotide(t_Residue* type, int number,
                                            std::initializer_list<t_Atom*> without = {})
{
  const CResidue& source = tRNAResidue(number);
  return std::make_unique<CResidue>(type, atomsOf(source, without), (const CResId&)source);
}

// Adenine 9, guanine 3, cytosine 2, uracil 6 of the tRNA.
constexpr int kAdenine = 9, kGuanine = 3, kCytosine = 2, kUracil = 6;
// Ribothymidine 54, which has the thymine methyl; without its O2' it is a thymidine.
constexpr int kThymine = 54;

inline double degrees(double radians)
{
  return radians * 180.0 / 3.14159265358979323846;
}

// The angle a-b-c in degrees.
inline double angle(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c)
{
  CPoint3D u = a - b, v = c - b;
  return degrees(std::acos(double(u * v) / (double(u.Length()) * v.Length())));
}

// The signed dihedral a-b-c-d in degrees.
inline double dihedral(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c, const CPoint3D& d)
{
  CPoint3D b1 = b - a, b2 = c - b, b3 = d - c;
  CPoint3D n1 = b1.Cross(b2), n2 = b2.Cross(b3);
  CPoint3D m = n1.Cross(b2 / b2.Length());
  return degrees(std::atan2(double(m * n2), double(n1 * n2)));
}

// The distance of p from the plane through a, b and c.
inline double offPlane(const CPoint3D& p, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c)
{
  CPoint3D n = (b - a).Cross(c - a);
  return std::fabs(double((p - a) * n)) / n.Length();
}

#endif
