// The backtracking generator: systematic enumeration, random draws within their limits,
// constraint placement, consistency, partial output, reports and its record.
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CConfoFG.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/CTransfoFG.h"
#include "GenFixtures.h"

#include "molbase/CException.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {
// Gathers what a writer puts on a text stream into a string, so a whole report can be compared at
// once.
std::string Shown(const std::function<void(std::ostream&)>& write)
{
  std::ostringstream os;
  write(os);
  return os.str();
}

// Tests here build their generators as locals over levels that the fixture keeps in mine. The
// locals go at the end of the test body, before the fixture, so the levels outlive them. The log
// is declared before mine because the scripted levels hold a pointer to it.
class BacktrackTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    FillFromTrna(holder, labels, {2, 3, 4, 5});
    // Both limits are globals that tests overwrite, and Reset can overwrite the backtrack limit
    // too, so they are saved here and put back in TearDown.
    savedRetries = gMaxRetries;
    savedLevels = gMaxBacktrackLevels;
  }
  void TearDown() override
  {
    gMaxRetries = savedRetries;
    gMaxBacktrackLevels = savedLevels;
  }
  // Makes a scripted level over residues of chain A that logs to the shared log. The numbers must
  // be among 2 to 5, the residues in the holder. The fixture keeps ownership, and mine[k] is the
  // level made by the k-th call, counting from 0.
  ScriptedFG* Level(const char* name, std::initializer_list<int> numbers, int choices)
  {
    ResidueSet r;
    for (int n : numbers)
      r.insert(At(holder, n));
    mine.emplace_back(new ScriptedFG(name, r, choices, &log));
    return mine.back().get();
  }

  LabelKeeper labels;
  CResHolder holder;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<ScriptedFG>> mine;
  int savedRetries = 0;
  int savedLevels = 0;
};

TEST_F(BacktrackTest, EnumeratesEveryCombinationDepthFirst)
{
  CBacktrackFG bt("bt");
  // Next is false before Init and Reset, whereas an empty generator that has been reset yields one
  // structure, as WithoutLevels shows.
  EXPECT_FALSE(bt.Next());
  bt.AddLevel(Level("a", {2}, 2));
  bt.AddLevel(Level("b", {3}, 2));
  bt.Init();
  bt.Reset();
  std::vector<std::string> structures;
  while (bt.Next()) {
    structures.push_back(mine[0]->GetName() + std::to_string(mine[0]->mIndex) + mine[1]->GetName() +
                         std::to_string(mine[1]->mIndex));
    // After a complete structure the index stands on the last level, 1 of levels 0 and 1.
    EXPECT_EQ(bt.GetIndex(), 1);
  }
  // The last level varies fastest: when b runs out after b1, the search steps back to a, takes a1
  // and starts b again at b0. The placements made are a0, a1, and b0 and b1 under each of them,
  // six nodes for four structures; a call that finds a level exhausted counts none.
  EXPECT_EQ(structures, (std::vector<std::string>{"a0b0", "a0b1", "a1b0", "a1b1"}));
  // The second level was exhausted twice, the first once.
  EXPECT_EQ(bt.GetNodeCount(), 6);
  // Backing out of the first level leaves the index at -1, and a further Next stays false until a
  // Reset.
  EXPECT_EQ(bt.GetIndex(), -1);
  EXPECT_FALSE(bt.Next());
}

TEST_F(BacktrackTest, WithoutLevels)
{
  CBacktrackFG bt;
  bt.Init();
  bt.Reset();
  // With nothing to place there is exactly one structure, the empty one; random draws, by
  // contrast, succeed each time and are counted.
  EXPECT_TRUE(bt.Next());
  EXPECT_FALSE(bt.Next());
  for (int k = 1; k <= 3; ++k) {
    EXPECT_TRUE(bt.RandomNext());
    EXPECT_EQ(bt.GetSuccessCount(), k);
  }
}

