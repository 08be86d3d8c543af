// Statements from a secondary structure: residue, connect and pair statements with their
// queries, the backtrack expression of the spanning tree, sequence statements, and the grammar
// reading all of them back from their printed form.
#include "CtTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using cttest::fixture;
using cttest::load;
using cttest::pretty;
using cttest::read;
using cttest::reparse;
using cttest::shown;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
// The four nodes the sprout route builds, in its order.
struct Built {
  std::unique_ptr<TslResidueStat> residues;
  std::unique_ptr<TslConnectStat> connects;
  std::unique_ptr<TslPairStat> pairs;
  // Null when the structure has no bases.
  std::unique_ptr<TslBacktrackExpr> backtrack;
};

// Calls the builders in the order the graph needs: connect edges take the first numbers, pair
// edges follow from the same counter, and the backtrack is taken from the graph filled by then.
// Without q each builder gets null queries and falls back on its defaults. q is only borrowed.
Built build(CTFile& ct, const TslSproutQueries* q = nullptr)
{
  Built b;
  b.residues.reset(ct.buildResidueStats(q ? q->stemCgAuResidue.get() : nullptr,
                                        q ? q->stemGuResidue.get() : nullptr,
                                        q ? q->loopResidue.get() : nullptr));
  b.connects.reset(
      ct.buildConnectStats(q ? q->stemConnect.get() : nullptr, q ? q->loopConnect.get() : nullptr));
  b.pairs.reset(
      ct.buildPairStats(q ? q->stemCgAuPair.get() : nullptr, q ? q->stemGuPair.get() : nullptr));
  CaptureStderr(); // the graph and the tree size
  b.backtrack.reset(ct.buildBacktrackExpr());
  GetCapturedStderr();
  return b;
}

// Makes one query slot: a query on lib.pdb with a single property, and its sampling size. With
// property r_wc and size 1 it prints as { file ("lib.pdb") r_wc } 1.
TslSproutQueries::_ItemStruc* item(const char* property, TslSamplingSize* size)
{
  return new TslSproutQueries::_ItemStruc(
      new TslQueryStruc(new std::vector<std::string>{"lib.pdb"}, new TslQIdentFunc(property)),
      size);
}

// Runs f and returns the message of the CException it throws, or "" when it throws none. Other
// exceptions pass through.
std::string message(const std::function<void()>& f)
{
  try {
    f();
  } catch (CException& e) {
    return e.GetMessage();
  }
  return "";
}

// The default for loop residues and loop links: an empty query, sampled in full.
const char* kAlways = "{  } 100%";
} // namespace

TEST(CTStatements, HairpinWithDefaults)
{
  CTFile ct;
  ct.mChainId = 'A';
  ASSERT_EQ(load(ct, fixture("hairpin.ct")), "");
  Built b = build(ct);
  const std::string stem = "{ helix } 10";
  std::string residues = "residue (";
  // Bases 4 to 7 form the loop and print as kAlways; 1 to 3 and 8 to 10 are paired and print as
  // stem.
  for (int i = 1; i <= 10; ++i)
    residues +=
        (i > 1 ? " A" : "A") + std::to_string(i) + " " + (i >= 4 && i <= 7 ? kAlways : stem);
  EXPECT_EQ(shown(*b.residues), residues + ")");
  // A link counts as stem only when both of its ends do: A2 A3 is stem, but A3 A4 is loop because
  // A4 is unpaired.
  EXPECT_EQ(shown(*b.connects), "connect (A1 A2 " + stem + " A2 A3 " + stem + " A3 A4 " + kAlways +
                                    " A4 A5 " + kAlways + " A5 A6 " + kAlways + " A6 A7 " +
                                    kAlways + " A7 A8 " + kAlways + " A8 A9 " + stem + " A9 A10 " +
                                    stem + ")");
  // Each pair is listed once, from its lower position.
  EXPECT_EQ(shown(*b.pairs), "pair (A1 A10 { wc } 10 A2 A9 { wc } 10 A3 A8 { wc } 10)");
  // Ten bases need nine groups, each naming a base already placed and then the new one. A7 hangs
  // from A8 and not from A6: A1 A2 A3 A8 A7 takes four links, while the way round the loop takes
  // six.
  EXPECT_EQ(shown(*b.backtrack), "backtrack ((A1 A10) (A1 A2) (A2 A9) (A2 A3) (A3 A8) (A3 A4) "
                                 "(A4 A5) (A5 A6) (A8 A7))");
  // Connect edges are numbered 1..9 in position order, then the pairs from 10.
  EXPECT_EQ(ct.mGraph.getEdgeEnds(1), std::make_pair(0, 1));
  // Edge numbers start at 1 but the ends are positions from 0, so edge 9 between 8 and 9 is the
  // link A9 A10.
  EXPECT_EQ(ct.mGraph.getEdgeEnds(9), std::make_pair(8, 9));
  EXPECT_EQ(ct.mGraph.getEdgeEnds(10), std::make_pair(0, 9));
  EXPECT_EQ(ct.mGraph.getEdgeEnds(12), std::make_pair(2, 7));
  // The counter holds the next free number: nine links and three pairs use 1 to 12.
  EXPECT_EQ(ct.mEdgeCounter, 13);
}

