// Small algorithm records shared by the library's users.
#ifndef MOLBASE_ALGO_H
#define MOLBASE_ALGO_H

namespace Algo {

// A residue's extent along one coordinate axis: the residue (a model position), and the least
// and the greatest coordinate of its atoms.
template <class Iterator> struct ResidueRange {
  Iterator residue;
  float min;
  float max;

  ResidueRange() : residue(), min(0), max(0) {}
  ResidueRange(Iterator r, float lo, float hi) : residue(r), min(lo), max(hi) {}
};

} // namespace Algo

#endif
