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
#include <cstdint>
#include <exception>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

// Labels closer than this to an earlier label are dropped from a set sorted for the first time.
constexpr float kRedundancyDistance = 0.25f;

// The order is defined on the pair distances d(a, b) (a the label asked, the earlier of the two
// unless said otherwise), the similarity w = exp(-(d / scale)^2 / 2) rounded to float, and, for
// each candidate c, the sum over the others in index order (R) and over the chosen in the order
// of choice (I), in double; a choice takes the candidate of highest
// sigmoid(R - I) - sigmoid(I) (each rounded to float), the lowest index on equal scores.
//
// No pair value is stored (but see below for a metric without a fast form). A metric gives the
// exact distance of two items, bit for bit the label distance, and, kLanes pairs at a time, a value
// with a bound of its difference from the exact one (a metric without a fast form gives the exact
// value with bound 0). Every candidate's score is known as an interval, narrowed only as far as a
// choice needs it:
// - R starts as the interval that counts of its distances by bins give (the bins filled in the
//   pass of the filter); most candidates have so many close neighbours that sigmoid(R - I)
//   rounds to 1 at both ends, and their rows are never summed. A candidate that may win with
//   its interval still open gets its row of fast distances, and then, if need be, exact ones
//   in the defining order.
// - I is summed from fast distances, one term per choice, when the candidate is looked at; the
//   exact sum is made when needed.
// - The score can only fall from one choice to the next (I only grows), so an interval's upper
//   end stays an upper end: a choice looks only at the candidates, highest upper end first,
//   whose stale upper end reaches the best lower end found.
// So the choice is that of the exact sums, while nearly every distance is a fast one. A metric
// without a fast form (a distance may cost a superposition) has its rows summed exactly once,
// each pair asked once, and its similarities kept for the choices while they fit.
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

// Bins per scale as guessed from a sample of pairs: the last bin ends near 3.6 scales, where a
// similarity is 1.5e-3.
constexpr double kBinsPerScale = 8;
constexpr std::size_t kSamplePairs = 4096;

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

// The floats nearest to v on the side that keeps a bound a bound; distances below 0 are 0.
inline float Below(double v)
{
  float f = static_cast<float>(v);
  if (f > v)
    f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return std::max(f, 0.0f);
}
inline float Above(double v)
{
  float f = static_cast<float>(v);
  if (f < v)
    f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}
// A similarity moved by an ulp of a float up (side 1) or down (-1), within [0, 1].
inline double Widen(float w, int side)
{
  double ulp = std::ldexp(1.0, -23) * w + std::ldexp(1.0, -149);
  return side > 0 ? std::min(1.0, w + ulp) : std::max(0.0, w - ulp);
}

// lo <= w <= hi for the similarity w of any distance within kBinSlack of one counted in bin b
// of bins 1 / step wide (b = kBins: past the last bin, lo = 0). Such a distance lies within
// [b, b + 1) / step up to the rounding of the product that placed it; the similarity does not
// rise with the distance, and each end is widened by an ulp of the float it rounds to.
inline void BinSimilarities(std::size_t b, float step, float scale, double& lo, double& hi)
{
  hi = Widen(DiversityWeight(Below(b / double(step) * (1 - 1e-6) - kBinSlack), scale), 1);
  lo = b >= kBins
           ? 0.0
           : Widen(DiversityWeight(Above((b + 1) / double(step) * (1 + 1e-6) + kBinSlack), scale),
                   -1);
}

