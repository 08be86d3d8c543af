// The residues of the tRNA structure 1EHZ, read once for the tests that need real residues.
#ifndef TESTS_NEXUS_TRNA_H
#define TESTS_NEXUS_TRNA_H

#include "molbase/CResidue.h"
#include "molbase/Pdbstream.h"
#include "../molbase/ResidueTestUtil.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trna {

typedef std::vector<std::unique_ptr<CResidue>> Residues;

inline const Residues& all()
{
  static const Residues residues = [] {
    izfPdbstream in(TEST_DATA_DIR "/pdb/1EHZ.pdb");
    return readResidues(in);
  }();
  return residues;
}

// The residue of chain A with that number.
inline const CResidue& residue(int number, char chain = 'A')
{
  for (const auto& r : all()) {
    const CResId& id = *r;
    if (id.GetChainId() == chain && id.GetResNo() == number)
      return *r;
  }
  throw std::runtime_error("1EHZ has no residue " + std::to_string(number));
}

} // namespace trna

#endif
