// The script grammar: the statements it builds, shown through their printed forms, and its
// errors, parsed in script mode (and in interactive mode where that differs).
#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslGrammar.h"
#include "tesselscript/TslScanner.h"
#include "tesselscript/TslVisitor.h"

#include "ParseScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

extern FILE* yyout; // where the scanner echoes what it skips in a query block

namespace {

struct Parsed {
  std::string shown; // display of each statement, one per line
  std::string error; // message of the exception that ended the parse
  std::unique_ptr<TslList<TslPStruct>> statements;
};

Parsed parse(const std::string& script)
{
  Parsed result;
  result.statements = ParseScript(script, result.error);
  std::ostringstream os;
  if (result.statements)
    for (const auto& statement : *result.statements) {
      statement->display(os);
      os << "\n";
    }
  result.shown = os.str();
  return result;
}

struct Case {
  const char* script;
  const char* shown;
};

void expectShown(const Case* begin, const Case* end)
{
  for (const Case* c = begin; c != end; ++c) {
    Parsed p = parse(c->script);
    EXPECT_EQ(p.error, "") << "script: " << c->script;
    EXPECT_EQ(p.shown, std::string(c->shown) + "\n") << "script: " << c->script;
  }
}

TEST(Grammar, GeneralStatements)
{
  const Case cases[] = {
      {"notes notes", "notes\nnotes"},
      {"version quit reset reset_db", "version\nquit\nreset\nreset_db"},
      // The parts of a sequence are joined.
      {"sequence ( r A1 GGCA UUCG )", "sequence (r A1 GGCAUUCG)"},
      {"sequence(r 5 GGCA)", "sequence (r 5 GGCA)"},
      {"note ( \"two words\" ) remark ( \"r\" ) source ( \"f.tsl\" ) display_fg ( 'g' )",
       "note (\"two words\")\nremark (\"r\")\nsource (\"f.tsl\")\ndisplay_fg ('g')"},
      // A residue with a query: files, expression, a count or a percentage, theo.
      {"residue ( A1 A4 { file ( \"x.lbl\" ) file(\"y\") a && b } 10 % theo B2 { } 5 7 { any } 3 t "
       ")",
       "residue (A1 A4 { file (\"x.lbl\") file (\"y\") a && b } 10% B2 {  } 5 7 {  } 3)"},
      {"connect ( A1 A2 { stack } 3 ) pair ( 1 20 { pairing && cis } 50.5 % )",
       "connect (A1 A2 { stack } 3)\npair (1 20 { pairing && cis } 50.5%)"},
      {"new_tag ( tfo \"stack\" { a } { file ( \"f\" ) } ) new_tag ( res \"r\" { } )",
       "new_tag (tfo \"stack\" { a } { file (\"f\")  })\nnew_tag (res \"r\" {  })"},
      // Consecutive strings belong to one item; a cutoff starts the next.
      {"add_pdb ( \"a\" \"b\" tfo_cutoff 0.3 \"c\" confo_cutoff 1 tfo_cutoff 2 \"d\" )",
       "add_pdb (tfo_cutoff 0.5 confo_cutoff 0.5  \"a\"  \"b\" tfo_cutoff 0.3 confo_cutoff 0.5  "
       "\"c\" tfo_cutoff 2 confo_cutoff 1  \"d\")"},
  };
  expectShown(std::begin(cases), std::end(cases));
}

TEST(Grammar, SearchesAndTheirOptions)
{
  const Case cases[] = {
      {"explore ( g )", "explore (g)"},
      {"explore ( 'root' rmsd ( 1.5 align base_only no_hydrogen ) pdb ( \"out.pdb\" ) zipped )",
       "explore ('root' rmsd (1.5 align base_only no_hydrogen) file_pdb (\"out.pdb\" zipped))"},
      {"explore ( g fileName_pdb ( \"o\" ) )", "explore (g file_pdb (\"o\"))"},
      {"explore ( g file_bin ( \"o.bin\" zipped ) ) explore ( g file_rnaml ( \"o.xml\" ) )",
       "explore (g file_bin (\"o.bin\" zipped))\nexplore (g file_rnaml (\"o.xml\"))"},
      {"explore ( g rmsd ( 2 all ) socket_bin ( \"h\" 6006 \"m\" ) )",
       "explore (g rmsd (2 all) socket_bin (\"h\" 6006 \"m\"))"},
      // Durations are summed in seconds; products round to nearest, halves to even.
      {"exploreLV ( g time_limit ( 1 hr 30 min ) )", "exploreLV (g time_limit (5400 sec))"},
      {"exploreLV ( g time_limit ( 0.5 min 10 sec 1 days 2 d 1.5 hours 3 minutes ) )",
       "exploreLV (g time_limit (264820 sec))"},
      {"exploreLV ( g time_limit ( 0.375 min ) )", "exploreLV (g time_limit (22 sec))"},
      {"exploreLV ( g time_limit ( 0.125 min ) )", "exploreLV (g time_limit (8 sec))"},
      {"exploreLV ( g rmsd ( 1 ) file_pdb ( \"p\" ) time_limit ( 5 sec ) backtrack_size ( 3 4 ) )",
       "exploreLV (g rmsd (1 pse_only) file_pdb (\"p\") time_limit (5 sec) backtrack_size (3 4))"},
      {"restore ( \"s.stz\" ) restore ( \"s.stz\" file_bin ( \"o\" ) )",
       "restore (\"s.stz\")\nrestore (\"s.stz\"file_bin (\"o\"))"},
  };
  expectShown(std::begin(cases), std::end(cases));
}

TEST(Grammar, GeneratorExpressions)
{
  const Case cases[] = {
      {"g = backtrack ( ga ( A1 A2 A3 ) place ( A3 A4 tg ) )",
       "g = backtrack (ga (A1 A2 A3) place (A3 A4 tg))"},
      {"h = backtrack ( ( A1 ) )", "h = backtrack ((A1))"},
      {"c = cache ( 'g' rmsd ( 2 ) )", "c = cache ('g' rmsd (2 pse_only))"},
      {"l = library ( pdb \"m%d.pdb\" )", "l = library (file_pdb (\"m%d.pdb\"))"},
      {"l = library ( file_pdb ( \"m\" ) clustered ( 10 ) strip ( A1 2 ) change_id ( \"A\" , \"B\" "
       ") )",
       "l = library (file_pdb (\"m\") clustered (10 pse_only) strip (A1 2) change_id (\"A\" , "
       "\"B\"))"},
      {"l = library ( file_bin ( \"b\" ) clustered ( 10 angstroms ) )",
       "l = library (file_bin (\"b\") clustered (10 Angstroms pse_only))"},
      {"l = library ( file_rnaml ( \"r\" ) clustered ( 1.5 Angstroms base_only ) )",
       "l = library (file_rnaml (\"r\") clustered (1.5 Angstroms base_only))"},
      {"l = library ( socket_bin ( \"h\" 1 \"m\" ) clustered ( 4 backbone_only no_hydrogen ) )",
       "l = library (socket_bin (\"h\" 1 \"m\") clustered (4 backbone_only no_hydrogen))"},
      {"s = sprout ( stem_cg_au_residue { } 1 )", "s = sprout (  stem_cg_au_residue {  }1)"},
      {"s = sprout ( A1 - A20 sec_struct ( 2 ) stem_gu_pair { x } 3 mfold_epc ( 5 % ) "
       "mfold_win ( 2 ) mfold_output ( \"m.out\" ) )",
       "s = sprout ( A1-A20 sec_struct (2)  stem_gu_pair { x }3 mfold_epc (5) mfold_win (2) "
       "mfold_output (\"m.out\"))"},
      {"s = sprout ( 1 - 20 stem_cg_au_residue { a } 1 stem_gu_residue { b } 2 loop_residue { c } "
       "3 "
       "stem_connect { d } 4 loop_connect { e } 5 stem_cg_au_pair { f } 6 stem_gu_pair { g } 7 )",
       "s = sprout ( 1-20  stem_cg_au_residue { a }1 stem_gu_residue { b }2 loop_residue { c }3 "
       "stem_connect { d }4 loop_connect { e }5 stem_cg_au_pair { f }6 stem_gu_pair { g }7)"},
  };
  expectShown(std::begin(cases), std::end(cases));
}

TEST(Grammar, Constraints)
{
  const Case cases[] = {
      {"distance ( A1:P A2:P 5 7.5 )", "distance (A1:P A2:P 5 7.5)"},
      {"angle ( A1:C1' A1:N1 A2:1H5* 10 20.5 )", "angle (A1:C1' A1:N1 A2:1H5* 10 20.5)"},
      {"torsion ( 1:O3' 2:P 2:O5' 2:C5' -60 60 )", "torsion (1:O3' 2:P 2:O5' 2:C5' -60 60)"},
      // The cutoff is the integer, the repeat count the truncated number.
      {"cycle ( A1 A5 3 2.7 A2 A6 4 1 )", "cycle (A1 A5 3 2 A2 A6 4 1)"},
      {"relation ( A1 A2 { pairing } 3 4 { } )", "relation (A1 A2 { pairing } 3 4 {  })"},
      {"res_clash ( g vdw_distance 2 all no_hydrogen ) res_clash ( g 1.5 )",
       "res_clash (g vdw_distance 2 all no_hydrogen)\nres_clash (g fixed_distance 1.5 pse_only)"},
      {"res_clash ( g fixed_distance 1 backbone_only )",
       "res_clash (g fixed_distance 1 backbone_only)"},
      {"adjacency ( g 1 2.5 )", "adjacency (g 1 2.5)"},
  };
  expectShown(std::begin(cases), std::end(cases));
}

// Precedence: "!" binds tightest, then "/", then "&&", then "||"; "&&" and "||" group left.
TEST(Grammar, QueryExpressionsKeepTheirStructure)
{
  const Case cases[] = {
      {"relation ( 1 2 { ! a / b && c || d } )", "relation (1 2 { (! (a) / b) && c || d })"},
      {"relation ( 1 2 { !!a || b || c } )", "relation (1 2 { ! (! (a)) || b || c })"},
  };
  expectShown(std::begin(cases), std::end(cases));

  // The one-line form drops the parentheses around a disjunction, so look at the tree.
  Parsed p = parse("relation ( 1 2 { (a || b) && c } ) relation ( 1 2 { a && b && c } )");
  ASSERT_EQ(p.error, "");
  auto query = [&](int i) {
    auto* stat = dynamic_cast<TslRelationCstStat*>((*p.statements)[i].get());
    return (*stat->items)[0]->query->func.get();
  };
  auto* grouped = dynamic_cast<TslQAndFunc*>(query(0));
  ASSERT_NE(grouped, nullptr);
  EXPECT_NE(dynamic_cast<TslQOrFunc*>(grouped->left.get()), nullptr);
  auto* chained = dynamic_cast<TslQAndFunc*>(query(1));
  ASSERT_NE(chained, nullptr);
  EXPECT_NE(dynamic_cast<TslQAndFunc*>(chained->left.get()), nullptr);
  EXPECT_NE(dynamic_cast<TslQIdentFunc*>(chained->right.get()), nullptr);
}

TEST(Grammar, FieldsThatDoNotPrint)
{
  Parsed p = parse("residue ( A1 { } 2 T  A2 { } 3  A3 { } 4 theo ) "
                   "exploreLV ( g time_limit ( 1 min 30 sec ) ) "
                   "l = library ( pdb \"p\" clustered ( 10 ) ) "
                   "k = library ( pdb \"p\" clustered ( 10 angstroms ) )");
  ASSERT_EQ(p.error, "");
  auto* residues = dynamic_cast<TslResidueStat*>((*p.statements)[0].get());
  ASSERT_NE(residues, nullptr);
  ASSERT_EQ(residues->items->size(), 3u);
  EXPECT_TRUE((*residues->items)[0]->singleLabel);
  EXPECT_FALSE((*residues->items)[1]->singleLabel);
  EXPECT_TRUE((*residues->items)[2]->singleLabel);

  auto* lv = dynamic_cast<TslExploreLVStat*>((*p.statements)[1].get());
  ASSERT_NE(lv, nullptr);
  EXPECT_EQ(*lv->timeLimits, (std::vector<int>{60, 30}));
  EXPECT_EQ(lv->totalTime, 90);
  EXPECT_EQ(lv->backtrackSize, nullptr);

  auto sorter = [&](int i) {
    auto* assign = dynamic_cast<TslAssignStat*>((*p.statements)[i].get());
    auto* library = dynamic_cast<TslLibraryExpr*>(assign->expr.get());
    return dynamic_cast<TslClusteredModelSorterStrategy*>(library->sorter.get());
  };
  EXPECT_EQ(sorter(2)->count, 10);
  EXPECT_EQ(sorter(2)->distance, -1.0f);
  EXPECT_EQ(sorter(3)->count, 1);
  EXPECT_EQ(sorter(3)->distance, 10.0f);
  EXPECT_EQ(sorter(3)->atomSet, 3);
  EXPECT_EQ(sorter(3)->hydrogen, 4);
}

// Every syntax error names its line and, on a second line, the column, the token found, what
// was expected where the grammar can say it and the statement it breaks with that statement's
// form.
TEST(Grammar, Errors)
{
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"notes ;", "Token error: invalid character ; at line 1."},
      {"sequence ( rna A1 GGCA )", "Invalid sequence type."},
      {"notes\nsequence ( rna A1 GGCA )", "Invalid sequence type."},
      // d is the keyword days, not a sequence type.
      {"sequence ( d A1 GGCA )", "Parse error at line 1.\n"
                                 "line 1, column 12: found the keyword \"d\" where a name was "
                                 "expected, in sequence ( r FIRST LETTERS ) of line 1."},
      // Seconds take an integer; a sampling size needs "%" after a real number.
      {"exploreLV ( g time_limit ( 1.5 sec ) )",
       "Parse error at line 1.\n"
       "line 1, column 32: found the keyword \"sec\" where \"days\", \"hr\" or \"min\" was "
       "expected, in exploreLV ( GENERATOR [rmsd ( ... )] [OUTPUT] [time_limit ( DURATION ... )] "
       "[backtrack_size ( INTEGER INTEGER )] ) of line 1."},
      {"cycle ( A1 A5 2.5 3 )",
       "Parse error at line 1.\n"
       "line 1, column 15: found the number 2.5 where an integer was expected, in cycle ( FIRST "
       "SECOND INTEGER REPEAT ... ) of line 1."},
      {"residue ( A1 { } 2.5 )", "Parse error at line 1.\n"
                                 "line 1, column 22: found \")\" where \"%\" was expected, in "
                                 "residue ( FIRST [LAST] { QUERY } SIZE [theo] ... ) of line 1."},
      {"residue ( )", "Parse error at line 1.\n"
                      "line 1, column 11: found \")\" where an integer or a residue (A12) was "
                      "expected, in residue ( FIRST [LAST] { QUERY } SIZE [theo] ... ) of line 1."},
      // A face test does not chain.
      {"relation ( 1 2 { a / b / c } )", "Parse error at line 1.\n"
                                         "line 1, column 24: found \"/\" where \"}\" was expected, "
                                         "in relation ( FIRST SECOND { QUERY } ... ) of line 1."},
      // A range needs blanks around its minus.
      {"s = sprout ( 1-10 )",
       "Parse error at line 1.\n"
       "line 1, column 15: found the number -10 where \"-\" was expected, in NAME = backtrack ( "
       "... ) | cache ( ... ) | library ( ... ) | sprout ( ... ) of line 1."},
      // A generator is named by a name, never by a residue id.
      {"g = backtrack ( ga place ( A3 A4 t1 ) )",
       "Parse error at line 1.\n"
       "line 1, column 34: found the residue t1 where a name or a quoted name was expected, in "
       "NAME = backtrack ( ... ) | cache ( ... ) | library ( ... ) | sprout ( ... ) of line 1."},
      {"g = backtrack ( g1 ( A1 ) )",
       "Parse error at line 1.\n"
       "line 1, column 17: found the residue g1 where \"place\" or \"(\" was expected, in NAME = "
       "backtrack ( ... ) | cache ( ... ) | library ( ... ) | sprout ( ... ) of line 1."},
      {"add_pdb ( tfo_cutoff 0.3 )",
       "Parse error at line 1.\n"
       "line 1, column 26: found \")\" where a string in double quotes was expected, in add_pdb ( "
       "[tfo_cutoff NUMBER] [confo_cutoff NUMBER] \"FILE\" ... ... ) of line 1."},
      {"explore ( g ) )",
       "Parse error at line 1.\n"
       "line 1, column 15: found \")\" where a statement or the end of the input was expected."},
      {"notes [ ]",
       "Parse error at line 1.\n"
       "line 1, column 7: found \"[\" where a statement or the end of the input was expected."},
      // The line of the token that no rule accepts.
      {"notes\nnotes\n]",
       "Parse error at line 3.\n"
       "line 3, column 1: found \"]\" where a statement or the end of the input was expected."},
      {"notes\r\nquit\r\n]",
       "Parse error at line 3.\n"
       "line 3, column 1: found \"]\" where a statement or the end of the input was expected."},
      {"notes\rquit\r]",
       "Parse error at line 3.\n"
       "line 3, column 1: found \"]\" where a statement or the end of the input was expected."},
      {"note ( \"a\nb\" ) ]",
       "Parse error at line 2.\n"
       "line 2, column 6: found \"]\" where a statement or the end of the input was expected."},
      {"notes\n\nresidue ( A1 {\n a b } 1 )",
       "Parse error at line 4.\n"
       "line 4, column 4: found the name b where \"}\" was expected, in residue ( FIRST [LAST] { "
       "QUERY } SIZE [theo] ... ) of line 3."},
      {"notes\nresidue ( A1 { } 1",
       "Parse error at line 2.\n"
       "line 2, column 19: found the end of the input where an integer, a residue (A12) or \")\" "
       "was expected, in residue ( FIRST [LAST] { QUERY } SIZE [theo] ... ) of line 2."},
      // A sequence without its type, a residue item without its sampling size, a statement
      // left open when the next one begins.
      {"sequence ( A1 GGCA )", "Parse error at line 1.\n"
                               "line 1, column 12: found the residue A1 where a name was "
                               "expected, in sequence ( r FIRST LETTERS ) of line 1."},
      {"residue ( A1 A5 { anti } )",
       "Parse error at line 1.\n"
       "line 1, column 26: found \")\" where a number was expected, in residue ( FIRST [LAST] { "
       "QUERY } SIZE [theo] ... ) of line 1."},
      {"notes\nresidue ( A1 { } 1\n\nconnect ( A1 A2 { } 1 )",
       "Parse error at line 4.\n"
       "line 4, column 1: found the keyword \"connect\" where an integer, a residue (A12) or \")\" "
       "was expected, in residue ( FIRST [LAST] { QUERY } SIZE [theo] ... ) of line 2."},
      {"notes\n  XIX ( 1 )",
       "Parse error at line 2.\nline 2, column 7: found \"(\" where \"=\" was expected."},
      {"note ( \"open", "End Of File found in string."},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.script);
    EXPECT_EQ(p.error, c.error) << "script: " << c.script;
  }
}

