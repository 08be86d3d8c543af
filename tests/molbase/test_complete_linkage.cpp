// Complete linkage against the scan it replaces (kept here as the reference): the same merges
// at the same heights and the same least-mean-square members on random matrices, on matrices
// full of ties, on a real RMSD matrix and on values outside the usual range; SciPy's heights.
#include "molbase/CompleteLinkage.h"
#include "molbase/MolBase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::vector<float> Matrix; // condensed, pair (i, j), i < j

std::size_t At(std::size_t i, std::size_t j, std::size_t n)
{
  if (i > j)
    std::swap(i, j);
  return i * n - i * (i + 3) / 2 + j - 1;
}

struct Result {
  std::vector<LinkageMerge> merges;
  std::vector<int> lms;
};

// The scan: every pair of active clusters in list order, the distance recomputed over their
// members, the first pair at the smallest distance joined and appended; the least-mean-square
// member recomputed over all members.
Result Reference(const Matrix& d, std::size_t n)
{
  struct Node {
    std::size_t id;
    std::set<int> members;
  };
  std::vector<Node> list;
  for (std::size_t i = 0; i < n; ++i)
    list.push_back(Node{i, {int(i)}});
  auto distance = [&](int i, int j) { return i == j ? 0.0f : d[At(i, j, n)]; };
  Result result;
  std::size_t next = n;
  while (list.size() >= 2) {
    float best = FLT_MAX;
    std::size_t bestA = 0, bestB = 1;
    for (std::size_t a = 0; a < list.size(); ++a)
      for (std::size_t b = a + 1; b < list.size(); ++b) {
        float largest = 0;
        for (int i : list[a].members)
          for (int j : list[b].members)
            if (distance(i, j) > largest)
              largest = distance(i, j);
        if (largest < best) {
          best = largest;
          bestA = a;
          bestB = b;
        }
      }
    Node merged{next++, list[bestA].members};
    merged.members.insert(list[bestB].members.begin(), list[bestB].members.end());
    result.merges.push_back(LinkageMerge{list[bestA].id, list[bestB].id, best});
    int lms = -1;
    double lowest = std::numeric_limits<double>::infinity();
    for (int i : merged.members) {
      double sum = 0;
      for (int j : merged.members)
        if (j != i)
          sum += double(distance(i, j)) * double(distance(i, j));
      if (sum < lowest || lms < 0) {
        lowest = sum;
        lms = i;
      }
    }
    result.lms.push_back(lms);
    list.erase(list.begin() + std::ptrdiff_t(bestB));
    list.erase(list.begin() + std::ptrdiff_t(bestA));
    list.push_back(merged);
  }
  return result;
}

Matrix RandomMatrix(std::size_t n, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0.5f, 12.0f);
  Matrix d(n * (n - 1) / 2);
  for (float& v : d)
    v = value(random);
  return d;
}

// Copies of a few distinct structures: 0 between copies of one, and distances between the
// structures drawn from three values, so that most comparisons tie.
Matrix TiedMatrix(std::size_t n, std::size_t kinds, unsigned seed)
{
  std::mt19937 random(seed);
  std::vector<std::size_t> kind(n);
  for (std::size_t& k : kind)
    k = random() % kinds;
  std::map<std::pair<std::size_t, std::size_t>, float> between;
  const float values[] = {1.5f, 2.0f, 3.25f};
  for (std::size_t a = 0; a < kinds; ++a)
    for (std::size_t b = a + 1; b < kinds; ++b)
      between[{a, b}] = values[random() % 3];
  Matrix d(n * (n - 1) / 2);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::size_t a = std::min(kind[i], kind[j]), b = std::max(kind[i], kind[j]);
      d[At(i, j, n)] = a == b ? 0.0f : between[{a, b}];
    }
  return d;
}

