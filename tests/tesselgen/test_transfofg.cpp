// The transformation generator on real residue pairs of 1EHZ: placement by transforms, the two
// steps, constraint placement, consistency, texts, remarks and its record.
#include "tesselgen/CConfoFG.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/CTransfoFG.h"
#include "GenFixtures.h"

#include "molbase/CException.h"

#include <cstdlib>

namespace {
// Takes a callback so that Display, the stream operator and the constraint report can all be read
// back as text in the same way.
std::string Shown(const std::function<void(std::ostream&)>& write)
{
  std::ostringstream os;
  write(os);
  return os.str();
}

// Gives the residue's placement by reference, so it follows later moves. A caller that needs the
// present value has to copy it, as the tests do before inverting.
const CTransfo& PlacementOf(const AbstractResidue& r)
{
  return r;
}

// The transform from the reference residue to the second one, as observed in 1EHZ.
CTransfo Observed(int ref, int res)
{
  // The inverse of the reference's placement times that of the second residue. Multiplying a
  // reference's placement by this from the left therefore yields the second residue's placement.
  CTransfo t = PlacementOf(TrnaResidue(ref));
  t.Inverse();
  return t * PlacementOf(TrnaResidue(res));
}

::testing::AssertionResult Near(const CTransfo& a, const CTransfo& b)
{
  // Compares the twelve elements one by one with an absolute tolerance of 0.002 and reports the
  // first that differs.
  for (int k = 0; k < 12; ++k)
    if (std::abs(a.data()[k] - b.data()[k]) > 2e-3f)
      return ::testing::AssertionFailure()
             << "element " << k << ": " << a.data()[k] << " vs " << b.data()[k];
  return ::testing::AssertionSuccess();
}

// Three transforms and two conformations for the pair A3 and A4, with A5 as a bystander. The sets
// hold pointers obtained from labels, which is declared first and so is destroyed last.
class TransfoTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    FillFromTrna(holder, labels, {3, 4, 5});
    // Guanines in two conformations for A4.
    for (int n : {4, 15})
      confos.push_back(labels.Res(TrnaResidue(n)));
    // Three stacking steps of 1EHZ.
    for (std::pair<int, int> p :
         {std::make_pair(3, 4), std::make_pair(19, 20), std::make_pair(42, 43)})
      tfos.push_back(labels.Tfo(Observed(p.first, p.second), CResId(p.first, 'A'),
                                CResId(p.second, 'A'), p.first == 19 ? "other.pdb" : "1EHZ.pdb"));
    // The reference is placed elsewhere than in 1EHZ.
    CTransfo away;
    // With A3 turned and shifted, a second residue left at its 1EHZ position no longer matches any
    // expected placement, so a step that moves nothing is noticed.
    away.Rotate(CPoint3D(0, 0, 1), 0.7f);
    away.Translate(CPoint3D(10, -4, 2));
    At(holder, 3)->Transform(away);
  }
  // The set stores pointers to the base label type; the cast holds because SetUp fills tfos from
  // labels.Tfo alone.
  const CTransfo& Tfo(int k) { return static_cast<const CTfoL*>(tfos[k])->GetTransfo(); }
  // Worked out from where A3 stands at the time of the call, so it stays right if a test moves the
  // reference.
  CTransfo Expected(int k) { return PlacementOf(*At(holder, 3)) * Tfo(k); }

  LabelKeeper labels;
  CResHolder holder;
  CResLSet confos;
  CTfoLSet tfos;
};

TEST_F(TransfoTest, EveryTransformOverEverySubordinateStructure)
{
  // The conformation generator makes the structures of A4, and the transformation generator then
  // puts each one in place relative to A3.
  CConfoFG sub("A4", At(holder, 4), confos);
  CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &sub, tfos);
  g.Init();
  g.Reset();
  std::vector<std::pair<int, int>> steps;
  // The subordinate runs fastest: both conformations are tried before the next transform, so 3
  // transforms times 2 conformations give 6 steps.
  while (g.Next()) {
    steps.emplace_back(g.GetIndex(), sub.GetIndex());
    // Wherever the subordinate put it, the second residue sits at the reference's placement
    // after the transform.
    EXPECT_TRUE(Near(PlacementOf(*At(holder, 4)), Expected(g.GetIndex())));
  }
  EXPECT_EQ(steps,
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
  // The failed call that ended the loop is not counted. The index then rests at 3, one past the
  // last transform.
  EXPECT_EQ(g.GetNodeCount(), 6);
  EXPECT_FALSE(g.Next());
  EXPECT_EQ(g.GetIndex(), 3);
}

