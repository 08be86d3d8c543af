// The library generator over the 1RAW ensemble: taking models in, stripping and chain changes,
// steps, constraint filtering, remarks and the record.
#include "StrategyFixtures.h"

#include "tesselgen/CDistCst.h"
#include "tesselgen/CLibraryFG.h"

#include "molbase/CResIdSet.h"

#include <cstdlib>

namespace {
class LibraryFG : public ::testing::Test {
protected:
  void SetUp() override { FillFromEnsemble(holder, 0); }
  // A library of the first n ensemble models on the holder.
  std::unique_ptr<CLibraryFG> Library(int n, const CResIdSet& strip = CResIdSet())
  {
    std::unique_ptr<CLibraryFG> lib(
        new CLibraryFG("lib", holder, "lib%d.pdb", ensemble[0], {}, strip));
    for (int k = 1; k < n; ++k)
      lib->AddModel(ensemble[k], ("lib" + std::to_string(k + 1) + ".pdb").c_str());
    return lib;
  }
  // Which ensemble model the holder now shows (within the rounding of a binary record); -1 for
  // none.
  int Shown() const
  {
    for (std::size_t k = 0; k < ensemble.size(); ++k)
      if (MaxShift(ensemble[k], holder) < 1e-2f)
        return static_cast<int>(k);
    return -1;
  }
  // The same, over the residues before A36.
  int ShownBut36() const
  {
    Model front(holder);
    front.erase(std::prev(front.end()));
    for (std::size_t k = 0; k < ensemble.size(); ++k) {
      Model model(ensemble[k]);
      model.erase(std::prev(model.end()));
      if (MaxShift(model, front) < 1e-2f)
        return static_cast<int>(k);
    }
    return -1;
  }
  std::string Remark(const CFragGen& g)
  {
    std::stringbuf sb;
    oPdbstream out(&sb);
    g.WriteRemarks(out);
    out.flush();
    return sb.str();
  }

  const std::vector<Model>& ensemble = Ensemble();
  CResHolder holder;
  MessageCapture messages{2};
};

TEST_F(LibraryFG, StepsPlaceTheModelsInReadingOrder)
{
  // The constructor places the first model.
  PlaceEnsemble(holder, 5);
  std::unique_ptr<CLibraryFG> lib = Library(4);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(lib->GetModelCount(), 4u);
  EXPECT_EQ(Ids(lib->GetResidues()), Ids(AllOf(holder)));
  EXPECT_TRUE(lib->GetNeededResidues().empty());
  EXPECT_TRUE(lib->IsClosed());
  EXPECT_EQ(lib->GetAllFGs(), std::vector<CFragGen*>{lib.get()});
  EXPECT_EQ(Remark(*lib).substr(0, 36), "REMARK 220 Information not avalaible");
  lib->Init();
  lib->Reset();
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(lib->Next());
    EXPECT_EQ(Shown(), k);
    EXPECT_EQ(lib->GetNodeCount(), k + 1);
  }
  EXPECT_EQ(Remark(*lib).substr(0, 20), "REMARK 220 lib4.pdb\n");
  for (int again = 0; again < 3; ++again)
    EXPECT_FALSE(lib->Next());
  EXPECT_EQ(Shown(), 3);
  lib->Reset();
  EXPECT_EQ(lib->GetNodeCount(), 0);
  ASSERT_TRUE(lib->Next());
  EXPECT_EQ(Shown(), 0);

  std::vector<char*> remarks;
  lib->CollectRemarks(remarks);
  ASSERT_EQ(remarks.size(), 1u);
  EXPECT_STREQ(remarks[0], "lib1.pdb");
  delete[] remarks[0];

  std::ostringstream os;
  lib->Display(os, 2);
  EXPECT_EQ(os.str(), "  - Library FG> lib\n     Ready: true Count: 1\n     Index: 0 Number of "
                      "files: 4 File name: lib%d.pdb\n");

  srandom(5);
  for (int draw = 0; draw < 10; ++draw) {
    ASSERT_TRUE(lib->RandomNext());
    EXPECT_EQ(Shown(), lib->GetIndex());
  }
  EXPECT_FALSE(CLibraryFG().RandomNext());
}

TEST_F(LibraryFG, RemarksExpandThePatternAsTheInputModeDoes)
{
  struct Case {
    const char* pattern;
    const char* remark;
  } cases[] = {
      {"lib%03d.pdb", "lib002.pdb"},
      {"fixed.pdb", "fixed.pdb"},
      {"100%%_%d", "100%_2"},
      // Not a name pattern: never formatted, shown as it stands.
      {"bad%s%n.pdb", "bad%s%n.pdb"},
      {"two%d%d", "two%d%d"},
  };
  for (const Case& c : cases) {
    CLibraryFG lib("lib", holder, c.pattern, ensemble[0], {}, CResIdSet());
    lib.AddModel(ensemble[1], "second.pdb");
    lib.Reset();
    lib.Next();
    lib.Next();
    EXPECT_EQ(Remark(lib), std::string("REMARK 220 ") + c.remark + "\n");
  }
}

