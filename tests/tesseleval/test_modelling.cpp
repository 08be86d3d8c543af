// The statements that build a search: queries, sequence, residue, connect, pair, assignment and
// backtrack, over a database of the two templates and yeast tRNA-Phe (1EHZ).
#include "EvalFixture.h"

#include "tesseldb/CLabel.h"
#include "tesseldb/CQuery.h"
#include "tesseldb/CQueryFunc.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CConfoFG.h"
#include "tesselgen/CTransfoFG.h"

#include "molbase/CException.h"
#include "molbase/ResidueType.h"
#include "nexus/PropertyType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace evaltest;

namespace {

class ModellingTest : public EvalTest {
protected:
  void SetUp() override
  {
    EvalTest::SetUp();
    SetPdbDirectories((std::string(EXAMPLES_DIR) + ":" + TEST_DATA_DIR + "/pdb").c_str());
    ::testing::internal::CaptureStderr();
    eval.reset(new CEvalVisitor);
    ::testing::internal::GetCapturedStderr();
    Run(*eval, "add_pdb ( \"CGXIX.pdb.gz\" \"AUXX.pdb.gz\" ) add_pdb ( tfo_cutoff 0 confo_cutoff 0 "
               "\"1EHZ.pdb\" )\n");
    gOut->setThreshold(3);
  }
  void TearDown() override
  {
    eval.reset();
    SetPdbDirectories(nullptr);
    EvalTest::TearDown();
  }

  // The names of the table's generators, in order.
  std::vector<std::string> Names() const
  {
    std::vector<std::string> names;
    for (CFragGen* g : *eval->mFGTable)
      names.push_back(g->GetName());
    return names;
  }
  template <class G> G& Get(const char* name) const
  {
    G* g = dynamic_cast<G*>(eval->mFGTable->Find(name));
    EXPECT_NE(g, nullptr) << name;
    return *g;
  }

  std::unique_ptr<CEvalVisitor> eval;
};

const char* const kHairpin = "sequence ( r A1 GGCGAAAGCC )\n";

// A count written as "%4u": blanks, then at least one digit, four characters in all.
bool IsCountField(const std::string& field)
{
  const std::size_t digits = field.find_first_not_of(' ');
  return field.size() == 4 && digits != std::string::npos &&
         field.find_first_not_of("0123456789", digits) == std::string::npos;
}

// The lines that end with text and begin with counts "%4u / %4u   " (twice for a pair of
// transforms), the first count being kept.
int CountLines(const std::string& err, const std::string& text, unsigned int kept, int pairs)
{
  std::istringstream lines(err);
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t width = 14 * pairs;
    if (line.size() != width + text.size() || line.compare(width, text.size(), text) != 0)
      continue;
    bool ok = true;
    for (int k = 0; k < pairs; ++k) {
      const std::string counts = line.substr(14 * k, 14);
      ok = ok &&
           counts.substr(0, 4) ==
               std::string(4 - std::to_string(kept).size(), ' ') + std::to_string(kept) &&
           counts.substr(4, 3) == " / " && IsCountField(counts.substr(7, 4)) &&
           counts.substr(11) == "   ";
    }
    n += ok;
  }
  return n;
}

TEST_F(ModellingTest, SequenceCopiesEachResidueFromItsTemplate)
{
  Run(*eval, kHairpin);
  ASSERT_EQ(eval->mResHolder.size(), 10u);
  const char* types[] = {"rG", "rG", "rC", "rG", "rA", "rA", "rA", "rG", "rC", "rC"};
  int number = 1;
  for (const AbstractResidue& r : eval->mResHolder) {
    const CResId& id = r;
    EXPECT_EQ(id.GetResNo(), number);
    EXPECT_EQ(id.GetChainId(), 'A');
    EXPECT_STREQ(static_cast<const char*>(*r.GetType()), types[number - 1]);
    ++number;
  }
  // The residues of the letters before a failing one stay.
  std::string err = Run(*eval, "sequence ( r B1 GCX )\n");
  EXPECT_NE(err.find("Unknown residue type X."), std::string::npos) << err;
  EXPECT_EQ(eval->mResHolder.size(), 12u);
}