TEST_F(BacktrackTest, ConstraintsLandAtTheFirstLevelThatCoversThem)
{
  CBacktrackFG bt("bt");
  bt.AddLevel(Level("a", {2}, 2));
  bt.AddLevel(Level("b", {3}, 1));
  bt.AddLevel(Level("c", {4}, 2));
  int evaluations = 0;
  // A2 is placed by level a and A4 by level c, so the pair is complete only at index 2, and level
  // b in between must not receive the constraint.
  auto* across = new ScriptedCst(ResidueSet{At(holder, 2), At(holder, 4)}, [&] {
    log.push_back("check");
    ++evaluations;
    return true;
  });
  // No level places A5, so this constraint cannot be assigned.
  auto* lost = new ScriptedCst(ResidueSet{At(holder, 5)});
  // The unplaceable constraint comes first, which shows that it does not stop the ones behind it
  // from being distributed.
  PendingConstraints pending{lost, across};
  bt.DistributeConstraints(pending);
  // Distribution removes from the pending list what it assigns and leaves the rest to the caller,
  // which is why lost is deleted by hand at the end while across belongs to the generator.
  EXPECT_EQ(pending, PendingConstraints{lost});
  EXPECT_TRUE(bt.GetLevelConstraints(0).empty());
  EXPECT_TRUE(bt.GetLevelConstraints(1).empty());
  ASSERT_EQ(bt.GetLevelConstraints(2).size(), 1u);
  EXPECT_EQ(bt.GetLevelConstraints(2).front().get(), across);
  bt.Init();
  bt.Reset();
  log.clear();
  while (bt.Next()) {
  }
  // Tested after every placement of level c, and only then.
  EXPECT_EQ(evaluations, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "c0", "check", "c1", "check", "a1", "b0",
                                           "c0", "check", "c1", "check"}));
  delete lost;
}

// A level that refuses every constraint, so that the constraints stay in the level list.
class Refusing : public ScriptedFG {
public:
  using ScriptedFG::ScriptedFG;
  bool AcceptConstraint(CConstraint*) override { return false; }
};

// Uses a refusing level with three choices, of which the second constraint rejects choice 1.
TEST_F(BacktrackTest, LevelListIsCheckedAndTheFailingConstraintMovesToTheFront)
{
  CBacktrackFG bt("bt");
  Refusing a("a", ResidueSet{At(holder, 2)}, 3, &log);
  bt.AddLevel(&a);
  auto* pass = new ScriptedCst(ResidueSet{At(holder, 2)});
  // The test reads the level's current choice, so it must run after the placement it judges:
  // choices 0 and 2 pass, choice 1 fails.
  auto* odd = new ScriptedCst(ResidueSet{At(holder, 2)}, [&] { return a.mIndex != 1; });
  ASSERT_TRUE(bt.AcceptConstraint(pass));
  ASSERT_TRUE(bt.AcceptConstraint(odd));
  bt.Init();
  bt.Reset();
  std::vector<int> accepted;
  while (bt.Next())
    accepted.push_back(a.mIndex);
  EXPECT_EQ(accepted, (std::vector<int>{0, 2}));
  // The constraint was added second; its one failure brought it ahead of the one that passed, so
  // later placements meet it first.
  EXPECT_EQ(bt.GetLevelConstraints(0).front().get(), odd);
}

TEST_F(BacktrackTest, RandomDrawsRetryAndBacktrackWithinTheLimits)
{
  struct Case {
    // The first number caps the draws at a level before it is given up, the second the levels a
    // draw may involve while backtracking: with 2 a failing b may go back to a, with 1 it may not.
    int retries, levels;
    std::vector<bool> a, b;
    bool result;
    int fgFailures;
    std::vector<std::string> log;
  } cases[] = {
      // Level b fails twice then succeeds: retried on the spot.
      {3, 2, {true}, {false, false, true}, true, 0, {"a+", "b-", "b-", "b+"}},
      // One retry only: b's failure backtracks to a, which is drawn again.
      {1, 2, {true, true}, {false, true}, true, 0, {"a+", "b-", "a+", "b+"}},
      // No backtrack allowed: the draw fails once the retries are spent.
      {2, 1, {true}, {false, false}, false, 1, {"a+", "b-", "b-"}},
      // The first level failing beyond its retries ends the draw.
      {2, 2, {false, false}, {}, false, 1, {"a-", "a-"}},
  };
  for (Case& c : cases) {
    // The previous round's generator is already destroyed here, so its levels can be released;
    // clearing also makes mine[0] and mine[1] the levels of this round.
    mine.clear();
    log.clear();
    CBacktrackFG bt("bt");
    bt.AddLevel(Level("a", {2}, 1));
    bt.AddLevel(Level("b", {3}, 1));
    mine[0]->mDraws = c.a;
    mine[1]->mDraws = c.b;
    gMaxRetries = c.retries;
    gMaxBacktrackLevels = c.levels;
    bt.Init();
    EXPECT_EQ(bt.RandomNext(), c.result) << c.retries << " " << c.levels;
    // This counts abandoned draws, not single failures of a level: the first case has two failing
    // draws of b and still expects 0.
    EXPECT_EQ(bt.GetFGFailures(), c.fgFailures) << c.retries << " " << c.levels;
    EXPECT_EQ(log, c.log) << c.retries << " " << c.levels;
  }
}

