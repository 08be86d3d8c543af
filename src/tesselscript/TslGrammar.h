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
// The parser's error hook: throws CParserException "Parse error at line N.".
[[noreturn]] void yyerror(const char* text);

#endif
