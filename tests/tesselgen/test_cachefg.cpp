// The cache generator over a library of 1RAW models with repeats: the filtered first pass, the
// replay, its texts and its record.
#include "StrategyFixtures.h"

#include "tesselgen/CCacheFG.h"
#include "tesselgen/CLibraryFG.h"

#include <cstdlib>

namespace {
// Steps a caching generator over a library whose six models hold two repeats, and checks what each
// pass yields. The library puts a model into the shared holder, the filter of the cache refuses it
// if it is too close to one already kept, and the helpers recognise the result by comparing the
// holder with the ensemble. Tests call Init and then Reset before stepping; a pass run to its end
// completes the cache, and later passes read from it. The library belongs to the fixture and
// outlives the caches built on it.
class CacheFG : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The holder shows model 0 and the library starts with it too, so with the five models added
    // below the order is 0, 1, 0, 2, 1, 3.
    FillFromEnsemble(holder, 0);
    // Ensemble models 0, 1, 0, 2, 1, 3: four distinct structures among six.
    lib.reset(new CLibraryFG("lib", holder, "lib%d.pdb", ensemble[0], {}, CResIdSet()));
    for (int k : {1, 0, 2, 1, 3})
      lib->AddModel(ensemble[k], "lib.pdb");
  }
  // The caller owns the returned generator, which refers to the fixture's library without owning
  // it: deleting the cache leaves lib usable.
  CCacheFG* Cache(float bound = 0.5f)
  {
    return new CCacheFG("cache", lib.get(), new RmsdModelFilterStrategy(bound, false, nullptr));
  }
  // Which ensemble model the holder now shows (within the rounding of a binary record); -1
  // for none.
  int Shown() const
  {
    // The lowest matching index wins. The tolerance of 1e-2 is far below the default filter bound
    // of 0.5, so two structures the filter tells apart are not confused here.
    for (std::size_t k = 0; k < ensemble.size(); ++k)
      if (MaxShift(ensemble[k], holder) < 1e-2f)
        return static_cast<int>(k);
    return -1;
  }
  // Steps until Next is false: the models shown and the node counts.
  std::pair<std::vector<int>, std::vector<int>> Pass(CFragGen& g)
  {
    std::pair<std::vector<int>, std::vector<int>> seen;
    // The step that returns false is not recorded, so both vectors have one entry for each
    // structure yielded.
    while (g.Next()) {
      seen.first.push_back(Shown());
      seen.second.push_back(g.GetNodeCount());
    }
    return seen;
  }

  const std::vector<Model>& ensemble = Ensemble();
  CResHolder holder;
  std::unique_ptr<CLibraryFG> lib;
  MessageCapture messages{2};
};

using Seen = std::pair<std::vector<int>, std::vector<int>>;

TEST_F(CacheFG, FirstPassFiltersThenEveryPassReplays)
{
  std::unique_ptr<CCacheFG> cache(Cache());
  EXPECT_EQ(cache->GetAllFGs(), (std::vector<CFragGen*>{lib.get(), cache.get()}));
  EXPECT_EQ(Ids(cache->GetResidues()), Ids(lib->GetResidues()));
  cache->Init();
  EXPECT_TRUE(lib->IsReady());
  cache->Reset();
  // The counts are draws from the library, not structures yielded: draws 3 and 5 repeat models 0
  // and 1 and are refused, so models 2 and 3 come out at counts 4 and 6.
  EXPECT_EQ(Pass(*cache), Seen({0, 1, 2, 3}, {1, 2, 4, 6}));
  EXPECT_TRUE(cache->IsComplete());
  EXPECT_EQ(cache->GetFilter().GetCache().size(), 4u);
  EXPECT_EQ(cache->GetNodeCounts(), (std::vector<int>{1, 2, 4, 6}));
  EXPECT_FALSE(cache->Next());

  // Later passes replay the cache without running the subordinate.
  for (int pass = 0; pass < 2; ++pass) {
    cache->Reset();
    EXPECT_EQ(cache->GetIndex(), -1);
    EXPECT_EQ(Pass(*cache), Seen({0, 1, 2, 3}, {1, 2, 4, 6}));
    // The first pass left this count at 6. Zero means that Reset cleared the library as well and
    // that the replay took its counts from the cache, without a draw.
    EXPECT_EQ(lib->GetNodeCount(), 0);
  }
  cache->Reposition();
  EXPECT_EQ(Shown(), 3);
}

