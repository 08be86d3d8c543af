// Deep ownership: copies, clones and assignments of every node class stand on their own.
#include "TslSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

using namespace samples;

namespace {
// Fallback for a class on which the clone() call below does not compile; CheckCopies then leaves
// its clone step out.
template <class T, class = void> struct HasClone : std::false_type {
};
// void_t maps a well-formed call to void, which matches the default second argument, so this
// version is preferred whenever clone() exists. The call is tried on a const T&, so a clone() that
// is not const counts as absent.
template <class T>
struct HasClone<T, std::void_t<decltype(std::declval<const T&>().clone())>> : std::true_type {
};

// The sample of T made under another variant: same class, different content.
template <class T> T* OtherSample()
{
  // The samples depend on this global, so it must be set before Sample runs and put back to 0
  // afterwards; otherwise later Sample calls would yield variant 7 and no longer match the
  // expected dump.
  gVariant = 7;
  T* node = Sample<T>();
  gVariant = 0;
  return node;
}

// Copy construction, clone, assignment over a different node and self-assignment; each time
// the source is deleted first, so a shallow part would be read after its free (or freed
// twice), which AddressSanitizer reports, and anything left unfreed shows as a leak.
template <class T> void CheckCopies()
{
  std::unique_ptr<T> source(Sample<T>());
  const std::string want = Dump(*source);

  std::unique_ptr<T> copy(new T(*source));
  source.reset();
  EXPECT_EQ(Dump(*copy), want) << "copy construction";

  // if constexpr drops the block at compile time for classes without clone(); a plain if would
  // still have to compile the call.
  if constexpr (HasClone<T>::value) {
    auto* clone = copy->clone();
    copy.reset();
    // The static_cast below is valid just when the object really is a T, so a mismatch must leave
    // the function here. For a polymorphic class typeid looks at the object, not at the pointer
    // type.
    ASSERT_EQ(typeid(*clone), typeid(T)) << "clone changes the class";
    EXPECT_EQ(Dump(*static_cast<T*>(clone)), want) << "clone";
    delete clone;
  }

  // Starts with variant 7 content, so an assignment that does nothing leaves a dump different from
  // want. The node assigned from is a new variant 0 sample, since the first source is already
  // freed.
  std::unique_ptr<T> target(OtherSample<T>());
  std::unique_ptr<T> other(Sample<T>());
  *target = *other;
  other.reset();
  EXPECT_EQ(Dump(*target), want) << "assignment";

  // The reference gives both sides the same object without writing x = x, which some compilers
  // warn about. An operator= that frees its parts before copying them would read freed memory
  // here.
  T& alias = *target;
  *target = alias;
  EXPECT_EQ(Dump(*target), want) << "self-assignment";
}

struct Row {
  const char* node;
  void (*check)();
};

using BT = TslBacktrackExpr;
using Lib = TslLibraryExpr;

// Rows are added by hand and nothing in these tests counts them, so a new node class is covered
// once a row is written for it.
const Row kRows[] = {
    {"TslFGRefStruc", CheckCopies<TslFGRefStruc>},
    {"TslResRefStruc", CheckCopies<TslResRefStruc>},
    {"TslQTrueFunc", CheckCopies<TslQTrueFunc>},
    {"TslQIdentFunc", CheckCopies<TslQIdentFunc>},
    {"TslQNotFunc", CheckCopies<TslQNotFunc>},
    {"TslQFaceFunc", CheckCopies<TslQFaceFunc>},
    {"TslQAndFunc", CheckCopies<TslQAndFunc>},
    {"TslQOrFunc", CheckCopies<TslQOrFunc>},
    {"TslQueryStruc", CheckCopies<TslQueryStruc>},
    {"TslAddPdbStat::_FileStruc", CheckCopies<TslAddPdbStat::_FileStruc>},
    {"TslAddPdbStat", CheckCopies<TslAddPdbStat>},
    {"TslAdjacencyCstStat", CheckCopies<TslAdjacencyCstStat>},
    {"TslAngleCstStat::_AngleStruc", CheckCopies<TslAngleCstStat::_AngleStruc>},
    {"TslAngleCstStat", CheckCopies<TslAngleCstStat>},
    {"TslAssignStat", CheckCopies<TslAssignStat>},
    {"TslBacktrackExpr::_FGStruc", CheckCopies<BT::_FGStruc>},
    {"TslBacktrackExpr::_BTStruc", CheckCopies<BT::_BTStruc>},
    {"TslBacktrackExpr::_PlaceStruc", CheckCopies<BT::_PlaceStruc>},
    {"TslBacktrackExpr", CheckCopies<TslBacktrackExpr>},
    {"TslCacheExpr", CheckCopies<TslCacheExpr>},
    {"TslClashCstStat", CheckCopies<TslClashCstStat>},
    {"TslClusteredModelSorterStrategy", CheckCopies<TslClusteredModelSorterStrategy>},
    {"TslConnectStat::_ConnectStruc", CheckCopies<TslConnectStat::_ConnectStruc>},
    {"TslConnectStat", CheckCopies<TslConnectStat>},
    {"TslCycleCstStat::_CycleStruc", CheckCopies<TslCycleCstStat::_CycleStruc>},
    {"TslCycleCstStat", CheckCopies<TslCycleCstStat>},
    {"TslDisplayFGStat", CheckCopies<TslDisplayFGStat>},
    {"TslDistCstStat::_DistStruc", CheckCopies<TslDistCstStat::_DistStruc>},
    {"TslDistCstStat", CheckCopies<TslDistCstStat>},
    {"TslFilePdbOutput", CheckCopies<TslFilePdbOutput>},
    {"TslFileBinaryOutput", CheckCopies<TslFileBinaryOutput>},
    {"TslSocketBinaryOutput", CheckCopies<TslSocketBinaryOutput>},
    {"TslFileRnamlOutput", CheckCopies<TslFileRnamlOutput>},
    {"TslFilePdbInput", CheckCopies<TslFilePdbInput>},
    {"TslFileBinaryInput", CheckCopies<TslFileBinaryInput>},
    {"TslSocketBinaryInput", CheckCopies<TslSocketBinaryInput>},
    {"TslFileRnamlInput", CheckCopies<TslFileRnamlInput>},
    {"TslExploreStat", CheckCopies<TslExploreStat>},
    {"TslExploreLVStat", CheckCopies<TslExploreLVStat>},
    {"TslLibraryExpr::_StripStruc", CheckCopies<Lib::_StripStruc>},
    {"TslLibraryExpr::_ChangeIdStruc", CheckCopies<Lib::_ChangeIdStruc>},
    {"TslLibraryExpr", CheckCopies<TslLibraryExpr>},
    {"TslSproutExpr", CheckCopies<TslSproutExpr>},
    {"TslSproutQueries", CheckCopies<TslSproutQueries>},
    {"TslSproutQueries::_ItemStruc", CheckCopies<TslSproutQueries::_ItemStruc>},
    {"TslNewTagStat", CheckCopies<TslNewTagStat>},
    {"TslNoteStat", CheckCopies<TslNoteStat>},
    {"TslNotesStat", CheckCopies<TslNotesStat>},
    {"TslPairStat::_PairStruc", CheckCopies<TslPairStat::_PairStruc>},
    {"TslPairStat", CheckCopies<TslPairStat>},
    {"TslQuitStat", CheckCopies<TslQuitStat>},
    {"TslRelationCstStat::_RelationStruc", CheckCopies<TslRelationCstStat::_RelationStruc>},
    {"TslRelationCstStat", CheckCopies<TslRelationCstStat>},
    {"TslRemarkStat", CheckCopies<TslRemarkStat>},
    {"TslResetDBStat", CheckCopies<TslResetDBStat>},
    {"TslResetStat", CheckCopies<TslResetStat>},
    {"TslResidueStat::_ResidueStruc", CheckCopies<TslResidueStat::_ResidueStruc>},
    {"TslResidueStat", CheckCopies<TslResidueStat>},
    {"TslRestoreStat", CheckCopies<TslRestoreStat>},
    {"TslRmsdModelFilterStrategy", CheckCopies<TslRmsdModelFilterStrategy>},
    {"TslSamplingSize", CheckCopies<TslSamplingSize>},
    {"TslSequenceStat", CheckCopies<TslSequenceStat>},
    {"TslSourceStat", CheckCopies<TslSourceStat>},
    {"TslTorsionCstStat::_TorsionStruc", CheckCopies<TslTorsionCstStat::_TorsionStruc>},
    {"TslTorsionCstStat", CheckCopies<TslTorsionCstStat>},
    {"TslVersion", CheckCopies<TslVersion>},
};
} // namespace

