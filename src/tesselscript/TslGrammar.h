// The parser of the modelling script as the shells call it.
#ifndef TESSEL_TSLGRAMMAR_H
#define TESSEL_TSLGRAMMAR_H

#include "tesselscript/TslOwn.h"
#include "tesselscript/TslPStruct.h"

// The statements of the last parse, in script order; null between runs of a shell. Every
// parse makes a new list, which then belongs to the shell that started the parse.
extern TslList<TslPStruct>* gStatementList;

// Parses from the scanner's current input: the whole input in script mode, one statement
// (or none at the end of input) in interactive mode. Returns 0; every error leaves by
// CLexerException or CParserException, with the scanner back in its initial state.
int yyparse();
// The parser's error hook: throws CParserException "Parse error at line N.". A syntax error
// adds a second line: the line and column of the token found, the token, what was expected
// where the grammar can say it, and the statement it breaks with its syntax.
[[noreturn]] void yyerror(const char* text);

// The syntax of a statement as the messages and the reference write it: its keyword ("=" for
// the assignment) and its form. The table ends with a null keyword.
struct TslStatementSyntax {
  const char* keyword;
  const char* syntax;
};
extern const TslStatementSyntax kTslStatementSyntax[];

#endif
