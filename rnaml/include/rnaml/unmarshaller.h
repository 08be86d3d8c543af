// The RNAML unmarshaller: a record tree built from a document while dtdkit parses it.
#ifndef RNAML_UNMARSHALLER_H
#define RNAML_UNMARSHALLER_H

#include "rnaml/rnaml.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The settings record (kind Unmarshaller) comes from rnamlnewUnmarshaller, which also
 * switches on, for the rest of the process, dtdkit's reports of validity and
 * well-formedness failures (bits 1 and 2 of dtdkitUserOptions) and registers the
 * compiled-in DTD (rnamlinit); clone, delete, is and equals as for every kind. */

/* Stores the flag and returns it; 0 for a record of another kind (nothing stored). */
int rnamlsetUnmarshallerValidating(rnamlOBJECT* unmarshaller, int validating);

/* Reads one document from a dtdkit input stream (file or gzip) and returns its root
 * Rnaml record, owned by the caller; NULL (errno EINVAL) for bad arguments, and NULL for
 * a document that does not parse whole (syntax or well-formedness failure, truncation,
 * read error) or whose elements stand where RNAML puts none. With validating set, the
 * tree is checked against the compiled-in DTD; findings are reported on standard error
 * and never make the result NULL. The document can name no file to be opened: only the
 * compiled-in DTD is used. Uses dtdkit's process-wide parser: one unmarshalling at a
 * time, in one thread; the handlers are registered for its duration only. */
rnamlOBJECT* rnamlunmarshallUnmarshallerStream(rnamlOBJECT* unmarshaller, dtdkitINPUTSTREAM* input);
/* The same from an open FILE, which stays open where the parser stopped. */
rnamlOBJECT* rnamlunmarshallUnmarshaller(rnamlOBJECT* unmarshaller, FILE* file);

/* The parser's content handlers and the state they share. */
void rnamlSetHandlers(void);
void rnamlCharDatContentHandler(const char* text, int start, int length);
void rnamlStartDocumentContentHandler(void);
void rnamlEndDocumentContentHandler(void);
void rnamlStartElementContentHandler(const char* ns, const char* localName, const char* name,
                                     dtdkitOBJECT* attributes);
void rnamlEndElementContentHandler(const char* ns, const char* localName, const char* name);
/* Abandons the document: frees every open record, unregisters the handlers. */
void rnamlStopHandlers(void);
/* The root of the document being read, once its end tag was handled; NULL before. */
rnamlOBJECT* rnamlgetRoot(void);

/* A new Map from each attribute's name to a copy of its value (Strings); NULL when the
 * argument is no list. */
dtdkitOBJECT* rnamlmapAttributes(dtdkitOBJECT* attributes);
/* Copies "comment" into the head and appends each of "reference-ids", "analysis-ids"
 * and "database-ids", whole, as one entry of its list. */
void rnamladdObjectAttributes(rnamlOBJECT* record, dtdkitOBJECT* map);

#ifdef __cplusplus
}
#endif

#endif