// A pass stopped before the subordinate is exhausted (a search stopped early) leaves nothing
// behind: the next pass yields every structure of a first one, none refused as already seen.
TEST_F(CacheFG, AnUnfinishedPassIsForgottenOnReset)
{
  std::unique_ptr<CCacheFG> cache(Cache());
  cache->Init();
  cache->Reset();
  ASSERT_TRUE(cache->Next());
  ASSERT_TRUE(cache->Next());
  // Two structures are kept by now, but the library still has four models to draw, so the cache
  // may not be replayed as if it were whole.
  EXPECT_FALSE(cache->IsComplete());
  cache->Reset();
  // If the filter kept models 0 and 1 here, the next pass would refuse them as repeats and yield 2
  // and 3 alone.
  EXPECT_EQ(cache->GetFilter().GetCache().size(), 0u);
  EXPECT_TRUE(cache->GetNodeCounts().empty());
  EXPECT_EQ(Pass(*cache), Seen({0, 1, 2, 3}, {1, 2, 4, 6}));
  EXPECT_EQ(cache->GetFilter().GetCache().size(), 4u);
  EXPECT_EQ(cache->GetNodeCounts(), (std::vector<int>{1, 2, 4, 6}));
}

TEST_F(CacheFG, RandomStepsPassThroughUnfiltered)
{
  std::unique_ptr<CCacheFG> cache(Cache());
  cache->Init();
  cache->Reset();
  srandom(2);
  // Eight draws from four distinct structures must repeat some, so a filter applied to them would
  // refuse at least four.
  for (int k = 0; k < 8; ++k)
    EXPECT_TRUE(cache->RandomNext());
  // The draws are counted by the library alone; the cache keeps its own count, index and stored
  // structures as Reset left them, so random steps cannot spoil a later filtered pass.
  EXPECT_EQ(lib->GetNodeCount(), 8);
  EXPECT_EQ(cache->GetNodeCount(), 0);
  EXPECT_EQ(cache->GetIndex(), -1);
  EXPECT_EQ(cache->GetFilter().GetCache().size(), 0u);
}

TEST_F(CacheFG, ClosedAlwaysConsistentOnlyOverAClosedSubordinate)
{
  std::unique_ptr<CCacheFG> cache(Cache());
  EXPECT_TRUE(cache->IsClosed());
  EXPECT_TRUE(cache->IsConsistent());

  // This generator moves residue 2 but needs residue 3, which it does not move; that dependence is
  // what makes it open.
  ScriptedFG open("open", ResidueSet{At(holder, 2)}, 1, nullptr);
  open.mNeeded = ResidueSet{At(holder, 3)};
  CCacheFG over("c2", &open, nullptr);
  // The cache reports itself closed whatever lies below it, so the open subordinate shows up in
  // IsConsistent and not here.
  EXPECT_TRUE(over.IsClosed());
  MessageCapture capture(2);
  EXPECT_FALSE(over.IsConsistent());
  EXPECT_EQ(capture.Text(),
            "CCacheFG::IsConsistent WARNING : ( CCacheFG 'c2' )\n"
            "Subordinate FG ( open ) is not a closed FG i.e. some residues needed \n"
            "by subordinate FG are under the control of a higher level FG and \n"
            "will be moved by current CCacheFG.\n");

  ScriptedFG none("none", ResidueSet(), 1, nullptr);
  // With no residues there are no atoms to superpose, and Init must refuse this before any step is
  // taken.
  CCacheFG empty("c3", &none, nullptr);
  try {
    empty.Init();
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e), "Rmsd needs at least 3 atoms, only 0 used.");
  }
}

TEST_F(CacheFG, ConstraintsGoToTheSubordinate)
{
  std::unique_ptr<CCacheFG> cache(Cache());
  // Fails where the holder shows ensemble model 1.
  auto* c = new ScriptedCst(ResidueSet{At(holder, 2)}, [this] { return Shown() != 1; });
  PendingConstraints pending{c};
  cache->DistributeConstraints(pending);
  EXPECT_TRUE(pending.empty());
  // Both copies of model 1 are dropped, leaving 0, 0, 2, 3. The second 0 is still in the library;
  // it is the filter of the cache that removes it during the pass.
  EXPECT_EQ(lib->GetModelCount(), 4u);
  cache->Init();
  cache->Reset();
  EXPECT_EQ(Pass(*cache).first, (std::vector<int>{0, 2, 3}));
}

