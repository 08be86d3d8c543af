// Label sets of transform labels: selection, truncation, the binary form with damaged input,
// the diversity order through the labels' own distance, coverage.
#include "DatabaseFixture.h"
#include "tesseldb/LabelSet.h"
#include "MessageCapture.h"

#include "tesseldb/CQuery.h"

#include "molbase/CException.h"

#include <memory>
#include <vector>

namespace {
// Owns the labels of a test; the sets only point at them.
struct Labels {
  std::vector<std::unique_ptr<CTfoL>> owned;
  CTfoLSet set;
  void Add(float x, const t_Property* direction = p_DIR_ANY)
  {
    owned.emplace_back(MakeTfo(x, direction));
    set.push_back(owned.back().get());
  }
};

std::vector<float> Translations(const LabelSet& set)
{
  std::vector<float> v;
  for (const CLabel* label : set)
    v.push_back(TranslationOf(label));
  return v;
}
} // namespace

TEST(LabelSet, SelectKeepsOrderAndStartsUnsorted)
{
  Labels l;
  l.Add(0, p_DIR_5p);
  l.Add(1, p_DIR_ANY);
  l.Add(2, p_DIR_5p);
  l.Add(3, p_DIR_3p);
  l.set.SetSortedCount(4);
  CTfoQ q;
  q.AddDirection(p_DIR_5p);
  q.AddDirection(p_DIR_3p);
  std::unique_ptr<LabelSet> selected(l.set.Select(q));
  ASSERT_NE(dynamic_cast<CTfoLSet*>(selected.get()), nullptr);
  EXPECT_EQ(Translations(*selected), (std::vector<float>{0, 2, 3}));
  EXPECT_EQ(selected->GetSortedCount(), 0u);
}

TEST(LabelSet, TruncateKeepsTheSortedCount)
{
  Labels l;
  for (int k = 0; k < 12; ++k)
    l.Add(static_cast<float>(k));
  l.set.SetSortedCount(10);
  std::unique_ptr<LabelSet> four(l.set.Truncate(4));
  EXPECT_EQ(four->size(), 4u);
  EXPECT_EQ(four->GetSortedCount(), 10u);
  EXPECT_EQ((*four)[3], l.set[3]);
  std::unique_ptr<LabelSet> all(l.set.Truncate(50));
  EXPECT_EQ(Translations(*all), Translations(l.set));
}

// Generators filter their copy of a set by constraints: an erased label leaves the set, not
// the process, and the sorted part shrinks only when the label was one of it.
TEST(LabelSet, EraseTakesOneLabelOut)
{
  const struct {
    std::size_t position;
    unsigned int sortedBefore, sortedAfter;
    std::vector<float> left;
  } cases[] = {
      {0, 3, 2, {1, 2, 3, 4}}, {2, 3, 2, {0, 1, 3, 4}}, {3, 3, 3, {0, 1, 2, 4}},
      {4, 0, 0, {0, 1, 2, 3}}, {1, 9, 8, {0, 2, 3, 4}}, // a truncated set's count above its size
  };
  for (const auto& c : cases) {
    Labels l;
    for (int k = 0; k < 5; ++k)
      l.Add(static_cast<float>(k));
    CTfoLSet copy(l.set);
    copy.SetSortedCount(c.sortedBefore);
    LabelSet::const_iterator next = copy.erase(copy.begin() + static_cast<long>(c.position));
    EXPECT_EQ(Translations(copy), c.left) << c.position;
    EXPECT_EQ(copy.GetSortedCount(), c.sortedAfter) << c.position;
    EXPECT_EQ(next - copy.begin(), static_cast<long>(c.position)) << c.position;
    EXPECT_EQ(l.set.size(), 5u) << "the set copied from is untouched";
    EXPECT_EQ(TranslationOf(l.owned[c.position].get()), static_cast<float>(c.position));
  }
}