TEST(Grammar, StatementsBeforeAnErrorStayForTheShell)
{
  Parsed p = parse("notes version residue ( A1 { a b } 1 ) quit");
  EXPECT_EQ(p.error.substr(0, p.error.find('\n')), "Parse error at line 1.");
  EXPECT_EQ(p.shown, "notes\nversion\n");
}

// The parse stack has 200 entries: a residue item holds 8 of them below its query
// expression and every open parenthesis one more, until it is closed.
TEST(Grammar, QueryNestingIsBoundByTheParseStack)
{
  auto nested = [](int depth) {
    return "residue ( A1 { " + std::string(depth, '(') + "x" + std::string(depth, ')') + " } 1 )";
  };
  Parsed deepest = parse(nested(189));
  EXPECT_EQ(deepest.error, "");
  EXPECT_EQ(deepest.shown, "residue (A1 { x } 1)\n");
  Parsed tooDeep = parse(nested(190));
  EXPECT_EQ(tooDeep.error, "Parse error at line 1.");
  // The stack is bounded by nesting only, not by the length of a list or a script.
  std::string longList = "residue (";
  for (int i = 1; i <= 2000; ++i)
    longList += " " + std::to_string(i) + " { a && b } 1";
  longList += " )";
  Parsed lists = parse(longList + longList);
  EXPECT_EQ(lists.error, "");
  ASSERT_NE(lists.statements, nullptr);
  EXPECT_EQ(lists.statements->size(), 2u);
}

