// The generator interface: constraint placement and checking, closedness, texts, the base
// record, the generator factory and the table of named generators.
#include "GenFixtures.h"

#include "tesselgen/CStatusMgr.h"

#include "molbase/CException.h"

namespace {
std::string Shown(const std::function<void(std::ostream&)>& write)
{
  std::ostringstream os;
  write(os);
  return os.str();
}

class FragGenTest : public ::testing::Test {
protected:
  void SetUp() override { FillFromTrna(holder, labels, {1, 2, 3}); }
  LabelKeeper labels;
  CResHolder holder;
};

TEST_F(FragGenTest, ConstraintsGoToTheGeneratorThatCoversThem)
{
  ScriptedFG g("g", ResidueSet{At(holder, 1), At(holder, 2)}, 1, nullptr);
  // A constraint without residues is covered by any generator, so the first one asked takes it.
  auto* empty = new ScriptedCst();
  auto* inside = new ScriptedCst(ResidueSet{At(holder, 2)});
  auto* outside = new ScriptedCst(ResidueSet{At(holder, 2), At(holder, 3)});
  auto* both = new ScriptedCst(ResidueSet{At(holder, 1), At(holder, 2)});
  // The refused constraint stands between accepted ones, so the test also shows that the scan goes
  // on after a refusal and that the accepted ones keep their order.
  PendingConstraints pending{empty, outside, inside, both};
  g.DistributeConstraints(pending);
  EXPECT_EQ(pending, PendingConstraints{outside});
  ASSERT_EQ(g.GetConstraints().size(), 3u);
  std::vector<CConstraint*> taken;
  for (const auto& c : g.GetConstraints())
    taken.push_back(c.get());
  EXPECT_EQ(taken, (std::vector<CConstraint*>{empty, inside, both}));
  // A refusal leaves the constraint with the caller, hence the delete below. The accepted ones
  // belong to the generator and must not be deleted here.
  EXPECT_FALSE(g.AcceptConstraint(outside));
  delete outside;
}

TEST_F(FragGenTest, FailingConstraintMovesToTheFront)
{
  ScriptedFG g("g", ResidueSet{At(holder, 1)}, 1, nullptr);
  // Without constraints the check passes.
  EXPECT_TRUE(g.CheckConstraints());
  std::vector<std::string> order;
  bool failB = true, failC = true;
  auto make = [&](const char* name, bool* fail) {
    // The flag is captured as a pointer, so the test can switch a constraint between failing and
    // passing after the generator has taken it. A null pointer makes one that passes every time.
    return new ScriptedCst(ResidueSet(), [&order, name, fail] {
      order.push_back(name);
      return !(fail && *fail);
    });
  };
  CConstraint* a = make("a", nullptr);
  CConstraint* b = make("b", &failB);
  CConstraint* c = make("c", &failC);
  for (CConstraint* x : {a, b, c})
    ASSERT_TRUE(g.AcceptConstraint(x));
  auto list = [&] {
    std::vector<CConstraint*> v;
    for (const auto& x : g.GetConstraints())
      v.push_back(x.get());
    return v;
  };
  // From a, b, c: a passes, b fails and c is never asked. b then moves to the front and the others
  // keep their order, giving b, a, c.
  EXPECT_FALSE(g.CheckConstraints());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list(), (std::vector<CConstraint*>{b, a, c}));
  // The first one fails again: nothing moves.
  EXPECT_FALSE(g.CheckConstraints());
  EXPECT_EQ(list(), (std::vector<CConstraint*>{b, a, c}));
  failB = false;
  // Now b and a pass and c fails as the last one. It moves ahead of both, giving c, b, a.
  EXPECT_FALSE(g.CheckConstraints());
  EXPECT_EQ(list(), (std::vector<CConstraint*>{c, b, a}));
  failC = false;
  EXPECT_TRUE(g.CheckConstraints());
}