TEST_F(BacktrackTest, RandomDrawsGiveUpOnConstraintsWithinTheLimits)
{
  Refusing a("a", ResidueSet{At(holder, 2)}, 1, &log);
  Refusing b("b", ResidueSet{At(holder, 3)}, 1, &log);
  CBacktrackFG bt("bt");
  bt.AddLevel(&a);
  bt.AddLevel(&b);
  int calls = 0;
  // The constraint covers A3, which level b places, so it is tested after a draw of b and not
  // after a draw of a.
  ASSERT_TRUE(bt.AcceptConstraint(new ScriptedCst(ResidueSet{At(holder, 3)}, [&] {
    ++calls;
    return false;
  })));
  gMaxRetries = 3;
  gMaxBacktrackLevels = 2;
  bt.Init();
  EXPECT_FALSE(bt.RandomNext());
  // Three tries at b, a backtrack to a, three more tries at b, then the draw is abandoned.
  EXPECT_EQ(calls, 6);
  // The whole abandoned draw counts as one global failure, however many evaluations failed. The
  // levels themselves drew successfully throughout, so the other counter stays at 0.
  EXPECT_EQ(bt.GetGlobalFailures(), 1);
  EXPECT_EQ(bt.GetFGFailures(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "b+", "b+", "b+", "a+", "b+", "b+", "b+"}));
}

TEST_F(BacktrackTest, ResetReplacesANegativeBacktrackLimitOnce)
{
  CBacktrackFG root, sub;
  for (const char* n : {"a", "b", "c", "d"})
    root.AddLevel(Level(n, {2}, 1));
  root.AddLevel(&sub);
  for (const char* n : {"e", "f", "g"})
    sub.AddLevel(Level(n, {3}, 1));
  // A negative limit asks for one derived from the number of levels. The root has five, a to d
  // plus the nested generator, which counts as one.
  gMaxBacktrackLevels = -1;
  root.Reset();
  EXPECT_EQ(gMaxBacktrackLevels, 5);
  sub.Reset();
  // The value is no longer negative, so the nested generator's own count of 3 does not replace it.
  EXPECT_EQ(gMaxBacktrackLevels, 5);
}

TEST_F(BacktrackTest, ConsistencyWarnsForEveryBreach)
{
  CResLSet confos;
  confos.push_back(labels.Res(TrnaResidue(3)));
  CTfoLSet tfos;
  tfos.push_back(labels.Tfo(CTransfo(), CResId(3, 'A'), CResId(4, 'A')));
  CConfoFG a3("A3", At(holder, 3), confos);
  CConfoFG a4("A4", At(holder, 4), confos);
  CTransfoFG t34("A3 -> A4", At(holder, 3), At(holder, 4), &a4, tfos);
  CConfoFG again("A3 again", At(holder, 3), confos);
  CBacktrackFG good("good");
  good.AddLevel(&a3);
  good.AddLevel(&t34);
  CBacktrackFG bad("bad");
  // The wrong order gives the first breach, since t34 needs A3 before a3 has placed it; the third
  // level gives the second by placing A3 again.
  bad.AddLevel(&t34);
  bad.AddLevel(&a3);
  bad.AddLevel(&again);
  MessageCapture messages(2);
  EXPECT_TRUE(good.IsConsistent());
  EXPECT_EQ(messages.Text(), "");
  EXPECT_FALSE(bad.IsConsistent());
  EXPECT_EQ(messages.Text(),
            "\nCBacktrackFG::IsConsistent WARNING (CBacktrack 'bad' ) : \n"
            "Residue 'A3' needed by FG 'A3 -> A4' has not been placed yet!!\n"
            "\nCBacktrackFG::IsConsistent WARNING (CBacktrack 'bad' ) : \n"
            "Residue 'A3' placed by FG 'A3 again' is already placed by \nanother FG!! \n");
  EXPECT_EQ(Ids(bad.GetResidues()), "A3 A4");
  EXPECT_EQ(Ids(bad.GetPlacedResidues()), "A3 A4");
  // Needed residues are those that no level places, whatever the order. A3 comes too late for t34
  // but is placed, so this generator is closed and yet inconsistent.
  EXPECT_TRUE(bad.GetNeededResidues().empty());
  EXPECT_TRUE(bad.IsClosed());
  std::vector<CFragGen*> all = good.GetAllFGs();
  // A generator nested in a level is listed before that level, and the generator asked comes last.
  EXPECT_EQ(all, (std::vector<CFragGen*>{&a3, &a4, &t34, &good}));
}