TEST_F(TransfoTest, ResiduesOfTheSubordinateMoveRigidly)
{
  // A scripted subordinate that controls two residues, though the transform is defined for A4
  // alone; A5 has to be carried along.
  ScriptedFG sub("pair", ResidueSet{At(holder, 4), At(holder, 5)}, 1, nullptr);
  CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &sub, tfos);
  // The placement of A5 relative to A4 before the step, which must be the same afterwards.
  CTransfo between = PlacementOf(*At(holder, 4));
  between.Inverse();
  between = between * PlacementOf(*At(holder, 5));
  g.Init();
  g.Reset();
  ASSERT_TRUE(g.Next());
  EXPECT_TRUE(Near(PlacementOf(*At(holder, 4)), Expected(0)));
  CTransfo now = PlacementOf(*At(holder, 4));
  now.Inverse();
  EXPECT_TRUE(Near(now * PlacementOf(*At(holder, 5)), between));
  // The atoms follow the placement: the observed stacking of G3 on G4 is rebuilt around A3.
  float observed = TrnaResidue(3).res(a_C1p)->operator||(*TrnaResidue(4).res(a_C1p));
  // Distances do not depend on where the pair stands, so the value from 1EHZ can be compared
  // directly even though A3 was moved away.
  EXPECT_NEAR(At(holder, 3)->res(a_C1p)->operator||(*At(holder, 4)->res(a_C1p)), observed, 1e-2);
}

TEST_F(TransfoTest, NoStepBeforeReset)
{
  CConfoFG sub("A4", At(holder, 4), confos);
  CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &sub, tfos);
  g.Init();
  // Init alone does not start the enumeration: the step fails and no node is counted.
  EXPECT_FALSE(g.Next());
  EXPECT_EQ(g.GetNodeCount(), 0);
}

TEST_F(TransfoTest, RandomStepsDrawOneTransformAndBoundedSubordinateDraws)
{
  std::vector<std::string> log;
  ScriptedFG sub("s", ResidueSet{At(holder, 4)}, 1, &log);
  CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &sub, tfos);
  g.Init();
  // Twenty refusals are more than a step uses, so it is the generator's own limit that ends the
  // tries, not the end of the script.
  sub.mDraws = std::vector<bool>(20, false);
  EXPECT_FALSE(g.RandomNext());
  EXPECT_EQ(log.size(), 1u);
  g.Reset();
  log.clear();
  EXPECT_FALSE(g.RandomNext());
  // Five log entries for a failed step after Reset, against one before it.
  EXPECT_EQ(log.size(), 5u);
  // Constraints that fail use up the tries too; all of them see the same transform.
  sub.mDraws.clear();
  std::set<int> indexes;
  int calls = 0;
  // Refuses three times and accepts the fourth. It notes the transform index at each call, which
  // must be the same every time.
  g.AcceptConstraint(new ScriptedCst(ResidueSet{At(holder, 3), At(holder, 4)}, [&] {
    ++calls;
    indexes.insert(g.GetIndex());
    return calls == 4;
  }));
  EXPECT_TRUE(g.RandomNext());
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(indexes.size(), 1u);
  EXPECT_TRUE(Near(PlacementOf(*At(holder, 4)), Expected(g.GetIndex())));
  // Each of the four tries that reached the constraint counts as a node; the earlier steps, whose
  // draws all failed, added none.
  EXPECT_EQ(g.GetNodeCount(), 4);
}