// Interactive input through an input object that counts what the scanner took from it.
class StringInput : public CTslInput {
public:
  explicit StringInput(std::string text) : mText(std::move(text)) {}
  int nextChar() override
  {
    if (mTaken >= mText.size())
      return -1;
    return static_cast<unsigned char>(mText[mTaken++]);
  }
  size_t taken() const { return mTaken; }

private:
  std::string mText;
  size_t mTaken = 0;
};

class InteractiveParse : public ::testing::Test {
protected:
  void start(const std::string& text)
  {
    mInput = std::make_unique<StringInput>(text);
    gInteractive = true;
    gCurrentInput = mInput.get();
    gLineNumber = 1;
    TslScannerPushInput(stdin);
  }
  void TearDown() override
  {
    TslScannerPopInput();
    gInteractive = false;
    gCurrentInput = nullptr;
  }
  // One parse: the statements it gave, or the error that ended it.
  std::string next()
  {
    std::string shown;
    try {
      yyparse();
      for (const auto& statement : *gStatementList) {
        std::ostringstream os;
        statement->display(os);
        shown += os.str();
      }
    } catch (CParserException& e) {
      shown = e.GetMessage();
    } catch (CLexerException& e) {
      shown = e.GetMessage();
    }
    delete gStatementList;
    gStatementList = nullptr;
    return shown;
  }

