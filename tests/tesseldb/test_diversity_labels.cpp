// The diversity order of label sets against the order as first built (every pair distance in a
// triangle), on random transform sets and on the sets of the shared structures, and the
// prepared and fast transform distances that it rests on.
#include "DatabaseFixture.h"
#include "DiversityReference.h"
#include "MessageCapture.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/LabelSet.h"
#include "tesseldb/TfoDistance.h"
#include "tesseldb/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// A rotation of angle a about a random axis, then a translation of up to `spread` per axis.
CTransfo RandomTransfo(std::mt19937& random, float maxAngle, float spread)
{
  std::uniform_real_distribution<float> unit(-1, 1), angle(0, maxAngle);
  CPoint3D axis(unit(random), unit(random), unit(random));
  float len = std::sqrt(axis * axis) + 1e-6f;
  CTransfo t;
  t.SetRotation(CPoint3D(axis.x / len, axis.y / len, axis.z / len), angle(random));
  t.SetTranslation(CPoint3D(spread * unit(random), spread * unit(random), spread * unit(random)));
  return t;
}

struct Set {
  std::vector<std::unique_ptr<CTfoL>> owned;
  void Add(const CTransfo& t)
  {
    owned.emplace_back(new CTfoL);
    owned.back()->SetTransfo(t);
  }
  std::vector<CLabel*> Pointers() const
  {
    std::vector<CLabel*> v;
    for (const auto& label : owned)
      v.push_back(label.get());
    return v;
  }
};

// Random labels; with clusters, groups of labels a few tenths apart, so that the filter meets
// distances on both sides of its limit.
Set RandomSet(unsigned int seed, int size, bool clusters)
{
  std::mt19937 random(seed);
  Set set;
  CTransfo centre;
  for (int i = 0; i < size; ++i) {
    if (!clusters || i % 8 == 0) {
      centre = RandomTransfo(random, 3.14159f, 10);
      set.Add(centre);
    } else {
      set.Add(centre * RandomTransfo(random, 0.005f, 0.15f));
    }
  }
  return set;
}

float LabelDistance(const CLabel* a, const CLabel* b)
{
  return a->Distance(*b);
}

// Sorts the set to n1 and then on to n2 (when above n1) both ways; the orders and counts must
// be the same.
void ExpectSameOrder(const std::vector<CLabel*>& labels, unsigned int n1, unsigned int n2,
                     const std::string& what)
{
  std::vector<CLabel*> reference = labels;
  unsigned int sorted = 0;
  DiversitySortReference(reference, sorted, n1, LabelDistance);
  if (n2 > n1)
    DiversitySortReference(reference, sorted, n2, LabelDistance);

  bool transfos = !labels.empty() && dynamic_cast<const CTfoL*>(labels[0]);
  std::unique_ptr<LabelSet> set(transfos ? static_cast<LabelSet*>(new CTfoLSet)
                                         : static_cast<LabelSet*>(new CResLSet));
  for (CLabel* label : labels)
    set->push_back(label);
  set->SortByDiversity(n1);
  if (n2 > n1)
    set->SortByDiversity(n2);
  ASSERT_EQ(set->size(), reference.size()) << what;
  EXPECT_EQ(set->GetSortedCount(), sorted) << what;
  std::size_t first = reference.size();
  for (std::size_t i = 0; i < reference.size(); ++i)
    if ((*set)[i] != reference[i]) {
      first = i;
      break;
    }
  EXPECT_EQ(first, reference.size()) << what << ": the orders part at position " << first;
}

class ThreadCount {
public:
  explicit ThreadCount(unsigned int count) : mSaved(GetSortThreads()) { SetSortThreads(count); }
  ~ThreadCount() { SetSortThreads(mSaved); }

private:
  unsigned int mSaved;
};
} // namespace

TEST(TfoDistance, PreparedIsTheLabelDistanceAndFastIsWithinItsBound)
{
  std::mt19937 random(11);
  Set set;
  for (int i = 0; i < 300; ++i) {
    // Wide and narrow angles, near-identical pairs, long translations.
    float angle = i % 3 == 0 ? 3.14159f : i % 3 == 1 ? 0.3f : 1e-3f;
    float spread = i % 5 == 0 ? 200.0f : 8.0f;
    set.Add(RandomTransfo(random, angle, spread));
    if (i % 7 == 0)
      set.Add(set.owned.back()->GetTransfo() * RandomTransfo(random, 1e-4f, 1e-3f));
  }
  std::vector<TfoFrame> frames;
  for (const auto& label : set.owned)
    frames.emplace_back(label->GetTransfo());
  TfoTable table;
  table.Build(frames);
  std::size_t n = frames.size(), exactFast = 0, pairs = 0;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b + 7 < n; b += 8) {
      // Every other call the asked side varies too.
      const TfoFrame* asked[8];
      const TfoFrame* arg[8];
      for (std::size_t l = 0; l < 8; ++l) {
        asked[l] = &frames[b % 16 == 0 ? a : (a + l) % n];
        arg[l] = &frames[b + l];
      }
      float d[8], bound[8], fromTable[8], tableBound[8];
      TfoFastDistance8(asked, arg, d, bound);
      // The same values when neighbouring frames come from the table by element.
      const TfoFrame* askedInTable[8];
      const TfoFrame* argInTable[8];
      for (std::size_t l = 0; l < 8; ++l) {
        askedInTable[l] = &table.frames[asked[l] - frames.data()];
        argInTable[l] = &table.frames[b + l];
      }
      TfoFastDistance8(askedInTable, argInTable, fromTable, tableBound, &table);
      for (std::size_t l = 0; l < 8; ++l) {
        ASSERT_EQ(fromTable[l], d[l]);
        ASSERT_EQ(tableBound[l], bound[l]);
      }
      for (std::size_t l = 0; l < 8; ++l) {
        std::size_t i = asked[l] - frames.data();
        float exact = set.owned[i]->Distance(*set.owned[b + l]);
        ASSERT_EQ(TfoDistance(frames[i], frames[b + l]), exact) << i << " " << b + l;
        ASSERT_LE(std::fabs(d[l] - exact), bound[l]) << i << " " << b + l;
        float turned = set.owned[b + l]->Distance(*set.owned[i]);
        ASSERT_LE(std::fabs(turned - exact), TfoTurnBound(frames[i], frames[b + l]));
        exactFast += d[l] == exact;
        ++pairs;
      }
    }
  // The fast angle is the exactly rounded one, which the library's mostly is too.
  EXPECT_GT(exactFast, pairs / 2);
}

