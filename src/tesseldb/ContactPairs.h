// The residue pairs of a model that lie in contact, found by a sweep along the axes.
#ifndef TESSEL_CONTACTPAIRS_H
#define TESSEL_CONTACTPAIRS_H

#include <utility>
#include <vector>

class AbstractResidue;
class Model;

// Two residues are in contact when, along each axis, the gap between the ranges of their
// atoms' placed coordinates is at most this (overlapping ranges have no gap).
constexpr float kContactGap = 5.0f;

// The pairs in contact, each ordered by residue identifier (chain, number, insertion code;
// equal identifiers in model order), the pairs sorted by their first residue, then their
// second. Only residues whose x ranges lie within kContactGap are ever compared, so the cost
// follows the contacts rather than the number of residue pairs. The residues stay the model's.
std::vector<std::pair<AbstractResidue*, AbstractResidue*>> ContactPairs(Model& model);

#endif