TEST_F(BacktrackTest, ReportsAndDisplay)
{
  CBacktrackFG bt("root");
  bt.AddLevel(Level("a", {2}, 2));
  bt.Init();
  bt.Reset();
  MessageCapture messages(2);
  while (bt.Next()) {
  }
  // The level is reached for both choices, but the message appears only when the highest level
  // rises.
  EXPECT_EQ(messages.Text(), "Highest level= a\n");
  EXPECT_EQ(Shown([&](std::ostream& os) { bt.Report(os); }),
            "\nroot: Node count= 2\n  Highest level= a\n\n");
  gMaxRetries = 100;
  gMaxBacktrackLevels = 1;
  // Reset clears the node count but keeps the highest level, as the next report shows. That report
  // gains its probabilistic part because a random draw has been made.
  bt.Reset();
  bt.RandomNext();
  EXPECT_EQ(Shown([&](std::ostream& os) { bt.Report(os); }),
            "\nroot: Node count= 0\n  Highest level= a\n\n\nProbabilistic search report: \n"
            "  success count               1\n  backtrack's FG failures     0\n"
            "  backtrack's global failures 0\n"
            "  max nb of levels allowed for backtracking  1\n"
            "  max nb of retries on current level         100\n");
  Refusing b("b", ResidueSet{At(holder, 3)}, 1, nullptr);
  CBacktrackFG shown("shown");
  shown.AddLevel(&b);
  shown.AcceptConstraint(new ScriptedCst(ResidueSet{At(holder, 3)}));
  EXPECT_EQ(Shown([&](std::ostream& os) { shown.Display(os, 1); }),
            " - Backtrack FG> shown\n    Ready: false Count: 0\n    Index: -1 Highest level: -1\n"
            "b\n       Ready: false Count: 0\n"
            "       Ready: false  Count: 0  Fail count: 0\n");
  EXPECT_EQ(Shown([&](std::ostream& os) { shown.ReportConstraints(os); }),
            "Reporting constraints for shown\nReporting constraints for b\n0 calls  0 failure");
}

TEST_F(BacktrackTest, InterruptLeavesTheStepAtTheStatusCheck)
{
  CBacktrackFG bt("bt");
  bt.AddLevel(Level("a", {2}, 2));
  bt.AddLevel(Level("b", {3}, 2));
  bt.Init();
  bt.Reset();
  ASSERT_TRUE(bt.Next());
  gInterrupted = 1;
  EXPECT_THROW(bt.Next(), CInterruptException);
  // The last level was accepted: a checkpoint there resumes with the complete structure.
  EXPECT_EQ(bt.GetIndex(), 2);
  EXPECT_EQ(mine[1]->mIndex, 1);
  // The flag is set again so that the random step meets an interrupt whether or not the first
  // throw cleared it.
  gInterrupted = 1;
  EXPECT_THROW(bt.RandomNext(), CInterruptException);
}

// Runs a test body in a scratch directory of its own.
class ScratchDir {
public:
  // Partial output goes to a fixed file name in the current directory, so the test moves into a
  // fresh one. mkdtemp writes the final name into its argument, which therefore has to be a
  // writable array.
  ScratchDir()
  {
    char pattern[] = "/tmp/tesselgenXXXXXX";
    mDir = mkdtemp(pattern);
    mOld = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(mDir.c_str()), 0);
  }
  ~ScratchDir()
  {
    // Leaves the directory before removing it; the old path was allocated by getcwd and is freed
    // here.
    EXPECT_EQ(chdir(mOld), 0);
    std::free(mOld);
    std::system(("rm -rf " + mDir).c_str());
  }

private:
  std::string mDir;
  char* mOld;
};

// True if the path can be looked up; a failed lookup counts as absent.
bool Exists(const char* path)
{
  struct stat st;
  return stat(path, &st) == 0;
}

TEST_F(BacktrackTest, PartialOutputAtEachNewDeepestLevel)
{
  ScratchDir scratch;
  gPartialOutput = true;
  CBacktrackFG bt("bt");
  bt.AddLevel(Level("a", {2}, 2));
  bt.AddLevel(Level("b", {3, 4}, 2));
  bt.Init();
  bt.Reset();
  MessageCapture quiet(0);
  ASSERT_TRUE(bt.Next());
  ASSERT_TRUE(Exists("out.pdb.gz"));
  // The residues of both levels, one chain, TER and END.
  izfPdbstream in("out.pdb.gz");
  Model m;
  in >> m;
  // One residue from level a and two from level b.
  EXPECT_EQ(m.size(), 3u);
  // Removing the file lets the rest of the enumeration show that it writes nothing more, since
  // level b is no longer a new deepest level.
  std::remove("out.pdb.gz");
  while (bt.Next()) {
  }
  EXPECT_FALSE(Exists("out.pdb.gz"));
  // The random step writes whenever it reaches the deepest level again.
  gMaxBacktrackLevels = 2;
  bt.RandomNext();
  EXPECT_TRUE(Exists("out.pdb.gz"));
  gPartialOutput = false;
}