TEST(TfoDistance, FastBoundIsInfiniteForValuesThatAreNotNumbers)
{
  const float nan = std::nanf("");
  TfoFrame good(CTransfo{}), bad(CTransfo(nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0));
  const TfoFrame* asked[8] = {&good, &bad, &good, &good, &good, &good, &good, &good};
  const TfoFrame* arg[8] = {&good, &good, &bad, &good, &good, &good, &good, &good};
  float d[8], bound[8];
  TfoFastDistance8(asked, arg, d, bound);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_TRUE(std::isinf(bound[1]) && std::isinf(bound[2]));
  EXPECT_FALSE(std::isinf(bound[3]));
}

TEST(DiversityLabels, RandomTransformSetsSortAsTheTriangleDid)
{
  struct Case {
    unsigned int seed;
    int size;
    bool clusters;
    unsigned int n1, n2, threads;
  } cases[] = {
      {1, 1000, false, 100, 0, 1},  // one thread
      {2, 1000, true, 200, 0, 4},   // near-duplicates around the filter's limit
      {3, 1200, false, 1200, 0, 3}, // sorted completely
      {4, 900, true, 30, 120, 2},   // extended without filtering
      {5, 2000, false, 150, 0, 0},  // every core
      {6, 300, true, 300, 0, 8},    // the filter's band of eight threads, sorted on five
  };
  for (const Case& c : cases) {
    ThreadCount threads(c.threads);
    Set set = RandomSet(c.seed, c.size, c.clusters);
    ExpectSameOrder(set.Pointers(), c.n1, c.n2, "seed " + std::to_string(c.seed));
  }
}

TEST(DiversityLabels, MessagesOfTheTransformSort)
{
  Set set = RandomSet(9, 40, true);
  std::vector<CLabel*> labels = set.Pointers();
  std::vector<CLabel*> reference = labels;
  unsigned int sorted = 0;
  std::string expected, text;
  {
    MessageCapture messages;
    DiversitySortReference(reference, sorted, 5, LabelDistance);
    expected = messages.Text();
  }
  CTfoLSet tfos;
  for (CLabel* label : labels)
    tfos.push_back(label);
  {
    MessageCapture messages;
    tfos.SortByDiversity(5);
    text = messages.Text();
  }
  EXPECT_EQ(text, expected);
}

class DiversityOfStructures : public DatabaseTest {};

TEST_F(DiversityOfStructures, SetsOfTheSharedStructuresSortAsTheTriangleDid)
{
  SetPdbDirectories(TEST_DATA_DIR "/pdb");
  CDatabase db;
  {
    MessageCapture quiet(0);
    for (const char* file : {"1EHZ.pdb", "1L3D.pdb", "1RAW.pdb", "1exd_B_oldnames.pdb"})
      db.AddPdbFile(file, 0, 0);
  }
  SetPdbDirectories(nullptr);
  ASSERT_GT(db.transfos.size(), 500u);
  std::vector<CLabel*> all(db.transfos.begin(), db.transfos.end());
  struct Query {
    const char* name;
    const t_Property* property;
  } queries[] = {{"stack", p_stack}, {"pairing", p_pairing}, {"adjacent", p_adjacent}};
  ThreadCount threads(3);
  ExpectSameOrder(all, 300, 0, "every transform");
  for (const Query& q : queries) {
    std::vector<CLabel*> some;
    for (CLabel* label : all)
      if (label->HasProperty(q.property))
        some.push_back(label);
    ExpectSameOrder(some, static_cast<unsigned int>(some.size()), 0, q.name);
  }
  // Residue conformations go through their own distance on one thread.
  std::vector<CLabel*> confos(db.confos.begin(), db.confos.end());
  ExpectSameOrder(confos, 50, 80, "residue conformations");
}

TEST(WorkerPool, EveryItemOnceAndTheFailureOfTheLowestItemPasses)
{
  for (unsigned int threads : {1u, 4u}) {
    WorkerPool pool(threads);
    std::vector<std::atomic<int>> seen(1000);
    pool.Run(seen.size(), [&](std::size_t i, unsigned int thread) {
      ASSERT_LT(thread, pool.size());
      ++seen[i];
    });
    for (const auto& s : seen)
      EXPECT_EQ(s.load(), 1);
    try {
      pool.Run(100, [](std::size_t i, unsigned int) {
        if (i == 40 || i == 70)
          throw std::runtime_error(std::to_string(i));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "40");
    }
    // The pool is still usable after a failure.
    std::atomic<int> count{0};
    pool.Run(10, [&](std::size_t, unsigned int) { ++count; });
    EXPECT_EQ(count.load(), 10);
  }
}
