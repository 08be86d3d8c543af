// The diversity order on points whose distances are known: filter, choices, messages, the
// agreement of the incremental sums with the order computed afresh for every choice, and fast
// distances off within their bounds against the order as first built.
#include "DiversityReference.h"
#include "MessageCapture.h"
#include "tesseldb/DiversitySort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace {
struct Point {
  float x, y;
};

float Dist(const Point* a, const Point* b)
{
  return std::hypot(a->x - b->x, a->y - b->y);
}

std::vector<const Point*> Pointers(const std::vector<Point>& points)
{
  std::vector<const Point*> v;
  for (const Point& p : points)
    v.push_back(&p);
  return v;
}

std::vector<int> Order(const std::vector<const Point*>& v, const std::vector<Point>& points)
{
  std::vector<int> order;
  for (const Point* p : v)
    order.push_back(static_cast<int>(p - points.data()));
  return order;
}

// Every choice summed afresh over the chosen and the other labels, as the order is defined.
std::vector<int> Reference(const std::vector<Point>& points, unsigned int sorted, unsigned int n)
{
  std::vector<int> idx;
  for (std::size_t i = 0; i < points.size(); ++i)
    idx.push_back(static_cast<int>(i));
  if (sorted == 0) {
    std::vector<int> kept;
    for (int k : idx) {
      bool close = false;
      for (int j : kept)
        close = close || Dist(&points[k], &points[j]) < kRedundancyDistance;
      if (!close)
        kept.push_back(k);
    }
    idx = kept;
  }
  std::size_t m = idx.size();
  n = std::min<unsigned int>(n, static_cast<unsigned int>(m));
  double sum = 0;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j)
      if (i != j)
        sum += Dist(&points[idx[std::min(i, j)]], &points[idx[std::max(i, j)]]);
  float scale = static_cast<float>(sum / (double(m) * m - m) / 5.0);
  auto w = [&](std::size_t i, std::size_t j) {
    float r = Dist(&points[idx[std::min(i, j)]], &points[idx[std::max(i, j)]]) / scale;
    return static_cast<float>(std::exp(-0.5 * static_cast<double>(r * r)));
  };
  std::vector<char> chosen(m, 0);
  std::vector<int> out;
  for (std::size_t x = 0; x < sorted; ++x) {
    chosen[x] = 1;
    out.push_back(idx[x]);
  }
  for (unsigned int round = sorted; round < n; ++round) {
    float best = -FLT_MAX;
    std::size_t win = 0;
    for (std::size_t c = 0; c < m; ++c) {
      if (chosen[c])
        continue;
      double in = 0, rest = 0;
      for (std::size_t j = 0; j < m; ++j)
        if (j != c)
          (chosen[j] ? in : rest) += w(c, j);
      float score = static_cast<float>(1 / (1 + std::exp(-rest))) -
                    static_cast<float>(1 / (1 + std::exp(-in)));
      if (score > best) {
        best = score;
        win = c;
      }
    }
    chosen[win] = 1;
    out.push_back(idx[win]);
  }
  for (std::size_t c = 0; c < m; ++c)
    if (!chosen[c])
      out.push_back(idx[c]);
  return out;
}
} // namespace

TEST(DiversitySort, SmallSetsAreLeftAsTheyAre)
{
  std::vector<Point> points{{0, 0}, {0, 0}};
  for (std::size_t size : {0u, 1u, 2u}) {
    std::vector<Point> some(points.begin(), points.begin() + static_cast<long>(size));
    auto v = Pointers(some);
    unsigned int sorted = 0;
    MessageCapture messages;
    DiversitySort(v, sorted, 10, Dist);
    EXPECT_EQ(sorted, size);
    EXPECT_EQ(v.size(), size); // two equal points: no filtering either
    EXPECT_EQ(messages.Text(), "Sorting [" + std::to_string(size) + "], please wait...\n");
  }
}