// RMSD after superposition between every two windows of five nucleotides of the tRNA 1EHZ, on
// their P, C4' and C1' atoms.
Matrix RealMatrix(std::size_t& n)
{
  std::ifstream in(TEST_DATA_DIR "/pdb/1EHZ.pdb");
  std::map<int, std::map<std::string, std::vector<float>>> residues;
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "ATOM  ") != 0)
      continue;
    std::string name = line.substr(12, 4);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name != "P" && name != "C4'" && name != "C1'")
      continue;
    residues[std::atoi(line.substr(22, 4).c_str())][name] = {
        float(std::atof(line.substr(30, 8).c_str())), float(std::atof(line.substr(38, 8).c_str())),
        float(std::atof(line.substr(46, 8).c_str()))};
  }
  std::vector<std::vector<float>> points;
  for (const auto& r : residues)
    if (r.second.size() == 3) {
      std::vector<float> p;
      for (const char* name : {"P", "C4'", "C1'"})
        p.insert(p.end(), r.second.at(name).begin(), r.second.at(name).end());
      points.push_back(p);
    }
  std::vector<std::vector<float>> windows;
  for (std::size_t s = 0; s + 5 <= points.size(); ++s) {
    std::vector<float> w;
    for (std::size_t k = s; k < s + 5; ++k)
      w.insert(w.end(), points[k].begin(), points[k].end());
    windows.push_back(w);
  }
  n = windows.size();
  Matrix d(n * (n - 1) / 2);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      d[At(i, j, n)] =
          molbase_detail::alignedRmsd(windows[i].data(), windows[j].data(), 15, nullptr);
  return d;
}

void ExpectSameTree(const Matrix& d, std::size_t n, const std::string& what)
{
  const Result expected = Reference(d, n);
  const std::vector<LinkageMerge> merges = CompleteLinkage::Tree(d.data(), n);
  ASSERT_EQ(merges.size(), expected.merges.size()) << what;
  for (std::size_t k = 0; k < merges.size(); ++k) {
    EXPECT_EQ(merges[k].first, expected.merges[k].first) << what << " merge " << k;
    EXPECT_EQ(merges[k].second, expected.merges[k].second) << what << " merge " << k;
    // The same float: both take the largest of the same matrix values.
    EXPECT_EQ(std::memcmp(&merges[k].height, &expected.merges[k].height, sizeof(float)), 0)
        << what << " merge " << k << ": " << merges[k].height << " vs "
        << expected.merges[k].height;
  }
  EXPECT_EQ(LeastMeanSquareMembers(d.data(), n, merges), expected.lms) << what;
}

TEST(CompleteLinkage, SameMergesAsTheScanWithoutTies)
{
  for (std::size_t n : {2u, 3u, 7u, 64u, 150u})
    for (unsigned seed : {1u, 2u, 3u})
      ExpectSameTree(RandomMatrix(n, seed), n, "random " + std::to_string(n));
}

TEST(CompleteLinkage, SameMergesAsTheScanWithManyTies)
{
  // All structures identical; two kinds; several kinds with tied distances between them.
  ExpectSameTree(Matrix(40 * 39 / 2, 0.0f), 40, "all zero");
  ExpectSameTree(Matrix(12 * 11 / 2, 2.5f), 12, "all equal");
  for (std::size_t kinds : {2u, 5u, 9u})
    for (unsigned seed : {4u, 5u})
      ExpectSameTree(TiedMatrix(90, kinds, seed), 90, "kinds " + std::to_string(kinds));
}

TEST(CompleteLinkage, SameMergesAsTheScanOnARealRmsdMatrix)
{
  std::size_t n = 0;
  const Matrix d = RealMatrix(n);
  ASSERT_GT(n, 50u);
  ExpectSameTree(d, n, "1EHZ windows");
}

TEST(CompleteLinkage, ValuesOutsideTheUsualRange)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Negative values, NaN and -0 count as 0; infinity and the largest float as the largest
  // float, so that a matrix without anything smaller joins the first two clusters at it.
  ExpectSameTree({-1.0f, nan, 2.0f, -0.0f, 3.0f, nan}, 4, "negative and NaN");
  ExpectSameTree({inf, FLT_MAX, inf, 1.0f, inf, FLT_MAX}, 4, "infinite");
  ExpectSameTree({inf, inf, inf}, 3, "nothing finite");
  // NaN in the sums of squares: a first member whose sum is NaN stays the LMS member.
  ExpectSameTree({nan, 1.0f, 1.0f, 2.0f, 2.0f, 3.0f}, 4, "NaN sums");
}