TEST_F(BacktrackTest, RecordReadBackAsNewGenerators)
{
  CResLSet confos;
  // Two conformations for A2 and one for A3 give two structures in all, so one is left after the
  // first Next.
  for (int n : {2, 11})
    confos.push_back(labels.Res(TrnaResidue(n)));
  CResLSet guanines;
  guanines.push_back(labels.Res(TrnaResidue(3)));
  CConfoFG a2("A2", At(holder, 2), confos);
  CConfoFG a3("A3", At(holder, 3), guanines);
  CBacktrackFG bt("bt");
  bt.AddLevel(&a2);
  bt.AddLevel(&a3);
  bt.Init();
  bt.Reset();
  MessageCapture quiet(0);
  bt.Next();
  std::string bytes = Encoded([&](oBinstream& os) { bt.Write(os); });
  std::stringbuf sb(bytes);
  iBinstream in(&sb);
  CFragGen* back = ReadFragGen(in, holder);
  auto* read = dynamic_cast<CBacktrackFG*>(back);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetIndex(), 1);
  EXPECT_EQ(read->GetHighestLevel(), 1);
  // The restored generator keeps the position of the search but starts its node count at zero.
  EXPECT_EQ(read->GetNodeCount(), 0);
  ASSERT_EQ(read->GetLevelCount(), 2u);
  EXPECT_NE(read->GetLevel(0), &a2);
  EXPECT_STREQ(read->GetLevel(1)->GetName(), "A3");
  // The restored search goes on where the saved one was: the second conformation of A2.
  std::vector<int> next;
  while (read->Next())
    next.push_back(dynamic_cast<CConfoFG*>(read->GetLevel(0))->GetIndex());
  EXPECT_EQ(next, (std::vector<int>{1}));
  // The reader made new levels, so the whole tree is released here; a2 and a3 are locals outside
  // it.
  DeleteFGTree(back);

  // A negative level count, a bad index or a cut record throws, releasing what it made.
  std::string negative = bytes;
  // Tag, name, constraint count, node count, ready, index, highest level.
  std::size_t count = 2 + 4 + 4 + 4 + 2 + 4 + 4;
  // The offset is 24, the level count, which four 0xff bytes turn into -1. It depends on the
  // two-letter name bt, so a longer name would shift it.
  negative.replace(count, 4, std::string("\xff\xff\xff\xff", 4));
  std::string badIndex = bytes;
  // Eight bytes earlier, at 16, lies the index, set to 7 for a generator of two levels. The
  // explicit length is needed because the bytes include zeros.
  badIndex.replace(count - 8, 4, std::string("\0\0\0\x07", 4));
  for (const std::string& bad : {negative, badIndex, bytes.substr(0, bytes.size() - 5)}) {
    std::stringbuf part(bad);
    iBinstream partIn(&part);
    EXPECT_THROW(ReadFragGen(partIn, holder), CLibException);
  }
}

TEST_F(BacktrackTest, CopiesAndAdoptedLevels)
{
  CBacktrackFG bt("bt");
  bt.AdoptLevel(new ScriptedFG("own", ResidueSet{At(holder, 2)}, 1, nullptr));
  bt.RandomNext();
  CBacktrackFG copy(bt);
  // Copies share an adopted level instead of cloning it.
  EXPECT_EQ(copy.GetLevel(0), bt.GetLevel(0));
  EXPECT_EQ(copy.GetSuccessCount(), 1);
  // The success count is copied, but the copy has made no random draw of its own and reports no
  // probabilistic part.
  EXPECT_EQ(Shown([&](std::ostream& os) { copy.Report(os); }).find("Probabilistic"),
            std::string::npos);
  // The adopted level lives as long as one of the two.
  std::unique_ptr<CBacktrackFG> last(new CBacktrackFG(bt));
  // Assigning empty generators makes two of the three holders let go of the level, so the calls on
  // the last one work only if it still keeps the level alive.
  bt = CBacktrackFG();
  copy = CBacktrackFG();
  last->Reset();
  EXPECT_TRUE(last->Next());
}
} // namespace
