// RNA fixtures for the pairing tests: bases with their hydrogens and lone pairs, and an A-form
// duplex generated from the standard base geometry and the A-RNA fibre model.
#ifndef TESTS_NEXUS_RNAFIXTURES_H
#define TESTS_NEXUS_RNAFIXTURES_H

#include "BaseGeometry.h"

#include "molbase/CResidue.h"

#include <memory>
#include <string>
#include <vector>

namespace fixture {

// A residue of the base placed by frame, with its base hydrogens and lone pairs. type, when
// given, replaces the RNA type of the base.
inline std::unique_ptr<AbstractResidue> makeBase(char base, const Frame& frame, const CResId& id,
                                                 t_Residue* type = nullptr)
{
  std::unique_ptr<AbstractResidue> r(
      new CResidue(type ? type : rnaType(base), placeBase(base, frame), id));
  r->addHydrogens();
  r->addLP();
  return r;
}

// An antiparallel duplex: strand I (chain A, numbered from 1) with the bases of the first
// letters, strand II (chain B) with their partners; strandII[i] pairs with strandI[i], and
// chain B is numbered 1 from its 5' end, which pairs with the last pair.
struct Duplex {
  std::vector<std::unique_ptr<AbstractResidue>> strandI;
  std::vector<std::unique_ptr<AbstractResidue>> strandII;
};

// pairs: one two-letter word per base pair, strand-I base first ("GC", "AU", "GU", ...).
inline Duplex makeDuplex(const std::vector<std::string>& pairs)
{
  Duplex d;
  int n = int(pairs.size());
  for (int i = 0; i < n; ++i) {
    char first = pairs[i][0], second = pairs[i][1];
    Frame f = pairFrame(i);
    d.strandI.push_back(makeBase(first, f, CResId(i + 1, 'A', ' ')));
    d.strandII.push_back(
        makeBase(second, f * partnerFrame(first, second), CResId(n - i, 'B', ' ')));
  }
  return d;
}

} // namespace fixture

#endif
