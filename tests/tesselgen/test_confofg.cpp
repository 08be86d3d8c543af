// The conformation generator on real cytidines of 1EHZ: steps, random draws, constraint
// filtering, texts, remarks and its record.
#include "tesselgen/CConfoFG.h"
#include "tesselgen/CTransfoFG.h"
#include "GenFixtures.h"

#include "molbase/CException.h"

#include <cstdlib>

namespace {
// Checks a generator that gives one residue a series of conformations taken from other cytidines
// of the same molecule. The fixture puts residues 2 and 3 in a holder and makes a set from
// residues 11, 13 and 25; a step copies the next conformation into residue 2, and the tests
// recognise it by its coordinates. Init places the first conformation, Reset goes back before it,
// and Next or RandomNext then moves through the set. A constraint on that residue alone is used up
// by shrinking the set, while others stay with the caller.
std::string Shown(const std::function<void(std::ostream&)>& write)
{
  std::ostringstream os;
  write(os);
  return os.str();
}

// A constraint that tells when it is destroyed.
class WatchedCst : public ScriptedCst {
public:
  WatchedCst(ResidueSet residues, std::function<bool()> test, bool* destroyed)
      : ScriptedCst(residues, test), mDestroyed(destroyed)
  {
  }
  ~WatchedCst() override { *mDestroyed = true; }

private:
  // Points to a flag of the test, which must outlive the constraint because the destructor writes
  // to it.
  bool* mDestroyed;
};

class ConfoTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    FillFromTrna(holder, labels, {2, 3});
    // Residue 13 gets a different file name so that the remarks can show which source a
    // conformation came from.
    for (int n : {11, 13, 25})
      set.push_back(labels.Res(TrnaResidue(n), n == 13 ? "other.pdb" : "1EHZ.pdb"));
  }
  Model::model_iterator A2() { return At(holder, 2); }
  // The number of the 1EHZ cytidine whose coordinates A2 has now.
  int Placed()
  {
    // Exact comparison works because a step copies coordinates unchanged. After a trip through a
    // record they may be rounded, so the record test compares with a tolerance instead.
    for (int n : {2, 11, 13, 25})
      if (A2()->res(a_C1p)->x == TrnaResidue(n).res(a_C1p)->x)
        return n;
    return 0;
  }

  // Declared first and so destroyed last, after the holder and the set that use the labels it
  // made.
  LabelKeeper labels;
  CResHolder holder;
  CResLSet set;
};

TEST_F(ConfoTest, StepsPlaceEachConformationThenExhaust)
{
  for (std::size_t size : {std::size_t(1), std::size_t(3)}) {
    CResLSet some;
    for (std::size_t k = 0; k < size; ++k)
      some.push_back(set[k]);
    CConfoFG g("A2", A2(), some);
    g.Init();
    EXPECT_EQ(Placed(), 11);
    g.Reset();
    std::vector<int> placed;
    while (g.Next())
      placed.push_back(Placed());
    std::vector<int> expected{11, 13, 25};
    expected.resize(size);
    EXPECT_EQ(placed, expected);
    // The failed step that ended the loop is not counted as a node.
    EXPECT_EQ(g.GetNodeCount(), static_cast<int>(size));
    // Exhausted: the index keeps growing.
    EXPECT_FALSE(g.Next());
    // With three conformations the last good step leaves index 2, the failed step ending the loop
    // makes it 3 and this one 4. The index can therefore lie past the set until Reset.
    EXPECT_EQ(g.GetIndex(), static_cast<int>(size) + 1);
    g.Reset();
    EXPECT_TRUE(g.Next());
    EXPECT_EQ(Placed(), 11);
  }
}

TEST_F(ConfoTest, InitPlacesTheFirstConformationOnce)
{
  CConfoFG g("A2", A2(), set);
  g.Init();
  g.Reset();
  g.Next();
  g.Next();
  // The generator is already initialised, so this call must not put conformation 11 back over the
  // current 13.
  g.Init();
  EXPECT_EQ(Placed(), 13);
}