TEST(DiversitySort, MessagesOfAFullSortInOrder)
{
  // Three points within 0.25 of the first: one is left, and the mean is 0 / 0.
  std::vector<Point> points{{0, 0}, {0.1f, 0}, {0, 0.2f}, {0.2f, 0.1f}};
  auto v = Pointers(points);
  unsigned int sorted = 0;
  MessageCapture messages;
  DiversitySort(v, sorted, 3, Dist);
  EXPECT_EQ(Order(v, points), std::vector<int>{0});
  EXPECT_EQ(sorted, 1u);
  std::string text = messages.Text();
  std::string nan = text.substr(text.find("mean_dist = ") + 12);
  nan = nan.substr(0, nan.find('\n'));
  EXPECT_TRUE(nan == "nan" || nan == "-nan") << nan;
  EXPECT_EQ(text, "Sorting [4], please wait...\n"
                  "After filtering of redundency: [1]\n"
                  "Computing the distance matrix\n"
                  "Computing the scale factor\n"
                  "mean_dist = " +
                      nan +
                      "\n"
                      "Computing contribution\n"
                      "Building the list.(0 left)\n");

  // Nothing shows below threshold 3.
  MessageCapture quiet(2);
  auto again = Pointers(points);
  sorted = 0;
  DiversitySort(again, sorted, 3, Dist);
  EXPECT_EQ(quiet.Text(), "");
}

TEST(DiversitySort, CentralFirstAndTiesToTheLowestIndex)
{
  struct Case {
    std::vector<Point> points;
    unsigned int n;
    std::vector<int> order;
    const char* progress;
  } cases[] = {
      // The centre first; its two neighbours score alike and the first of them wins.
      {{{5, 0}, {4, 0}, {6, 0}}, 2, {0, 1, 2}, "..(1 left)\n"},
      {{{5, 0}, {6, 0}, {4, 0}}, 2, {0, 1, 2}, "..(1 left)\n"},
      {{{4, 0}, {6, 0}, {5, 0}}, 1, {2, 0, 1}, ".(2 left)\n"},
      // More wanted than there are: all sorted, the far end before the near one.
      {{{0, 0}, {3, 0}, {1, 0}}, 9, {2, 1, 0}, "...(0 left)\n"},
  };
  for (const Case& c : cases) {
    auto v = Pointers(c.points);
    unsigned int sorted = 0;
    MessageCapture messages;
    DiversitySort(v, sorted, c.n, Dist);
    EXPECT_EQ(Order(v, c.points), c.order);
    EXPECT_EQ(sorted, std::min<unsigned int>(c.n, 3));
    std::string text = messages.Text();
    EXPECT_EQ(text.substr(text.find("Building the list") + 17), c.progress);
  }
}

TEST(DiversitySort, ExtendingKeepsTheSortedPartAndDoesNotFilter)
{
  // Points 0 and 1 are closer than 0.25 but both stay: the set was sorted before.
  std::vector<Point> points{{0, 0}, {0.1f, 0}, {5, 0}, {2, 0}, {9, 1}, {3, 3}};
  auto v = Pointers(points);
  unsigned int sorted = 2;
  MessageCapture messages;
  DiversitySort(v, sorted, 4, Dist);
  EXPECT_EQ(sorted, 4u);
  ASSERT_EQ(v.size(), points.size());
  EXPECT_EQ(Order(v, points), Reference(points, 2, 4));
  EXPECT_EQ(Order(v, points)[0], 0);
  EXPECT_EQ(Order(v, points)[1], 1);
  std::string text = messages.Text();
  EXPECT_EQ(text.find("After filtering"), std::string::npos);
  EXPECT_NE(text.find("Building the list--..(2 left)\n"), std::string::npos) << text;
}

TEST(DiversitySort, EqualPointsPlaceNoBinsAndChooseAsTheTriangleDid)
{
  // Every distance 0: no bins can be placed, and the scale is 0 / 0. Presorted, so none is
  // filtered out; more than a band of labels, so that the pass meets labels before the band.
  std::vector<Point> points(40, Point{1, 1});
  for (unsigned int presorted : {1u, 5u}) {
    auto v = Pointers(points), reference = v;
    unsigned int sorted = presorted, referenceSorted = presorted;
    MessageCapture quiet(0);
    DiversitySort(v, sorted, 30, Dist);
    DiversitySortReference(reference, referenceSorted, 30, Dist);
    EXPECT_EQ(Order(v, points), Order(reference, points)) << presorted;
    EXPECT_EQ(sorted, 30u);
  }
}

