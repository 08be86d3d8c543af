// The scanner of the modelling script: its process-wide state, the input-object interface
// of interactive reading, and the operations the parser and the shells call.
#ifndef TESSEL_TSLSCANNER_H
#define TESSEL_TSLSCANNER_H

#include <cstdio>
#include <string>

// Where the scanner reads in interactive mode: never more than the input has at hand, so
// that it does not wait for input beyond what the current token needs.
class CTslInput {
public:
  CTslInput() = default;
  CTslInput(const CTslInput&) = default;
  // An input object holds nothing that could be copied.
  virtual CTslInput& operator=(const CTslInput&) { return *this; }
  virtual ~CTslInput() = default;
  // The next character as 0..255, or -1 at the end of input. This base reads one
  // character from gScannerInput.
  virtual int nextChar();
  // Up to size characters into buffer: at least one (waiting for it if need be) and then
  // only what is at hand without waiting. The count, or -1 at the end of input. This base
  // gives the one character of nextChar.
  virtual int nextChars(char* buffer, int size);
};

// The file read in script mode (the scanner's own input file: standard input when it is
// unset at the first read). It follows the scanner's input stack: TslScannerPushInput
// installs a file here and TslScannerPopInput brings the previous one back.
extern FILE*& gScannerInput;
// Statement-at-a-time parsing, with characters taken from gCurrentInput.
extern bool gInteractive;
extern CTslInput* gCurrentInput;
// The line being read, counted as editors do: the first line is 1, and a line ends with an
// LF, a CR LF pair or a lone CR in the initial and query states, with an LF inside a string
// or a quoted name. Each shell counts its own input from 1.
extern int gLineNumber;

// The place and text of the last token read, for the messages of syntax errors: its line and
// column (from 1, each character one column), and the text matched (the opening quote for a
// string or a quoted name).
struct TslTokenPlace {
  int line = 1;
  int column = 1;
  std::string text;
};
extern TslTokenPlace gTokenPlace;

// The next token code (0 at the end of input); the value is left in the parser's
// token value. Throws CLexerException on malformed input. After the end of input the
// scanner has restarted itself on the same input.
int yylex();
// Discards what the scanner has buffered and reads on from file at its current position.
void yyrestart(FILE* file);

// Makes file the scanner input on top of the current one, whose buffered text is kept
// for when TslScannerPopInput brings it back. A shell's input is pushed for its lifetime.
void TslScannerPushInput(FILE* file);
// Drops the top input with whatever it still buffers and goes back to the one below.
void TslScannerPopInput();
// Back to the initial state with an empty state stack; the buffered input stays, so
// scanning goes on right after the text already read. Called after every failed parse.
void TslScannerReset();

#endif