TEST_F(ConfoTest, RandomDrawsStayInTheSet)
{
  // A fixed seed makes the draws repeatable, so that sixty of them either reach all three
  // conformations on each run or on none.
  srandom(7);
  CConfoFG g("A2", A2(), set);
  std::set<int> seen;
  for (int k = 0; k < 60; ++k) {
    ASSERT_TRUE(g.RandomNext());
    ASSERT_GE(g.GetIndex(), 0);
    ASSERT_LT(g.GetIndex(), 3);
    seen.insert(Placed());
  }
  EXPECT_EQ(seen, (std::set<int>{11, 13, 25}));
  EXPECT_EQ(g.GetNodeCount(), 60);
  // A default generator has an empty set; the draw must report failure rather than pick an index
  // from nothing.
  EXPECT_FALSE(CConfoFG().RandomNext());
}

TEST_F(ConfoTest, ConstraintOnItsResidueFiltersTheSetOnce)
{
  MessageCapture messages(2);
  CConfoFG g("A2", A2(), set);
  // On A2 and A3: refused without an evaluation.
  bool destroyed = false;
  auto* pair = new WatchedCst(
      ResidueSet{A2(), At(holder, 3)}, [] { return true; }, &destroyed);
  // The outcome also depends on A3, which this generator does not move, so no conformation of A2
  // could be ruled out for good.
  EXPECT_FALSE(g.AcceptConstraint(pair));
  EXPECT_EQ(pair->GetCalls(), 0u);
  // On A2 alone: removes the conformation of C13, keeps the order, and is destroyed.
  auto* alone = new WatchedCst(
      ResidueSet{A2()}, [&] { return Placed() != 13; }, &destroyed);
  PendingConstraints pending{pair, alone};
  g.DistributeConstraints(pending);
  EXPECT_EQ(pending, PendingConstraints{pair});
  EXPECT_TRUE(destroyed);
  // The constraint is not kept for later steps: it depends on A2 alone, so a conformation that
  // passed once passes whenever it is placed.
  EXPECT_TRUE(g.GetConstraints().empty());
  ASSERT_EQ(g.GetLabels().size(), 2u);
  EXPECT_EQ(g.GetLabels()[0], set[0]);
  EXPECT_EQ(g.GetLabels()[1], set[2]);
  EXPECT_EQ(messages.Text(), "2 confos from A2 left after constraint filtering.\n");
  // One that fails everywhere empties the set: the caller keeps it.
  destroyed = false;
  auto* never = new WatchedCst(
      ResidueSet{A2()}, [] { return false; }, &destroyed);
  try {
    g.AcceptConstraint(never);
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(Shown([&](std::ostream& os) { os << e; }), "Confo set emptied by constraints.");
  }
  EXPECT_FALSE(destroyed);
  // One evaluation for each of the two conformations left by the earlier filtering.
  EXPECT_EQ(never->GetCalls(), 2u);
  delete never;
  delete pair;
}

TEST_F(ConfoTest, EmptySetIsRefused)
{
  // Capturing starts before the constructor runs, since it both writes to the error stream and
  // throws.
  testing::internal::CaptureStderr();
  try {
    CConfoFG g("A2", A2(), CResLSet());
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(Shown([&](std::ostream& os) { os << e; }),
              "Initializing residue A2 with an empty set.");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "In CConfoFG named \"A2\" set size = 0\n");
}

