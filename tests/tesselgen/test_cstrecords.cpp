// What the six constraint classes share: their texts, their class-wide reports, and their
// records read back through the constraint factory.
#include "tesselgen/CAngleCst.h"
#include "tesselgen/CClashCst.h"
#include "tesselgen/CCycleCst.h"
#include "tesselgen/CDistCst.h"
#include "tesseldb/CQueryFunc.h"
#include "tesselgen/CTorsionCst.h"
#include "CstFixtures.h"
#include "tesselgen/RelationCst.h"

#include "molbase/CException.h"

#include <climits>
#include <cstring>

namespace {
class CstRecordTest : public ::testing::Test {
protected:
  void SetUp() override { FillFromTrna(holder, labels, {1, 2, 72}); }

  // The expected dumps take the residue's text from its own stream operator, so they test how a
  // constraint arranges that text and not the residue format itself.
  std::string Res(int n)
  {
    return Shown([&](std::ostream& os) { os << *At(holder, n); });
  }
  // Each call makes a new query that the caller must take over: the text test wraps it in a
  // unique_ptr, while OneOfEach passes it straight to the relation constraint.
  CQueryExp* Pairing()
  {
    CQueryExp* q = new CQueryExp;
    q->AddProperty(p_pairing);
    return q;
  }
  // One constraint of each class, in tag order A C D R T Y.
  std::vector<std::unique_ptr<CConstraint>> OneOfEach()
  {
    Model::model_iterator g1 = At(holder, 1), c2 = At(holder, 2), c72 = At(holder, 72);
    // The tests below pick constraints by position: 0 angle, 1 clash, 2 distance, 3 relation, 4
    // torsion, 5 cycle. Reordering these calls breaks the expected texts, the tag string and the
    // record sizes.
    std::vector<std::unique_ptr<CConstraint>> all;
    all.emplace_back(
        new CAngleCst(g1, g1, c2, a_C3p, a_O3p, a_P, DegToRadian(90), DegToRadian(120)));
    all.emplace_back(new CClashCst(g1, c72, 2.5f, new pse_atom_set, true, 2.5f));
    all.emplace_back(new CDistCst(g1, c2, a_O3p, a_P, 1.5f, 2.5f));
    all.emplace_back(new RelationCst(g1, c72, Pairing()));
    all.emplace_back(new CTorsionCst(g1, g1, c2, c2, a_C3p, a_O3p, a_P, a_O5p, DegToRadian(-90),
                                     DegToRadian(-45)));
    all.emplace_back(new CCycleCst(g1, c2, 3, 1.5f));
    return all;
  }