TEST(DiversitySort, IncrementalSumsChooseAsFreshSums)
{
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(0, 10);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<Point> points(30 + trial);
    for (Point& p : points)
      p = {coordinate(random), coordinate(random)};
    unsigned int n = static_cast<unsigned int>(5 + trial);
    unsigned int presorted = trial % 3 == 0 ? 3 : 0;
    auto v = Pointers(points);
    unsigned int sorted = presorted;
    MessageCapture messages;
    DiversitySort(v, sorted, n, Dist);
    EXPECT_EQ(Order(v, points), Reference(points, presorted, n)) << "trial " << trial;
    EXPECT_EQ(sorted, std::min<unsigned int>(n, static_cast<unsigned int>(v.size())));
  }
}

// A distance without a fast form may cost a superposition: the sort asks each ordered pair at
// most twice (the filter and the row sums ask d(j, k), the filter's close test d(k, j)), and
// no choice asks again, whether the set fits one filter band or several.
TEST(DiversitySort, EachPairIsMeasuredAtMostTwiceInEachOrder)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coordinate(0, 10);
  struct Case {
    std::size_t size;
    unsigned int presorted, n;
  } cases[] = {{10, 0, 1}, {10, 0, 10}, {40, 0, 40}, {40, 4, 12}, {300, 0, 300}};
  for (const Case& c : cases) {
    std::vector<Point> points(c.size);
    for (Point& p : points)
      p = {coordinate(random), coordinate(random)};
    std::vector<int> asked(c.size * c.size, 0);
    auto counted = [&](const Point* a, const Point* b) {
      ++asked[static_cast<std::size_t>(a - points.data()) * c.size +
              static_cast<std::size_t>(b - points.data())];
      return Dist(a, b);
    };
    auto v = Pointers(points);
    unsigned int sorted = c.presorted;
    MessageCapture messages;
    DiversitySort(v, sorted, c.n, counted);
    EXPECT_EQ(Order(v, points), Reference(points, c.presorted, c.n)) << c.size;
    EXPECT_LE(*std::max_element(asked.begin(), asked.end()), 2) << c.size << " " << c.n;
  }
}

TEST(DiversitySort, DistanceFailureKeepsWhatTheFilterLeft)
{
  // Points 0 and 1 coincide, so 1 is dropped; then the distance of 3 to anything fails.
  std::vector<Point> points{{0, 0}, {0, 0}, {4, 0}, {8, 0}, {2, 2}};
  auto v = Pointers(points);
  auto failing = [&](const Point* a, const Point* b) {
    if (a == &points[3] || b == &points[3])
      throw std::runtime_error("no distance");
    return Dist(a, b);
  };
  unsigned int sorted = 0;
  MessageCapture messages;
  EXPECT_THROW(DiversitySort(v, sorted, 3, failing), std::runtime_error);
  EXPECT_EQ(Order(v, points), (std::vector<int>{0, 2, 3, 4}));
  EXPECT_EQ(sorted, 0u);
}

namespace {
// Distances of points in multiples of 1/256, and a fast form off by 1/1024 within a declared
// bound: each call of eight distinct pairs is off by +1/1024 and -1/1024 in turn, so that the
// fast values sum exactly as the exact ones do (every sum is exact), the scale is that of the
// exact distances, and the order must be theirs. Items may declare a bound above the bins'
// slack (loose) or an infinite one (wild).
constexpr float kNoise = 1.0f / 1024;

float Quantised(const Point* a, const Point* b)
{
  return std::round(Dist(a, b) * 256) / 256;
}

class NoisyMetric {
public:
  NoisyMetric(const std::vector<Point>& points, unsigned int threads, std::vector<float> bounds)
      : mPoints(points), mThreads(threads), mBounds(std::move(bounds))
  {
  }
  float Exact(std::size_t a, std::size_t b) const { return Quantised(&mPoints[a], &mPoints[b]); }
  void Fast(const std::size_t a[8], const std::size_t b[8], float d[8], float bound[8]) const
  {
    bool distinct = true;
    for (int l = 0; l < 8; ++l)
      for (int k = 0; k < l; ++k)
        distinct = distinct && !(a[l] == a[k] && b[l] == b[k]);
    for (int l = 0; l < 8; ++l) {
      d[l] = Exact(a[l], b[l]) + (distinct ? (l % 2 ? -kNoise : kNoise) : 0);
      bound[l] = std::max(mBounds[a[l]], mBounds[b[l]]);
    }
  }
  float TurnBound(std::size_t, std::size_t) const { return 0; }
  float TurnBoundMax() const { return 0; }
  bool HasFast() const { return true; }
  unsigned int Threads() const { return mThreads; }

private:
  const std::vector<Point>& mPoints;
  unsigned int mThreads;
  std::vector<float> mBounds;
};

struct NoisyCase {
  unsigned int seed;
  int size;
  bool clusters;  // groups of 16 points within 0.6 of one another
  int looseEvery; // every k-th point declares a bound of 0.01 (0: none)
  int wild;       // the point of infinite bound (-1: none)
};

std::vector<Point> NoisyPoints(const NoisyCase& c)
{
  std::mt19937 random(c.seed);
  std::uniform_real_distribution<float> coordinate(0, 10), near(-0.3f, 0.3f);
  std::vector<Point> points(static_cast<std::size_t>(c.size));
  Point centre{0, 0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!c.clusters || i % 16 == 0)
      centre = {coordinate(random), coordinate(random)};
    points[i] = c.clusters ? Point{centre.x + near(random), centre.y + near(random)}
                           : Point{coordinate(random), coordinate(random)};
  }
  return points;
}