TEST(CTStatements, BacktrackReportsTheGraphOnStandardError)
{
  CTFile ct;
  ASSERT_EQ(read(ct, "2 dG = 0 [initially 0] two\n1 G 0 2 2 1\n2 C 1 0 1 2\n"), "");
  // The statements are deleted at once, as the calls are made for the nodes and edges they leave
  // in ct's graph. The caller owns what each builder returns.
  delete ct.buildResidueStats(nullptr, nullptr, nullptr);
  delete ct.buildConnectStats(nullptr, nullptr);
  delete ct.buildPairStats(nullptr, nullptr);
  CaptureStderr();
  std::unique_ptr<TslBacktrackExpr> backtrack(ct.buildBacktrackExpr());
  // Both edges are listed, the link as 1 and the pair as 2, but the matrix has one cell for the
  // two bases, and a tree over two nodes has a single edge.
  EXPECT_EQ(GetCapturedStderr(), "Node[ 0 ]: 1 (value: 0) 1\n"
                                 "Node[ 1 ]: 2 (value: 0) 1\n"
                                 "\n"
                                 "Edge[ 0 ]: 1 (value: 2) 1\n"
                                 "Edge[ 1 ]: 2 (value: 1) 1\n"
                                 "\n"
                                 "Matrix:\n"
                                 " -  1 \n"
                                 " 1  - \n"
                                 "\n"
                                 "spanning tree size -> 1\n");
  // The pair edge hid the backbone link between the same two bases; no chain, bare numbers.
  EXPECT_EQ(shown(*backtrack), "backtrack ((1 2))");
}

