// The two message classes of the script front end: scanner errors and parser errors.
#ifndef TESSEL_TSLEXCEPTIONS_H
#define TESSEL_TSLEXCEPTIONS_H

#include "tesselscript/TslMessage.h"

struct TslLexerTag;
struct TslParserTag;

// Thrown by the scanner (malformed input); carries the line for invalid characters.
using CLexerException = TslMessage<TslLexerTag>;
// Thrown by the parser ("Parse error at line N.", "Invalid sequence type.").
using CParserException = TslMessage<TslParserTag>;

#endif