TEST_F(ModellingTest, StatementsBuildTheTableInOrderWithTheirMessages)
{
  std::string err = Run(*eval, std::string(kHairpin) + "residue ( A1 A10 { } 2 )\n"
                                                       "connect ( A1 A4 { } 2 )\n"
                                                       "pair ( A1 A10 { } 3 A2 A9 { } 1 )\n"
                                                       "g = backtrack ( (A1 A2 A3) )\n");
  // Every residue generator: the kept and the answered count, right-aligned in 4 places.
  for (int k = 1; k <= 10; ++k)
    EXPECT_EQ(CountLines(err, "Created residue A" + std::to_string(k) + ".", 2, 1), 1) << k;
  EXPECT_EQ(CountLines(err, "Created connect between A1 and A2", 2, 2), 1) << err;
  EXPECT_EQ(CountLines(err, "Created pairing between A2 and A9", 1, 2), 1) << err;
  for (const char* line :
       {"Created connect between A2 and A3\n", "Created connect between A3 and A4\n",
        "Created pairing between A1 and A10\n", "Created pairing between A2 and A9\n",
        "Adding global reference A1 to backtrack.\n"
        "Adding build order: A1 -> A2\n"
        "Adding build order: A2 -> A3\n"
        "Inserted fragGen {g} into the lib.\n"})
    EXPECT_NE(err.find(line), std::string::npos) << line << err;

  std::vector<std::string> expected = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"};
  for (const char* name : {"A1 -> A2", "A2 -> A1", "A2 -> A3", "A3 -> A2", "A3 -> A4", "A4 -> A3",
                           "A1 -> A10", "A10 -> A1", "A2 -> A9", "A9 -> A2", "g"})
    expected.push_back(name);
  EXPECT_EQ(Names(), expected);

  // Each transform places the residue generator of its second residue, from its first.
  auto& t = Get<CTransfoFG>("A10 -> A1");
  EXPECT_EQ(t.GetSubFG(), eval->mFGTable->Find("A1"));
  EXPECT_EQ(static_cast<const CResId&>(*t.GetRef()).GetResNo(), 10);
  EXPECT_EQ(static_cast<const CResId&>(*t.GetRes()).GetResNo(), 1);
  EXPECT_EQ(t.GetLabels().size(), 3u);
  EXPECT_EQ(Get<CTransfoFG>("A1 -> A10").GetLabels().size(), 3u);

  auto& g = Get<CBacktrackFG>("g");
  ASSERT_EQ(g.GetLevelCount(), 3u);
  EXPECT_EQ(g.GetLevel(0), eval->mFGTable->Find("A1"));
  EXPECT_EQ(g.GetLevel(1), eval->mFGTable->Find("A1 -> A2"));
  EXPECT_EQ(g.GetLevel(2), eval->mFGTable->Find("A2 -> A3"));
}

TEST_F(ModellingTest, ResiduesKeepTheirOwnTypeAndTheQuery)
{
  Run(*eval, std::string(kHairpin) +
                 "residue ( A1 { C3'_endo && anti } 0 A5 { file ( \"1EHZ.pdb\" ) } 0 )\n");
  const CResLSet& g = Get<CConfoFG>("A1").GetLabels();
  ASSERT_FALSE(g.empty());
  for (CLabel* label : g) {
    EXPECT_EQ(static_cast<const CResL*>(label)->GetResidue().GetType(), r_rG);
    EXPECT_TRUE(label->HasProperty(p_C3p_endo));
    EXPECT_TRUE(label->HasProperty(p_anti));
  }
  const CResLSet& a = Get<CConfoFG>("A5").GetLabels();
  ASSERT_FALSE(a.empty());
  for (CLabel* label : a) {
    EXPECT_EQ(static_cast<const CResL*>(label)->GetResidue().GetType(), r_rA);
    EXPECT_STREQ(static_cast<const char*>(*label->GetFileName()), "1EHZ.pdb");
  }
}