TEST(CTStatements, QueriesByPairTag)
{
  // G G A G U C: pairs 1-6 Watson-Crick, 2-5 wobble, 3-4 an A-G pair.
  const std::string text = "6 dG = 0 [initially 0] tags\n"
                           "1 G 0 2 6 1\n2 G 1 3 5 2\n3 A 2 4 4 3\n"
                           "4 G 3 5 3 4\n5 U 4 6 2 5\n6 C 5 0 1 6\n";
  CTFile ct;
  ct.mChainId = 'A';
  ASSERT_EQ(read(ct, text), "");
  Built defaults = build(ct);
  // A3 and A4 are paired in the file, yet an A-G pair is neither Watson-Crick nor wobble, so both
  // are treated as loop.
  EXPECT_EQ(shown(*defaults.residues), std::string("residue (A1 { helix } 10 A2 { helix } 10 A3 ") +
                                           kAlways + " A4 " + kAlways +
                                           " A5 { helix } 10 A6 { helix } 10)");
  // A1 A2 is stem although it joins a Watson-Crick pair to a wobble pair. A3 A4 stays loop, as do
  // its neighbours.
  EXPECT_EQ(shown(*defaults.connects), std::string("connect (A1 A2 { helix } 10 A2 A3 ") + kAlways +
                                           " A3 A4 " + kAlways + " A4 A5 " + kAlways +
                                           " A5 A6 { helix } 10)");
  EXPECT_EQ(shown(*defaults.pairs), "pair (A1 A6 { wc } 10 A2 A5 { wobble } 10)");

  // Each slot gets its own property and size, so the printed text shows which slot was used. The
  // flag chooses between a count and a percentage: (1, true) prints 1 and (30, false) prints 30%.
  auto* queries = new TslSproutQueries(
      item("r_wc", new TslSamplingSize(1, true)), item("r_gu", new TslSamplingSize(2, true)),
      item("r_loop", new TslSamplingSize(30, false)), item("c_stem", new TslSamplingSize(4, true)),
      item("c_loop", new TslSamplingSize(5, true)), item("p_wc", new TslSamplingSize(6, true)),
      item("p_gu", new TslSamplingSize(70, false)));
  // A second CTFile starts with its own graph and edge counter, untouched by the first build.
  CTFile again;
  again.mChainId = 'A';
  ASSERT_EQ(read(again, text), "");
  Built given = build(again, queries);
  // The statements hold copies: the queries can go.
  delete queries;
  const std::string f = "{ file (\"lib.pdb\") ";
  EXPECT_EQ(shown(*given.residues), "residue (A1 " + f + "r_wc } 1 A2 " + f + "r_gu } 2 A3 " + f +
                                        "r_loop } 30% A4 " + f + "r_loop } 30% A5 " + f +
                                        "r_gu } 2 A6 " + f + "r_wc } 1)");
  EXPECT_EQ(shown(*given.connects), "connect (A1 A2 " + f + "c_stem } 4 A2 A3 " + f +
                                        "c_loop } 5 A3 A4 " + f + "c_loop } 5 A4 A5 " + f +
                                        "c_loop } 5 A5 A6 " + f + "c_stem } 4)");
  EXPECT_EQ(shown(*given.pairs), "pair (A1 A6 " + f + "p_wc } 6 A2 A5 " + f + "p_gu } 70%)");
  // Queries change what is sampled, not the graph, so the tree is the same as with the defaults.
  EXPECT_EQ(shown(*given.backtrack), shown(*defaults.backtrack));
  // The A-G pair has no edge: A4 hangs from A5, which reached it first.
  EXPECT_EQ(shown(*given.backtrack), "backtrack ((A1 A6) (A1 A2) (A2 A5) (A2 A3) (A5 A4))");
}

TEST(CTStatements, SmallAndSplitStructures)
{
  struct Case {
    const char* what;
    std::string text;
    // Null leaves the residue statement unchecked.
    const char* residues;
    const char* connects;
    const char* pairs;
    const char* backtrack; // "" for none
  };
  // Zero bases still give empty statements but no backtrack, while one base gives a backtrack
  // without groups. In "two strands" the zero next column of base 3 drops the link A3 A4. In "a
  // base linked to nothing" A3 keeps its residue entry but is absent from the tree, which starts
  // at A1 and cannot reach it.
  const Case cases[] = {
      {"no bases", "0 dG = 0 [initially 0] none\n", "residue ()", "connect ()", "pair ()", ""},
      {"one base", "1 dG = 0 [initially 0] one\n1 G 0 0 0 1\n", "residue (A1 {  } 100%)",
       "connect ()", "pair ()", "backtrack ()"},
      // Two strands held together by their pairs alone: the tree crosses on a pair.
      {"two strands",
       "6 dG = 0 [initially 0] duplex\n"
       "1 G 0 2 6 1\n2 G 1 3 5 2\n3 G 2 0 4 3\n4 C 0 5 3 4\n5 C 4 6 2 5\n6 C 5 0 1 6\n",
       nullptr,
       "connect (A1 A2 { helix } 10 A2 A3 { helix } 10 A4 A5 { helix } 10 A5 A6 { helix } 10)",
       "pair (A1 A6 { wc } 10 A2 A5 { wc } 10 A3 A4 { wc } 10)",
       "backtrack ((A1 A6) (A1 A2) (A2 A5) (A2 A3) (A3 A4))"},
      {"a base linked to nothing",
       "3 dG = 0 [initially 0] apart\n1 G 0 2 0 1\n2 A 1 0 0 2\n3 U 0 0 0 3\n",
       "residue (A1 {  } 100% A2 {  } 100% A3 {  } 100%)", "connect (A1 A2 {  } 100%)", "pair ()",
       "backtrack ((A1 A2))"},
      // Numbered as the molecule counts them: the ids carry the sixth column.
      {"natural numbering",
       "3 dG = 0 [initially 0] numbered\n1 G 0 2 3 41\n2 A 1 3 0 42\n3 C 2 0 1 45\n",
       "residue (A41 { helix } 10 A42 {  } 100% A45 { helix } 10)",
       "connect (A41 A42 {  } 100% A42 A45 {  } 100%)", "pair (A41 A45 { wc } 10)",
       "backtrack ((A41 A45) (A41 A42))"},
  };
  for (const Case& c : cases) {
    CTFile ct;
    ct.mChainId = 'A';
    ASSERT_EQ(read(ct, c.text), "") << c.what;
    Built b = build(ct);
    if (c.residues) {
      EXPECT_EQ(shown(*b.residues), c.residues) << c.what;
    }
    EXPECT_EQ(shown(*b.connects), c.connects) << c.what;
    EXPECT_EQ(shown(*b.pairs), c.pairs) << c.what;
    // A null backtrack is compared as "", which keeps it apart from the printed empty one,
    // "backtrack ()".
    EXPECT_EQ(b.backtrack ? shown(*b.backtrack) : "", c.backtrack) << c.what;
  }
}