std::vector<float> NoisyBounds(const NoisyCase& c)
{
  std::vector<float> bounds(static_cast<std::size_t>(c.size), kNoise);
  for (int i = 0; i < c.size; ++i)
    if (c.looseEvery > 0 && i % c.looseEvery == 3)
      bounds[static_cast<std::size_t>(i)] = 0.01f;
  if (c.wild >= 0)
    bounds[static_cast<std::size_t>(c.wild)] = std::numeric_limits<float>::infinity();
  return bounds;
}
} // namespace

TEST(DiversitySort, FastDistancesOffWithinTheirBoundsChooseAsExactOnes)
{
  struct Case {
    NoisyCase points;
    unsigned int n1, n2, threads;
  } cases[] = {
      {{1, 1500, false, 0, -1}, 200, 0, 1},  // dense: most rows saturate
      {{2, 1200, true, 0, -1}, 150, 400, 3}, // extended without filtering
      {{3, 1000, false, 7, -1}, 1000, 0, 4}, // loose bounds, sorted completely
      {{4, 800, false, 0, 5}, 100, 0, 2},    // one point bounds no row
      {{5, 640, true, 11, -1}, 640, 0, 1},   // clusters sorted completely
  };
  for (const Case& c : cases) {
    std::vector<Point> points = NoisyPoints(c.points);
    NoisyMetric metric(points, c.threads, NoisyBounds(c.points));
    auto reference = Pointers(points);
    unsigned int referenceSorted = 0;
    auto v = reference;
    unsigned int sorted = 0;
    MessageCapture quiet(0);
    DiversitySortReference(reference, referenceSorted, c.n1, Quantised);
    DiversitySortWith(v, sorted, c.n1, metric);
    if (c.n2 > 0) {
      DiversitySortReference(reference, referenceSorted, c.n2, Quantised);
      std::vector<Point> again;
      for (const Point* p : v)
        again.push_back(*p);
      NoisyMetric metric2(again, c.threads, std::vector<float>(again.size(), kNoise));
      auto w = Pointers(again);
      DiversitySortWith(w, sorted, c.n2, metric2);
      std::vector<const Point*> back;
      for (const Point* p : w)
        back.push_back(v[static_cast<std::size_t>(p - again.data())]);
      v = back;
    }
    EXPECT_EQ(sorted, referenceSorted) << "seed " << c.points.seed;
    EXPECT_EQ(Order(v, points), Order(reference, points)) << "seed " << c.points.seed;
  }
}

