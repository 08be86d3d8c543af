// The script scanner: token classes and keywords, line counting, literals, query blocks and
// lexical errors, read through yylex from an in-memory script.
#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslParser.hpp"
#include "tesselscript/TslScanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

extern FILE* yyout; // where the scanner echoes what it skips in a query block

namespace {

const std::map<int, std::string>& tokenNames()
{
  static const std::map<int, std::string> names = {
      {',', ","},
      {':', ":"},
      {'-', "-"},
      {'[', "["},
      {']', "]"},
      {'%', "%"},
      {'(', "("},
      {')', ")"},
      {'=', "="},
      {'/', "/"},
      {'!', "!"},
      {'{', "{"},
      {'}', "}"},
      {TOK_OR, "||"},
      {TOK_AND, "&&"},
      {TOK_RESIDUE, "residue"},
      {TOK_SEC, "sec"},
      {TOK_THEO, "theo"},
      {TOK_DAYS, "days"},
      {TOK_PDB, "pdb"},
      {TOK_ANGSTROMS, "angstroms"},
      {TOK_HR, "hr"},
      {TOK_MIN, "min"},
      {TOK_NOTES, "notes"},
      {TOK_NOTE, "note"},
      {TOK_QUIT, "quit"},
      {TOK_EXPLORE_LV, "exploreLV"},
      {TOK_EXPLORE, "explore"},
      {TOK_FILE, "file"},
      {TOK_ANY, "any"},
      {TOK_RES, "res"},
      {TOK_RES_CLASH, "res_clash"},
  };
  return names;
}

struct Scanned {
  std::string tokens; // one word per token, values after a blank, separated by " | "
  std::string error;  // message of the first lexical error, if any
  std::string echo;   // what the scanner wrote out
  int lines = 0;
};

std::string describe(int code)
{
  std::ostringstream os;
  switch (code) {
  case TOK_INTEGER:
    os << "INTEGER " << tsl_lval.ival;
    return os.str();
  case TOK_FLOAT:
    os << "FLOAT " << tsl_lval.fval;
    return os.str();
  case TOK_RESID:
  case TOK_DIGIT_ATOM:
  case TOK_IDENT:
  case TOK_QUOTE:
  case TOK_STRING: {
    static const std::map<int, const char*> kinds = {{TOK_RESID, "RESID"},
                                                     {TOK_DIGIT_ATOM, "DIGIT_ATOM"},
                                                     {TOK_IDENT, "IDENT"},
                                                     {TOK_QUOTE, "QUOTE"},
                                                     {TOK_STRING, "STRING"}};
    os << kinds.at(code) << " " << *tsl_lval.text;
    delete tsl_lval.text;
    return os.str();
  }
  default: {
    auto found = tokenNames().find(code);
    if (found != tokenNames().end())
      return found->second;
    os << "#" << code;
    return os.str();
  }
  }
}

// Scans the whole input in script mode; after an invalid character it goes on, as the
// scanner resumes after that character, and it stops at the end of input.
Scanned scan(const std::string& input)
{
  Scanned result;
  FILE* in = std::tmpfile();
  FILE* echo = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  FILE* savedOut = yyout;
  yyout = echo;
  gInteractive = false;
  gLineNumber = 1;
  TslScannerPushInput(in);
  for (int guard = 0; guard < 1000; ++guard) {
    try {
      int code = yylex();
      if (code == 0)
        break;
      if (!result.tokens.empty())
        result.tokens += " | ";
      result.tokens += describe(code);
    } catch (CLexerException& e) {
      if (result.error.empty())
        result.error = e.GetMessage();
      if (std::string(e.GetMessage()).rfind("End Of File", 0) == 0)
        break;
    }
  }
  result.lines = gLineNumber - 1;
  TslScannerPopInput();
  TslScannerReset();
  yyout = savedOut;
  std::fflush(echo);
  std::rewind(echo);
  for (int c; (c = std::fgetc(echo)) != EOF;)
    result.echo += static_cast<char>(c);
  std::fclose(echo);
  std::fclose(in);
  return result;
}

struct TokenCase {
  const char* input;
  const char* tokens;
};

TEST(Scanner, TokenClassesAndKeywords)
{
  const TokenCase cases[] = {
      // Keywords are exact words; more name characters make a name.
      {"residue Residue residue2 residues",
       "residue | IDENT Residue | IDENT residue2 | IDENT residues"},
      // Alternative forms give the token of the first form.
      {"sec seconds theo t T days d pdb fileName_pdb",
       "sec | sec | theo | theo | theo | days | days | pdb | pdb"},
      {"angstroms Angstroms angstrom Angstrom hr hours min minutes",
       "angstroms | angstroms | angstroms | angstroms | hr | hr | min | min"},
      {"exploreLV explore res res_clash note notes",
       "exploreLV | explore | res | res_clash | note | notes"},
      // Words that are keywords only inside a query block are names outside.
      {"file any", "IDENT file | IDENT any"},
      // d and t are keywords alone, residue ids with digits.
      {"d1 t1 T12 b3", "RESID d1 | RESID t1 | RESID T12 | RESID b3"},
      // A leading minus joins a number or a name; alone it is punctuation.
      {"-5 -x - 7", "INTEGER -5 | IDENT -x | - | INTEGER 7"},
      // Residue ids against names.
      {"A1 A1' A1.b AB12 A1-A10", "RESID A1 | IDENT A1' | IDENT A1.b | IDENT AB12 | IDENT A1-A10"},
      // A range needs blanks around its minus.
      {"1-10 A1 - A10", "INTEGER 1 | INTEGER -10 | RESID A1 | - | RESID A10"},
      // Atoms that start with a digit.
      {"1H5* 2HO2 1ABC2 12A3 C1' N1",
       "DIGIT_ATOM 1H5* | DIGIT_ATOM 2HO2 | INTEGER 1 | IDENT ABC2 | INTEGER 12 | RESID A3 | "
       "IDENT C1' | RESID N1"},
      // Floats have a point and no exponent.
      {"1.5e3 5. -0.25 3", "FLOAT 1.5 | RESID e3 | FLOAT 5 | FLOAT -0.25 | INTEGER 3"},
      // Out-of-range integers saturate.
      {"99999999999 -99999999999", "INTEGER 2147483647 | INTEGER -2147483648"},
      {"<x> _a g_1*", "IDENT <x> | IDENT _a | IDENT g_1*"},
      {", : [ ] % ( ) = / || && !", ", | : | [ | ] | % | ( | ) | = | / | || | && | !"},
      {"notes // residue ( \r\nquit", "notes | quit"},
      // No escape is decoded; a quote keeps double quotes and backslashes as text.
      {"\"a\\\"b\" 'x\"y\\' \"\"", "STRING a\\\"b | QUOTE x\"y\\ | STRING "},
      {"'g 1' \"two\nlines\"", "QUOTE g 1 | STRING two\nlines"},
  };
  for (const TokenCase& c : cases) {
    Scanned s = scan(c.input);
    EXPECT_EQ(s.tokens, c.tokens) << "input: " << c.input;
    EXPECT_EQ(s.error, "") << "input: " << c.input;
    EXPECT_EQ(s.echo, "") << "input: " << c.input;
  }
}

TEST(Scanner, QueryBlockVocabulary)
{
  struct Case {
    const char* input;
    const char* tokens;
    const char* echo;
  } cases[] = {
      {"{ file ( \"f.lbl\" ) any }", "{ | file | ( | STRING f.lbl | ) | any | }", ""},
      // Keywords of the script are plain words here, numbers are names.
      {"{ residue d 12 -3 files } d",
       "{ | IDENT residue | IDENT d | IDENT 12 | IDENT -3 | IDENT files | } | days", ""},
      {"{ ! a / b && c || d }", "{ | ! | IDENT a | / | IDENT b | && | IDENT c | || | IDENT d | }",
       ""},
      // Characters that start no query token are echoed and skipped.
      {"{ x* a:b , & | [=] {. }", "{ | IDENT x | IDENT a | IDENT b | }", "*:,&|[=]{."},
      {"{ a // } b\n }", "{ | IDENT a | }", ""},
  };
  for (const Case& c : cases) {
    Scanned s = scan(c.input);
    EXPECT_EQ(s.tokens, c.tokens) << "input: " << c.input;
    EXPECT_EQ(s.echo, c.echo) << "input: " << c.input;
    EXPECT_EQ(s.error, "") << "input: " << c.input;
  }
}

TEST(Scanner, CountsLineEnds)
{
  const struct {
    const char* input;
    int lines;
  } cases[] = {
      {"notes", 0},
      {"notes\nnotes\n", 2},
      // CR LF is one line end, as is a lone CR, in the initial and the query state.
      {"notes\r\nnotes\r\n", 2},
      {"{ a\r\nb }\r", 2},
      {"notes\r\rnotes\n\r", 4},
      // Inside strings and quoted names only LF counts.
      {"\"a\r\nb\nc\"", 2},
      {"'a\r\nb'", 1},
      // A CR inside a comment belongs to the comment.
      {"// x\r\n", 1},
  };
  for (const auto& c : cases) {
    Scanned s = scan(c.input);
    EXPECT_EQ(s.lines, c.lines) << "input: " << c.input;
    EXPECT_EQ(s.error, "") << "input: " << c.input;
  }
}

TEST(Scanner, LexicalErrors)
{
  const struct {
    std::string input;
    const char* tokens; // what is read before and, for invalid characters, after the error
    const char* error;
  } cases[] = {
      {"a;b", "IDENT a | IDENT b", "Token error: invalid character ; at line 1."},
      {"notes\n\r#", "notes", "Token error: invalid character # at line 3."},
      {"}", "", "Token error: invalid character } at line 1."},
      {".5", "INTEGER 5", "Token error: invalid character . at line 1."},
      {"a & b", "IDENT a | IDENT b", "Token error: invalid character & at line 1."},
      {"a | b", "IDENT a | IDENT b", "Token error: invalid character | at line 1."},
      {"\x7f", "", "Token error: invalid character \x7f at line 1."},
      {"\xc3\xa9", "", "Token error: invalid character \xc3 at line 1."},
      {"notes \"never closed\n", "notes", "End Of File found in string."},
      {"'never closed", "", "End Of File found in quote."},
      {"{ a \"b\" ", "{ | IDENT a | STRING b", "End Of File found in queries."},
      // A zero byte is refused wherever it stands.
      {std::string("a\0b", 3), "IDENT a | IDENT b",
       "Token error: invalid character \\0 at line 1."},
      {std::string("\n\"a\0b\"", 6), "STRING ab", "Token error: invalid character \\0 at line 2."},
      {std::string("'\0'", 3), "QUOTE ", "Token error: invalid character \\0 at line 1."},
      {std::string("{ \0 }", 5), "{ | }", "Token error: invalid character \\0 at line 1."},
      // Also inside a comment, which is skipped whole before the error is reported.
      {std::string("notes // a\0b\nquit", 17), "notes | quit",
       "Token error: invalid character \\0 at line 1."},
      {std::string("{ a // \0 }\n b }", 15), "{ | IDENT a | IDENT b | }",
       "Token error: invalid character \\0 at line 1."},
  };
  for (const auto& c : cases) {
    Scanned s = scan(c.input);
    EXPECT_EQ(s.tokens, c.tokens) << "input: " << c.input;
    EXPECT_EQ(s.error, c.error) << "input: " << c.input;
  }
}

TEST(Scanner, BackslashBeforeLineEndIsEchoedAndDropped)
{
  Scanned s = scan("\"a\\\nb\"");
  EXPECT_EQ(s.tokens, "STRING a\nb");
  EXPECT_EQ(s.echo, "\\");
  EXPECT_EQ(s.lines, 1);
}

TEST(Scanner, LiteralsOfAnyLengthAreReadWhole)
{
  const std::string longText(100000, 'x');
  for (const char* quote : {"\"", "'"}) {
    Scanned s = scan(std::string(quote) + longText + quote + " notes");
    const char* kind = quote[0] == '"' ? "STRING " : "QUOTE ";
    EXPECT_EQ(s.tokens, kind + longText + " | notes");
  }
  // A name longer than the script block size is still one token.
  Scanned s = scan(longText + " notes");
  EXPECT_EQ(s.tokens, "IDENT " + longText + " | notes");
}

TEST(Scanner, EveryKeywordFormIsAKeyword)
{
  const char* forms =
      "add_pdb adjacency align all angle angstroms Angstroms angstrom Angstrom backbone_only "
      "backtrack backtrack_size base_only cache change_id clustered confo_cutoff connect cycle "
      "days d display_fg distance explore exploreLV file_bin file_pdb file_rnaml fixed_distance "
      "hr hours library loop_connect loop_residue mfold_epc mfold_output mfold_win min minutes "
      "new_tag no_hydrogen note notes pair pdb fileName_pdb place pse_only quit relation remark "
      "res res_clash reset reset_db residue restore rmsd sec seconds sec_struct sequence "
      "socket_bin source sprout stem_cg_au_pair stem_cg_au_residue stem_connect stem_gu_pair "
      "stem_gu_residue strip tfo tfo_cutoff theo t T time_limit torsion vdw_distance version "
      "zipped";
  FILE* in = std::tmpfile();
  std::fputs(forms, in);
  std::rewind(in);
  gInteractive = false;
  TslScannerPushInput(in);
  int count = 0;
  std::set<int> codes;
  for (int code; (code = yylex()) != 0; ++count) {
    EXPECT_TRUE(code >= TOK_ADD_PDB && code < TOK_FILE) << "form " << count << " is not a keyword";
    codes.insert(code);
  }
  TslScannerPopInput();
  std::fclose(in);
  EXPECT_EQ(count, 81);
  EXPECT_EQ(codes.size(), 71u);
}

} // namespace