template <class Metric> class Sorter {
public:
  // bandThreads sets the filter's band, and so how its sums round: the metric's thread count,
  // whatever threads the pool has.
  Sorter(const Metric& metric, WorkerPool& pool, unsigned int bandThreads)
      : mMetric(metric), mPool(pool), mBandThreads(bandThreads)
  {
  }

  // Places the bins of FilterAndTotal from the mean distance of a fixed sample of pairs. Only
  // how well the bins bound the rows depends on it; a sample that fails leaves the rows unbound.
  // A metric without a fast form gets no bins: its rows are summed exactly once, and a sample
  // would ask distances the order does not.
  void PlaceBins(std::size_t count)
  {
    mBinStep = 0;
    mBins.clear();
    if (count < 3 || !mMetric.HasFast())
      return;
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    auto draw = [&](std::size_t range) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<std::size_t>((state >> 33) % range);
    };
    const std::size_t pairs =
        std::min<std::size_t>(kSamplePairs, std::max<std::size_t>(1, count * (count - 1) / 16));
    double sum = 0;
    std::size_t finite = 0;
    try {
      for (std::size_t s = 0; s < pairs; s += kLanes) {
        std::size_t asked[kLanes], arg[kLanes];
        float d[kLanes], bound[kLanes];
        for (std::size_t l = 0; l < kLanes; ++l) {
          std::size_t a = draw(count), b = draw(count - 1);
          b += b >= a;
          asked[l] = std::min(a, b);
          arg[l] = std::max(a, b);
        }
        mMetric.Fast(asked, arg, d, bound);
        for (float v : d)
          if (std::isfinite(v)) {
            sum += v;
            ++finite;
          }
      }
    } catch (...) {
      return;
    }
    double step = finite > 0 ? kBinsPerScale * 5 * finite / sum : 0;
    if (!(step > 0 && step < 1e30))
      return;
    mBinStep = static_cast<float>(step);
    mBins.assign(count * kSlots, 0);
  }

  // The filter (fresh sets) and the mean in one pass: the kept indices and the sum of d over
  // the kept pairs, each pair once, and each kept label's bin counts. Every candidate meets the
  // kept labels before its band in parallel, then those of its band in order.
  double FilterAndTotal(std::vector<std::size_t>& kept, std::size_t count, bool filter)
  {
    const bool binning = mBinStep > 0;
    const std::size_t band = 16 * static_cast<std::size_t>(mBandThreads);
    std::vector<char> redundant(band);
    std::vector<double> column(band);
    // Per candidate of the band: its bin counts with the kept labels before the band, and the
    // code of each of those distances, added to those labels' counts once it is kept.
    std::vector<std::uint32_t> bandBins(binning ? band * kSlots : 0);
    std::vector<unsigned char> codes;
    std::vector<std::pair<std::size_t, unsigned char>> inBand;
    std::vector<std::size_t> keptInBand;
    double total = 0;
    kept.clear();
    for (std::size_t first = 0; first < count; first += band) {
      std::size_t size = std::min(band, count - first);
      const std::size_t before = kept.size();
      if (binning)
        codes.resize(size * before);
      mPool.Run(size, [&](std::size_t i, unsigned int) {
        // In locals: neighbouring entries of the two vectors belong to other threads.
        // One sum per lane, added in lane order at the end: the same for any thread count.
        bool close = false;
        double sum[kLanes] = {};
        unsigned char* code = binning ? codes.data() + i * before : nullptr;
        const std::size_t k = first + i;
        const float clear = mMetric.TurnBoundMax();
        std::size_t asked[kLanes], arg[kLanes];
        // Blocks of distances, checked for the filter after each block; a metric without a fast
        // form computes no more than a call's lanes past the first close label.
        const std::size_t block = mMetric.HasFast() ? kBlock : kLanes;
        float d[kBlock], bound[kBlock];
        for (std::size_t j = 0; j < before && !close; j += block) {
          const std::size_t count = std::min(block, before - j);
          for (std::size_t b = 0; b < count; b += kLanes) {
            const std::size_t lanes = std::min(kLanes, count - b);
            for (std::size_t l = 0; l < kLanes; ++l) {
              asked[l] = kept[j + b + std::min(l, lanes - 1)];
              arg[l] = k;
            }
            mMetric.Fast(asked, arg, d + b, bound + b);
          }
          // A label is clearly far when d - limit > bound + clear (so d > limit too).
          int near = 0;
          std::size_t b = 0;
          for (; b + kLanes <= count; b += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) {
              sum[l] += d[b + l];
              near += !(d[b + l] - kRedundancyDistance > bound[b + l] + clear);
            }
          for (std::size_t l = 0; b + l < count; ++l) {
            sum[l] += d[b + l];
            near += !(d[b + l] - kRedundancyDistance > bound[b + l] + clear);
          }
          const bool far = near == 0;
          if (binning) {
            DistanceCodes(d, bound, count, mBinStep, code + j);
            for (std::size_t b = 0; b < count; ++b)
              if (code[j + b] == kUnknown)
                code[j + b] = ExactCode(kept[j + b], k, bound[b]);
          }
          for (std::size_t b = 0; filter && !far && b < count; ++b)
            if (Close(k, kept[j + b], d[b], bound[b])) {
              close = true;
              break;
            }
        }
        redundant[i] = close;
        double total = 0;
        for (double part : sum)
          total += part;
        column[i] = total;
        if (binning && !close)
          Count(code, before, &bandBins[i * kSlots]);
      });
      keptInBand.clear();
      for (std::size_t i = 0; i < size; ++i) {
        if (redundant[i])
          continue;
        const std::size_t k = first + i;
        bool close = false;
        inBand.clear();
        for (std::size_t j = before; j < kept.size() && !close; ++j) {
          float d, bound;
          One(kept[j], k, d, bound);
          column[i] += d;
          if (binning) {
            unsigned char& code = inBand.emplace_back(kept[j], 0).second;
            DistanceCodes(&d, &bound, 1, mBinStep, &code);
            if (code == kUnknown)
              code = ExactCode(kept[j], k, bound);
          }
          close = filter && Close(k, kept[j], d, bound);
        }
        if (close)
          continue;
        kept.push_back(k);
        total += column[i];
        if (!binning)
          continue;
        keptInBand.push_back(i);
        std::uint32_t* own = &mBins[k * kSlots];
        for (std::size_t s = 0; s < kSlots; ++s)
          own[s] += bandBins[i * kSlots + s];
        for (const auto& pair : inBand) {
          ++mBins[pair.first * kSlots + pair.second];
          ++own[pair.second];
        }
      }
      // The kept candidates' distances to the labels before the band, into those labels'
      // counts; each thread has labels of its own.
      const std::size_t chunk = 1024;
      if (binning && !keptInBand.empty())
        mPool.Run((before + chunk - 1) / chunk, [&](std::size_t item, unsigned int) {
          const std::size_t lo = item * chunk, hi = std::min(before, lo + chunk);
          for (std::size_t j = lo; j < hi; ++j) {
            std::uint32_t* bins = &mBins[kept[j] * kSlots];
            for (std::size_t i : keptInBand)
              ++bins[codes[i * before + j]];
          }
        });
    }
    return total;
  }

  // The interval of every row sum that the bin counts give, once the scale is known; the exact
  // sums for a metric without a fast form.
  void BoundRows(const std::vector<std::size_t>& idx, float scale)
  {
    const std::size_t m = idx.size();
    mTriangle.clear();
    if (!mMetric.HasFast()) {
      ExactRows(idx, scale);
      return;
    }
    mRowLo.assign(m, -std::numeric_limits<double>::infinity());
    mRowHi.assign(m, std::numeric_limits<double>::infinity());
    mRowState.assign(m, kBounded);
    if (mBinStep > 0 && scale > 0 && std::isfinite(scale)) {
      double wLo[kBins + 1], wHi[kBins + 1];
      for (std::size_t b = 0; b <= kBins; ++b)
        BinSimilarities(b, mBinStep, scale, wLo[b], wHi[b]);
      // The two sums of at most kSlots terms, and the defined one of m terms, round by at most
      // a unit of 2^-53 of their size per term.
      const double rounding = 1.2e-16 * static_cast<double>(m + kSlots);
      for (std::size_t p = 0; p < m; ++p) {
        const std::uint32_t* bins = &mBins[idx[p] * kSlots];
        if (bins[kUnknown] != 0)
          continue;
        double lo = 0, hi = 0;
        for (std::size_t b = 0; b < kBins; ++b) {
          lo += bins[b] * wLo[b];
          hi += bins[b] * wHi[b];
        }
        hi += bins[kLoose] + static_cast<double>(bins[kFar]) * wHi[kBins];
        mRowLo[p] = lo * (1 - rounding);
        mRowHi[p] = hi * (1 + rounding) + 1e-300;
      }
    }
    mBins = std::vector<std::uint32_t>();
  }

  // The interval of the row sum of position p as it stands.
  std::pair<double, double> RowInterval(std::size_t p) const { return {mRowLo[p], mRowHi[p]}; }

  // Positions of idx in the order of choice: the first keep as they are, then up to want.
  // progress(c) is called after each choice with '-' or '.'.
  template <class Progress>
  std::vector<std::size_t> Choose(const std::vector<std::size_t>& idx, float scale,
                                  std::size_t keep, std::size_t want, Progress progress)
  {
    const std::size_t m = idx.size();
    mIdx = &idx;
    mScale = scale;
    mIn.assign(m, 0.0);
    mInErr.assign(m, 0.0);
    mInTerms.assign(m, 0);
    mInCount.assign(m, 0);
    mExactIn.assign(m, 0.0);
    mExactInCount.assign(m, 0);
    mLo.assign(m, 0.0f);
    mHi.assign(m, 0.0f);
    std::vector<std::size_t> order;
    order.reserve(want);
    for (std::size_t x = 0; x < keep; ++x) {
      order.push_back(x);
      progress('-');
    }
    // The candidates by their last upper end, highest first.
    std::vector<std::pair<float, std::size_t>> heap;
    for (std::size_t c = keep; c < m; ++c)
      heap.emplace_back(std::numeric_limits<float>::infinity(), c);
    const std::size_t batchSize = mPool.size() == 1 ? 16 : 32 * mPool.size();
    std::vector<std::size_t> batch, looked, contenders;
    for (std::size_t round = keep; round < want; ++round) {
      // Every candidate whose upper end reaches the best lower end is brought up to date;
      // those left in the heap score below the winner.
      float bestLo = -std::numeric_limits<float>::infinity();
      looked.clear();
      while (!heap.empty() && heap.front().first >= bestLo) {
        batch.clear();
        while (!heap.empty() && heap.front().first >= bestLo && batch.size() < batchSize) {
          std::pop_heap(heap.begin(), heap.end());
          batch.push_back(heap.back().second);
          heap.pop_back();
        }
        const std::size_t per = 8;
        mPool.Run((batch.size() + per - 1) / per, [&](std::size_t item, unsigned int) {
          for (std::size_t b = item * per; b < std::min(batch.size(), (item + 1) * per); ++b)
            Refresh(batch[b], order);
        });
        for (std::size_t c : batch) {
          bestLo = std::max(bestLo, mLo[c]);
          looked.push_back(c);
        }
      }
      // Only the candidates whose interval reaches the best lower end can win, and of those
      // that reach it only, none after the first that has it as its lower end. While more than
      // one can, the one of the highest upper end is narrowed, which may raise that end.
      contenders.clear();
      for (std::size_t c : looked)
        if (mHi[c] >= bestLo)
          contenders.push_back(c);
      for (;;) {
        std::size_t leader = m;
        for (std::size_t c : contenders)
          if (mLo[c] == bestLo)
            leader = std::min(leader, c);
        std::size_t keepCount = 0, open = m;
        for (std::size_t c : contenders)
          if (mHi[c] > bestLo || (mHi[c] == bestLo && c <= leader)) {
            contenders[keepCount++] = c;
            if (mLo[c] != mHi[c] && (open == m || mHi[c] > mHi[open]))
              open = c;
          }
        contenders.resize(keepCount);
        if (contenders.size() == 1 || open == m)
          break;
        Narrow(open, order);
        bestLo = std::max(bestLo, mLo[open]);
      }
      // The highest exact score, the lowest index on equal scores.
      std::size_t winner = contenders[0];
      for (std::size_t c : contenders)
        if (mLo[c] > mLo[winner] || (mLo[c] == mLo[winner] && c < winner))
          winner = c;
      order.push_back(winner);
      for (std::size_t c : looked)
        if (c != winner) {
          heap.emplace_back(mHi[c], c);
          std::push_heap(heap.begin(), heap.end());
        }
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
  enum RowState : unsigned char { kBounded, kFast, kExact };

  // The code of the exact distance d(asked, arg) where the fast one bounds nothing for want of
  // a finite bound (a metric with a fast form only: without one, the distance is the exact one).
  unsigned char ExactCode(std::size_t asked, std::size_t arg, float bound) const
  {
    if (!mMetric.HasFast() || bound < std::numeric_limits<float>::infinity())
      return kUnknown;
    const float d = mMetric.Exact(asked, arg), exact = 0;
    unsigned char code;
    DistanceCodes(&d, &exact, 1, mBinStep, &code);
    return code;
  }

  // The counts of n codes into bins (four sets of counts, so that equal codes in a row need not
  // wait for one another).
  static void Count(const unsigned char* code, std::size_t n, std::uint32_t* bins)
  {
    std::uint32_t part[4][kSlots] = {};
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4)
      for (std::size_t k = 0; k < 4; ++k)
        ++part[k][code[j + k]];
    for (; j < n; ++j)
      ++part[0][code[j]];
    for (std::size_t s = 0; s < kSlots; ++s)
      bins[s] = part[0][s] + part[1][s] + part[2][s] + part[3][s];
  }

  // Exact distances only: each pair once, every row summed in index order as defined, so no
  // choice has to make a row exact again. The similarities are kept for the choices where they
  // fit in kTriangleMax.
  void ExactRows(const std::vector<std::size_t>& idx, float scale)
  {
    const std::size_t m = idx.size();
    const std::size_t pairs = m * (m - 1) / 2;
    const bool keep = pairs <= kTriangleMax;
    if (keep)
      mTriangle.reserve(pairs);
    mRowLo.assign(m, 0.0);
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = a + 1; b < m; ++b) {
        const float w = DiversityWeight(mMetric.Exact(idx[a], idx[b]), scale);
        mRowLo[a] += w;
        mRowLo[b] += w;
        if (keep)
          mTriangle.push_back(w);
      }
    mRowHi = mRowLo;
    mRowState.assign(m, kExact);
  }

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

  // The first `lanes` pairs of a call of the fast distance; a metric without a fast form
  // computes no more.
  void Fast(const std::size_t asked[kLanes], const std::size_t arg[kLanes], std::size_t lanes,
            float d[kLanes], float bound[kLanes]) const
  {
    if (mMetric.HasFast()) {
      mMetric.Fast(asked, arg, d, bound);
      return;
    }
    for (std::size_t l = 0; l < lanes; ++l) {
      d[l] = mMetric.Exact(asked[l], arg[l]);
      bound[l] = 0;
    }
  }

  void One(std::size_t asked, std::size_t arg, float& d, float& bound) const
  {
    std::size_t a[kLanes], b[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
      a[l] = asked;
      b[l] = arg;
    }
    float ds[kLanes], bs[kLanes];
    Fast(a, b, 1, ds, bs);
    d = ds[0];
    bound = bs[0];
  }

  // Adds the fast terms of the choices made since candidate c was last looked at to its in-sum,
  // in the order of choice, and brackets its score.
  void Refresh(std::size_t c, const std::vector<std::size_t>& order)
  {
    const std::vector<std::size_t>& idx = *mIdx;
    std::size_t asked[kLanes], arg[kLanes];
    float d[kLanes], bound[kLanes], w[kLanes], wb[kLanes];
    if (!mTriangle.empty()) {
      // The kept similarities, exact: what the metric would give again, bound 0.
      for (std::size_t r = mInCount[c]; r < order.size(); ++r) {
        const std::size_t x = order[r];
        mIn[c] += mTriangle[TriangleIndex(std::min(c, x), std::max(c, x), idx.size())];
        ++mInTerms[c];
      }
    } else {
      for (std::size_t r = mInCount[c]; r < order.size(); r += kLanes) {
        const std::size_t lanes = std::min(kLanes, order.size() - r);
        for (std::size_t l = 0; l < kLanes; ++l) {
          const std::size_t x = order[r + std::min(l, lanes - 1)];
          asked[l] = idx[std::min(c, x)];
          arg[l] = idx[std::max(c, x)];
        }
        Fast(asked, arg, lanes, d, bound);
        DiversityWeights(d, bound, lanes, mScale, w, wb);
        for (std::size_t l = 0; l < lanes; ++l) {
          mIn[c] += w[l];
          mInErr[c] += wb[l];
        }
        mInTerms[c] += lanes;
      }
    }
    mInCount[c] = order.size();
    Bracket(c);
  }

  // The score interval of candidate c: a single value once both sums are exact. The in-sum is
  // exact when its bound is 0: recomputed from exact distances, or made of exact terms only.
  void Bracket(std::size_t c)
  {
    if (mRowState[c] == kExact && mInErr[c] == 0) {
      mLo[c] = mHi[c] = Score(mRowLo[c], mIn[c]);
      return;
    }
    // The fast in-sum adds its terms in the defining order: its rounding differs from that of
    // the exact one by at most a unit of 2^-53 of its size per term.
    double inErr =
        mInErr[c] * 1.01 + 2.0 * (mInTerms[c] + 1) * 1.2e-16 * (std::fabs(mIn[c]) + mInErr[c]);
    double iLo = mIn[c] - inErr, iHi = mIn[c] + inErr;
    // Each step of the score is monotone in the two sums.
    double oLo = mRowLo[c] - iHi, oHi = mRowHi[c] - iLo;
    if (std::isnan(oLo) || std::isnan(oHi) || std::isnan(iLo) || std::isnan(iHi)) {
      mLo[c] = -std::numeric_limits<float>::infinity();
      mHi[c] = std::numeric_limits<float>::infinity();
      return;
    }
    mLo[c] = Sigmoid(oLo) - Sigmoid(iHi);
    mHi[c] = Sigmoid(oHi) - Sigmoid(iLo);
  }

  // One step towards the exact score of candidate c: its row of fast distances, then its exact
  // in-sum, then its exact row.
  void Narrow(std::size_t c, const std::vector<std::size_t>& order)
  {
    if (mRowState[c] == kBounded)
      Row(c, false);
    else if (mInErr[c] != 0)
      ExactIn(c, order);
    else
      Row(c, true);
    Bracket(c);
  }

  // The row sum of position c in the defining order, from fast distances with its bound (exact
  // if every bound is 0) or from exact ones.
  void Row(std::size_t c, bool exact)
  {
    const std::vector<std::size_t>& idx = *mIdx;
    const std::size_t m = idx.size();
    mRowW.assign(m, 0.0f);
    mRowWb.assign(m, 0.0f);
    mPool.Run((m + kBlock - 1) / kBlock, [&](std::size_t item, unsigned int) {
      const std::size_t first = item * kBlock, count = std::min(kBlock, m - first);
      if (exact) {
        for (std::size_t j = first; j < first + count; ++j)
          if (j != c)
            mRowW[j] = ExactWeight(c, j);
        return;
      }
      std::size_t asked[kLanes], arg[kLanes];
      float d[kBlock], bound[kBlock];
      for (std::size_t b = 0; b < count; b += kLanes) {
        const std::size_t lanes = std::min(kLanes, count - b);
        for (std::size_t l = 0; l < kLanes; ++l) {
          std::size_t j = first + b + std::min(l, lanes - 1);
          asked[l] = idx[std::min(c, j)];
          arg[l] = idx[std::max(c, j)];
        }
        Fast(asked, arg, lanes, d + b, bound + b);
      }
      DiversityWeights(d, bound, count, mScale, &mRowW[first], &mRowWb[first]);
      if (c >= first && c < first + count)
        mRowW[c] = mRowWb[c] = 0;
    });
    double sum = 0, err = 0;
    for (std::size_t j = 0; j < m; ++j)
      if (j != c) {
        sum += mRowW[j];
        err += mRowWb[j];
      }
    if (err == 0) {
      mRowLo[c] = mRowHi[c] = sum;
      mRowState[c] = kExact;
      return;
    }
    // Both sums of m terms in the same order round by at most m units of 2^-53 of their size.
    err = err * 1.01 + 2.0 * m * 1.2e-16 * (std::fabs(sum) + err);
    mRowLo[c] = sum - err;
    mRowHi[c] = sum + err;
    mRowState[c] = kFast;
  }

  // The in-sum of position c from exact distances in the defining order, from the last exact
  // one on.
  void ExactIn(std::size_t c, const std::vector<std::size_t>& order)
  {
    double sum = mExactIn[c];
    for (std::size_t r = mExactInCount[c]; r < order.size(); ++r)
      sum += ExactWeight(c, order[r]);
    mExactIn[c] = mIn[c] = sum;
    mExactInCount[c] = mInCount[c] = order.size();
    mInErr[c] = 0;
    mInTerms[c] = 0;
  }

  const Metric& mMetric;
  WorkerPool& mPool;
  unsigned int mBandThreads;
  const std::vector<std::size_t>* mIdx = nullptr;
  float mScale = 0;
  // The bin counts of each item (kSlots a label), and bins per unit of distance (0: none).
  std::vector<std::uint32_t> mBins;
  float mBinStep = 0;
  // Per position: the interval of the row sum and how it was found; the in-sum over the first
  // mInCount choices, its bound and the number of fast terms in it; the last exact in-sum and
  // the number of choices it covers; the score interval (the upper end possibly stale).
  std::vector<double> mRowLo, mRowHi, mIn, mInErr, mExactIn;
  std::vector<unsigned char> mRowState;
  std::vector<std::size_t> mInTerms, mInCount, mExactInCount;
  std::vector<float> mLo, mHi;
  std::vector<float> mRowW, mRowWb; // the similarities of the row being summed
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
    sorter.PlaceBins(items.size());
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
    sorter.BoundRows(idx, scale);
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
