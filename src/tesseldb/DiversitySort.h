// The diversity ordering of label sets: redundancy filter, scale, greedy choice, in memory
// linear in the number of labels.
#ifndef TESSEL_DIVERSITYSORT_H
#define TESSEL_DIVERSITYSORT_H

#include "tesseldb/DiversityWeights.h"
#include "tesseldb/WorkerPool.h"

#include "molbase/Messagestream.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <ostream>
#include <vector>

// Labels closer than this to an earlier label are dropped from a set sorted for the first time.
constexpr float kRedundancyDistance = 0.25f;

// The order is defined on the pair distances d(a, b) (a the label asked, the earlier of the two
// unless said otherwise), the similarity w = exp(-(d / scale)^2 / 2) rounded to float, and, for
// each candidate c, the sum over the others in index order (R) and over the chosen in the order
// of choice (I), in double; a choice takes the candidate of highest
// sigmoid(R - I) - sigmoid(I) (each rounded to float), the lowest index on equal scores.
//
// No pair value is stored. A metric gives the exact distance of two items, bit for bit the label
// distance, and, kLanes pairs at a time, a value with a bound of its difference from the exact
// one (a metric without a fast form gives the exact value with bound 0). The sums are kept in
// the fast values with a bound of their error; a choice computes every candidate's score
// interval, and only the candidates whose interval reaches the best lower end are made exact
// (their sums recomputed from exact distances in the defining order). So the choice is that of
// the exact sums, while nearly every distance is a fast one.
//
// Metric interface (indices are those of the items as given to DiversitySort):
//   float Exact(std::size_t asked, std::size_t arg) const;
//   void Fast(const std::size_t asked[kLanes], const std::size_t arg[kLanes], float d[kLanes],
//             float bound[kLanes]) const;
//   float TurnBound(std::size_t a, std::size_t b) const; // |d(a, b) - d(b, a)| at most
//   float TurnBoundMax() const;                          // ... for any a and b
//   bool HasFast() const; unsigned int Threads() const;