// A query name that is no property and no file of the database is named at the default level;
// a property, a file of the database and a file list are not.
TEST_F(ModellingTest, AQueryNameThatIsNeitherPropertyNorFileIsNamed)
{
  gOut->setThreshold(2);
  const std::string err =
      Run(*eval, std::string(kHairpin) + "residue ( A1 { C3'_endo && XIXX } 0 A2 { AUXX.pdb.gz } 0 "
                                         "A3 { file ( \"1EHZ.pdb\" ) anti } 0 )\n");
  const std::string warning =
      "Warning: XIXX in a query is neither a property of the catalogue nor a file of the "
      "database.\nThe properties are listed in docs/script.md; the files of the labels are "
      "chosen with file (\"name\") in the braces.\n";
  EXPECT_NE(err.find(warning), std::string::npos) << err;
  EXPECT_EQ(err.find("Warning: "), err.rfind("Warning: ")) << "one name only: " << err;
}

// The pair classes of a G-U pair, the directions of a connect range, and a face test given as
// written to the forward labels and exchanged to the reverse ones.
TEST_F(ModellingTest, TransformLabelsFollowTheClassesDirectionsAndFaces)
{
  Run(*eval, "sequence ( r A1 GACU )\nresidue ( A1 A4 { } 1 )\n"
             "connect ( A1 A3 { } 0 )\npair ( A1 A4 { } 0 A4 A2 { W / H } 0 )\n");
  auto types = [](const CTfoLSet& set, bool ref) {
    std::set<std::string> names;
    for (CLabel* l : set) {
      const CTfoL& t = static_cast<const CTfoL&>(*l);
      names.insert(static_cast<const char*>(*(ref ? t.GetRefType() : t.GetResType())));
    }
    return names;
  };
  using Names = std::set<std::string>;
  const CTfoLSet& gu = Get<CTransfoFG>("A1 -> A4").GetLabels();
  const CTfoLSet& ug = Get<CTransfoFG>("A4 -> A1").GetLabels();
  ASSERT_FALSE(gu.empty());
  EXPECT_EQ(types(gu, true), Names{"rG"});
  EXPECT_EQ(types(gu, false), Names{"rU"});
  EXPECT_EQ(types(ug, true), Names{"rU"});
  EXPECT_EQ(types(ug, false), Names{"rG"});

  // A purine then a pyrimidine, then two pyrimidines; each transform along the chain.
  const struct {
    const char* name;
    const t_Property* direction;
    Names ref, res;
  } links[] = {
      {"A1 -> A2", p_DIR_5p, {"rA", "rG"}, {"rA", "rG"}},
      {"A2 -> A1", p_DIR_3p, {"rA", "rG"}, {"rA", "rG"}},
      {"A2 -> A3", p_DIR_5p, {"rA", "rG"}, {"rC", "rU"}},
      {"A3 -> A2", p_DIR_3p, {"rC", "rU"}, {"rA", "rG"}},
  };
  for (const auto& l : links) {
    const CTfoLSet& set = Get<CTransfoFG>(l.name).GetLabels();
    ASSERT_FALSE(set.empty()) << l.name;
    for (CLabel* label : set) {
      EXPECT_EQ(static_cast<const CTfoL*>(label)->GetDirection(), l.direction) << l.name;
      EXPECT_TRUE(label->HasProperty(p_adjacent)) << l.name;
    }
    // Subsets of the classes, which the tRNA fills.
    for (const std::string& t : types(set, true))
      EXPECT_EQ(l.ref.count(t), 1u) << l.name << " " << t;
    for (const std::string& t : types(set, false))
      EXPECT_EQ(l.res.count(t), 1u) << l.name << " " << t;
  }

  // U8-A14 of the tRNA: the uracil's Watson-Crick edge on the adenine's Hoogsteen edge.
  const CTfoLSet& wh = Get<CTransfoFG>("A4 -> A2").GetLabels();
  const CTfoLSet& hw = Get<CTransfoFG>("A2 -> A4").GetLabels();
  ASSERT_FALSE(wh.empty());
  ASSERT_EQ(wh.size(), hw.size());
  auto faceKinds = [](const PropertySet& faces, const t_Property* kind) {
    for (const t_Property* f : faces)
      if (kind->describe(f))
        return true;
    return false;
  };
  for (CLabel* l : wh) {
    const CTfoL& t = static_cast<const CTfoL&>(*l);
    EXPECT_TRUE(faceKinds(t.GetRefFaces(), p_W));
    EXPECT_TRUE(faceKinds(t.GetResFaces(), p_H));
  }
  for (CLabel* l : hw) {
    const CTfoL& t = static_cast<const CTfoL&>(*l);
    EXPECT_TRUE(faceKinds(t.GetRefFaces(), p_H));
    EXPECT_TRUE(faceKinds(t.GetResFaces(), p_W));
  }
}