TEST_F(TransfoTest, ConstraintsStayHereOrGoToTheSubordinate)
{
  MessageCapture quiet(0);
  CConfoFG sub("A4", At(holder, 4), confos);
  CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &sub, tfos);
  auto* onRef = new ScriptedCst(ResidueSet{At(holder, 3)});
  auto* onSub = new ScriptedCst(ResidueSet{At(holder, 4)});
  auto* onPair = new ScriptedCst(ResidueSet{At(holder, 3), At(holder, 4)});
  auto* outside = new ScriptedCst(ResidueSet{At(holder, 4), At(holder, 5)});
  PendingConstraints pending{onRef, onSub, onPair, outside};
  // Sorts the constraints by the residues they involve: those on A4 alone go down to the
  // subordinate, those that touch A3 stay here, and one that needs A5 cannot be settled at this
  // level.
  g.DistributeConstraints(pending);
  // What a generator takes leaves the list. The remaining constraint still belongs to the test,
  // which deletes it at the end.
  EXPECT_EQ(pending, PendingConstraints{outside});
  // The conformation generator filtered its set with the constraint on A4 and let it go.
  std::vector<CConstraint*> here;
  for (const auto& c : g.GetConstraints())
    here.push_back(c.get());
  EXPECT_EQ(here, (std::vector<CConstraint*>{onRef, onPair}));
  EXPECT_TRUE(sub.GetConstraints().empty());
  delete outside;
}

TEST_F(TransfoTest, OrderClosednessAndConsistency)
{
  CConfoFG sub("A4", At(holder, 4), confos);
  CTransfoFG g34("A3 -> A4", At(holder, 3), At(holder, 4), &sub, tfos);
  CConfoFG sub5("A5", At(holder, 5), confos);
  CTransfoFG g45("A4 -> A5", At(holder, 4), At(holder, 5), &sub5, tfos);
  // g34 places A4, which g45 needs as its reference, so g34 comes first. The relation does not
  // hold the other way round, nor towards its own subordinate or null.
  EXPECT_TRUE(g34.LessThan(&g45));
  EXPECT_FALSE(g45.LessThan(&g34));
  EXPECT_FALSE(g34.LessThan(&sub));
  EXPECT_FALSE(g34.LessThan(nullptr));
  // The generator needs A3 but does not place it, so it depends on something outside itself.
  EXPECT_FALSE(g34.IsClosed());
  EXPECT_EQ(Ids(g34.GetResidues()), "A3 A4");
  EXPECT_EQ(Ids(g34.GetNeededResidues()), "A3");
  EXPECT_EQ(Ids(g34.GetPlacedResidues()), "A4");

  MessageCapture messages(2);
  EXPECT_TRUE(g34.IsConsistent());
  EXPECT_EQ(messages.Text(), "");
  // A transformation generator over another one: its subordinate is not closed.
  CTransfoFG nested("A3 -> A5", At(holder, 3), At(holder, 5), &g45, tfos);
  // The subordinate g45 needs A4, which neither it nor this generator places. The check returns
  // false and warns; it does not throw.
  EXPECT_FALSE(nested.IsConsistent());
  EXPECT_EQ(messages.Text(),
            "CTransfoFG::IsConsistent WARNING : ( CTransfoFG 'A3 -> A5' )\n"
            "Subordinate FG ( A4 -> A5 ) is not a closed FG i.e. some residues needed \n"
            "by subordinate FG are under the control of a higher level FG and \n"
            "will be moved by current CTransfoFG.\n");
  std::vector<CFragGen*> all = nested.GetAllFGs();
  // Subordinates come before the generators built on them, and the generator asked comes last.
  EXPECT_EQ(all, (std::vector<CFragGen*>{&sub5, &g45, &nested}));
}

TEST_F(TransfoTest, EmptySetAndEmptySubordinate)
{
  CConfoFG sub("A4", At(holder, 4), confos);
  try {
    // An empty transform set is refused in the constructor, before any call to Init.
    CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &sub, CTfoLSet());
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(Shown([&](std::ostream& os) { os << e; }),
              "Initializing FG named \"A3 -> A4\" with an empty set.");
  }
  MessageCapture messages(2);
  // A plain generator controls no residue, so there is nothing to move. This is found in Init and
  // gives a warning, not an exception.
  CFragGen nothing;
  CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &nothing, tfos);
  g.Init();
  EXPECT_EQ(messages.Text(), "\nWARNING: Initialization of TransfoFG failed.\n"
                             "The FG describing the fragment to move is actually empty. \n"
                             "The reference is residue #A3.\n\n");
}