TEST_F(LibraryFG, StripAndChainChanges)
{
  // A3 and A4 follow each other: both recorded at position 1, both gone from later models.
  CResIdSet strip;
  strip.insert(3, 'A');
  strip.insert(4, 'A');
  {
    CLibraryFG lib("lib", holder, "lib%d.pdb", ensemble[0], {}, strip);
    EXPECT_EQ(lib.GetStrippedPositions(), (std::vector<int>{1, 1}));
    lib.AddModel(ensemble[1], "two.pdb");
    ASSERT_EQ(lib.GetModelCount(), 2u);
    EXPECT_EQ(lib.GetModel(1).size(), 33u);
    EXPECT_EQ(lib.GetModel(1).find(CResId(3, 'A')), lib.GetModel(1).end());
    EXPECT_EQ(lib.GetFragment().size(), 33u);
    EXPECT_EQ(messages.Text(), "");
  }
  // A residue to strip that the first model lacks: a level-1 warning, the others are stripped.
  {
    MessageCapture warnings(1);
    CResIdSet more = strip;
    more.insert(99, 'A');
    CLibraryFG lib("lib", holder, "lib%d.pdb", ensemble[0], {}, more);
    EXPECT_EQ(warnings.Text(), "tessel:../../src/CLibraryFG:100: WARNING : Some residues to be "
                               "stripped have not been found in input file 'lib%d.pdb'.\n");
    EXPECT_EQ(lib.GetFragment().size(), 33u);
  }
  // The chain changes come first: strip names the changed chain.
  {
    CResHolder chainB;
    for (const AbstractResidue& r : ensemble[0]) {
      AbstractResidue* copy = r.clone();
      static_cast<CResId&>(*copy).SetChainId('B');
      chainB.push_back(copy);
    }
    CResIdSet stripB;
    stripB.insert(5, 'B');
    CLibraryFG lib("lib", chainB, "lib%d.pdb", ensemble[0], {"AB"}, stripB);
    EXPECT_EQ(lib.GetFragment().size(), 34u);
    EXPECT_EQ(Ids(lib.GetResidues()).substr(0, 9), "B2 B3 B4 ");
    lib.AddModel(ensemble[1], "two.pdb");
    EXPECT_EQ(lib.GetModelCount(), 2u);
    EXPECT_EQ(static_cast<const CResId&>(*lib.GetModel(1).front()).GetChainId(), 'B');
    // Without the change the holder has no residue of chain A.
    try {
      CLibraryFG none("lib", chainB, "lib%d.pdb", ensemble[0], {}, CResIdSet());
      ADD_FAILURE();
    } catch (CLibException& e) {
      EXPECT_EQ(MessageOf(e), "The ResHolder does not contain any residue corresponding to "
                              "residue [A2] of input file 'lib%d.pdb'.");
    }
  }
}

TEST_F(LibraryFG, FurtherModelsMustMatchTheFirst)
{
  std::unique_ptr<CLibraryFG> lib = Library(1);
  Model fewer(ensemble[1]);
  fewer.erase(fewer.begin());
  Model more(ensemble[1]);
  more.push_back(more.back()->clone());
  static_cast<CResId&>(*more.back()).SetResNo(37);
  Model renumbered(ensemble[1]);
  static_cast<CResId&>(*std::next(renumbered.begin(), 5)).SetResNo(70);
  struct Case {
    const Model& model;
    const char* message;
  } cases[] = {
      {fewer, "Some residues from input library f.pdb were rejected."},
      {more, "Too much residues in input file 'f.pdb'."},
      {renumbered, "Residue [A70] of input file 'f.pdb' doesn't match..."},
  };
  for (const Case& c : cases) {
    try {
      lib->AddModel(c.model, "f.pdb");
      ADD_FAILURE() << c.message;
    } catch (CLibException& e) {
      EXPECT_EQ(MessageOf(e), c.message);
    }
    EXPECT_EQ(lib->GetModelCount(), 1u);
  }
  lib->AddModel(ensemble[1], "f.pdb");
  EXPECT_EQ(lib->GetModelCount(), 2u);
}

