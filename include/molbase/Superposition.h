// Least-squares superposition over coordinates gathered once into contiguous arrays: a
// structure compared with many others is fetched and centred once, and each comparison runs
// over plain arrays (vectorised where the processor allows).
#ifndef MOLBASE_SUPERPOSITION_H
#define MOLBASE_SUPERPOSITION_H

#include "molbase/CPoint3D.h"
#include "molbase/CTransfo.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

// The coordinates of a list of atoms, as they stood when gathered, and about their centroid.
class CGatheredAtoms {
public:
  CGatheredAtoms() = default;
  // The atoms designated by [first, last): each element dereferences to an atom iterator, as
  // the ranges of rmsd_with_align.
  template <class It> CGatheredAtoms(It first, It last)
  {
    // Kept as long as the structure, often: no growth slack when the count is known.
    using Category = typename std::iterator_traits<It>::iterator_category;
    if constexpr (std::is_base_of<std::forward_iterator_tag, Category>::value)
      Reserve(std::size_t(std::distance(first, last)));
    for (; first != last; ++first) {
      const CPoint3D& p = **first;
      Add(p.x, p.y, p.z);
    }
    Finish();
  }
  // n points given as x, y, z triples.
  CGatheredAtoms(const float* xyz, std::size_t n) { Assign(xyz, n); }
  // Replaces the points, keeping the room already taken.
  void Assign(const float* xyz, std::size_t n);
  // Room for n points, taken at once.
  void Reserve(std::size_t n)
  {
    mX.reserve(n);
    mY.reserve(n);
    mZ.reserve(n);
  }
  // Point by point: Clear, Add each, then Finish before any use.
  void Clear()
  {
    mX.clear();
    mY.clear();
    mZ.clear();
  }
  void Add(float x, float y, float z)
  {
    mX.push_back(x);
    mY.push_back(y);
    mZ.push_back(z);
  }
  void Finish();

  std::size_t size() const { return mN; }
  const CPoint3D& Centroid() const { return mCentroid; }
  // The coordinates as gathered, one array per axis.
  const float* X() const { return mX.data(); }
  const float* Y() const { return mY.data(); }
  const float* Z() const { return mZ.data(); }

private:
  friend float AlignedRmsd(const CGatheredAtoms& moving, const CGatheredAtoms& fixed,
                           CTransfo* out);
  friend float RmsdAfter(const CGatheredAtoms& moving, const CTransfo& t,
                         const CGatheredAtoms& fixed);
  friend struct SuperpositionKernels;

  std::size_t mN = 0;
  CPoint3D mCentroid;
  // One array per axis: as gathered, and centred; the squared length of each centred point.
  // Floats only, so that a structure compared with many others stays small in the caches.
  std::vector<float> mX, mY, mZ;
  std::vector<float> mCx, mCy, mCz, mSquare;
};

// RMSD after the optimal rigid superposition of moving onto fixed, pairing their atoms by rank
// (the shorter length); out, when not null, receives the transform that superposes moving onto
// fixed. The same values as rmsd_with_align over the same atoms.
float AlignedRmsd(const CGatheredAtoms& moving, const CGatheredAtoms& fixed, CTransfo* out);
// RMSD between the atoms of moving, moved by t, and those of fixed, as gathered (pairs by rank,
// the shorter length).
float RmsdAfter(const CGatheredAtoms& moving, const CTransfo& t, const CGatheredAtoms& fixed);

namespace molbase_detail {
// The widest vectorised sums allowed (0 none, 1 AVX2, 2 AVX-512; the processor may have
// fewer); returns the previous choice. For tests that compare them with the plain loops.
int UseVectorSums(int level);
} // namespace molbase_detail

#endif
