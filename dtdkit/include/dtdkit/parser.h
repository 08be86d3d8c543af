// The XML parser: its input, tree, events, scanner globals and syntax-error reporting.
#ifndef DTDKIT_PARSER_H
#define DTDKIT_PARSER_H

#include "dtdkit/constraints.h"
#include "dtdkit/dtdkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The input of the next dtdkitparse (a file or gzip input stream), set by the caller. */
extern dtdkitINPUTSTREAM* dtdkitin;
/* The line counted by the scanner for syntax-error messages: 1 at start, counts on
 * across documents (the library never resets it). */
extern int dtdkitLineNo;
/* Non-zero while an external DTD subset is read; nothing sets it, so declarations carry
 * 0. Cleared at the start of every document. */
extern int isExtern;

/* The Document of the last successful parse, NULL after any failed one. The caller owns
 * it and frees it with dtdkitdelete; a new parse forgets (does not free) the previous
 * tree, so a caller takes it before parsing again. */
extern dtdkitOBJECT* dtdkitast;

/* The look-ahead token and the syntax-error count of the current parse. */
extern int dtdkitchar;
extern int dtdkitnerrs;

/* Parses one document from dtdkitin into dtdkitast, firing the registered events.
 * 0: the document was read whole and dtdkitast holds its tree.
 * 1: a syntax error (reported as "parse error" under bit 4), or the scanner could not go
 *    on (a read error, exhausted memory, a malformed end tag, an entity that refers to
 *    itself or expands beyond the limits); dtdkitast is NULL.
 * 2: a well-formedness failure found by a parser action (mismatched end tag, repeated
 *    attribute, "<" in an attribute value, a bad entity reference in an attribute
 *    value, a bad standalone value or content model) or a parser stack beyond
 *    10000 entries; dtdkitast is NULL.
 * Every parse starts the scanner afresh; records built by a failed parse are freed, and
 * the entities a document declares are forgotten when its parse ends. Events fired
 * before a failure stay fired. */
int dtdkitparse(void);
/* The syntax-error reporter: "dtdkit:%d:%s\n" with dtdkitLineNo under bit 4; returns 1. */
int dtdkiterror(const char* message);
/* The next token of the scanner (0 at the end of the input); used by dtdkitparse. */
int dtdkitlex(void);

/* Makes `text` the next input of the scanner, before anything not yet scanned; NULL
 * does nothing. Pushed texts are bounded like entity expansions (see dtdkitparse). */
void dtdkitUnputString(const char* text);
/* Hooks before a PI target and before a character reference is used; they do nothing. */
void dtdkitvalidatePITarget(void);
void dtdkitvalidateCharData(void);
/* Remember the current input buffer; make it current again at the end of an external
 * subset (isExtern set) or else discard the unread input; discard the unread input. */
void dtdkitsaveBuffer(void);
void dtdkitswitchToBuffer(void);
void dtdkitflushBuffer(void);

/* Content handlers, one set per process, all NULL at start; NULL removes one. The texts
 * and the attribute List belong to the tree being built: a handler must neither free
 * nor keep them past the parse. The namespace and local name are always NULL. */
typedef void (*dtdkitCharDataContentHandler)(const char* text, int start, int length);
typedef void (*dtdkitDocumentContentHandler)(void);
typedef void (*dtdkitStartElementContentHandler)(const char* ns, const char* localName,
                                                 const char* name, dtdkitOBJECT* attributes);
typedef void (*dtdkitEndElementContentHandler)(const char* ns, const char* localName,
                                               const char* name);

void dtdkitsetCharDataContentHandler(dtdkitCharDataContentHandler handler);
void dtdkitsetDocumentContentHandler(dtdkitDocumentContentHandler start,
                                     dtdkitDocumentContentHandler end);
void dtdkitsetElementContentHandler(dtdkitStartElementContentHandler start,
                                    dtdkitEndElementContentHandler end);

/* Call the registered handler, or do nothing. */
void dtdkitcallCharDataContentHandler(const char* text, int start, int length);
void dtdkitcallStartDocumentContentHandler(void);
void dtdkitcallEndDocumentContentHandler(void);
void dtdkitcallStartElementContentHandler(const char* ns, const char* localName, const char* name,
                                          dtdkitOBJECT* attributes);
void dtdkitcallEndElementContentHandler(const char* ns, const char* localName, const char* name);

#ifdef __cplusplus
}
#endif

#endif