TEST(TslCopy, EveryClassCopiesDeeply)
{
  for (const Row& row : kRows) {
    // CheckCopies is shared by the rows, so the file and line of a failure do not tell which class
    // it was; the trace adds the name.
    SCOPED_TRACE(row.node);
    // An ASSERT failing inside the check returns from that check alone, and the loop goes on with
    // the next class.
    row.check();
  }
}

// The samples must differ by variant, or the assignment check above could pass on a target
// left unchanged.
TEST(TslCopy, AssignmentTargetsDifferFromTheirSources)
{
  // Takes ownership of both raw pointers and frees them on return. Both unique_ptrs share the type
  // deduced from a, so the arguments must be of one class.
  auto differs = [](auto* a, auto* b) {
    std::unique_ptr<std::remove_pointer_t<decltype(a)>> first(a), second(b);
    return Dump(*first) != Dump(*second);
  };
  // The two arguments may be evaluated in either order: OtherSample sets gVariant back to 0 before
  // it returns, and function calls do not interleave.
  EXPECT_TRUE(differs(Sample<TslResidueStat>(), OtherSample<TslResidueStat>()));
  EXPECT_TRUE(differs(Sample<TslExploreLVStat>(), OtherSample<TslExploreLVStat>()));
  EXPECT_TRUE(differs(Sample<TslSamplingSize>(), OtherSample<TslSamplingSize>()));
  EXPECT_TRUE(differs(Sample<TslLibraryExpr::_ChangeIdStruc>(),
                      OtherSample<TslLibraryExpr::_ChangeIdStruc>()));
  EXPECT_TRUE(differs(Sample<TslClusteredModelSorterStrategy>(),
                      OtherSample<TslClusteredModelSorterStrategy>()));
}