TEST_F(FragGenTest, ClosedWhenItPlacesExactlyItsResidues)
{
  struct Case {
    ResidueSet residues, needed, placed;
    bool closed;
  } cases[] = {
      {{}, {}, {}, true},
      {{At(holder, 1), At(holder, 2)}, {}, {At(holder, 1), At(holder, 2)}, true},
      {{At(holder, 1), At(holder, 2)}, {At(holder, 1)}, {At(holder, 2)}, false},
      {{At(holder, 1), At(holder, 2)}, {}, {At(holder, 2)}, false},
  };
  for (const Case& c : cases) {
    ScriptedFG g("g", c.residues, 1, nullptr);
    // In the third case residue 1 is needed from outside and only residue 2 is placed, so the
    // generator does not place all of its residues and is not closed.
    g.mNeeded = c.needed;
    ResidueSet placed = c.placed;
    // The lambda keeps its own copy of the set, so it does not depend on the case it was taken
    // from.
    g.mPlaced = [placed] { return placed; };
    EXPECT_EQ(g.IsClosed(), c.closed) << Ids(c.residues);
  }
  EXPECT_TRUE(CFragGen().IsClosed());
}

TEST_F(FragGenTest, BaseTexts)
{
  CFragGen plain;
  EXPECT_STREQ(plain.GetName(), "NO_NAME");
  EXPECT_EQ(Shown([&](std::ostream& os) { plain.Display(os, 3); }),
            "NO_NAME\n   Ready: false Count: 0\n");
  ScriptedFG g("A1", ResidueSet{At(holder, 1)}, 3, nullptr);
  g.Init();
  g.Next();
  g.Next();
  ASSERT_TRUE(g.AcceptConstraint(new ScriptedCst()));
  g.GetConstraints().front()->Evaluate();
  // The name line is not indented, the generator's state line is indented by n = 2, and each
  // constraint is displayed at n + 3 = 5.
  EXPECT_EQ(Shown([&](std::ostream& os) { g.Display(os, 2); }),
            "A1\n  Ready: true Count: 2\n     Ready: false  Count: 1  Fail count: 0\n");
  EXPECT_EQ(Shown([&](std::ostream& os) { g.Report(os); }), "\nA1: Node count= 2\n");
  EXPECT_EQ(Shown([&](std::ostream& os) { g.ReportConstraints(os); }),
            "Reporting constraints for A1\n1 calls  0 failure");
  // Reset puts the node count back to zero but keeps the generator ready, so it can run again
  // without another Init.
  g.Reset();
  EXPECT_EQ(g.GetNodeCount(), 0);
  EXPECT_TRUE(g.IsReady());
}

TEST_F(FragGenTest, CopiesShareTheConstraints)
{
  auto* g = new ScriptedFG("g", ResidueSet{At(holder, 1)}, 1, nullptr);
  g->AcceptConstraint(new ScriptedCst());
  // Copying into the base class takes over only the CFragGen part; the scripted behaviour of the
  // source is left behind.
  CFragGen copy(*g);
  ASSERT_EQ(copy.GetConstraints().size(), 1u);
  EXPECT_EQ(copy.GetConstraints().front(), g->GetConstraints().front());
  // The source goes first; the copy still tests the constraint, destroyed with the copy.
  delete g;
  EXPECT_TRUE(copy.CheckConstraints());
}

