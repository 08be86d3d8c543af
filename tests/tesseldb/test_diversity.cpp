// The diversity order on points whose distances are known: filter, choices, messages, and the
// agreement of the incremental sums with the order computed afresh for every choice.
#include "tesseldb/DiversitySort.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