TEST(TslCopy, CopiedExploreLVKeepsListTotalAndPair)
{
  std::unique_ptr<TslExploreLVStat> source(new TslExploreLVStat(
      G("g"), nullptr, nullptr, new std::vector<int>{60, 30}, new std::pair<int, int>(3, 10)));
  TslExploreLVStat copy(*source);
  source.reset();
  ASSERT_TRUE(copy.timeLimits);
  EXPECT_EQ(*copy.timeLimits, (std::vector<int>{60, 30}));
  EXPECT_EQ(copy.totalTime, 90);
  ASSERT_TRUE(copy.backtrackSize);
  EXPECT_EQ(*copy.backtrackSize, std::make_pair(3, 10));

  TslExploreLVStat none(G("g"), nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(none.timeLimits);
  EXPECT_EQ(none.totalTime, 0);
  // Copying null members has to give null again; copying what they point to without a check would
  // dereference null.
  TslExploreLVStat copyOfNone(none);
  EXPECT_FALSE(copyOfNone.timeLimits);
  EXPECT_FALSE(copyOfNone.backtrackSize);
  EXPECT_FALSE(copyOfNone.filter);
}

TEST(TslCopy, TotalTimeIsHeldAtTheIntRange)
{
  // The true sum is 4000000005, past the int maximum 2147483647. A plain int addition would
  // overflow, which is undefined behaviour; the total stops at the maximum instead.
  TslExploreLVStat lv(G("g"), nullptr, nullptr, new std::vector<int>{2000000000, 2000000000, 5},
                      nullptr);
  EXPECT_EQ(lv.totalTime, 2147483647);
}

TEST(TslCopy, ClusteredSorterCopyKeepsItsCount)
{
  // An int first argument selects the count form, which marks distance as -1; a float selects the
  // distance form, which sets count to 1, as the last check shows.
  TslClusteredModelSorterStrategy byCount(5, 3, 4);
  std::unique_ptr<TslModelSorterStrategy> clone(byCount.clone());
  auto& cloned = dynamic_cast<TslClusteredModelSorterStrategy&>(*clone);
  EXPECT_EQ(cloned.count, 5);
  EXPECT_EQ(cloned.distance, -1.0f);
  TslClusteredModelSorterStrategy assigned(1.0f, 0, 5);
  assigned = byCount;
  EXPECT_EQ(assigned.count, 5);
  EXPECT_EQ(assigned.distance, -1.0f);
  EXPECT_EQ(assigned.hydrogen, 4);
  TslClusteredModelSorterStrategy byDistance(2.5f, 3, 4);
  EXPECT_EQ(byDistance.count, 1);
}

TEST(TslCopy, BacktrackItemAssignmentCopiesTheFourFields)
{
  using BT = TslBacktrackExpr;
  BT::_BTStruc target(R('A', 1), L({R('A', 2)}));
  {
    // Lives in an inner block, so it is destroyed before target is dumped; a residue shared
    // between the two would be read after its free.
    BT::_BTStruc source(R('B', 5), L({R('B', 6), R('B', 7)}));
    target = source;
  }
  EXPECT_EQ(Dump(target), Dump(*std::unique_ptr<BT::_BTStruc>(
                              new BT::_BTStruc(R('B', 5), L({R('B', 6), R('B', 7)})))));
  // Through the base: the base assignment is the deep copy of the item fields.
  BT::_PlaceStruc place(R('C', 1), R('C', 2), G("t"));
  {
    BT::_PlaceStruc other(R('D', 3), R('D', 4), G("u", true));
    BT::_GenBTStruc& base = place;
    base = other;
  }
  std::ostringstream os;
  place.display(os);
  // Both residues and the name come from other, and the quotes show that the flag given to G was
  // copied too.
  EXPECT_EQ(os.str(), "place (D3 D4 'u')");
}

TEST(TslCopy, QueryFunctionSetters)
{
  TslQNotFunc negation(Id("a"));
  negation.setChild(new TslQOrFunc(Id("b"), Id("c")));
  std::ostringstream os;
  negation.display(os);
  EXPECT_EQ(os.str(), "! (b || c)");
  EXPECT_EQ(negation.getChild(), negation.operand.get());

  TslQIdentFunc name("old");
  name.setName("new");
  TslQIdentFunc copy(name);
  // Renaming the original after the copy shows that the copy has its own string: it keeps "new"
  // while the original becomes "other".
  name.setName("other");
  EXPECT_EQ(copy.name, "new");
}