namespace diversity {

// Pairs per call of a metric's fast distance, and per block of similarities.
constexpr std::size_t kLanes = 8;
constexpr std::size_t kBlock = 256;
// Similarities kept at most (64 MiB) for a metric without a fast form: beyond, each choice
// computes the distances to it again, and memory stays linear.
constexpr std::size_t kTriangleMax = std::size_t(1) << 24;

// Pairs of a set for each thread started: a smaller set is sorted on fewer threads, as starting
// one costs more than its share of the fast distances. The order is that of the exact sums
// whichever thread adds which fast one, so the count changes nothing but the time.
constexpr std::size_t kPairsPerThread = std::size_t(1) << 13;

inline unsigned int PoolThreads(unsigned int wanted, std::size_t items)
{
  const std::size_t useful = std::max<std::size_t>(1, items * (items - 1) / 2 / kPairsPerThread);
  return static_cast<unsigned int>(std::min<std::size_t>(wanted, useful));
}

inline float Sigmoid(double s)
{
  float f = static_cast<float>(1.0 / (1.0 + std::exp(-s)));
  return std::isnan(f) ? 0.0f : f;
}

inline float Score(double rowSum, double inSum)
{
  return Sigmoid(rowSum - inSum) - Sigmoid(inSum);
}

// A metric on items through a distance function, one thread, without a fast form.
template <class T, class Dist> class FunctionMetric {
public:
  FunctionMetric(const std::vector<T>& items, Dist dist) : mItems(items), mDist(dist) {}
  float Exact(std::size_t a, std::size_t b) const { return mDist(mItems[a], mItems[b]); }
  // The lanes that callers fill up repeat the last pair or the first one: each pair is
  // computed once, as a distance may cost a superposition.
  void Fast(const std::size_t a[kLanes], const std::size_t b[kLanes], float d[kLanes],
            float bound[kLanes]) const
  {
    for (std::size_t k = 0; k < kLanes; ++k) {
      if (k > 0 && a[k] == a[k - 1] && b[k] == b[k - 1])
        d[k] = d[k - 1];
      else if (k > 0 && a[k] == a[0] && b[k] == b[0])
        d[k] = d[0];
      else
        d[k] = Exact(a[k], b[k]);
      bound[k] = 0;
    }
  }
  float TurnBound(std::size_t, std::size_t) const { return 0; }
  float TurnBoundMax() const { return 0; }
  bool HasFast() const { return false; }
  unsigned int Threads() const { return 1; }

private:
  std::vector<T> mItems;
  Dist mDist;
};

template <class Metric> class Sorter {
public:
  // bandThreads sets the filter's band, and so how its sums round: the metric's thread count,
  // whatever threads the pool has.
  Sorter(const Metric& metric, WorkerPool& pool, unsigned int bandThreads)
      : mMetric(metric), mPool(pool), mBandThreads(bandThreads)
  {
  }

  // The filter (fresh sets) and the mean in one pass: the kept indices and the sum of d over
  // the kept pairs, each pair once. Every candidate meets the kept labels before its band in
  // parallel, then those of its band in order.
  double FilterAndTotal(std::vector<std::size_t>& kept, std::size_t count, bool filter)
  {
    const std::size_t band = 16 * static_cast<std::size_t>(mBandThreads);
    std::vector<char> redundant(band);
    std::vector<double> column(band);
    double total = 0;
    kept.clear();
    for (std::size_t first = 0; first < count; first += band) {
      std::size_t size = std::min(band, count - first);
      const std::size_t before = kept.size();
      mPool.Run(size, [&](std::size_t i, unsigned int) {
        // In locals: neighbouring entries of the two vectors belong to other threads.
        // One sum per lane, added in lane order at the end: the same for any thread count.
        bool close = false;
        double sum[kLanes] = {};
        const std::size_t k = first + i;
        const float clear = mMetric.TurnBoundMax();
        std::size_t asked[kLanes], arg[kLanes];
        float d[kLanes], bound[kLanes];
        for (std::size_t j = 0; j < before && !close; j += kLanes) {
          std::size_t lanes = std::min<std::size_t>(kLanes, before - j);
          for (std::size_t l = 0; l < kLanes; ++l) {
            asked[l] = kept[j + std::min(l, lanes - 1)];
            arg[l] = k;
          }
          mMetric.Fast(asked, arg, d, bound);
          bool far = true;
          for (std::size_t l = 0; l < kLanes; ++l) {
            sum[l] += l < lanes ? d[l] : 0.0f;
            far = far && std::fabs(d[l] - kRedundancyDistance) > bound[l] + clear &&
                  d[l] > kRedundancyDistance;
          }
          for (std::size_t l = 0; filter && !far && l < lanes; ++l)
            if (Close(k, asked[l], d[l], bound[l])) {
              close = true;
              break;
            }
        }
        redundant[i] = close;
        double total = 0;
        for (double part : sum)
          total += part;
        column[i] = total;
      });
      for (std::size_t i = 0; i < size; ++i) {
        if (redundant[i])
          continue;
        const std::size_t k = first + i;
        bool close = false;
        for (std::size_t j = before; j < kept.size() && !close; ++j) {
          float d, bound;
          One(kept[j], k, d, bound);
          column[i] += d;
          close = filter && Close(k, kept[j], d, bound);
        }
        if (!close) {
          kept.push_back(k);
          total += column[i];
        }
      }
    }
    return total;
  }

  // The row sums R of every position of idx and their error bounds: fast ones, or exact with
  // bound 0 for a metric without a fast form.
  void RowSums(const std::vector<std::size_t>& idx, float scale)
  {
    const std::size_t m = idx.size();
    if (!mMetric.HasFast()) {
      // Exact distances only: each pair once, every row summed in index order as defined, so
      // the sums are exact and no choice has to make them so again. The similarities are kept
      // for the choices where they fit in kTriangleMax.
      mRow.assign(m, 0.0);
      mRowErr.assign(m, 0.0);
      const std::size_t pairs = m * (m - 1) / 2;
      mTriangle.clear();
      if (pairs <= kTriangleMax)
        mTriangle.reserve(pairs);
      for (std::size_t a = 0; a < m; ++a)
        for (std::size_t b = a + 1; b < m; ++b) {
          const float w = DiversityWeight(mMetric.Exact(idx[a], idx[b]), scale);
          mRow[a] += w;
          mRow[b] += w;
          if (pairs <= kTriangleMax)
            mTriangle.push_back(w);
        }
      return;
    }
    const unsigned int threads = mPool.size();
    std::vector<double> local(2 * m * threads, 0.0);
    const std::size_t rowsPerItem = 8;
    mPool.Run((m + rowsPerItem - 1) / rowsPerItem, [&](std::size_t item, unsigned int thread) {
      double* sum = &local[2 * m * thread];
      double* err = sum + m;
      std::size_t asked[kLanes], arg[kLanes];
      float d[kBlock], bound[kBlock], w[kBlock], wb[kBlock];
      for (std::size_t a = item * rowsPerItem; a < std::min(m, (item + 1) * rowsPerItem); ++a) {
        double rowSum = 0, rowErr = 0;
        for (std::size_t first = a + 1; first < m; first += kBlock) {
          const std::size_t count = std::min(kBlock, m - first);
          for (std::size_t b = 0; b < count; b += kLanes) {
            std::size_t lanes = std::min<std::size_t>(kLanes, count - b);
            for (std::size_t l = 0; l < kLanes; ++l) {
              asked[l] = idx[a];
              arg[l] = idx[first + b + std::min(l, lanes - 1)];
            }
            mMetric.Fast(asked, arg, d + b, bound + b);
          }
          DiversityWeights(d, bound, count, scale, w, wb);
          // Partial sums in any order: the bound holds the rounding.
          double part[4] = {}, partErr[4] = {};
          for (std::size_t b = 0; b < count; ++b) {
            part[b % 4] += w[b];
            partErr[b % 4] += wb[b];
            sum[first + b] += w[b];
            err[first + b] += wb[b];
          }
          rowSum += (part[0] + part[1]) + (part[2] + part[3]);
          rowErr += (partErr[0] + partErr[1]) + (partErr[2] + partErr[3]);
        }
        sum[a] += rowSum;
        err[a] += rowErr;
      }
    });
    mRow.assign(m, 0.0);
    mRowErr.assign(m, 0.0);
    for (unsigned int t = 0; t < threads; ++t)
      for (std::size_t c = 0; c < m; ++c) {
        mRow[c] += local[2 * m * t + c];
        mRowErr[c] += local[2 * m * t + m + c];
      }
    // Both sums of m terms round by at most m units of 2^-53 of their size.
    for (std::size_t c = 0; c < m; ++c)
      mRowErr[c] = mRowErr[c] * 1.01 + 2.0 * m * 1.2e-16 * (std::fabs(mRow[c]) + mRowErr[c]);
  }

  // Positions of idx in the order of choice: the first keep as they are, then up to want.
  // progress(c) is called after each choice with '-' or '.'.
  template <class Progress>
  std::vector<std::size_t> Choose(const std::vector<std::size_t>& idx, float scale,
                                  std::size_t keep, std::size_t want, Progress progress)
  {
    const std::size_t m = idx.size();
    mIdx = &idx;
    mScale = scale;
    mChosen.assign(m, 0);
    mIn.assign(m, 0.0);
    mInErr.assign(m, 0.0);
    mInTerms.assign(m, 0);
    mExactIn.assign(m, 0.0);
    mExactInCount.assign(m, 0);
    mLo.assign(m, 0.0f);
    mHi.assign(m, 0.0f);
    std::vector<std::size_t> order;
    order.reserve(want);
    std::size_t added = 0; // choices already in the fast in-sums
    const std::size_t chunk = 256;
    const std::size_t chunks = (m + chunk - 1) / chunk;
    std::vector<float> chunkBest(chunks);
    std::vector<std::size_t> contenders;

    auto update = [&](std::size_t item, bool score) {
      std::size_t first = item * chunk, last = std::min(m, first + chunk);
      std::size_t asked[kLanes], arg[kLanes], who[kLanes];
      float d[kLanes], bound[kLanes];
      for (std::size_t r = added; r < order.size(); ++r) {
        const std::size_t x = order[r];
        if (!mTriangle.empty()) {
          // The kept similarities, exact: what the metric would give again, bound 0.
          for (std::size_t c = first; c < last; ++c) {
            if (mChosen[c] || c == x)
              continue;
            mIn[c] += mTriangle[TriangleIndex(std::min(c, x), std::max(c, x), m)];
            ++mInTerms[c];
          }
          continue;
        }
        std::size_t lanes = 0;
        auto flush = [&] {
          for (std::size_t l = lanes; l < kLanes; ++l) {
            asked[l] = asked[0];
            arg[l] = arg[0];
          }
          mMetric.Fast(asked, arg, d, bound);
          float w[kLanes], wb[kLanes];
          DiversityWeights(d, bound, lanes, scale, w, wb);
          for (std::size_t l = 0; l < lanes; ++l) {
            mIn[who[l]] += w[l];
            mInErr[who[l]] += wb[l];
            ++mInTerms[who[l]];
          }
          lanes = 0;
        };
        for (std::size_t c = first; c < last; ++c) {
          if (mChosen[c] || c == x)
            continue;
          asked[lanes] = idx[std::min(c, x)];
          arg[lanes] = idx[std::max(c, x)];
          who[lanes++] = c;
          if (lanes == kLanes)
            flush();
        }
        if (lanes)
          flush();
      }
      if (!score)
        return;
      float best = -std::numeric_limits<float>::infinity();
      for (std::size_t c = first; c < last; ++c) {
        if (mChosen[c])
          continue;
        Bracket(c);
        best = std::max(best, mLo[c]);
      }
      chunkBest[item] = best;
    };

    for (std::size_t x = 0; x < keep; ++x) {
      order.push_back(x);
      mChosen[x] = 1;
      progress('-');
    }
    for (std::size_t round = keep; round < want; ++round) {
      mPool.Run(chunks, [&](std::size_t item, unsigned int) { update(item, true); });
      added = order.size();
      float bestLo = -std::numeric_limits<float>::infinity();
      for (float b : chunkBest)
        bestLo = std::max(bestLo, b);
      // Only the candidates whose interval reaches the best lower end can win. While more than
      // one can, the one of the highest upper end is made exact, which may raise that end.
      contenders.clear();
      for (std::size_t c = 0; c < m; ++c)
        if (!mChosen[c] && mHi[c] >= bestLo)
          contenders.push_back(c);
      for (;;) {
        std::size_t keepCount = 0, open = m;
        for (std::size_t c : contenders)
          if (mHi[c] >= bestLo) {
            contenders[keepCount++] = c;
            if (mLo[c] != mHi[c] && (open == m || mHi[c] > mHi[open]))
              open = c;
          }
        contenders.resize(keepCount);
        if (contenders.size() == 1 || open == m)
          break;
        MakeExact(open, order);
        mLo[open] = mHi[open] = Score(mRow[open], mIn[open]);
        bestLo = std::max(bestLo, mLo[open]);
      }
      // The highest exact score, the lowest index on equal scores.
      float best = -FLT_MAX;
      std::size_t winner = contenders.empty() ? 0 : contenders[0];
      if (contenders.size() > 1)
        for (std::size_t c : contenders)
          if (mLo[c] > best) {
            best = mLo[c];
            winner = c;
          }
      order.push_back(winner);
      mChosen[winner] = 1;
      progress('.');
    }
    return order;
  }

  // The exact distance and its similarity of the positions p and q (the earlier one asked).
  float ExactWeight(std::size_t p, std::size_t q) const
  {
    const std::vector<std::size_t>& idx = *mIdx;
    return DiversityWeight(mMetric.Exact(idx[std::min(p, q)], idx[std::max(p, q)]), mScale);
  }

private:
  // The place of the pair a < b of m positions in the triangle, row by row.
  static std::size_t TriangleIndex(std::size_t a, std::size_t b, std::size_t m)
  {
    return a * (2 * m - a - 1) / 2 + (b - a - 1);
  }

  // Whether label k (asked) lies closer than the redundancy distance to the earlier label j,
  // from d = d(j, k) with its bound; an undecided case asks the exact distance d(k, j).
  bool Close(std::size_t k, std::size_t j, float d, float bound) const
  {
    if (!mMetric.HasFast())
      return mMetric.Exact(k, j) < kRedundancyDistance;
    float gap = std::fabs(d - kRedundancyDistance);
    if (gap > bound + mMetric.TurnBoundMax() || gap > bound + mMetric.TurnBound(j, k))
      return d < kRedundancyDistance;
    return mMetric.Exact(k, j) < kRedundancyDistance;
  }

  void One(std::size_t asked, std::size_t arg, float& d, float& bound) const
  {
    std::size_t a[kLanes], b[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
      a[l] = asked;
      b[l] = arg;
    }
    float ds[kLanes], bs[kLanes];
    mMetric.Fast(a, b, ds, bs);
    d = ds[0];
    bound = bs[0];
  }

  // The score interval of candidate c: a single value once both sums are exact. A sum is exact
  // when its bound is 0: recomputed from exact distances, or made of exact terms only.
  void Bracket(std::size_t c)
  {
    if (mRowErr[c] == 0 && mInErr[c] == 0) {
      mLo[c] = mHi[c] = Score(mRow[c], mIn[c]);
      return;
    }
    // The fast in-sum adds its terms in the defining order: its rounding differs from that of
    // the exact one by at most a unit of 2^-53 of its size per term.
    double inErr =
        mInErr[c] * 1.01 + 2.0 * (mInTerms[c] + 1) * 1.2e-16 * (std::fabs(mIn[c]) + mInErr[c]);
    double rLo = mRow[c] - mRowErr[c], rHi = mRow[c] + mRowErr[c];
    double iLo = mIn[c] - inErr, iHi = mIn[c] + inErr;
    // Each step of the score is monotone in the two sums.
    double oLo = rLo - iHi, oHi = rHi - iLo;
    if (std::isnan(oLo) || std::isnan(oHi) || std::isnan(iLo) || std::isnan(iHi)) {
      mLo[c] = -std::numeric_limits<float>::infinity();
      mHi[c] = std::numeric_limits<float>::infinity();
      return;
    }
    mLo[c] = Sigmoid(oLo) - Sigmoid(iHi);
    mHi[c] = Sigmoid(oHi) - Sigmoid(iLo);
  }

  // Recomputes the sums of position c from exact distances in the defining order: the row sum
  // over every other position, the in-sum from the last exact one on.
  void MakeExact(std::size_t c, const std::vector<std::size_t>& order)
  {
    const std::size_t m = mIdx->size();
    if (mRowErr[c] != 0) {
      std::vector<float> w(m, 0.0f);
      const std::size_t chunk = 512;
      mPool.Run((m + chunk - 1) / chunk, [&](std::size_t item, unsigned int) {
        for (std::size_t j = item * chunk; j < std::min(m, (item + 1) * chunk); ++j)
          if (j != c)
            w[j] = ExactWeight(c, j);
      });
      double sum = 0;
      for (std::size_t j = 0; j < m; ++j)
        if (j != c)
          sum += w[j];
      mRow[c] = sum;
      mRowErr[c] = 0;
    }
    if (mInErr[c] != 0) {
      double sum = mExactIn[c];
      for (std::size_t r = mExactInCount[c]; r < order.size(); ++r)
        sum += ExactWeight(c, order[r]);
      mExactIn[c] = mIn[c] = sum;
      mExactInCount[c] = order.size();
      mInErr[c] = 0;
      mInTerms[c] = 0;
    }
  }

  const Metric& mMetric;
  WorkerPool& mPool;
  unsigned int mBandThreads;
  const std::vector<std::size_t>* mIdx = nullptr;
  float mScale = 0;
  // Per position: the row sum and its bound; the in-sum, its bound and the number of fast terms
  // in it; the last exact in-sum and the number of choices it covers.
  std::vector<double> mRow, mRowErr, mIn, mInErr, mExactIn;
  std::vector<std::size_t> mInTerms, mExactInCount;
  std::vector<char> mChosen;
  std::vector<float> mLo, mHi;
  // The similarities of every pair for a metric without a fast form, when they fit.
  std::vector<float> mTriangle;
};

} // namespace diversity