TEST_F(ConfoTest, OrderTextsAndRemarks)
{
  CConfoFG a2("A2", A2(), set);
  CConfoFG a3("A3", At(holder, 3), CResLSet(set));
  // Both generators have three conformations, so the size of the set cannot be what orders them.
  EXPECT_TRUE(a2.LessThan(&a3));
  EXPECT_FALSE(a3.LessThan(&a2));
  EXPECT_FALSE(a2.LessThan(nullptr));
  CTfoLSet tfos;
  tfos.push_back(labels.Tfo(CTransfo(), CResId(2, 'A'), CResId(3, 'A')));
  CTransfoFG t("A3 -> A2", At(holder, 3), A2(), &a2, tfos);
  EXPECT_FALSE(a2.LessThan(&t));

  EXPECT_EQ(Shown([&](std::ostream& os) { a2.Display(os, 1); }),
            " - Confo FG>  A2\n    Ready: false Count: 0\n    Index: -1 Set size: 3\n");

  // Returns the remark in both forms, as a line written to a PDB stream and as collected text. The
  // collected strings are arrays owned by the caller, so the first is copied before all are freed.
  auto remarks = [&] {
    std::stringbuf sb;
    oPdbstream out(&sb);
    a2.WriteRemarks(out);
    std::vector<char*> texts;
    a2.CollectRemarks(texts);
    std::string collected = texts.at(0);
    for (char* t : texts)
      delete[] t;
    return std::make_pair(sb.str(), collected);
  };
  // Before any step the index is -1 and no conformation is current, so there is no source to name.
  EXPECT_EQ(remarks().first, "REMARK 220 A2    -> Information not available\n");
  EXPECT_EQ(remarks().second, "A2    -> Information not available");
  a2.Reset();
  a2.Next();
  a2.Next();
  // Two steps make index 1 current, the conformation of residue 13 with its own file name.
  EXPECT_EQ(remarks().first, "REMARK 220 A2    -> other.pdb                  A13  \n");
  EXPECT_EQ(remarks().second, "A2    -> other.pdb                  A13");
}

TEST_F(ConfoTest, RecordReadBackPlacesItsConformation)
{
  CConfoFG g("A2", A2(), set);
  g.Init();
  g.Reset();
  g.Next();
  g.Next();
  std::string bytes = Encoded([&](oBinstream& os) { g.Write(os); });
  ASSERT_EQ(bytes.substr(0, 2), std::string("\0D", 2));
  // Puts the original coordinates back, so that finding conformation 13 afterwards proves that
  // reading the record placed it.
  A2()->AtomCopy(TrnaResidue(2));
  ASSERT_EQ(Placed(), 2);
  std::stringbuf sb(bytes);
  iBinstream in(&sb);
  std::unique_ptr<CFragGen> back(ReadFragGen(in, holder));
  CConfoFG* confo = dynamic_cast<CConfoFG*>(back.get());
  ASSERT_NE(confo, nullptr);
  EXPECT_EQ(confo->GetIndex(), 1);
  EXPECT_EQ(confo->GetNodeCount(), 2);
  EXPECT_TRUE(confo->GetResidue() == A2());
  EXPECT_EQ(confo->GetLabels().size(), 3u);
  EXPECT_NEAR(A2()->res(a_C1p)->x, TrnaResidue(13).res(a_C1p)->x, 1e-3);

  // Index -1 places the first conformation.
  CConfoFG fresh("A2", A2(), set);
  // Written without Init or Reset, so the index still has its starting value.
  std::string unstepped = Encoded([&](oBinstream& os) { fresh.Write(os); });
  std::stringbuf sb2(unstepped);
  iBinstream in2(&sb2);
  std::unique_ptr<CFragGen> back2(ReadFragGen(in2, holder));
  EXPECT_NEAR(A2()->res(a_C1p)->x, TrnaResidue(11).res(a_C1p)->x, 1e-3);

  // A residue the holder lacks, or a damaged index, is refused.
  CResHolder other;
  // This holder has residue 3 but not residue 2, which the record names.
  FillFromTrna(other, labels, {3});
  std::string badIndex = bytes;
  // The index occupies four bytes starting twelve before the end. The replacement reads as -2 in
  // big-endian order, just below the -1 that is accepted, and keeps the length so that nothing
  // else is damaged.
  std::size_t at = bytes.size() - 12;
  badIndex.replace(at, 4, std::string("\xff\xff\xff\xfe", 4));
  struct Case {
    CResHolder* holder;
    std::string bytes;
  } cases[] = {{&other, bytes}, {&holder, badIndex}, {&holder, bytes.substr(0, bytes.size() - 3)}};
  for (Case& c : cases) {
    std::stringbuf part(c.bytes);
    iBinstream partIn(&part);
    EXPECT_THROW(ReadFragGen(partIn, *c.holder), CLibException);
  }
}
} // namespace