TEST(LabelSet, BinaryFormAppendsAndReplacesTheSortedCount)
{
  Labels l;
  l.Add(4);
  l.Add(7);
  l.set.SetSortedCount(1);
  std::string bytes = Encoded([&](oBinstream& o) { o << l.set; });

  Labels target;
  target.Add(1);
  target.set.SetSortedCount(5);
  std::istringstream text(bytes);
  iBinstream in(text.rdbuf());
  in >> target.set;
  EXPECT_EQ(Translations(target.set), (std::vector<float>{1, 4, 7}));
  EXPECT_EQ(target.set.GetSortedCount(), 1u);
  EXPECT_NE(target.set[1], l.set[0]); // new labels, kept to the end of the run
}

TEST(LabelSet, DamagedBinaryFormIsRefused)
{
  Labels l;
  l.Add(4);
  l.Add(7);
  std::string bytes = Encoded([&](oBinstream& o) { o << l.set; });
  std::string oneLabel = bytes.substr(0, (bytes.size() - 8) / 2 + 4);
  struct Case {
    std::string bytes;
    const char* error;
    std::size_t kept;
  } cases[] = {
      {"", "Truncated label set: its label count is missing.", 0},
      {Encoded([](oBinstream& o) { o << -1; }), "Corrupt label set: negative label count -1.", 0},
      {bytes.substr(0, bytes.size() - 20),
       "Truncated or corrupt label set: label 2 of 2 cannot be read.", 1},
      {bytes.substr(0, bytes.size() - 4), "Truncated label set: its sorted count is missing.", 2},
      {Encoded([](oBinstream& o) { o << 0x7fffffff; }) + oneLabel.substr(4),
       "Truncated or corrupt label set: label 2 of 2147483647 cannot be read.", 1},
      {Encoded([](oBinstream& o) { o << 0 << -3; }), "Corrupt label set: negative sorted count -3.",
       0},
  };
  for (const Case& c : cases) {
    CTfoLSet set;
    set.SetSortedCount(6);
    std::istringstream text(c.bytes);
    iBinstream in(text.rdbuf());
    try {
      in >> set;
      ADD_FAILURE() << "accepted: " << c.error;
    } catch (CLibException& e) {
      EXPECT_STREQ(e.GetMessage(), c.error);
    }
    EXPECT_EQ(set.size(), c.kept) << c.error;
    EXPECT_EQ(set.GetSortedCount(), 6u) << c.error;
  }
}

TEST(LabelSet, SortByDiversityThroughTheLabelDistance)
{
  // 0.1 lies within the redundancy distance of 0 and goes; 2 is the centre of what is left.
  Labels l;
  for (float x : {0.0f, 0.1f, 2.0f, 4.0f, 1.0f, 3.0f})
    l.Add(x);
  MessageCapture messages;
  l.set.SortByDiversity(1);
  EXPECT_EQ(l.set.size(), 5u);
  EXPECT_EQ(l.set.GetSortedCount(), 1u);
  EXPECT_EQ(TranslationOf(l.set[0]), 2.0f);
  EXPECT_EQ(Translations(l.set), (std::vector<float>{2, 0, 4, 1, 3}));
  EXPECT_NE(messages.Text().find("After filtering of redundency: [5]\n"), std::string::npos);
}

TEST(LabelSet, CoverageProfile)
{
  Labels l;
  for (float x : {0.0f, 1.0f, 5.0f, 1.5f, 9.0f})
    l.Add(x);
  // Within 1.5 of label 0: 1 and 1.5; then label 1 adds nothing; then 5 itself.
  EXPECT_EQ(l.set.Coverage(1.5f, 3), (std::vector<float>{0.6f, 0.6f, 0.8f}));
  EXPECT_EQ(l.set.Coverage(1.5f, 10).size(), 4u);
  Labels one;
  one.Add(0);
  EXPECT_TRUE(one.set.Coverage(1, 5).empty());
}