TEST(LabelCountRule, FromTheSizeAndTheSamplingSize)
{
  const float tenPercent = 10 / 100.0f;
  const struct {
    std::size_t n;
    unsigned int count;
    float fraction;
    unsigned int kept;
  } cases[] = {
      // The float nearest to 0.1 is slightly above it.
      {20, 0, tenPercent, 3},
      {10, 0, tenPercent, 2},
      {100, 0, tenPercent, 11},
      {7, 0, 0.5f, 4},
      {7, 0, 1.0f, 7},
      {7, 0, 0.0f, 0},
      {0, 0, 1.0f, 0},
      {7, 0, -0.5f, 0},
      // A count is kept as it is; truncation takes the whole set when it is larger.
      {7, 3, 1.0f, 3},
      {7, 30, 1.0f, 30},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SampledLabelCount(c.n, c.count, c.fraction), c.kept)
        << c.n << " " << c.count << " " << c.fraction;
}

TEST_F(ModellingTest, SamplingSizesOfResidueItems)
{
  Run(*eval, std::string(kHairpin) + "residue ( A1 { } 0 )\n");
  const std::size_t all = Get<CConfoFG>("A1").GetLabels().size();
  ASSERT_GT(all, 10u);
  eval->ResetEvaluator();
  // A1, A2, A4 and A8 are guanines: they ask the same set.
  Run(*eval, std::string(kHairpin) +
                 "residue ( A1 { } 10 % A2 { } 1000 A4 { } 0 A8 { } 5 theo A5 { } 100 % t )\n");
  EXPECT_EQ(Get<CConfoFG>("A1").GetLabels().size(),
            static_cast<std::size_t>(std::ceil(all * static_cast<long double>(0.1f))));
  EXPECT_EQ(Get<CConfoFG>("A2").GetLabels().size(), all);
  EXPECT_EQ(Get<CConfoFG>("A4").GetLabels().size(), all);
  EXPECT_EQ(Get<CConfoFG>("A8").GetLabels().size(), 1u);
  EXPECT_EQ(Get<CConfoFG>("A5").GetLabels().size(), 1u);
  // The kept labels are the first ones of the answered set, which the cache sorted.
  EXPECT_EQ(Get<CConfoFG>("A8").GetLabels()[0], Get<CConfoFG>("A4").GetLabels()[0]);
  EXPECT_EQ(Get<CConfoFG>("A1").GetLabels()[0], Get<CConfoFG>("A4").GetLabels()[0]);
}