  std::unique_ptr<StringInput> mInput;
};

TEST_F(InteractiveParse, EndsWithTheStatementWithoutReadingFurther)
{
  start("quit version");
  EXPECT_EQ(next(), "quit");
  // The scanner took the blank that ends the keyword, nothing of the next statement.
  EXPECT_LE(mInput->taken(), 6u);
  EXPECT_EQ(next(), "version");
  EXPECT_EQ(next(), "");
}

TEST_F(InteractiveParse, StatementEndingInAParenthesisLeavesTheRest)
{
  start("note ( \"a\" )notes");
  EXPECT_EQ(next(), "note (\"a\")");
  // At most the first character of the next statement, not its whole token.
  EXPECT_LE(mInput->taken(), 13u);
  EXPECT_EQ(next(), "notes");
}

TEST_F(InteractiveParse, AnErrorLeavesTheScannerInItsInitialState)
{
  // The error stands inside a query block; the next line is read as script again.
  start("residue ( A1 { a b\nnotes\n");
  EXPECT_EQ(next(), "Parse error at line 1.\nline 1, column 18: found the name b where \"}\" was "
                    "expected, in residue ( FIRST [LAST] { QUERY } SIZE [theo] ... ) of line 1.");
  EXPECT_EQ(next(), "notes");
  EXPECT_EQ(next(), "");
}

