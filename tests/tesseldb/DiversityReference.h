// The diversity order as it was first built: every pair distance computed once into a float
// triangle, the filter walking label by label. Kept to check the linear-memory order against it
// and to measure the two side by side.
#ifndef TESSEL_DIVERSITYREFERENCE_H
#define TESSEL_DIVERSITYREFERENCE_H

#include "tesseldb/DiversitySort.h"

#include "molbase/Messagestream.h"
#include "molbase/SymmetricalMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <vector>

// Reorders `items` so that its first n form a diverse choice, and sets `sortedCount` to that n.
// dist(a, b) is the distance of a with b as argument (a is the one asked). The first
// `sortedCount` items stay in front; items are dropped only when nothing was sorted yet.
// Progress goes to gOut at level 3. Exceptions of dist pass through, the order unchanged
// except for the items that the filter already dropped.
//
// The distances are computed once into one float triangle (m(m-1)/2 values, the only
// quadratic storage); every other array is linear. The sums of similarities to the chosen and
// to the other items are kept per item and updated as each item is chosen, so a choice costs
// O(m) rather than the O(m^2) of summing afresh.
template <class T, class Dist>
void DiversitySortReference(std::vector<T>& items, unsigned int& sortedCount, unsigned int n,
                            Dist dist)
{
  Messagestream& out = *gOut;
  out.setLevel(3) << "Sorting [" << items.size() << "], please wait..." << std::endl;
  if (items.size() <= 2) {
    sortedCount = static_cast<unsigned int>(items.size());
    return;
  }

  if (sortedCount == 0) {
    out.setLevel(3) << "After filtering of redundency: " << std::flush;
    std::vector<T> kept;
    kept.reserve(items.size());
    std::size_t k = 0;
    try {
      for (; k < items.size(); ++k) {
        bool redundant = false;
        for (const T& earlier : kept)
          if (dist(items[k], earlier) < kRedundancyDistance) {
            redundant = true;
            break;
          }
        if (!redundant)
          kept.push_back(items[k]);
      }
    } catch (...) {
      // The labels already found redundant are gone; the others keep their order.
      kept.insert(kept.end(), items.begin() + static_cast<std::ptrdiff_t>(k), items.end());
      items.swap(kept);
      throw;
    }
    items.swap(kept);
    out.setLevel(3) << "[" << items.size() << "]" << std::endl;
  }

  const std::size_t m = items.size();
  const std::size_t want = std::min<std::size_t>(n, m);
  const std::size_t keep = std::min<std::size_t>(sortedCount, m);

  out.setLevel(3) << "Computing the distance matrix" << std::endl;
  std::vector<float> tri(m > 1 ? m * (m - 1) / 2 : 0);
  for (std::size_t a = 0, k = 0; a < m; ++a)
    for (std::size_t b = a + 1; b < m; ++b, ++k)
      tri[k] = dist(items[a], items[b]);

  out.setLevel(3) << "Computing the scale factor" << std::endl;
  double sum = 0;
  for (float d : tri)
    sum += d;
  sum *= 2; // each unordered pair counts for both of its orders
  double mean = sum / (static_cast<double>(m) * static_cast<double>(m) - static_cast<double>(m));
  out.setLevel(3) << "mean_dist = " << mean << std::endl;
  float scale = static_cast<float>(mean / 5.0);

  out.setLevel(3) << "Computing contribution" << std::endl;
  for (float& d : tri) {
    float r = d / scale;
    d = static_cast<float>(std::exp(-0.5 * static_cast<double>(r * r)));
  }
  auto w = [&](std::size_t i, std::size_t j) {
    return i < j ? tri[SymmetricalMatrix<float>::Index(i, j, m)]
                 : tri[SymmetricalMatrix<float>::Index(j, i, m)];
  };

  out.setLevel(3) << "Building the list" << std::flush;
  std::vector<T> clone;
  clone.swap(items);
  items.reserve(m);
  std::vector<char> chosen(m, 0);
  // rowSum[c]: similarity of c to every other item; inSum[c]: to the chosen ones. The
  // similarity to the unchosen others is their difference.
  std::vector<double> rowSum(m, 0.0), inSum(m, 0.0);
  for (std::size_t a = 0, k = 0; a < m; ++a)
    for (std::size_t b = a + 1; b < m; ++b, ++k) {
      rowSum[a] += tri[k];
      rowSum[b] += tri[k];
    }
  auto choose = [&](std::size_t x) {
    items.push_back(clone[x]);
    chosen[x] = 1;
    for (std::size_t c = 0; c < m; ++c)
      if (c != x)
        inSum[c] += w(c, x);
  };
  auto sigmoid = [](double s) {
    float f = static_cast<float>(1.0 / (1.0 + std::exp(-s)));
    return std::isnan(f) ? 0.0f : f;
  };

  for (std::size_t x = 0; x < keep; ++x) {
    choose(x);
    out.setLevel(3) << '-' << std::flush;
  }
  for (std::size_t round = keep; round < want; ++round) {
    // On equal scores the lowest index wins: only a strictly greater score replaces.
    float best = -FLT_MAX;
    std::size_t winner = 0;
    for (std::size_t c = 0; c < m; ++c) {
      if (chosen[c])
        continue;
      double sIn = inSum[c];
      float score = sigmoid(rowSum[c] - sIn) - sigmoid(sIn);
      if (score > best) {
        best = score;
        winner = c;
      }
    }
    choose(winner);
    out.setLevel(3) << '.' << std::flush;
  }

  std::size_t left = 0;
  for (std::size_t c = 0; c < m; ++c)
    if (!chosen[c]) {
      items.push_back(clone[c]);
      ++left;
    }
  out.setLevel(3) << "(" << left << " left)" << std::endl;
  sortedCount = static_cast<unsigned int>(want);
}

#endif
