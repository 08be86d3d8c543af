// Printing of the syntax tree back in script syntax: display (one line) and prettyDisplay.
#include "TslSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

using namespace samples;

namespace {
// Each takes over the node, prints it and frees it.
template <class T> std::string D(T* node)
{
  std::unique_ptr<T> owned(node);
  std::ostringstream os;
  owned->display(os);
  return os.str();
}

template <class T> std::string P(T* node, int indent = 0)
{
  std::unique_ptr<T> owned(node);
  std::ostringstream os;
  owned->prettyDisplay(os, indent);
  return os.str();
}

// Holds text that is already printed: the got strings are computed while the list is built, so the
// nodes of a test are made, printed and freed before CheckAll compares the first case.
struct Case {
  const char* what;
  std::string got;
  std::string want;
};

// EXPECT_EQ does not stop the loop, so one wrong case does not hide the others, and what tells
// which case failed.
void CheckAll(const std::vector<Case>& cases)
{
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

using BT = TslBacktrackExpr;
using Lib = TslLibraryExpr;
} // namespace

TEST(TslPrinting, ReferencesSizesAndIndent)
{
  auto indent = [](int n) {
    std::ostringstream os;
    Indent(os, n);
    return os.str();
  };
  // Counts print as whole numbers, rounded half to even: 2.5 gives 2 and 3.5 gives 4, while 2.6
  // gives 3. -0.5 becomes 0 without a minus sign, and 3e9 is held at 2147483647 because it does
  // not fit an int. Percentages keep their fraction. A residue whose chain is a blank prints its
  // number alone, so R(' ', 12) is 12 and R('A', 12) is A12.
  CheckAll({
      {"bare number and chain", D(new Lib::_StripStruc(L({R(' ', 12), R('A', 12), R('b', 3)}))),
       "strip (12 A12 b3)"},
      {"quoted generator", D(new BT::_FGStruc(G("x", true))), "'x'"},
      {"plain generator", D(new BT::_FGStruc(G("x"))), "x"},
      {"percentage", D(Percent(33)), "33%"},
      {"fractional percentage", D(Percent(12.5f)), "12.5%"},
      {"all of it", D(Percent(100)), "100%"},
      {"count", D(Count(10)), "10"},
      {"2.5 rounds to even", D(Count(2.5f)), "2"},
      {"3.5 rounds to even", D(Count(3.5f)), "4"},
      {"2.6 rounds up", D(Count(2.6f)), "3"},
      {"-0.5 rounds to zero", D(Count(-0.5f)), "0"},
      {"count beyond int is held", D(Count(3e9f)), "2147483647"},
      {"pretty size ignores indent", P(Percent(33), 8), "33%"},
      {"Indent 0", indent(0), ""},
      {"Indent negative", indent(-3), ""},
      {"Indent 3", indent(3), "   "},
  });
}

TEST(TslPrinting, SamplingSizeStoresRatioOrCount)
{
  // The second argument chooses the meaning of the first: false takes it as a percentage and
  // stores it divided by 100, so 33 becomes 0.33; true takes it as a count, which getCount returns
  // rounded, 2.5 as 2.
  TslSamplingSize ratio(33, false), count(2.5f, true), ten(10, false);
  EXPECT_FALSE(ratio.isCount());
  EXPECT_FLOAT_EQ(ratio.getRatio(), 0.33f);
  EXPECT_TRUE(count.isCount());
  EXPECT_EQ(count.getCount(), 2);
  // 10 / 100 in single precision, the float nearest to 0.1.
  EXPECT_EQ(ten.getRatio(), 0.1f);
}

TEST(TslPrinting, Queries)
{
  // Lambdas rather than nodes, because a parent takes over its operands and D and P free the whole
  // tree; one node used in two trees would be freed twice.
  auto a = [] { return Id("a"); };
  auto b = [] { return Id("b"); };
  auto c = [] { return Id("c"); };
  auto orAB = [&] { return new TslQOrFunc(a(), b()); };
  // The two printers differ in parentheses. display writes them around a face and around a name or
  // disjunction under !, but not around an || inside an &&. prettyDisplay writes them around an ||
  // inside an && and around a binary operand of !, leaving ! a and ! ! a bare. TslQTrueFunc prints
  // nothing, but the blanks around it stay: a block is "{ ", each file followed by a blank, the
  // expression and " }", hence the two blanks before the brace.
  CheckAll({
      {"file, no expression: two blanks before }", D(Q(new TslQTrueFunc, {"f.pdb"})),
       "{ file (\"f.pdb\")  }"},
      {"two files", D(Q(a(), {"x", "y"})), "{ file (\"x\") file (\"y\") a }"},
      {"empty block", D(Q(new TslQTrueFunc)), "{  }"},
      {"conjunction", D(Q(new TslQAndFunc(a(), b()))), "{ a && b }"},
      {"pretty block stays on one line", P(Q(new TslQAndFunc(orAB(), c()), {"f"}), 6),
       "{ file (\"f\") (a || b) && c }"},
      {"not or, display", D(new TslQNotFunc(orAB())), "! (a || b)"},
      {"not or, pretty", P(new TslQNotFunc(orAB())), "! (a || b)"},
      {"not name, display", D(new TslQNotFunc(a())), "! (a)"},
      {"not name, pretty", P(new TslQNotFunc(a())), "! a"},
      {"not not, pretty", P(new TslQNotFunc(new TslQNotFunc(a()))), "! ! a"},
      {"not and, pretty", P(new TslQNotFunc(new TslQAndFunc(a(), b()))), "! (a && b)"},
      {"not face, pretty", P(new TslQNotFunc(new TslQFaceFunc(a(), b()))), "! (a / b)"},
      {"(a || b) && c, display", D(new TslQAndFunc(orAB(), c())), "a || b && c"},
      {"(a || b) && c, pretty", P(new TslQAndFunc(orAB(), c())), "(a || b) && c"},
      {"c && (a || b), pretty", P(new TslQAndFunc(c(), orAB())), "c && (a || b)"},
      {"and in or, pretty", P(new TslQOrFunc(new TslQAndFunc(a(), b()), c())), "a && b || c"},
      {"face, display", D(new TslQFaceFunc(new TslQNotFunc(a()), b())), "(! (a) / b)"},
      {"face, pretty", P(new TslQFaceFunc(new TslQNotFunc(a()), b())), "! a / b"},
      {"! a / b && c || d, display",
       D(new TslQOrFunc(new TslQAndFunc(new TslQFaceFunc(new TslQNotFunc(a()), b()), c()),
                        Id("d"))),
       "(! (a) / b) && c || d"},
      {"! a / b && c || d, pretty",
       P(new TslQOrFunc(new TslQAndFunc(new TslQFaceFunc(new TslQNotFunc(a()), b()), c()),
                        Id("d"))),
       "! a / b && c || d"},
      {"face of disjunctions keeps no parentheses in pretty", P(new TslQFaceFunc(orAB(), c())),
       "a || b / c"},
      {"any prints nothing", D(new TslQAndFunc(new TslQTrueFunc, a())), " && a"},
  });
}

TEST(TslPrinting, ListStatements)
{
  auto q = [] { return Q(Id("a")); };
  auto residue = [&] {
    auto* s = new TslResidueStat;
    // The first item has no second residue and prints A1 alone; the second has one and prints A2
    // A5. Between them they show both size forms, 10 and 33%.
    s->add(R('A', 1), nullptr, q(), Count(10));
    s->add(R('A', 2), R('A', 5), Q(new TslQTrueFunc, {"x"}), Percent(33));
    return s;
  };
  auto pair = [&] {
    auto* s = new TslPairStat;
    // An || under an && is a query that the two printers write differently, so the pair cases show
    // that a list statement passes its own style on to the query: { a || b && c } against { (a ||
    // b) && c }.
    s->add(R('A', 1), R('B', 1), Q(new TslQAndFunc(new TslQOrFunc(Id("a"), Id("b")), Id("c"))),
           Percent(50));
    return s;
  };
  auto addPdb = [] {
    auto* s = new TslAddPdbStat;
    // Two files here and one in the next item show where separators fall: display writes two
    // blanks before a file name and one between items, while pretty output gives cutoffs and names
    // a line each.
    s->add(0.5f, 0.5f, Texts({"a", "b"}));
    s->add(0.3f, 0.5f, Texts({"c"}));
    return s;
  };
  auto connect = [&] {
    auto* s = new TslConnectStat;
    s->add(R('A', 1), R('A', 4), q(), Count(5));
    return s;
  };
  // The pretty layout of a list statement is the keyword without indent, parentheses at indent +
  // 2, items at indent + 4 and a final line break; indent 3 gives 5 and 7 blanks. An item's own
  // prettyDisplay begins with the line break and ends without one, so the statement adds the break
  // before the closing parenthesis, and an empty list still gets two parenthesis lines.
  CheckAll({
      {"residue", D(residue()), "residue (A1 { a } 10 A2 A5 { file (\"x\")  } 33%)"},
      {"residue, pretty", P(residue()),
       "residue\n  (\n    A1 { a } 10\n    A2 A5 { file (\"x\")  } 33%\n  )\n"},
      {"residue, pretty at 3", P(residue(), 3),
       "residue\n     (\n       A1 { a } 10\n       A2 A5 { file (\"x\")  } 33%\n     )\n"},
      {"residue item, theo not printed",
       D(new TslResidueStat::_ResidueStruc(R('A', 1), nullptr, q(), Count(3), true)), "A1 { a } 3"},
      {"residue item, pretty",
       P(new TslResidueStat::_ResidueStruc(R('A', 1), nullptr, q(), Count(3)), 4),
       "\n    A1 { a } 3"},
      {"empty list", D(new TslResidueStat), "residue ()"},
      {"empty list, pretty", P(new TslResidueStat), "residue\n  (\n  )\n"},
      {"connect", D(connect()), "connect (A1 A4 { a } 5)"},
      {"connect, pretty", P(connect()), "connect\n  (\n    A1 A4 { a } 5\n  )\n"},
      {"pair: display query", D(pair()), "pair (A1 B1 { a || b && c } 50%)"},
      {"pair: pretty query", P(pair()), "pair\n  (\n    A1 B1 { (a || b) && c } 50%\n  )\n"},
      {"add_pdb", D(addPdb()),
       "add_pdb (tfo_cutoff 0.5 confo_cutoff 0.5  \"a\"  \"b\" tfo_cutoff 0.3 confo_cutoff 0.5  "
       "\"c\")"},
      {"add_pdb, pretty", P(addPdb()),
       "add_pdb\n  (\n    tfo_cutoff   0.5\n    confo_cutoff 0.5\n    \"a\"\n    \"b\"\n"
       "    tfo_cutoff   0.3\n    confo_cutoff 0.5\n    \"c\"\n  )\n"},
      {"add_pdb item without files", D(new TslAddPdbStat::_FileStruc(0.5f, 0.25f, nullptr)),
       "tfo_cutoff 0.5 confo_cutoff 0.25"},
      {"add_pdb item without files, pretty",
       P(new TslAddPdbStat::_FileStruc(0.5f, 0.25f, nullptr), 4),
       "\n    tfo_cutoff   0.5\n    confo_cutoff 0.25"},
  });
}

TEST(TslPrinting, OtherStatements)
{
  // The first argument chooses the keyword: false prints tfo, true prints res. A null query list
  // leaves just the quoted name after it.
  auto tag = [] {
    return new TslNewTagStat(false, "tag", L({Q(Id("a")), Q(new TslQTrueFunc, {"f"})}));
  };
  // The filter arguments print in order: the cutoff, align when true, a word for the atom set (1
  // is base_only) and no_hydrogen for 5, which gives rmsd (1.5 align base_only no_hydrogen).
  auto explore = [] {
    return new TslExploreStat(G("g"), new TslRmsdModelFilterStrategy(1.5f, true, 1, 5),
                              new TslFilePdbOutput("out.pdb", true));
  };
  // The list is printed as its total, 60 + 30 = 90 sec, not as two values. The null filter and
  // output leave no trace in the text.
  auto lv = [] {
    return new TslExploreLVStat(G("g"), nullptr, nullptr, new std::vector<int>{60, 30},
                                new std::pair<int, int>(3, 10));
  };
  // The opposite choice of parts: filter and output are present and the backtrack pair is null, so
  // backtrack_size is missing from the text.
  auto lvFull = [] {
    return new TslExploreLVStat(G("g"), new TslRmsdModelFilterStrategy(2, false, 3, 4),
                                new TslSocketBinaryOutput("h", 6006, "m"),
                                new std::vector<int>{3600}, nullptr);
  };
  auto restore = [] {
    return new TslRestoreStat("status.stz", new TslFileBinaryOutput("o.bin", false));
  };
  // Three pretty layouts meet here. explore and exploreLV put the parentheses at the given indent
  // and their parts 2 further in. new_tag and restore use indent + 2 and indent + 4, so new_tag at
  // 1 gives 3 and 5 blanks. The others are the display text plus a line break, whatever the
  // indent. Rows with a bar join both outputs so that one comparison checks the two.
  CheckAll({
      {"sequence", D(new TslSequenceStat('r', R('A', 1), "GGCA")), "sequence (r A1 GGCA)"},
      {"sequence, pretty", P(new TslSequenceStat('d', R(' ', 5), "ACGT"), 4),
       "sequence (d 5 ACGT)\n"},
      {"new_tag tfo", D(tag()), "new_tag (tfo \"tag\" { a } { file (\"f\")  })"},
      {"new_tag, pretty", P(tag(), 1),
       "new_tag\n   (\n     tfo \"tag\"\n     { a }\n     { file (\"f\")  }\n   )\n"},
      {"new_tag res, no query", D(new TslNewTagStat(true, "t", nullptr)), "new_tag (res \"t\")"},
      {"display_fg", D(new TslDisplayFGStat(G("g x", true))), "display_fg ('g x')"},
      {"display_fg, pretty", P(new TslDisplayFGStat(G("g")), 5), "display_fg (g)\n"},
      {"explore alone", D(new TslExploreStat(G("g"), nullptr, nullptr)), "explore (g)"},
      {"explore alone, pretty", P(new TslExploreStat(G("g"), nullptr, nullptr)),
       "explore\n(\n  g\n)\n"},
      {"explore", D(explore()),
       "explore (g rmsd (1.5 align base_only no_hydrogen) file_pdb (\"out.pdb\" zipped))"},
      {"explore, pretty at 2", P(explore(), 2),
       "explore\n  (\n    g\n    rmsd (1.5 align base_only no_hydrogen)\n"
       "    file_pdb (\"out.pdb\" zipped)\n  )\n"},
      {"exploreLV, 1 min 30 sec", D(lv()),
       "exploreLV (g time_limit (90 sec) backtrack_size (3 10))"},
      {"exploreLV, pretty", P(lv()),
       "exploreLV\n(\n  g\n  time_limit (90 sec)\n  backtrack_size (3 10)\n)\n"},
      {"exploreLV, filter and output", D(lvFull()),
       "exploreLV (g rmsd (2 pse_only) socket_bin (\"h\" 6006 \"m\") time_limit (3600 sec))"},
      {"exploreLV, filter and output, pretty", P(lvFull(), 2),
       "exploreLV\n  (\n    g\n    rmsd (2 pse_only)\n    socket_bin (\"h\" 6006 \"m\")\n"
       "    time_limit (3600 sec)\n  )\n"},
      {"exploreLV, no list", D(new TslExploreLVStat(G("g"), nullptr, nullptr, nullptr, nullptr)),
       "exploreLV (g)"},
      {"restore", D(new TslRestoreStat("status.stz", nullptr)), "restore (\"status.stz\")"},
      {"restore, output without blank", D(restore()),
       "restore (\"status.stz\"file_bin (\"o.bin\"))"},
      {"restore, pretty", P(restore()),
       "restore\n  (\n    \"status.stz\"\n    file_bin (\"o.bin\")\n  )\n"},
      {"source", D(new TslSourceStat("s.tsl")), "source (\"s.tsl\")"},
      {"note", P(new TslNoteStat("hello world"), 6), "note (\"hello world\")\n"},
      {"remark", D(new TslRemarkStat("r")), "remark (\"r\")"},
      {"notes", D(new TslNotesStat) + "|" + P(new TslNotesStat, 4), "notes|notes\n"},
      {"quit", D(new TslQuitStat) + "|" + P(new TslQuitStat, 4), "quit|quit\n"},
      {"reset", D(new TslResetStat) + "|" + P(new TslResetStat, 4), "reset|reset\n"},
      {"reset_db", D(new TslResetDBStat) + "|" + P(new TslResetDBStat, 4), "reset_db|reset_db\n"},
      {"version", D(new TslVersion) + "|" + P(new TslVersion, 4), "version|version\n"},
  });
}

TEST(TslPrinting, ConstraintStatements)
{
  auto angle = [] {
    auto* s = new TslAngleCstStat;
    s->add(R('A', 1), "C4'", R('A', 1), "N1", R('A', 2), "C1'", 90, 120);
    return s;
  };
  // The items go in through the constructor as a list instead of by add. The second query has its
  // || on the right of the &&, so pretty output needs parentheses there, a && (b || c), against a
  // && b || c from display.
  auto relation = [] {
    return new TslRelationCstStat(
        L({new TslRelationCstStat::_RelationStruc(R('A', 1), R('A', 10), Q(Id("pairing"))),
           new TslRelationCstStat::_RelationStruc(
               R('A', 2), R('A', 9),
               Q(new TslQAndFunc(Id("a"), new TslQOrFunc(Id("b"), Id("c")))))}));
  };
  auto cycle = [] {
    auto* s = new TslCycleCstStat;
    s->add(R('A', 1), R('A', 5), 3, 2);
    return s;
  };
  auto distance = [] {
    auto* s = new TslDistCstStat;
    s->add(R('A', 1), "P", R('A', 2), "P", 5, 7.5f);
    return s;
  };
  auto torsion = [] {
    auto* s = new TslTorsionCstStat;
    s->add(R('A', 1), "O3'", R('A', 2), "P", R('A', 2), "O5'", R('A', 2), "C5'", -180, 180);
    return s;
  };
  auto clash = [](bool vdw, float d, int atomSet, int hydrogen) {
    return new TslClashCstStat(G("g"), vdw, d, atomSet, hydrogen);
  };
  // In res_clash vdw chooses between vdw_distance and fixed_distance, and the atom set picks a
  // word: 0 all, 1 base_only, 2 backbone_only, 3 pse_only; 7 and -1 print no word. Hydrogen 5 adds
  // no_hydrogen and 4 adds nothing. res_clash and adjacency stay on one line in pretty output and
  // ignore the indent, while the other constraints use the list layout: distance at 2 gives 4 and
  // 6 blanks.
  CheckAll({
      {"adjacency", D(new TslAdjacencyCstStat(G("g"), 1.5f, 2.5f)), "adjacency (g 1.5 2.5)"},
      {"adjacency, pretty at 8 has no blanks", P(new TslAdjacencyCstStat(G("g"), 1.5f, 2.5f), 8),
       "adjacency (g 1.5 2.5)\n"},
      {"angle", D(angle()), "angle (A1:C4' A1:N1 A2:C1' 90 120)"},
      {"angle, pretty", P(angle()), "angle\n  (\n    A1:C4' A1:N1 A2:C1' 90 120\n  )\n"},
      {"distance item", D(distance()), "distance (A1:P A2:P 5 7.5)"},
      {"distance, pretty", P(distance(), 2), "distance\n    (\n      A1:P A2:P 5 7.5\n    )\n"},
      {"torsion", D(torsion()), "torsion (A1:O3' A2:P A2:O5' A2:C5' -180 180)"},
      {"torsion, pretty", P(torsion()),
       "torsion\n  (\n    A1:O3' A2:P A2:O5' A2:C5' -180 180\n  )\n"},
      {"cycle", D(cycle()), "cycle (A1 A5 3 2)"},
      {"cycle, pretty", P(cycle()), "cycle\n  (\n    A1 A5 3 2\n  )\n"},
      {"relation, two items", D(relation()), "relation (A1 A10 { pairing } A2 A9 { a && b || c })"},
      {"relation, pretty", P(relation()),
       "relation\n  (\n    A1 A10 { pairing }\n    A2 A9 { a && (b || c) }\n  )\n"},
      {"clash pse_only, hydrogens kept", D(clash(false, 3, 3, 4)),
       "res_clash (g fixed_distance 3 pse_only)"},
      {"clash no_hydrogen", D(clash(true, 0.5f, 3, 5)),
       "res_clash (g vdw_distance 0.5 pse_only no_hydrogen)"},
      {"clash all", D(clash(false, 2, 0, 4)), "res_clash (g fixed_distance 2 all)"},
      {"clash base_only", D(clash(false, 2, 1, 4)), "res_clash (g fixed_distance 2 base_only)"},
      {"clash backbone_only", D(clash(false, 2, 2, 5)),
       "res_clash (g fixed_distance 2 backbone_only no_hydrogen)"},
      {"clash atom set outside 0-3", D(clash(false, 2, 7, 4)), "res_clash (g fixed_distance 2)"},
      {"clash atom set negative", D(clash(false, 2, -1, 4)), "res_clash (g fixed_distance 2)"},
      {"clash, pretty", P(clash(true, 1, 3, 4), 6), "res_clash (g vdw_distance 1 pse_only)\n"},
  });
}

TEST(TslPrinting, Expressions)
{
  // Holds one item of each kind, printed in the order added. An addBT item prints its residue and
  // the list after it inside one pair of parentheses, (A1 A2 A3); with a null list just (A1)
  // remains.
  auto backtrack = [] {
    auto* e = new TslBacktrackExpr;
    e->addFG(G("g1"));
    e->addBT(R('A', 1), L({R('A', 2), R('A', 3)}));
    e->addPlace(R('A', 3), R('A', 4), G("t"));
    return e;
  };
  auto library = [] {
    auto* e = new TslLibraryExpr(new TslFilePdbInput("lib%d.pdb"),
                                 new TslClusteredModelSorterStrategy(5, 3, 4), nullptr);
    e->addStrip(L({R('A', 1), R('A', 2)}));
    e->addChangeId('A', 'B');
    return e;
  };
  // Fills the last two of the seven slots independently, so that each pair query can be printed
  // without the other: the sixth is labelled stem_cg_au_pair, the seventh stem_gu_pair. A null
  // slot prints nothing.
  auto queries = [](bool cgAuPair, bool guPair) {
    using Item = TslSproutQueries::_ItemStruc;
    return new TslSproutQueries(nullptr, nullptr, nullptr, nullptr, nullptr,
                                cgAuPair ? new Item(Q(Id("cg")), Count(2)) : nullptr,
                                guPair ? new Item(Q(Id("gu")), Count(3)) : nullptr);
  };
  auto sprout = [] {
    using Item = TslSproutQueries::_ItemStruc;
    auto* q = new TslSproutQueries(nullptr, nullptr, new Item(Q(Id("x")), Percent(50)), nullptr,
                                   nullptr, nullptr, new Item(Q(Id("p")), Count(3)));
    // The numbers come out as sec_struct (2), mfold_epc (5) and mfold_win (3) and the last string
    // as mfold_output, with the queries between sec_struct and mfold_epc, so the parts print in
    // argument order.
    return new TslSproutExpr(std::string("A1-A20"), 2, q, 5, 3, std::string("dir"));
  };
  auto onlyQueries = [] {
    using Item = TslSproutQueries::_ItemStruc;
    // nullopt and -1 mark a part as absent, and its keyword is then left out of the text.
    return new TslSproutExpr(std::nullopt, -1,
                             new TslSproutQueries(new Item(Q(Id("a")), Count(10)), nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr),
                             -1, -1, std::nullopt);
  };
  // An assignment gives its expression its own indent plus the name length plus 3 for " = ": gen
  // at 0 gives 6, so backtrack puts its parentheses at 8 and its items at 10; g at 2 gives 6 as
  // well. In sprout, display writes a blank before the queries and each query starts with another,
  // hence two blanks, with none between query and size, as in { a }10; pretty output has one
  // there, as in { x } 50%. The pretty sprout parentheses sit at the indent itself.
  CheckAll({
      {"backtrack with place", D(backtrack()), "backtrack (g1 (A1 A2 A3) place (A3 A4 t))"},
      {"backtrack, pretty", P(backtrack(), 1),
       "backtrack\n   (\n     g1\n     (A1 A2 A3)\n     place (A3 A4 t)\n   )\n"},
      {"backtrack, empty residue list", D(new BT::_BTStruc(R('A', 1), nullptr)), "(A1)"},
      {"assignment", D(new TslAssignStat("gen", backtrack())),
       "gen = backtrack (g1 (A1 A2 A3) place (A3 A4 t))"},
      {"assignment, pretty: name length + 3", P(new TslAssignStat("gen", backtrack())),
       "gen = backtrack\n        (\n          g1\n          (A1 A2 A3)\n          place (A3 A4 t)\n"
       "        )\n"},
      {"assignment at indent 2", P(new TslAssignStat("g", new TslBacktrackExpr), 2),
       "g = backtrack\n        (\n        )\n"},
      {"cache", D(new TslCacheExpr(G("g"), new TslRmsdModelFilterStrategy(1, false, 3, 4))),
       "cache (g rmsd (1 pse_only))"},
      {"cache, pretty",
       P(new TslCacheExpr(G("g"), new TslRmsdModelFilterStrategy(1, false, 3, 4)), 2),
       "cache (g\n      rmsd (1 pse_only))\n"},
      {"library bare", D(new TslLibraryExpr(new TslFilePdbInput("lib%d.pdb"), nullptr, nullptr)),
       "library (file_pdb (\"lib%d.pdb\"))"},
      {"library", D(library()),
       "library (file_pdb (\"lib%d.pdb\") clustered (5 pse_only) strip (A1 A2) change_id (\"A\" "
       ", \"B\"))"},
      {"library, pretty", P(library()),
       "library\n  (\n    file_pdb (\"lib%d.pdb\") clustered (5 pse_only)\n    strip (A1 A2)\n"
       "    change_id (\"A\" , \"B\")\n  )\n"},
      {"change_id", D(new Lib::_ChangeIdStruc('A', 'B')), "change_id (\"A\" , \"B\")"},
      {"change_id, pretty", P(new Lib::_ChangeIdStruc('A', 'B'), 2),
       "\n  change_id (\"A\" , \"B\")"},
      {"sprout, only the queries", D(onlyQueries()), "sprout (  stem_cg_au_residue { a }10)"},
      {"sprout", D(sprout()),
       "sprout ( A1-A20 sec_struct (2)  loop_residue { x }50% stem_gu_pair { p }3 mfold_epc (5)"
       " mfold_win (3) mfold_output (\"dir\"))"},
      {"sprout, pretty", P(sprout()),
       "sprout\n(\n  A1-A20\n  sec_struct (2)\n  loop_residue { x } 50%\n  stem_gu_pair { p } 3\n"
       "  mfold_epc (5)\n  mfold_win (3)\n  mfold_output (\"dir\")\n)\n"},
      {"sprout queries: stem_gu_pair without stem_cg_au_pair", D(queries(false, true)),
       " stem_gu_pair { gu }3"},
      {"sprout queries: stem_cg_au_pair without stem_gu_pair", D(queries(true, false)),
       " stem_cg_au_pair { cg }2"},
      {"sprout queries, pretty", P(queries(true, true), 2),
       "  stem_cg_au_pair { cg } 2\n  stem_gu_pair { gu } 3\n"},
  });
}

TEST(TslPrinting, ModesAndStrategies)
{
  // clustered carries its own leading blank, which separates it from the input mode inside
  // library. An int first argument is a count and a float a distance, so 5 and 2.5f take different
  // constructors, and 0.0f still prints as a distance. Atom set and hydrogen codes read as in
  // res_clash: 0 is all, 7 has no word, 5 is no_hydrogen. Small numbers follow the stream's
  // default format, so 1e-7f gives 1e-07. The last two rows pass indent 9 to show that it has no
  // effect.
  CheckAll({
      {"pdb output zipped", D(new TslFilePdbOutput("out.pdb", true)),
       "file_pdb (\"out.pdb\" zipped)"},
      {"binary output", D(new TslFileBinaryOutput("o", false)), "file_bin (\"o\")"},
      {"rnaml output zipped", D(new TslFileRnamlOutput("r.xml", true)),
       "file_rnaml (\"r.xml\" zipped)"},
      {"socket output", D(new TslSocketBinaryOutput("h", 6006, "m")),
       "socket_bin (\"h\" 6006 \"m\")"},
      {"socket input", D(new TslSocketBinaryInput("h", 6006, "m")),
       "socket_bin (\"h\" 6006 \"m\")"},
      {"pdb input", D(new TslFilePdbInput("p")), "file_pdb (\"p\")"},
      {"binary input", D(new TslFileBinaryInput("b")), "file_bin (\"b\")"},
      {"rnaml input", D(new TslFileRnamlInput("x")), "file_rnaml (\"x\")"},
      {"rmsd atom set 7", D(new TslRmsdModelFilterStrategy(1.5f, false, 7, 4)), "rmsd (1.5)"},
      {"rmsd align all", D(new TslRmsdModelFilterStrategy(0.5f, true, 0, 4)),
       "rmsd (0.5 align all)"},
      {"rmsd backbone no_hydrogen", D(new TslRmsdModelFilterStrategy(2, false, 2, 5)),
       "rmsd (2 backbone_only no_hydrogen)"},
      {"small cutoff in exponent form", D(new TslRmsdModelFilterStrategy(1e-7f, false, 3, 4)),
       "rmsd (1e-07 pse_only)"},
      {"clustered by count", D(new TslClusteredModelSorterStrategy(5, 1, 4)),
       " clustered (5 base_only)"},
      {"clustered by distance", D(new TslClusteredModelSorterStrategy(2.5f, 3, 4)),
       " clustered (2.5 Angstroms pse_only)"},
      {"clustered by 0 Angstroms", D(new TslClusteredModelSorterStrategy(0.0f, 0, 5)),
       " clustered (0 Angstroms all no_hydrogen)"},
      {"pretty = display for modes", P(new TslFilePdbOutput("o", false), 9), "file_pdb (\"o\")"},
      {"pretty = display for sorters", P(new TslClusteredModelSorterStrategy(5, 3, 4), 9),
       " clustered (5 pse_only)"},
  });
}

TEST(TslPrinting, StatementOutputOperatorIsPrettyAtZero)
{
  std::unique_ptr<TslPStruct> s(Sample<TslExploreLVStat>());
  std::ostringstream viaOperator, direct;
  viaOperator << *s;
  s->prettyDisplay(direct, 0);
  EXPECT_EQ(viaOperator.str(), direct.str());
  // Equality alone would also hold if both printed the one-line form. The first 10 characters
  // settle it: pretty output breaks the line right after the 9-letter keyword, where display goes
  // on with a blank and a parenthesis.
  EXPECT_EQ(viaOperator.str().substr(0, 10), "exploreLV\n");
}