TEST_F(LibraryFG, ConstraintsRemoveModelsOnceBeforeTheSearch)
{
  // A36 stays outside the fragment.
  std::unique_ptr<CLibraryFG> lib = Library(5, CResIdSet(36, 'A'));
  ResidueSet two{At(holder, 2), At(holder, 3)};
  // Fails on the models that show ensemble models 1 and 3.
  auto* c = new ScriptedCst(two, [this] {
    int k = ShownBut36();
    return k != 1 && k != 3;
  });
  auto* outside = new ScriptedCst(ResidueSet{At(holder, 35), At(holder, 36)});
  PendingConstraints pending{outside, c};
  {
    MessageCapture capture(2);
    lib->DistributeConstraints(pending);
    EXPECT_EQ(capture.Text(), "Filtering constraints for lib models.\n3 models from lib left "
                              "after constraint filtering.\n");
  }
  // The accepted constraint was destroyed; the other stays pending.
  EXPECT_EQ(pending, PendingConstraints{outside});
  ASSERT_EQ(lib->GetModelCount(), 3u);
  lib->Reset();
  std::vector<int> shown;
  while (lib->Next())
    shown.push_back(ShownBut36());
  EXPECT_EQ(shown, (std::vector<int>{0, 2, 4}));

  // A constraint that every model fails is refused and the models stay.
  auto* never = new ScriptedCst(two, [] { return false; });
  try {
    lib->AcceptConstraint(never);
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e), "Library set emptied by constraints.");
  }
  EXPECT_EQ(lib->GetModelCount(), 3u);
  delete never;
  delete outside;

  // A fragment that is not set refuses every constraint.
  CLibraryFG unset;
  unset.SetName("u");
  ScriptedCst any;
  MessageCapture capture(2);
  EXPECT_FALSE(unset.AcceptConstraint(&any));
  PendingConstraints list{&any};
  unset.DistributeConstraints(list);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(capture.Text(),
            "WARNING *** The adressed fragment has not \nbeen set yet. All constraints will be "
            "rejected. (FG `u')\n: WARNING *** The adressed fragment has not \nbeen set yet. All "
            "constraints will be rejected. (FG 'u')\n");
}

TEST_F(LibraryFG, ADistanceConstraintKeepsTheModelsWithinItsBounds)
{
  std::unique_ptr<CLibraryFG> lib = Library(10);
  // The C1'-C1' distance of A10 and A20 in each model, and bounds that half of them meet.
  std::vector<float> d;
  for (const Model& m : ensemble)
    d.push_back(std::sqrt((*m.find(CResId(10, 'A'))->res(a_C1p)) ||
                          (*m.find(CResId(20, 'A'))->res(a_C1p))));
  std::vector<float> sorted = d;
  std::sort(sorted.begin(), sorted.end());
  float max = 0.5f * (sorted[4] + sorted[5]);
  auto* c = new CDistCst(At(holder, 10), At(holder, 20), a_C1p, a_C1p, 0.0f, max);
  c->Init();
  PendingConstraints pending{c};
  lib->DistributeConstraints(pending);
  EXPECT_TRUE(pending.empty());
  std::vector<int> kept;
  lib->Reset();
  while (lib->Next())
    kept.push_back(Shown());
  std::vector<int> expected;
  for (int k = 0; k < 10; ++k)
    if (d[k] <= max)
      expected.push_back(k);
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(kept.size(), 5u);
}

TEST_F(LibraryFG, RecordRoundTrip)
{
  std::unique_ptr<CLibraryFG> lib = Library(4);
  lib->Init();
  lib->Reset();
  lib->Next();
  lib->Next();
  std::string record = Encoded([&](oBinstream& os) { lib->Write(os); });
  EXPECT_EQ(record.substr(0, 2), std::string("\0L", 2));

  struct Case {
    int steps; // further steps before the write
    int shown; // the model in place after the read
  } cases[] = {{0, 1}, {-1, 0}, {10, 3}};
  for (const Case& c : cases) {
    std::unique_ptr<CLibraryFG> source = Library(4);
    source->Init();
    source->Reset();
    if (c.steps >= 0) {
      source->Next();
      source->Next();
      for (int k = 0; k < c.steps; ++k)
        source->Next();
    }
    std::string bytes = Encoded([&](oBinstream& os) { source->Write(os); });
    PlaceEnsemble(holder, 7);
    std::stringbuf sb(bytes);
    iBinstream in(&sb);
    std::unique_ptr<CFragGen> back(ReadFragGen(in, holder));
    auto* read = dynamic_cast<CLibraryFG*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetModelCount(), 4u);
    EXPECT_EQ(read->GetIndex(), source->GetIndex());
    EXPECT_TRUE(read->IsFragmentSet());
    EXPECT_STREQ(read->GetName(), "lib");
    EXPECT_EQ(Shown(), c.shown) << c.steps;
    EXPECT_EQ(Remark(*read), Remark(*source));
    EXPECT_EQ(Ids(read->GetResidues()), Ids(AllOf(holder)));
    // Steps go on from the index read.
    if (c.steps == 0) {
      ASSERT_TRUE(read->Next());
      EXPECT_EQ(Shown(), 2);
    }
  }

  // Damage: cut anywhere, or a holder that lacks a residue of the current model.
  for (std::size_t cut : {std::size_t(3), record.size() / 2, record.size() - 1}) {
    std::stringbuf sb(record.substr(0, cut));
    iBinstream in(&sb);
    EXPECT_THROW(ReadFragGen(in, holder), CLibException) << cut;
  }
  CResHolder lacking;
  FillFromEnsemble(lacking, 0);
  lacking.erase(std::prev(lacking.end()));
  std::stringbuf sb(record);
  iBinstream in(&sb);
  EXPECT_THROW(ReadFragGen(in, lacking), CLibException);
}

} // namespace