// Every fixture: the levels place each reachable base once, each from a base already placed,
// starting at position 1; and every printed statement reads back as the same statement.
TEST(CTStatements, FixturesPlaceEveryBaseAndReadBack)
{
  for (const char* file : {"hairpin.ct", "twostem.ct", "multibranch.ct"}) {
    CTFile ct;
    ct.mChainId = 'B';
    ASSERT_EQ(load(ct, fixture(file)), "") << file;
    Built b = build(ct);
    ASSERT_TRUE(b.backtrack) << file;
    const int n = ct.size();
    // A tree that reaches all n bases has n - 1 edges, hence that many levels.
    ASSERT_EQ(int(b.backtrack->items->size()), n - 1) << file;
    // The root is entered by hand, because no level places it.
    std::set<int> placed{1};
    for (const auto& level : *b.backtrack->items) {
      ASSERT_EQ(level->residues->size(), 1u);
      EXPECT_EQ(level->first->chain, 'B');
      // Order matters here: the source of a level must have been placed by an earlier level.
      EXPECT_TRUE(placed.count(level->first->number)) << file << " from " << level->first->number;
      // insert reports false for a base that is already in the set, which catches one placed
      // twice.
      EXPECT_TRUE(placed.insert(level->residues->front()->number).second) << file;
    }
    EXPECT_EQ(int(placed.size()), n) << file;
    EXPECT_EQ(b.backtrack->items->front()->first->number, 1);

    EXPECT_EQ(int(b.residues->items->size()), n);
    EXPECT_EQ(int(b.connects->items->size()), n - 1);
    // release hands the tree to the assign statement and leaves b.backtrack null, so the checks on
    // the levels have to come first.
    const TslAssignStat assign("g", b.backtrack.release());
    const std::string script =
        pretty(*b.residues) + pretty(*b.connects) + pretty(*b.pairs) + pretty(assign);
    // The script is parsed from the pretty form, but both sides are compared in the plain form, so
    // indentation and line breaks make no difference.
    EXPECT_EQ(reparse(script), shown(*b.residues) + "\n" + shown(*b.connects) + "\n" +
                                   shown(*b.pairs) + "\n" + shown(assign) + "\n")
        << file;
  }
}

