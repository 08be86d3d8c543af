// The parser's entry and error hook, and the bridge from the generated parser to the scanner.
#include "tesselscript/TslGrammar.h"

#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslParser.hpp"
#include "tesselscript/TslScanner.h"

#include <exception>

int tsl_parse();
extern int tsl_nerrs;
int tsl_lex();
void tsl_error(const char* text);
void TslParserFail(std::exception_ptr error);

TslList<TslPStruct>* gStatementList = nullptr;

namespace {
// The first error of the running parse. Nothing is thrown through the generated parser:
// it stops on the error, frees the values it holds, and yyparse throws afterwards.
std::exception_ptr gPending;
} // namespace

void TslParserFail(std::exception_ptr error)
{
  if (!gPending)
    gPending = error;
}

int tsl_lex()
{
  try {
    return yylex();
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