TEST_F(ModellingTest, ErrorsLeaveWhatWasDoneBefore)
{
  const struct {
    const char* script;
    const char* message;
    std::size_t residues, generators;
  } cases[] = {
      // A range that walking upwards never reaches makes no generator.
      {"residue ( A5 A3 { } 1 )", "Invalid residue reference A11 in residue statement.", 10, 0},
      {"sequence ( r B1 GC ) residue ( A9 B2 { } 1 )",
       "Invalid residue reference A11 in residue statement.", 12, 0},
      {"sequence ( r A12 GC ) residue ( A9 A13 { } 1 )",
       "Invalid residue reference A11 in residue statement.", 12, 2},
      {"residue ( A1 A12 { } 1 )",
       "Invalid residue reference A12, not found in the residue holder.", 10, 0},
      {"residue ( A1 A10 { } 1 ) connect ( A3 A3 { } 1 )",
       "Invalid residue range in conect statement: A3 A3", 10, 10},
      {"residue ( A1 A10 { } 1 ) connect ( A10 A10 { } 1 )",
       "Invalid residue reference A11 in connect statement.", 10, 10},
      {"residue ( A1 A10 { } 1 ) connect ( A8 A5 { } 1 )",
       "Invalid residue reference A11 in connect statement.", 10, 14},
      {"sequence ( x B1 GC )", "Sequence statement error, invalid type x.", 10, 0},
      {"sequence ( r A8 CCCC )", "Sequence statement error, residue A8 has already been allocated.",
       10, 0},
      {"residue ( A1 { } 1 ) g = backtrack ( nope (A1 A2) )",
       "Undefined Fragment Generator [nope].", 10, 1},
      {"residue ( A1 A2 { } 1 ) connect ( A1 A2 { } 1 ) pair ( A1 A9 { } 1 )",
       "Undefined Fragment Generator [A9].", 10, 4},
      {"residue ( A1 { } 0 % )", "Initializing residue A1 with an empty set.", 10, 0},
      // Numbers at the end of the int range.
      {"sequence ( r B2147483646 GGC )",
       "Sequence statement error, residue numbers from B2147483646 pass 2147483647.", 10, 0},
      {"sequence ( r B2147483647 G ) connect ( B2147483647 B2147483647 { } 1 )",
       "Invalid residue reference B2147483648 in connect statement.", 11, 0},
      {"residue ( A1 { no_such_property } 1 )", "Initializing residue A1 with an empty set.", 10,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    eval->ResetEvaluator();
    Run(*eval, kHairpin);
    std::string err = Run(*eval, std::string(c.script) + "\nremark ( \"not run\" )\n");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(eval->mResHolder.size(), c.residues);
    EXPECT_EQ(eval->mFGTable->size(), c.generators);
    EXPECT_TRUE(eval->mRemarks.empty());
  }
  // The conformation generator names the empty set on standard error too.
  eval->ResetEvaluator();
  Run(*eval, kHairpin);
  EXPECT_NE(Run(*eval, "residue ( A2 { } 0 % )\n").find("In CConfoFG named \"A2\" set size = 0\n"),
            std::string::npos);
}

TEST_F(ModellingTest, BacktrackElements)
{
  Run(*eval, std::string(kHairpin) + "residue ( A1 A10 { } 1 )\nconnect ( A1 A10 { } 1 )\n");
  // A generator reference comes first: the residue list only starts the build order.
  std::string err = Run(*eval, "g = backtrack ( (A1 A2) )\n"
                               "h = backtrack ( g (A3 A4 A5) )\n");
  EXPECT_NE(err.find("Adding global reference g to backtrack.\n"
                     "Adding build order: A3 -> A4\n"
                     "Adding build order: A4 -> A5\n"
                     "Inserted fragGen {h} into the lib.\n"),
            std::string::npos)
      << err;
  auto& h = Get<CBacktrackFG>("h");
  ASSERT_EQ(h.GetLevelCount(), 3u);
  EXPECT_EQ(h.GetLevel(0), eval->mFGTable->Find("g"));

  // A second generator reference (the script's grammar has room for one, the statements built
  // from a structure may have more) is ignored without a message.
  TslAssignStat two("two", new TslBacktrackExpr);
  auto& items = static_cast<TslBacktrackExpr&>(*two.expr);
  items.addFG(new TslFGRefStruc("g", false));
  items.addFG(new TslFGRefStruc("nothing", false));
  items.addBT(new TslResRefStruc('A', 5), nullptr);
  ::testing::internal::CaptureStderr();
  two.accept(*eval);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Adding global reference g to backtrack.\nInserted fragGen {two} into the lib.\n");
  EXPECT_EQ(Get<CBacktrackFG>("two").GetLevelCount(), 1u);

  // A place element adds a copy of the transform with another subordinate, and leaves the
  // transform of that name as it was; before the global reference it does not take its role.
  err = Run(*eval, "p = backtrack ( place ( A5 A6 g ) (A4 A5) )\n");
  EXPECT_NE(err.find("Adding build order: A5 -> A6 from g\n"
                     "Adding global reference A4 to backtrack.\n"
                     "Adding build order: A4 -> A5\n"),
            std::string::npos)
      << err;
  auto& p = Get<CBacktrackFG>("p");
  ASSERT_EQ(p.GetLevelCount(), 3u);
  auto* copy = dynamic_cast<CTransfoFG*>(p.GetLevel(0));
  auto& named = Get<CTransfoFG>("A5 -> A6");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &named);
  EXPECT_STREQ(copy->GetName(), "A5 -> A6");
  EXPECT_EQ(copy->GetSubFG(), eval->mFGTable->Find("g"));
  EXPECT_EQ(named.GetSubFG(), eval->mFGTable->Find("A6"));
  EXPECT_EQ(copy->GetLabels().size(), named.GetLabels().size());

  // A second generator of a name is entered and never found.
  const std::size_t before = eval->mFGTable->size();
  Run(*eval, "g = backtrack ( (A7 A8) )\n");
  EXPECT_EQ(eval->mFGTable->size(), before + 1);
  EXPECT_EQ(Get<CBacktrackFG>("g").GetLevel(0), eval->mFGTable->Find("A1"));

  // A place element whose pair names a generator of another class.
  CConfoFG* impostor = new CConfoFG(Get<CConfoFG>("A9"));
  impostor->SetName("A9 -> A2");
  eval->mFGTable->Append(impostor);
  err = Run(*eval, "q = backtrack ( (A1 A2) place ( A9 A2 g ) )\nremark ( \"not run\" )\n");
  EXPECT_NE(err.find("Invalid CTranfoFG in backtrack."), std::string::npos) << err;
  EXPECT_THROW(eval->mFGTable->Find("q"), CLibException);
  EXPECT_TRUE(eval->mRemarks.empty());
}

