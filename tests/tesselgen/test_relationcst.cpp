// Relation constraints: pairing, stacking, adjacency and faces of 1EHZ residue pairs against
// queries, the order of the two residues, and a residue missing a phosphate atom.
#include "tesseldb/CQueryFunc.h"
#include "CstFixtures.h"
#include "tesselgen/RelationCst.h"

#include "molbase/CException.h"

namespace {
// The condition that all the given properties hold.
CQueryExp* AllOf(std::initializer_list<const t_Property*> properties)
{
  CQueryExp* q = new CQueryExp;
  for (const t_Property* p : properties)
    q->AddProperty(p);
  return q;
}

// The face test: the reference's face is of kind ref, the second residue's of kind res.
CQueryExp* Faces(const t_Property* ref, const t_Property* res)
{
  CQueryExp* q = new CQueryExp;
  q->Set(new CQueryFFunc(new CQueryIFunc(ref), new CQueryIFunc(res)));
  return q;
}

class RelationCstTest : public ::testing::Test {
protected:
  void SetUp() override { FillFromTrna(holder, labels, {1, 2, 8, 14, 72}); }
  LabelKeeper labels;
  CResHolder holder;
};

TEST_F(RelationCstTest, PairsAndStacksOf1EHZ)
{
  // G1-C72 is a Watson-Crick pair of the acceptor stem; G1 and C2 follow each other, stacked;
  // U8-A14 is a trans Watson-Crick/Hoogsteen pair.
  struct Case {
    int ref, res;
    CQueryExp* query;
    bool pass;
  } cases[] = {
      {1, 72, AllOf({p_pairing}), true},
      {1, 72, AllOf({p_pairing, p_cis}), true},
      {1, 72, AllOf({p_trans}), false},
      {1, 72, AllOf({p_stack}), false},
      {1, 72, AllOf({p_adjacent}), false},
      {1, 72, Faces(p_W, p_W), true},
      {1, 2, AllOf({p_stack}), true},
      {1, 2, AllOf({p_stack, p_adjacent}), true},
      {1, 2, AllOf({p_pairing}), false},
      // Not paired: the face sets are empty and no face test holds.
      {1, 2, Faces(p_W, p_W), false},
      {8, 14, AllOf({p_pairing, p_trans}), true},
      // The first residue is the reference of the relation.
      {8, 14, Faces(p_W, p_H), true},
      {14, 8, Faces(p_W, p_H), false},
      {14, 8, Faces(p_H, p_W), true},
  };
  for (const Case& k : cases) {
    std::string query = Shown([&](std::ostream& os) { os << *k.query; });
    RelationCst c(At(holder, k.ref), At(holder, k.res), k.query);
    c.Init();
    EXPECT_EQ(c.Evaluate(), k.pass) << k.ref << " - " << k.res << " { " << query << " }";
  }
}

TEST_F(RelationCstTest, TrueHoldsForAnyPairAndCountsCalls)
{
  int calls = RelationCst::sCalls, failures = RelationCst::sFailures;
  for (int res : {2, 8, 72}) {
    RelationCst c(At(holder, 1), At(holder, res), new CQueryExp);
    c.Init();
    EXPECT_TRUE(c.Evaluate());
    EXPECT_TRUE(c.Evaluate());
    EXPECT_EQ(c.GetCalls(), 2u);
    EXPECT_EQ(c.GetFailures(), 0u);
  }
  EXPECT_EQ(RelationCst::sCalls, calls + 6);
  EXPECT_EQ(RelationCst::sFailures, failures);
}

TEST_F(RelationCstTest, AnIncompletePhosphateThrowsAfterTheCallIsCounted)
{
  At(holder, 2)->erase(a_O1P);
  RelationCst c(At(holder, 1), At(holder, 2), AllOf({p_stack}));
  c.Init();
  int calls = RelationCst::sCalls, failures = RelationCst::sFailures;
  try {
    c.Evaluate();
    ADD_FAILURE() << "no exception";
  } catch (CFatalLibException& e) {
    EXPECT_EQ(MessageOf(e), "Missing atom in phosphate group, try validating residues");
  }
  EXPECT_EQ(c.GetCalls(), 1u);
  EXPECT_EQ(c.GetFailures(), 0u);
  EXPECT_EQ(RelationCst::sCalls, calls + 1);
  EXPECT_EQ(RelationCst::sFailures, failures);
}

TEST_F(RelationCstTest, CopiesHoldTheirOwnQuery)
{
  RelationCst c(At(holder, 1), At(holder, 72), AllOf({p_pairing}));
  RelationCst copy(c);
  RelationCst assigned(At(holder, 1), At(holder, 2), new CQueryExp);
  assigned = c;
  assigned = assigned;
  EXPECT_NE(copy.GetQuery(), c.GetQuery());
  EXPECT_NE(assigned.GetQuery(), c.GetQuery());
  EXPECT_EQ(*copy.GetQuery(), *c.GetQuery());
  EXPECT_EQ(*assigned.GetQuery(), *c.GetQuery());
  EXPECT_EQ(Ids(assigned.GetResidues()), "A1 A72");
  EXPECT_TRUE(assigned.Evaluate());
}
} // namespace