// Reorders `items` so that its first n form a diverse choice, and sets `sortedCount` to that n.
// The first `sortedCount` items stay in front; items are dropped only when nothing was sorted
// yet. Progress goes to gOut at level 3. An exception of a distance passes through with the
// items as the order's definition leaves them at that distance: those the filter dropped before
// it are gone, the others keep their order.
template <class T, class Metric>
void DiversitySortWith(std::vector<T>& items, unsigned int& sortedCount, unsigned int n,
                       const Metric& metric)
{
  Messagestream& out = *gOut;
  out.setLevel(3) << "Sorting [" << items.size() << "], please wait..." << std::endl;
  if (items.size() <= 2) {
    sortedCount = static_cast<unsigned int>(items.size());
    return;
  }
  const bool filter = sortedCount == 0;
  WorkerPool pool(diversity::PoolThreads(metric.Threads(), items.size()));
  diversity::Sorter<Metric> sorter(metric, pool, metric.Threads());
  std::vector<std::size_t> idx;
  std::size_t stage = 0; // 0 filtering, 1 after it
  try {
    if (filter)
      out.setLevel(3) << "After filtering of redundency: " << std::flush;
    double total = sorter.FilterAndTotal(idx, items.size(), filter);
    stage = 1;
    if (filter)
      out.setLevel(3) << "[" << idx.size() << "]" << std::endl;

    const std::size_t m = idx.size();
    const std::size_t want = std::min<std::size_t>(n, m);
    const std::size_t keep = std::min<std::size_t>(sortedCount, m);
    out.setLevel(3) << "Computing the distance matrix" << std::endl;
    out.setLevel(3) << "Computing the scale factor" << std::endl;
    double sum = total * 2; // each unordered pair counts for both of its orders
    double mean = sum / (static_cast<double>(m) * static_cast<double>(m) - static_cast<double>(m));
    out.setLevel(3) << "mean_dist = " << mean << std::endl;
    float scale = static_cast<float>(mean / 5.0);

    out.setLevel(3) << "Computing contribution" << std::endl;
    sorter.RowSums(idx, scale);
    out.setLevel(3) << "Building the list" << std::flush;
    std::vector<std::size_t> order = sorter.Choose(
        idx, scale, keep, want, [&](char mark) { out.setLevel(3) << mark << std::flush; });

    std::vector<char> taken(m, 0);
    std::vector<T> sorted;
    sorted.reserve(m);
    for (std::size_t p : order) {
      sorted.push_back(items[idx[p]]);
      taken[p] = 1;
    }
    std::size_t left = 0;
    for (std::size_t p = 0; p < m; ++p)
      if (!taken[p]) {
        sorted.push_back(items[idx[p]]);
        ++left;
      }
    items.swap(sorted);
    out.setLevel(3) << "(" << left << " left)" << std::endl;
    sortedCount = static_cast<unsigned int>(want);
  } catch (...) {
    // The first failing distance in the order of the definition decides what is left: the
    // filter walked label by label, then every pair of the labels kept.
    std::exception_ptr error = std::current_exception();
    std::vector<T> kept;
    if (filter) {
      std::vector<std::size_t> keptIdx;
      for (std::size_t k = 0; k < items.size(); ++k) {
        bool redundant = false;
        try {
          for (std::size_t j : keptIdx)
            if (metric.Exact(k, j) < kRedundancyDistance) {
              redundant = true;
              break;
            }
        } catch (...) {
          for (std::size_t j : keptIdx)
            kept.push_back(items[j]);
          kept.insert(kept.end(), items.begin() + static_cast<std::ptrdiff_t>(k), items.end());
          items.swap(kept);
          throw;
        }
        if (!redundant)
          keptIdx.push_back(k);
      }
      for (std::size_t j : keptIdx)
        kept.push_back(items[j]);
      if (stage == 0)
        out.setLevel(3) << "[" << kept.size() << "]" << std::endl
                        << "Computing the distance matrix" << std::endl;
      idx = keptIdx;
    } else {
      kept = items;
      idx.clear();
      for (std::size_t k = 0; k < items.size(); ++k)
        idx.push_back(k);
    }
    items.swap(kept);
    for (std::size_t a = 0; a < idx.size(); ++a)
      for (std::size_t b = a + 1; b < idx.size(); ++b)
        metric.Exact(idx[a], idx[b]);
    std::rethrow_exception(error);
  }
}

// The same with a distance function dist(a, b) (a the item asked) on one thread.
template <class T, class Dist>
void DiversitySort(std::vector<T>& items, unsigned int& sortedCount, unsigned int n, Dist dist)
{
  diversity::FunctionMetric<T, Dist> metric(items, dist);
  DiversitySortWith(items, sortedCount, n, metric);
}

#endif