TEST_F(EvalTest, QueriesKeepTheirShapeUntilTheStatementNormalisesThem)
{
  CEvalVisitor eval;
  // { file ( "x.pdb" ) file ( "x.pdb" ) file ( "anti" ) ! ( a || b ) && c }
  TslQueryStruc node(new std::vector<std::string>{"x.pdb", "x.pdb", "anti"},
                     new TslQAndFunc(new TslQNotFunc(new TslQOrFunc(new TslQIdentFunc("a"),
                                                                    new TslQIdentFunc("b"))),
                                     new TslQIdentFunc("c")));
  node.accept(eval);
  std::unique_ptr<CQuery> q(CEvalVisitor::Take(eval.mQueryResult));
  ASSERT_NE(q, nullptr);
  EXPECT_FALSE(q->GetExp().IsNormalized());
  // A name twice counts once; a file name spelled like a property is that property.
  EXPECT_EQ(q->GetFileNames(), (PropertySet{getMiscProperty("x.pdb"), p_anti}));
  auto* conj = dynamic_cast<const CQueryAFunc*>(q->GetExp().GetFunc());
  ASSERT_NE(conj, nullptr);
  auto* neg = dynamic_cast<const CQueryNFunc*>(conj->GetLeft());
  ASSERT_NE(neg, nullptr);
  auto* disj = dynamic_cast<const CQueryOFunc*>(neg->GetChild());
  ASSERT_NE(disj, nullptr);
  auto leaf = [](const CQueryFunc* f) {
    auto* i = dynamic_cast<const CQueryIFunc*>(f);
    return i ? std::string(static_cast<const char*>(*i->GetProperty())) : std::string("?");
  };
  EXPECT_EQ(leaf(disj->GetLeft()), "a");
  EXPECT_EQ(leaf(disj->GetRight()), "b");
  EXPECT_EQ(leaf(conj->GetRight()), "c");
  // An unknown name becomes a run-time property of that name.
  EXPECT_TRUE(static_cast<const CQueryIFunc*>(conj->GetRight())->GetProperty()->is_Misc());

  TslQueryStruc face(nullptr, new TslQFaceFunc(new TslQIdentFunc("W"), new TslQTrueFunc));
  face.accept(eval);
  q.reset(CEvalVisitor::Take(eval.mQueryResult));
  auto* f = dynamic_cast<const CQueryFFunc*>(q->GetExp().GetFunc());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(leaf(f->GetRefFunc()), "W");
  EXPECT_NE(dynamic_cast<const CQueryTFunc*>(f->GetResFunc()), nullptr);
  EXPECT_TRUE(q->GetFileNames().empty());
}

} // namespace