TEST_F(InteractiveParse, ScanningResumesAfterTheFailingCharacter)
{
  start("notes ; version");
  EXPECT_EQ(next(), "notes");
  EXPECT_EQ(next(), "Token error: invalid character ; at line 1.");
  EXPECT_EQ(next(), "version");
}

} // namespace

namespace {
// One of every statement and option, with every kind of value the parser builds.
const char* const kEveryForm =
    "sequence ( r A1 GGCA UU ) residue ( A1 A4 { file ( \"x\" ) a && ! ( b || c / e ) } 10 % T "
    "5 { } 3 ) connect ( A1 A2 { s } 3 ) pair ( 1 20 { p } 5 ) new_tag ( res \"t\" { a } { b } )\n"
    "add_pdb ( \"a\" \"b\" tfo_cutoff 0.3 confo_cutoff 2 \"c\" )\n"
    "g = backtrack ( h ( A1 A2 ) place ( A2 A3 'k' ) ) c = cache ( g rmsd ( 1 align all ) )\n"
    "l = library ( file_pdb ( \"m\" ) clustered ( 2.5 angstroms base_only no_hydrogen ) "
    "strip ( A1 A2 ) change_id ( \"A\" , \"B\" ) ) m = library ( pdb \"p\" clustered ( 3 ) )\n"
    "s = sprout ( A1 - A9 sec_struct ( 1 ) stem_cg_au_residue { a } 1 loop_connect { b } 2 % "
    "mfold_epc ( 5 % ) mfold_win ( 3 ) mfold_output ( \"o\" ) ) u = sprout ( 1 - 9 )\n"
    "explore ( g rmsd ( 2 ) pdb ( \"o\" ) zipped ) exploreLV ( g file_bin ( \"b\" zipped ) "
    "time_limit ( 1 hr 2 sec 0.5 min 1 d ) backtrack_size ( 1 2 ) )\n"
    "restore ( \"s\" socket_bin ( \"h\" 1 \"m\" ) ) adjacency ( g 1 2 ) "
    "angle ( A1:P A2:C1' A3:1H5* 1 2 ) res_clash ( g vdw_distance 2 pse_only ) "
    "cycle ( A1 A2 3 4 ) distance ( A1:P A2:N1 1 2.5 ) relation ( A1 A2 { x } ) "
    "torsion ( 1:a 2:b 3:c 4:e 1 2 ) display_fg ( g ) note ( \"n\" ) remark ( \"r\" ) "
    "notes reset reset_db version quit source ( \"f\" )\n";

// Parses text in interactive mode to its end, one statement at a time; the statements made.
size_t parseInteractively(const std::string& text)
{
  StringInput input(text);
  gInteractive = true;
  gCurrentInput = &input;
  gLineNumber = 1;
  TslScannerPushInput(stdin);
  size_t statements = 0;
  for (bool more = true; more;) {
    more = input.taken() < text.size();
    try {
      yyparse();
    } catch (CParserException&) {
    } catch (CLexerException&) {
    }
    if (gStatementList)
      statements += gStatementList->size();
    delete gStatementList;
    gStatementList = nullptr;
  }
  TslScannerPopInput();
  gInteractive = false;
  gCurrentInput = nullptr;
  return statements;
}
} // namespace

// Whatever token or end of input a statement breaks off at, the parse frees every value it
// holds and leaves the scanner fit for the next parse (the sanitiser checks the freeing).
TEST(Grammar, ErrorsAnywhereFreeWhatWasBuilt)
{
  const std::string script = kEveryForm;
  // A "]" inside a query block is echoed; keep it off the test output.
  FILE* savedOut = yyout;
  yyout = std::tmpfile();
  Parsed whole = parse(script);
  ASSERT_EQ(whole.error, "");
  ASSERT_EQ(whole.statements->size(), 31u);
  EXPECT_EQ(parseInteractively(script), 31u);
  for (size_t at = 0; at < script.size(); ++at) {
    std::string broken = script;
    broken.insert(at, " ] ");
    for (const std::string& text : {script.substr(0, at), broken}) {
      Parsed p = parse(text);
      if (!p.error.empty()) {
        // The statements completed before the error stay in the list for the shell.
        ASSERT_NE(p.statements, nullptr) << text;
        EXPECT_LE(p.statements->size(), 31u) << text;
      }
      EXPECT_LE(parseInteractively(text), 31u) << text;
    }
  }
  std::fclose(yyout);
  yyout = savedOut;
}