TEST(DiversitySort, BinsBoundEveryRowSum)
{
  const NoisyCase cases[] = {
      {6, 1200, false, 0, -1},
      {7, 900, true, 5, -1},
      {8, 500, false, 0, 17},
  };
  for (const NoisyCase& c : cases) {
    std::vector<Point> points = NoisyPoints(c);
    NoisyMetric metric(points, 2, NoisyBounds(c));
    WorkerPool pool(metric.Threads());
    diversity::Sorter<NoisyMetric> sorter(metric, pool, metric.Threads());
    std::vector<std::size_t> idx;
    sorter.PlaceBins(points.size());
    double total = sorter.FilterAndTotal(idx, points.size(), true);
    const std::size_t m = idx.size();
    float scale = static_cast<float>(total * 2 / (double(m) * m - m) / 5.0);
    sorter.BoundRows(idx, scale);
    std::size_t bounded = 0, tight = 0;
    for (std::size_t p = 0; p < m; ++p) {
      double row = 0;
      for (std::size_t j = 0; j < m; ++j)
        if (j != p)
          row += DiversityWeight(metric.Exact(idx[std::min(p, j)], idx[std::max(p, j)]), scale);
      auto interval = sorter.RowInterval(p);
      EXPECT_LE(interval.first, row) << "seed " << c.seed << " position " << p;
      EXPECT_GE(interval.second, row) << "seed " << c.seed << " position " << p;
      bounded += std::isfinite(interval.second);
      tight += interval.second <= 1.3 * interval.first;
    }
    EXPECT_EQ(bounded, m) << "seed " << c.seed; // the wild point's distances by exact ones
    if (c.wild < 0 && c.looseEvery == 0) {      // loose pairs count from 0 to 1
      EXPECT_GE(tight, m * 9 / 10) << "seed " << c.seed;
    }
  }
}

TEST(DiversitySort, DistanceCodesOnEightLanesAndOneByOne)
{
  using namespace diversity;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct Case {
    float d, bound;
    unsigned char code;
  } cases[] = {
      {0, 0, 0},
      {-0.0f, 0, 0},
      {0.1249f, 0, 0},
      {0.125f, 0, 1},
      {1, kBinSlack, 8},
      {3.6249f, 0, kBins - 1},
      {3.625f, 0, kFar},
      {1e30f, 0, kFar},
      {inf, 0, kFar},
      {-1, 0, kUnknown},
      {nan, 0, kUnknown},
      {1, 2e-3f, kLoose},
      {inf, 2e-3f, kUnknown},
      {1, inf, kUnknown},
      {1, nan, kUnknown},
      {nan, inf, kUnknown},
      {2, 1e-4f, 16},
  };
  const std::size_t n = sizeof cases / sizeof cases[0];
  std::vector<float> d, bound;
  for (const Case& c : cases) {
    d.push_back(c.d);
    bound.push_back(c.bound);
  }
  std::vector<unsigned char> together(n), single(n);
  DistanceCodes(d.data(), bound.data(), n, 8, together.data());
  for (std::size_t i = 0; i < n; ++i) {
    DistanceCodes(&d[i], &bound[i], 1, 8, &single[i]);
    EXPECT_EQ(int(together[i]), int(cases[i].code)) << "case " << i;
    EXPECT_EQ(int(single[i]), int(cases[i].code)) << "case " << i;
  }
}

TEST(DiversitySort, BinEndsBoundTheSimilaritiesOfTheirDistances)
{
  using namespace diversity;
  // For each bin, the smallest and the largest distances that the product places in it, and
  // the exact distances kBinSlack beyond them; past the last bin, its first distance.
  for (float step : {8.0f, 2.7f, 0.31f})
    for (float scale : {1.0f, 0.37f, 6.5f})
      for (std::size_t b = 0; b <= kBins; ++b) {
        float first = b / step;
        while (first > 0 && std::nextafter(first, 0.0f) * step >= b)
          first = std::nextafter(first, 0.0f);
        while (first * step < b)
          first = std::nextafter(first, 1e30f);
        float last = (b + 1) / step;
        while (last * step >= b + 1)
          last = std::nextafter(last, 0.0f);
        while (std::nextafter(last, 1e30f) * step < b + 1)
          last = std::nextafter(last, 1e30f);
        double lo, hi;
        BinSimilarities(b, step, scale, lo, hi);
        // The bin's ends, and beyond them by the slack; the last bin has no upper end.
        const float ends[] = {first, std::max(0.0f, first - kBinSlack), last, last + kBinSlack};
        for (std::size_t k = 0; k < (b < kBins ? 4u : 2u); ++k) {
          const float d = ends[k];
          float w = DiversityWeight(d, scale);
          EXPECT_LE(lo, w) << "bin " << b << " step " << step << " scale " << scale << " d " << d;
          EXPECT_GE(hi, w) << "bin " << b << " step " << step << " scale " << scale << " d " << d;
        }
      }
}