TEST_F(TransfoTest, TextsAndRemarks)
{
  CConfoFG sub("A4", At(holder, 4), confos);
  CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &sub, tfos);
  // Before Init and Reset the index is -1 at both levels, and the subordinate's text is indented
  // under its owner's.
  EXPECT_EQ(Shown([&](std::ostream& os) { g.Display(os, 0); }),
            "- Tranfo FG> A3 -> A4\n   Ready: false Count: 0\n   Index: -1 Set size: 3\n"
            "   - Confo FG>  A4\n      Ready: false Count: 0\n      Index: -1 Set size: 2\n");
  std::string text = Shown([&](std::ostream& os) { os << g; });
  EXPECT_EQ(text.rfind("Transfo #1 (not ready)\n", 0), 0u);
  EXPECT_NE(text.find("\nTransfo #3 (not ready)\n"), std::string::npos);
  g.Init();
  g.Reset();
  g.Next();
  g.Next();
  // The third step: after (0,0) and (0,1) it reaches (1,0), so the current transform is the one
  // from other.pdb that the remark must name.
  g.Next();
  std::stringbuf sb;
  oPdbstream out(&sb);
  g.WriteRemarks(out);
  EXPECT_EQ(sb.str(), "REMARK 220 A3    A4    -> other.pdb            A19   A20  \n");
  std::vector<char*> texts;
  g.CollectRemarks(texts);
  ASSERT_EQ(texts.size(), 1u);
  // The same text as in the remark record, without the record name and number and without the line
  // break.
  EXPECT_STREQ(texts[0], "A3    A4    -> other.pdb            A19   A20  ");
  // Collected texts are allocated arrays that the caller has to free.
  delete[] texts[0];
  std::string reports = Shown([&](std::ostream& os) { g.ReportConstraints(os); });
  // The report covers the generator first and then its subordinate.
  EXPECT_EQ(reports, "Reporting constraints for A3 -> A4\nReporting constraints for A4\n");
}

TEST_F(TransfoTest, RecordReadBackAndRepositioned)
{
  CConfoFG sub("A4", At(holder, 4), confos);
  CTransfoFG g("A3 -> A4", At(holder, 3), At(holder, 4), &sub, tfos);
  g.Init();
  g.Reset();
  for (int k = 0; k < 4; ++k)
    g.Next();
  // Four steps end at (1,1), the second transform, so the record holds an index other than the
  // starting one.
  ASSERT_EQ(g.GetIndex(), 1);
  std::string bytes = Encoded([&](oBinstream& os) { g.Write(os); });
  // The residue is moved away; reading and repositioning puts it back.
  At(holder, 4)->Transform(CTransfo(1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0));
  std::stringbuf sb(bytes);
  iBinstream in(&sb);
  // The holder supplies the residues the record refers to, so the generator read back acts on the
  // same A4 as g does.
  CFragGen* back = ReadFragGen(in, holder);
  auto* t = dynamic_cast<CTransfoFG*>(back);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetName(), "A3 -> A4");
  EXPECT_EQ(t->GetIndex(), 1);
  ASSERT_NE(dynamic_cast<CConfoFG*>(t->GetSubFG()), nullptr);
  EXPECT_NE(t->GetSubFG(), &sub);
  EXPECT_EQ(Ids(t->GetPlacedResidues()), "A4");
  // Restores the recorded state without taking a step: A4 returns to its place under transform 1
  // after having been shifted.
  t->Reposition();
  EXPECT_TRUE(Near(PlacementOf(*At(holder, 4)), Expected(1)));
  // Repositioning runs the status check.
  gInterrupted = 1;
  EXPECT_THROW(t->Reposition(), CInterruptException);
  // Frees the generator that was read together with its subordinate; g and sub are locals and are
  // not part of this tree.
  DeleteFGTree(back);

  // Damaged records throw and leave nothing behind.
  std::string badIndex = bytes;
  // Puts 9 into the last four bytes of the record, beyond the valid transform indices 0 to 2. The
  // second bad record instead lacks its last 30 bytes.
  badIndex.replace(bytes.size() - 4, 4, std::string("\0\0\0\x09", 4));
  for (const std::string& bad : {badIndex, bytes.substr(0, bytes.size() - 30)}) {
    std::stringbuf part(bad);
    iBinstream partIn(&part);
    EXPECT_THROW(ReadFragGen(partIn, holder), CLibException);
  }
}
} // namespace