TEST(CTStatements, RefusedStructures)
{
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  // The column is held as an unsigned 32-bit number, so -2 is reported as 4294967296 - 2 =
  // 4294967294.
  const Case cases[] = {
      {"a next column beyond the sequence",
       "3 dG = 0 [initially 0] x\n1 G 0 2 0 1\n2 A 1 9 0 2\n3 C 2 0 0 3\n",
       "Error: index 9 out of sequence range [1,3]\n"},
      {"a negative next column",
       "3 dG = 0 [initially 0] x\n1 G 0 -2 0 1\n2 A 1 3 0 2\n3 C 2 0 0 3\n",
       "Error: index 4294967294 out of sequence range [1,3]\n"},
      {"two bases numbered alike",
       "3 dG = 0 [initially 0] x\n1 G 0 2 0 7\n2 A 1 3 0 8\n3 C 2 0 0 7\n",
       "Fatal Error: duplications found in ct file base numbering."},
  };
  for (const Case& c : cases) {
    CTFile ct;
    // Reading accepts all of these texts; the refusal comes only when statements are built.
    ASSERT_EQ(read(ct, c.text), "") << c.what;
    // Both builders run under one catch, so the case need not say which of them refuses. Once the
    // first throws, the second does not run.
    std::string error = message([&] {
      delete ct.buildResidueStats(nullptr, nullptr, nullptr);
      delete ct.buildConnectStats(nullptr, nullptr);
    });
    EXPECT_EQ(error, c.message) << c.what;
  }

  // Nothing loaded: no statement at all.
  CTFile inactive;
  // Null here differs from a file loaded with zero bases, for which these first three builders
  // return empty statements.
  EXPECT_EQ(inactive.buildResidueStats(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(inactive.buildConnectStats(nullptr, nullptr), nullptr);
  EXPECT_EQ(inactive.buildPairStats(nullptr, nullptr), nullptr);
  EXPECT_EQ(inactive.buildBacktrackExpr(), nullptr);
  EXPECT_EQ(inactive.buildSequenceStats(), nullptr);
  EXPECT_EQ(inactive.buildAssignStat("g"), nullptr);
}

TEST(CTStatements, SequenceAndAssignStatements)
{
  CTFile ct;
  ct.mChainId = 'A';
  // Natural numbers 5 6 7, a gap, 10 11, then 9: only the gap starts a new sequence.
  ASSERT_EQ(read(ct, "6 dG = 0 [initially 0] runs\n1 G 0 2 0 5\n2 G 1 3 0 6\n3 A 2 4 0 7\n"
                     "4 C 3 5 0 10\n5 U 4 6 0 11\n6 G 5 0 0 9\n"),
            "");
  // Sequences come from the bases alone, so they can be built before the other builders have
  // filled the graph.
  std::unique_ptr<TslList<TslSequenceStat>> sequences(ct.buildSequenceStats());
  ASSERT_EQ(sequences->size(), 2u);
  EXPECT_EQ(shown(*sequences->at(0)), "sequence (r A5 GGA)");
  EXPECT_EQ(shown(*sequences->at(1)), "sequence (r A10 CUG)");
  EXPECT_EQ(reparse(pretty(*sequences->at(0)) + pretty(*sequences->at(1))),
            "sequence (r A5 GGA)\nsequence (r A10 CUG)\n");

  // The assign statement wraps a backtrack, which needs the graph that these three calls fill.
  delete ct.buildResidueStats(nullptr, nullptr, nullptr);
  delete ct.buildConnectStats(nullptr, nullptr);
  delete ct.buildPairStats(nullptr, nullptr);
  CaptureStderr();
  std::unique_ptr<TslAssignStat> assign(ct.buildAssignStat("sprouted"));
  GetCapturedStderr();
  // With no pairs the tree follows the strand. Links come from the next column and not from the
  // numbering, so A7 joins A10 and A11 joins A9.
  EXPECT_EQ(shown(*assign), "sprouted = backtrack ((A5 A6) (A6 A7) (A7 A10) (A10 A11) (A11 A9))");

  CTFile empty;
  ASSERT_EQ(read(empty, "0 dG = 0 [initially 0] none\n"), "");
  std::unique_ptr<TslList<TslSequenceStat>> none(empty.buildSequenceStats());
  // With zero bases the list exists but is empty, whereas the assign statement is null because
  // there is no backtrack to wrap.
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(empty.buildAssignStat("g"), nullptr);
}
