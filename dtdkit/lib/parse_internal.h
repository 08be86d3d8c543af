// What the scanner, parser, validator and constraint sources share (not installed).
#ifndef DTDKIT_PARSE_INTERNAL_H
#define DTDKIT_PARSE_INTERNAL_H

#include "dtdkit/parser.h"

// Starts the scanner afresh: initial state, empty stacks, no buffered input, no pending
// entity; called at the start of every parse.
void dtdkitScannerReset();
// Frees the scanner's buffers (dtdkitdestroy).
void dtdkitScannerRelease();
// Pushes the replacement text of entity `name` (NULL for an anonymous text) in front of
// the unread input. Refuses, ending the scan with a report, an entity that is already
// being expanded, nesting beyond the depth limit or expansion beyond the size limit.
void dtdkitScannerPushEntity(const char* name, const char* text);
// The message of a condition that ended the scan (NULL when none or when it was
// reported already); the parse then fails.
const char* dtdkitScannerFailure();
bool dtdkitScannerFailed();
// Ends the scan after a syntax error: no document can follow the byte that caused it, so
// nothing more is read (an endless stream ends here) and the end of input comes next.
void dtdkitScannerStop();

// Bumped whenever GERTable or UETable is replaced (binding, start-up, shut-down), so
// that a parse can tell its entity table from a new one at the same address.
extern unsigned dtdkitEntityTablesGeneration;

// Frees the parser's spare text runs (dtdkitdestroy).
void dtdkitParserRelease();

// Empties the element types recorded for redeclaration checks.
void dtdkitconstraintsForgetElementTypes();

#endif