TEST_F(CacheFG, Texts)
{
  std::unique_ptr<CCacheFG> cache(Cache());
  cache->Init();
  std::ostringstream display;
  cache->Display(display, 0);
  EXPECT_EQ(display.str(), "- Cache FG>  cache\n   Ready: true Count: 0\n   Index: -1 Cache size: "
                           "0 rmsd_bound: 0.5 pse_only no_hydrogen\n   - Library FG> lib\n      "
                           "Ready: true Count: 0\n      Index: -1 Number of files: 6 File name: "
                           "lib%d.pdb\n");
  cache->Reset();
  Pass(*cache);
  std::ostringstream report, constraints;
  cache->Report(report);
  // The cache reports 6 nodes, the draws made, beside a size of 4, the structures kept.
  EXPECT_EQ(report.str(), "Cache : \ncache: Node count= 6\nCache size : 4\n\nlib: Node count= 6\n");
  cache->ReportConstraints(constraints);
  EXPECT_EQ(constraints.str(), "Cache : Reporting constraints for cache\nReporting constraints "
                               "for lib\n");
}

TEST_F(CacheFG, CopiesReplayTheirOwnCache)
{
  // A raw pointer, because the original is deleted before its copies are used.
  auto* cache = Cache();
  cache->Init();
  cache->Reset();
  Pass(*cache);
  CCacheFG copy(*cache);
  CCacheFG assigned("other");
  assigned = *cache;
  // From here a copy that shared the stored structures or the filter with the original would read
  // freed memory.
  delete cache;
  for (CCacheFG* g : {&copy, &assigned}) {
    g->Reset();
    EXPECT_EQ(Pass(*g), Seen({0, 1, 2, 3}, {1, 2, 4, 6}));
  }
}

TEST_F(CacheFG, RecordRoundTrip)
{
  // Written complete after two replayed steps: the rest of the cache, then false.
  std::unique_ptr<CCacheFG> cache(Cache());
  cache->Init();
  cache->Reset();
  Pass(*cache);
  cache->Reset();
  cache->Next();
  cache->Next();
  std::string complete = Encoded([&](oBinstream& os) { cache->Write(os); });
  // The length is given explicitly because the leading zero byte would otherwise end the string at
  // once.
  EXPECT_EQ(complete.substr(0, 2), std::string("\0C", 2));
  {
    PlaceEnsemble(holder, 9);
    std::stringbuf sb(complete);
    iBinstream in(&sb);
    CFragGen* back = ReadFragGen(in, holder);
    auto* read = dynamic_cast<CCacheFG*>(back);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsComplete());
    // Two replayed steps leave the index at 1, and since it is restored, the next step yields the
    // third stored structure.
    EXPECT_EQ(read->GetIndex(), 1);
    EXPECT_EQ(read->GetFilter().GetCache().size(), 4u);
    EXPECT_EQ(Pass(*read), Seen({2, 3}, {4, 6}));
    // Reading builds a new subordinate instead of finding the fixture's library, so the whole tree
    // has to be deleted and not just the cache.
    EXPECT_NE(read->GetSubFG(), lib.get());
    DeleteFGTree(back);
  }

  // Written while drawing: the restored generator goes on filtering against its cache.
  std::unique_ptr<CCacheFG> drawing(Cache());
  drawing->Init();
  drawing->Reset();
  drawing->Next();
  drawing->Next();
  std::string partial = Encoded([&](oBinstream& os) { drawing->Write(os); });
  {
    std::stringbuf sb(partial);
    iBinstream in(&sb);
    CFragGen* back = ReadFragGen(in, holder);
    // The library resumes at its third model, a repeat of 0. It is refused only if the stored
    // structures came back with the record; then model 2 follows at count 4.
    EXPECT_EQ(Pass(*back), Seen({2, 3}, {4, 6}));
    EXPECT_EQ(static_cast<CCacheFG*>(back)->GetFilter().GetCache().size(), 4u);
    DeleteFGTree(back);
  }

  // Damage: no filter, or a record cut anywhere (the subordinate read is released).
  std::string noFilter = complete;
  // Gives 19: the two-byte tag, seven bytes for the name with its five letters, then ten more.
  // Renaming the generator or changing the fields before the filter moves this offset.
  const std::size_t filterAt = 2 + (2 + 5) + 4 + 4 + 2;
  // Four bytes replace four, so the rest of the record keeps its place and the missing filter is
  // the sole damage.
  noFilter.replace(filterAt, 4, std::string(4, '\0'));
  {
    std::stringbuf sb(noFilter);
    iBinstream in(&sb);
    try {
      delete ReadFragGen(in, holder);
      ADD_FAILURE();
    } catch (CLibException& e) {
      EXPECT_EQ(MessageOf(e), "Corrupt cache generator record: no filter.");
    }
  }
  for (std::size_t cut :
       {filterAt + 2, complete.size() / 2, complete.size() - 3, complete.size() - 1}) {
    std::stringbuf sb(complete.substr(0, cut));
    iBinstream in(&sb);
    EXPECT_THROW(ReadFragGen(in, holder), CLibException) << cut;
  }
}
} // namespace