  // Members are destroyed in reverse order, so labels outlives the holder that was filled with it.
  LabelKeeper labels;
  CResHolder holder;
};

TEST_F(CstRecordTest, Texts)
{
  std::vector<std::unique_ptr<CConstraint>> all = OneOfEach();
  std::unique_ptr<CQueryExp> pairing(Pairing());
  std::string query = Shown([&](std::ostream& os) { os << *pairing; });
  const std::string state = "   Ready: false  Count: 0  Fail count: 0\n";
  // The dump of a distance constraint starts with the address of the object, so the expected text
  // has to be built from this very instance.
  std::string dist = Shown([&](std::ostream& os) { os << static_cast<const void*>(all[2].get()); });
  // Kept in one variable because it is expected twice: the torsion report ends with the complete
  // dump of the constraint.
  std::string torsionDump = "CTorsionCst: \nmRes1 : " + Res(1) + "\nmRes2 : " + Res(1) +
                            "\nmRes3 : " + Res(2) + "\nmRes4 : " + Res(2) +
                            "\nmAtomType1 : C3*\nmAtomType2 : O3*\nmAtomType3 : P\nmAtomType4 : "
                            "O5*\nmMin : -90\tmMax : -45\n";
  struct Case {
    std::string report, display, dump;
  } cases[] = {
      {"Angle constraint { A1:C3* - A1:O3* - A2:P }0 calls  0 failure\n",
       "+ Angle cst: A1:C3* A1:O3* A2:P min 90 max 120\n" + state,
       "CAngleCst: \nmRes1 : " + Res(1) + "\nmRes2 : " + Res(1) + "\nmRes3 : " + Res(2) +
           "\nmAtomType1 : C3*\nmAtomType2 : O3*\nmAtomType3 : P\nmMin : 90\tmMax : 120\n"},
      {"Clash constraint { A1 - A72 }0 calls  0 failure\n",
       "+ Clash cst: A1 A72 vdw_distance 2.5 pse_only\n" + state,
       "CClashCst: \nmResA: " + Res(1) + "\nmResB: " + Res(72) + "\n vdw_distance 2.5 pse_only\n"},
      {"Distance constraint { 0 calls  0 failureO3*[A1] - P[A2] -> ( 1.5, 2.5 ) }  \n",
       "+ Distance cst: A1:O3* A2:P min 1.5 max 2.5\n" + state,
       "CDistCst: " + dist + " O3*[A1] - P[A2] -> ( 1.5, 2.5 )"},
      {"Relation constraint { 0 calls  0 failureA1 - A72 { " + query + "}}\n",
       "+ Relation cst: A1 A72 {" + query + "}\n" + state,
       "RelationCst: \nref   : " + Res(1) + "\nres   : " + Res(72) + "\nquery : {" + query + "}\n"},
      {"Torsion constraint { }0 calls  0 failure" + torsionDump,
       "+ Torsion cst: A1:C3* A1:O3* A2:P A2:O5* min -90 max -45\n" + state, torsionDump},
      {"CCycleCst { A1-A2 x3 < 1.5 }  0 calls  0 failure\n",
       "+ Cycle cst: A1 A2 Repeat: 3 Cutoff: 1.5\n" + state,
       "CCycleCst: \nmResA : " + Res(1) + "\nmResB : " + Res(2) +
           "\nmRepeat : 3\tmCutoff : 1.5\tmBest : 3.40282e+38\n"},
  };
  // Nothing has been initialised or evaluated yet, which is why every expected text shows zero
  // counts and a ready flag of false.
  for (std::size_t k = 0; k < all.size(); ++k) {
    const CConstraint& c = *all[k];
    EXPECT_EQ(Shown([&](std::ostream& os) { c.Report(os); }), cases[k].report);
    EXPECT_EQ(Shown([&](std::ostream& os) { c.Display(os, 0); }), cases[k].display);
    EXPECT_EQ(Shown([&](std::ostream& os) { os << c; }), cases[k].dump);
  }
  // Displays indent their first line by n and the state line by n + 3.
  EXPECT_EQ(Shown([&](std::ostream& os) { all[5]->Display(os, 2); }),
            "  + Cycle cst: A1 A2 Repeat: 3 Cutoff: 1.5\n     Ready: false  Count: 0  Fail "
            "count: 0\n");
}

// Sets a class's counters for the length of a scope.
template <class N> class Counters {
public:
  // The initialiser list saves the old values before the body overwrites them through the
  // references. Moving the saves behind the assignments would make the destructor restore the test
  // values.
  Counters(N& calls, N& failures, N c, N f)
      : mCalls(calls), mFailures(failures), mSavedCalls(calls), mSavedFailures(failures)
  {
    calls = c;
    failures = f;
  }
  // Runs at the end of each block, also when an exception leaves it, so extreme values such as
  // INT_MIN do not leak into tests that count from the current value.
  ~Counters()
  {
    mCalls = mSavedCalls;
    mFailures = mSavedFailures;
  }

private:
  // References, so that the assignments reach the static counters of the constraint class and not
  // copies of them.
  N& mCalls;
  N& mFailures;
  N mSavedCalls, mSavedFailures;
};

// GlobalReport is a member function but prints class-wide counters, so a default-constructed
// temporary is enough to call it.
template <class C> std::string GlobalReportOf()
{
  return Shown([](std::ostream& os) { C().GlobalReport(os); });
}

TEST(CstGlobalReport, HeadingsCountsAndTheirSigns)
{
  {
    Counters<int> c(CClashCst::sCalls, CClashCst::sFailures, 0, 0);
    EXPECT_EQ(GlobalReportOf<CClashCst>(), "CClashCst:  \n0 calls  0 failure\n");
  }
  {
    // The angle class counts unsigned, the others signed.
    Counters<unsigned int> c(CAngleCst::sCalls, CAngleCst::sFailures, UINT_MAX, 7);
    EXPECT_EQ(GlobalReportOf<CAngleCst>(), "CAngleCst:  \n4294967295 calls  7 failures\n");
  }
  {
    // A signed counter that has wrapped shows up in the report as a negative number of calls.
    Counters<int> c(CCycleCst::sCalls, CCycleCst::sFailures, INT_MIN, 3);
    EXPECT_EQ(GlobalReportOf<CCycleCst>(), "CCycleCst:  \n-2147483648 calls  3 failures\n");
  }
  {
    Counters<int> c(CDistCst::sCalls, CDistCst::sFailures, 12, 5);
    EXPECT_EQ(GlobalReportOf<CDistCst>(),
              "Global distance constraint report:  \n12 calls  5 failures\n");
  }
  {
    // Zero failures still gives the plural here, and the relation report below prints "1 calls  1
    // failures", so the wording of these two does not follow the number.
    Counters<int> c(CTorsionCst::sCalls, CTorsionCst::sFailures, 9, 0);
    EXPECT_EQ(GlobalReportOf<CTorsionCst>(), "CTorsionCst:  \n9 calls  0 failures\n");
  }
  {
    Counters<int> c(RelationCst::sCalls, RelationCst::sFailures, 1, 1);
    EXPECT_EQ(GlobalReportOf<RelationCst>(), "RelationCst:  \n1 calls  1 failures\n");
  }
  // The counters wrap around at 32 bits.
  CResHolder holder;
  Model::model_iterator a = AddBuilt(holder, 1, {{a_C1p, 0, 0, 0}});
  Counters<int> c(CDistCst::sCalls, CDistCst::sFailures, INT_MAX, INT_MAX);
  // Both ends are the same atom, so the distance is 0, below the minimum of 1. The evaluation must
  // fail, which steps both counters from INT_MAX to INT_MIN at once.
  CDistCst d(a, a, a_C1p, a_C1p, 1, 2);
  d.Init();
  EXPECT_FALSE(d.Evaluate());
  EXPECT_EQ(CDistCst::sCalls, INT_MIN);
  EXPECT_EQ(CDistCst::sFailures, INT_MIN);
}

TEST_F(CstRecordTest, RecordsReadBackThroughTheFactory)
{
  const char tags[] = "ACDRTY";
  std::vector<std::unique_ptr<CConstraint>> all = OneOfEach();
  for (std::size_t k = 0; k < all.size(); ++k) {
    CConstraint& c = *all[k];
    // Init and one evaluation give the record values that differ from those of a fresh object, so
    // a reader that skipped the base part would be noticed.
    c.Init();
    c.Evaluate();
    std::string bytes = Record(c);
    // The two-byte tag and the ten-byte base part make 12. A shorter record ends the test here,
    // before the slices below are compared.
    ASSERT_GE(bytes.size(), 12u);
    // The tag character is written as two bytes, the first of them zero.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\0", 1) + tags[k]);
    // The base part: ready 1, one call, the failures.
    EXPECT_EQ(bytes.substr(2, 6), std::string("\0\1\0\0\0\1", 6));

    std::unique_ptr<CConstraint> back = ReadBack(bytes, holder);
    // typeid gives the dynamic type when applied to a reference to a polymorphic object, so this
    // name lets the next line compare the actual classes.
    const CConstraint& read = *back;
    EXPECT_EQ(typeid(read), typeid(c)) << tags[k];
    EXPECT_TRUE(back->IsReady());
    EXPECT_EQ(back->GetCalls(), 1u);
    // Compared with the source and not with a fixed number, because the verdict depends on how the
    // residues lie and differs between the classes.
    EXPECT_EQ(back->GetFailures(), c.GetFailures());
    // Must come before the evaluation further down, which adds a call to the copy and would change
    // its record.
    EXPECT_EQ(Record(*back), bytes) << tags[k];
    EXPECT_EQ(Shown([&](std::ostream& os) { back->Report(os); }),
              Shown([&](std::ostream& os) { c.Report(os); }));
    EXPECT_EQ(Ids(back->GetResidues()), Ids(c.GetResidues()));
    // Resolved again: the same verdict on the same placement.
    EXPECT_EQ(back->Evaluate(), c.Evaluate()) << tags[k];

    // Every truncation is refused, and frees what it read.
    for (std::size_t n = 0; n < bytes.size(); ++n)
      EXPECT_THROW(ReadBack(bytes.substr(0, n), holder), CLibException) << tags[k] << " " << n;
  }
}

TEST_F(CstRecordTest, RecordLayouts)
{
  std::vector<std::unique_ptr<CConstraint>> all = OneOfEach();
  // Tag and base part 12 bytes; a residue identifier 8; an atom-type code 4; floats 4.
  const std::size_t sizes[] = {12 + 3 * 12 + 8,   0, 12 + 2 * 12 + 8, 0, 12 + 4 * 12 + 8,
                               12 + 2 * 8 + 4 + 8};
  // The sums are 56 for the angle, 44 for the distance, 68 for the torsion and 40 for the cycle
  // record. Clash and relation have 0 in the table and are left out here.
  for (std::size_t k : {0, 2, 4, 5})
    EXPECT_EQ(Record(*all[k]).size(), sizes[k]) << k;
  // The distance record holds the squares: 1.5 and 2.5 are kept as 2.25 and 6.25.
  EXPECT_EQ(Record(*all[2]).substr(36), std::string("\x40\x10\0\0\x40\xc8\0\0", 8));
  // The clash record: the set's tag, the mode, d², (d + 15)² and the margin.
  std::string clash = Record(*all[1]);
  // Offset 28 lies behind the 12 leading bytes and two residue identifiers of 8. With d = 2.5 the
  // floats are 6.25, then 17.5 squared = 306.25, then the margin 2.5. Since substr runs to the
  // end, this also fixes the total length at 44.
  EXPECT_EQ(clash.substr(28), std::string("\0\6\0\1\x40\xc8\0\0\x43\x99\x20\0\x40\x20\0\0", 16));
}

TEST_F(CstRecordTest, TheRelationRecordHoldsTheQueryInNormalForm)
{
  // pairing && (stack || !stack) && cis: written in normal form, which the constraint then
  // holds too.
  CQueryExp* q = new CQueryExp;
  q->Set(new CQueryAFunc(
      new CQueryOFunc(new CQueryIFunc(p_stack), new CQueryNFunc(new CQueryIFunc(p_stack))),
      new CQueryAFunc(new CQueryIFunc(p_pairing), new CQueryIFunc(p_cis))));
  // Makes sure the query really needs normalising; otherwise the check after writing would prove
  // nothing.
  EXPECT_FALSE(q->IsNormalized());
  // A separate copy, normalised on its own, gives the expected result without touching the query
  // handed to the constraint.
  CQueryExp normal(*q);
  normal.Normalize();
  RelationCst c(At(holder, 1), At(holder, 72), q);
  // Writing has a side effect: it brings the constraint's own query into normal form, so the next
  // check only makes sense after this line.
  std::string bytes = Record(c);
  EXPECT_TRUE(c.GetQuery()->IsNormalized());
  EXPECT_EQ(bytes.substr(28), Encoded([&](oBinstream& os) { os << *normal.GetFunc(); }));
  std::unique_ptr<CConstraint> back = ReadBack(bytes, holder);
  // The downcast relies on the factory having built a RelationCst from the tag.
  EXPECT_EQ(*static_cast<RelationCst&>(*back).GetQuery(), normal);
  back->Init();
  EXPECT_TRUE(back->Evaluate());
}

TEST_F(CstRecordTest, ReadyFlagOfTheRecordDecidesWhetherInitPreparesAgain)
{
  // G1 has no N6: the angle constraint's Init throws while it is not ready.
  Model::model_iterator g1 = At(holder, 1), c2 = At(holder, 2);
  // The bounds 0 to 4 radians take in every possible angle, since none exceeds pi. The failed
  // evaluation at the end can therefore only come from the missing N6.
  CAngleCst c(g1, g1, c2, a_C1p, a_N6, a_P, 0, 4);
  std::string before = Record(c);
  // The ready flag is set although Init throws: the record taken before holds false and the one
  // taken after holds true.
  EXPECT_THROW(c.Init(), CLibException);
  std::string after = Record(c);

  MessageCapture quiet(1);
  std::unique_ptr<CConstraint> fresh = ReadBack(before, holder);
  EXPECT_FALSE(fresh->IsReady());
  EXPECT_THROW(fresh->Init(), CLibException);
  std::unique_ptr<CConstraint> ready = ReadBack(after, holder);
  EXPECT_TRUE(ready->IsReady());
  // A constraint that is already ready skips the preparation, so the missing atom is not looked
  // for again and nothing is thrown.
  EXPECT_NO_THROW(ready->Init());
  EXPECT_FALSE(ready->Evaluate());
}

TEST_F(CstRecordTest, RecordsOfResiduesOrAtomTypesThatAreNotThereAreRefused)
{
  std::vector<std::unique_ptr<CConstraint>> all = OneOfEach();
  CResHolder other;
  LabelKeeper keep;
  FillFromTrna(other, keep, {1, 2});
  // A72 is not in the other holder; A1 and A2 are.
  for (std::size_t k : {1, 3})
    EXPECT_THROW(ReadBack(Record(*all[k]), other), CLibException) << k;
  // These four use only residues 1 and 2, which the other holder has, so a record can be read
  // against a different holder as long as its identifiers are found there.
  for (std::size_t k : {0, 2, 4, 5})
    EXPECT_NO_THROW(ReadBack(Record(*all[k]), other)) << k;

  // An atom-type code of no type (the code 0 in place of O3*'s).
  std::string bytes = Record(*all[2]);
  // The first residue identifier fills bytes 12 to 19, so its atom-type code is at 20 to 23.
  bytes.replace(20, 4, std::string("\0\0\0\0", 4));
  try {
    ReadBack(bytes, holder);
    ADD_FAILURE() << "no exception";
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e), "Corrupt distance constraint record: unknown atom type.");
  }
  // An atom set of no known tag.
  bytes = Record(*all[1]);
  // Byte 28 is where the two-byte tag of the atom set starts, right behind the two residue
  // identifiers.
  bytes.replace(28, 2, std::string("\0\x7f", 2));
  EXPECT_THROW(ReadBack(bytes, holder), CLibException);
}
} // namespace