TEST_F(FragGenTest, BaseRecordReadBack)
{
  ScriptedFG g("A1 -> A2", ResidueSet{At(holder, 1)}, 5, nullptr);
  g.Init();
  g.Next();
  g.Next();
  std::string bytes = Encoded([&](oBinstream& os) { g.Write(os); });
  // A two-byte length and the 8 characters of the name come first, then a count of zero, the node
  // count 2 and the ready flag: 2 + 8 + 4 + 4 + 2 = 20 bytes. The literal is split after \x08
  // because the A and the 1 of the name are hex digits and would be read as part of the escape.
  EXPECT_EQ(bytes, std::string("\0\x08"
                               "A1 -> A2"
                               "\0\0\0\0"
                               "\0\0\0\2"
                               "\0\1",
                               20));
  CFragGen back;
  std::stringbuf sb(bytes);
  iBinstream in(&sb);
  back.Read(in, holder);
  EXPECT_STREQ(back.GetName(), "A1 -> A2");
  EXPECT_EQ(back.GetNodeCount(), 2);
  EXPECT_TRUE(back.IsReady());

  // Truncated records and negative counts throw and change nothing.
  std::string negative = bytes;
  // Offset 10 is the first byte behind the name, where the first count starts; four 0xff bytes
  // make it -1.
  negative.replace(10, 4, "\xff\xff\xff\xff");
  // The cuts fall inside the name length (1 byte), the first count (12) and the node count (17).
  // In the last two the name was already read in full, yet the object must still be called
  // NO_NAME.
  for (const std::string& bad :
       {bytes.substr(0, 1), bytes.substr(0, 12), bytes.substr(0, 17), negative}) {
    CFragGen fresh;
    std::stringbuf part(bad);
    iBinstream partIn(&part);
    EXPECT_THROW(fresh.Read(partIn, holder), CLibException);
    EXPECT_STREQ(fresh.GetName(), "NO_NAME");
    EXPECT_FALSE(fresh.IsReady());
  }
}

TEST_F(FragGenTest, FactoryRefusesUnknownTagsBeforeReadingFurther)
{
  for (char tag : {'E', 'A', 'b'}) {
    std::string bytes = Encoded([&](oBinstream& os) { os << tag << "NO_NAME"; });
    std::stringbuf sb(bytes);
    iBinstream in(&sb);
    CFragGen* g = nullptr;
    try {
      in >> g;
      ADD_FAILURE() << "tag " << tag << " accepted";
    } catch (CIntLibException& e) {
      EXPECT_NE(Shown([&](std::ostream& os) {
                  os << e;
                }).find("Invalid Fragment Generator code in restored file."),
                std::string::npos);
    }
    EXPECT_EQ(g, nullptr);
    // Only the two bytes of the tag were consumed; the name behind it is still unread.
    EXPECT_EQ(in.tellg(), 2);
  }
  std::stringbuf empty;
  iBinstream in(&empty);
  EXPECT_THROW(ReadFragGen(in, holder), CLibException);
}

TEST_F(FragGenTest, TableFindsTheFirstOfANameAndOwnsItsGenerators)
{
  CFragGenTable table;
  auto* first = new CFragGen("x");
  auto* second = new CFragGen("x");
  auto* other = new CFragGen("y");
  table.Append(first);
  table.Append(second);
  table.Append(other);
  // Appended twice, deleted once.
  table.Append(other);
  // Two generators share this name and the one appended first is found, so the order of appending
  // matters.
  EXPECT_EQ(table.Find("x"), first);
  EXPECT_EQ(table.Find("y"), other);
  try {
    // Names are compared with regard to case: "x" is in the table, "X" is not.
    table.Find("X");
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(Shown([&](std::ostream& os) { os << e; }), "Undefined Fragment Generator [X].");
  }
  // The repeated generator keeps both entries, which is why it is also named twice in the list
  // below; only its deletion happens once.
  EXPECT_EQ(table.size(), 4u);

  std::ostringstream os;
  // The check does not stop at the first generator that is not ready: it writes a line for each
  // such entry, in table order.
  EXPECT_FALSE(table.AllReady(os));
  EXPECT_EQ(os.str(), "FragGen x not ready\nFragGen x not ready\nFragGen y not ready\n"
                      "FragGen y not ready\n");
  for (CFragGen* g : table)
    g->Init();
  std::ostringstream none;
  EXPECT_TRUE(table.AllReady(none));
  EXPECT_EQ(none.str(), "");
}
} // namespace

namespace {
TEST(StatusCheck, PendingInterruptBecomesAnExceptionOnce)
{
  CStatusMgr::CheckStatus();
  // Setting the flag directly stands for an interrupt that has arrived but has not been handled
  // yet.
  gInterrupted = 1;
  EXPECT_THROW(CStatusMgr::CheckStatus(), CInterruptException);
  // Throwing also clears the flag. If it stayed set, the last call below would throw again, and so
  // would later checks in the same process.
  EXPECT_EQ(gInterrupted, 0);
  CStatusMgr::CheckStatus();
}
} // namespace
