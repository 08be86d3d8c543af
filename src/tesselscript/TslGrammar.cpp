// The parser's entry and error hook, and the bridge from the generated parser to the scanner.
#include "tesselscript/TslGrammar.h"

#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslParser.hpp"
#include "tesselscript/TslScanner.h"

#include <cstring>
#include <exception>
#include <string>

int tsl_parse();
extern int tsl_nerrs;
int tsl_lex();
void tsl_error(const char* text);
void TslParserFail(std::exception_ptr error);

TslList<TslPStruct>* gStatementList = nullptr;

const TslStatementSyntax kTslStatementSyntax[] = {
    {"sequence", "sequence ( r FIRST LETTERS )"},
    {"=", "NAME = backtrack ( ... ) | cache ( ... ) | library ( ... ) | sprout ( ... )"},
    {"residue", "residue ( FIRST [LAST] { QUERY } SIZE [theo] ... )"},
    {"connect", "connect ( FROM TO { QUERY } SIZE ... )"},
    {"pair", "pair ( FIRST SECOND { QUERY } SIZE ... )"},
    {"explore", "explore ( GENERATOR [rmsd ( ... )] [OUTPUT] )"},
    {"exploreLV", "exploreLV ( GENERATOR [rmsd ( ... )] [OUTPUT] [time_limit ( DURATION ... )] "
                  "[backtrack_size ( INTEGER INTEGER )] )"},
    {"restore", "restore ( \"FILE\" [OUTPUT] )"},
    {"source", "source ( \"FILE\" )"},
    {"adjacency", "adjacency ( GENERATOR MIN MAX )"},
    {"angle", "angle ( RES:ATOM RES:ATOM RES:ATOM MIN MAX ... )"},
    {"res_clash", "res_clash ( GENERATOR [fixed_distance | vdw_distance] DISTANCE [ATOMS] "
                  "[no_hydrogen] )"},
    {"cycle", "cycle ( FIRST SECOND INTEGER REPEAT ... )"},
    {"distance", "distance ( RES:ATOM RES:ATOM MIN MAX ... )"},
    {"relation", "relation ( FIRST SECOND { QUERY } ... )"},
    {"torsion", "torsion ( RES:ATOM RES:ATOM RES:ATOM RES:ATOM MIN MAX ... )"},
    {"new_tag", "new_tag ( res | tfo \"NAME\" { QUERY } ... )"},
    {"add_pdb", "add_pdb ( [tfo_cutoff NUMBER] [confo_cutoff NUMBER] \"FILE\" ... ... )"},
    {"display_fg", "display_fg ( GENERATOR )"},
    {"note", "note ( \"TEXT\" )"},
    {"notes", "notes"},
    {"remark", "remark ( \"TEXT\" )"},
    {"reset", "reset"},
    {"reset_db", "reset_db"},
    {"version", "version"},
    {"quit", "quit"},
    {nullptr, nullptr},
};

namespace {
// The first error of the running parse. Nothing is thrown through the generated parser:
// it stops on the error, frees the values it holds, and yyparse throws afterwards.
std::exception_ptr gPending;

// The token that begins each statement; "=" stands for the assignment, after its name.
const struct {
  int token;
  const char* keyword;
} kStatementTokens[] = {
    {TOK_SEQUENCE, "sequence"},
    {'=', "="},
    {TOK_RESIDUE, "residue"},
    {TOK_CONNECT, "connect"},
    {TOK_PAIR, "pair"},
    {TOK_EXPLORE, "explore"},
    {TOK_EXPLORE_LV, "exploreLV"},
    {TOK_RESTORE, "restore"},
    {TOK_SOURCE, "source"},
    {TOK_ADJACENCY, "adjacency"},
    {TOK_ANGLE, "angle"},
    {TOK_RES_CLASH, "res_clash"},
    {TOK_CYCLE, "cycle"},
    {TOK_DISTANCE, "distance"},
    {TOK_RELATION, "relation"},
    {TOK_TORSION, "torsion"},
    {TOK_NEW_TAG, "new_tag"},
    {TOK_ADD_PDB, "add_pdb"},
    {TOK_DISPLAY_FG, "display_fg"},
    {TOK_NOTE, "note"},
    {TOK_NOTES, "notes"},
    {TOK_REMARK, "remark"},
    {TOK_RESET, "reset"},
    {TOK_RESET_DB, "reset_db"},
    {TOK_VERSION, "version"},
    {TOK_QUIT, "quit"},
};

// The statements begun in the running parse, the last two: the one before may still be open
// when the token that fails begins the next.
struct OpenStatement {
  const TslStatementSyntax* syntax = nullptr;
  int line = 0;
  bool done = true;
};
OpenStatement gCurrent, gPrevious;
bool gTokenBeginsStatement = false;
// The line of the last name read: an assignment begins there.
int gNameLine = 0;

const TslStatementSyntax* syntaxOf(const char* keyword)
{
  for (const TslStatementSyntax* s = kTslStatementSyntax; s->keyword; ++s)
    if (std::strcmp(s->keyword, keyword) == 0)
      return s;
  return nullptr;
}

void noteToken(int token)
{
  gTokenBeginsStatement = false;
  for (const auto& t : kStatementTokens)
    if (t.token == token) {
      gPrevious = gCurrent;
      gCurrent = {syntaxOf(t.keyword), token == '=' ? gNameLine : gTokenPlace.line, false};
      gTokenBeginsStatement = token != '=';
      break;
    }
  if (token == TOK_IDENT)
    gNameLine = gTokenPlace.line;
}
} // namespace

void TslStatementDone()
{
  if (!gPrevious.done)
    gPrevious.done = true;
  else
    gCurrent.done = true;
}

void TslSyntaxError(const std::string& found, const std::string& expected)
{
  // The statement that the token breaks: a statement keyword ends the one before it.
  const OpenStatement& open = gTokenBeginsStatement ? gPrevious : gCurrent;
  CParserException error("Parse error at line ");
  error << gLineNumber << ".\nline " << gTokenPlace.line << ", column " << gTokenPlace.column
        << ": found " << found.c_str();
  if (!expected.empty())
    error << " where " << expected.c_str() << " was expected";
  if (!open.done && open.syntax)
    error << ", in " << open.syntax->syntax << " of line " << open.line;
  error << ".";
  TslParserFail(std::make_exception_ptr(error));
}

void TslParserFail(std::exception_ptr error)
{
  if (!gPending)
    gPending = error;
}

int tsl_lex()
{
  try {
    int token = yylex();
    noteToken(token);
    return token;
  } catch (...) {
    TslParserFail(std::current_exception());
    return TOK_LEXERROR;
  }
}

void tsl_error(const char* text)
{
  try {
    yyerror(text);
  } catch (...) {
    TslParserFail(std::current_exception());
  }
}

void yyerror(const char*)
{
  throw CParserException("Parse error at line ") << gLineNumber << ".";
}

int yyparse()
{
  gPending = nullptr;
  gCurrent = gPrevious = OpenStatement();
  gTokenBeginsStatement = false;
  // The generated parser counts errors in a global it never resets.
  tsl_nerrs = 0;
  int result = tsl_parse();
  if (gPending) {
    std::exception_ptr error = gPending;
    gPending = nullptr;
    TslScannerReset();
    std::rethrow_exception(error);
  }
  return result;
}