TEST(CompleteLinkage, PeekShowsTheNextMergeWithoutMakingIt)
{
  // Three models with RMSD(0,1) = 1, RMSD(0,2) = 1, RMSD(1,2) = 3: 0 and 1 first (the first
  // pair), then 2 with {0, 1} at 3.
  const Matrix d = {1.0f, 1.0f, 3.0f};
  CompleteLinkage linkage(d.data(), 3);
  LinkageMerge m{};
  ASSERT_TRUE(linkage.Peek(m));
  ASSERT_TRUE(linkage.Peek(m));
  EXPECT_EQ(m.first, 0u);
  EXPECT_EQ(m.second, 1u);
  EXPECT_EQ(m.height, 1.0f);
  EXPECT_EQ(linkage.ActiveCount(), 3u);
  linkage.Merge();
  ASSERT_TRUE(linkage.Peek(m));
  EXPECT_EQ(m.first, 2u);
  EXPECT_EQ(m.second, 3u);
  EXPECT_EQ(m.height, 3.0f);
  linkage.Merge();
  EXPECT_EQ(linkage.ActiveCount(), 1u);
  EXPECT_FALSE(linkage.Peek(m));
  EXPECT_TRUE(CompleteLinkage::Tree(nullptr, 1).empty());
  EXPECT_TRUE(CompleteLinkage::Tree(nullptr, 0).empty());
}

// Runs argv with standard output into a file; returns the exit status (-1 when it did not
// exit).
int RunCaptured(const std::vector<std::string>& args, const std::string& outPath)
{
  std::vector<std::string> text = args;
  std::vector<char*> argv;
  for (std::string& a : text)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0)
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

TEST(CompleteLinkage, HeightsAgreeWithSciPy)
{
  char dir[] = "/tmp/linkage-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string matrixPath = std::string(dir) + "/matrix", outPath = std::string(dir) + "/out";
  const std::string script = "import sys\n"
                             "try:\n"
                             "    import numpy\n"
                             "    from scipy.cluster.hierarchy import linkage\n"
                             "except ImportError:\n"
                             "    sys.exit(3)\n"
                             "d = numpy.loadtxt(sys.argv[1], dtype=numpy.float64)\n"
                             "for row in linkage(d, method='complete'):\n"
                             "    print('%.9g' % row[2])\n";
  std::size_t realN = 0;
  const Matrix real = RealMatrix(realN);
  const std::vector<std::pair<Matrix, std::size_t>> cases = {{RandomMatrix(300, 9), 300},
                                                             {real, realN}};
  bool skipped = false;
  for (const auto& c : cases) {
    {
      std::ofstream out(matrixPath);
      out.precision(9);
      for (float v : c.first)
        out << v << "\n";
    }
    const int status = RunCaptured({"/usr/bin/python3", "-c", script, matrixPath}, outPath);
    if (status == 3 || status == 127) {
      skipped = true;
      break;
    }
    ASSERT_EQ(status, 0);
    std::ifstream in(outPath);
    std::vector<double> heights;
    for (double h; in >> h;)
      heights.push_back(h);
    const std::vector<LinkageMerge> merges = CompleteLinkage::Tree(c.first.data(), c.second);
    ASSERT_EQ(heights.size(), merges.size());
    for (std::size_t k = 0; k < merges.size(); ++k)
      EXPECT_NEAR(merges[k].height, heights[k], 1e-6 * heights[k]) << k;
  }
  std::remove(matrixPath.c_str());
  std::remove(outPath.c_str());
  rmdir(dir);
  if (skipped)
    GTEST_SKIP() << "/usr/bin/python3 with scipy is not installed";
}

} // namespace