namespace {

class SproutModellingTest : public ModellingTest {
protected:
  void SetUp() override
  {
    ModellingTest::SetUp();
    const char* path = std::getenv("PATH");
    mSavedPath = path ? path : "";
    setenv("PATH", (std::string(MFOLD_STANDIN_DIR) + ":" + mSavedPath).c_str(), 1);
  }
  void TearDown() override
  {
    setenv("PATH", mSavedPath.c_str(), 1);
    ModellingTest::TearDown();
  }
  std::string mSavedPath;
};

// The stand-in folds the ten residues into a hairpin of three C-G pairs.
TEST_F(SproutModellingTest, BuildsTheGeneratorsOfTheFoldedStructure)
{
  ::testing::internal::CaptureStdout();
  std::string err = Run(*eval, std::string(kHairpin) +
                                   "hp = sprout ( stem_cg_au_residue { } 2 loop_residue { } 2 "
                                   "stem_connect { } 2 loop_connect { } 2 "
                                   "stem_cg_au_pair { cis } 2 )\n"
                                   "display_fg ( hp )\n");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(err.find("Inserted fragGen {hp} into the lib.\n"), std::string::npos) << err;
  EXPECT_EQ(eval->mFGTable->size(), 10u + 18u + 6u + 1u) << err;
  auto& hp = Get<CBacktrackFG>("hp");
  ASSERT_EQ(hp.GetLevelCount(), 10u);
  EXPECT_EQ(hp.GetLevel(0), eval->mFGTable->Find("A1"));
  EXPECT_EQ(hp.GetLevel(1), eval->mFGTable->Find("A1 -> A10"));
  EXPECT_EQ(hp.GetLevel(9), eval->mFGTable->Find("A8 -> A7"));
  EXPECT_EQ(out.rfind("- Backtrack FG> hp\n", 0), 0u) << out;
  EXPECT_NE(out.find("- Tranfo FG> A8 -> A7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("- Confo FG>  A7\n"), std::string::npos) << out;
}

} // namespace

namespace {

// The example's tree is one a search can run: each level finds what it needs placed by the
// levels before it, and the whole places every residue of the hairpin.
TEST_F(ModellingTest, TheHairpinExampleGivesAConsistentClosedTree)
{
  std::string err = Run(*eval, "source ( \"" EXAMPLES_DIR "/hairpin.tsl\" )\n");
  ASSERT_NE(err.find("Inserted fragGen {hairpin} into the lib.\n"), std::string::npos) << err;
  CFragGen* hairpin = eval->mFGTable->Find("hairpin");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(hairpin->IsConsistent());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(hairpin->IsClosed());
  EXPECT_EQ(hairpin->GetPlacedResidues().size(), 17u);
}

} // namespace
