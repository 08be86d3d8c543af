// The process-wide entity tables: general, parameter and unparsed entities.
#ifndef DTDKIT_REFERENCETABLES_H
#define DTDKIT_REFERENCETABLES_H

#include "dtdkit/dtdkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reference tables (name String -> String with the replacement text) made by dtdkitinit
 * and freed by dtdkitdestroy; NULL before. The first entry stored under a name stays.
 * GERTable starts with the five predefined entities; binding a document to a compiled-in
 * DTD replaces GERTable and UETable with copies of the DTD's own (only UETable's keys
 * are used). */
extern dtdkitOBJECT* GERTable;
extern dtdkitOBJECT* PERTable;
extern dtdkitOBJECT* UETable;

/* A new table holding amp, lt, gt, apos and quot; NULL after "Out of Memory". */
dtdkitOBJECT* dtdkitnewGEReferenceTable(void);
/* A new empty table; NULL after "Out of Memory". */
dtdkitOBJECT* dtdkitnewPEReferenceTable(void);

/* The replacement text of a general or parameter entity, "" when undeclared (never
 * NULL); the text belongs to the table. */
const char* dtdkitgetGEntity(const char* name);
const char* dtdkitgetPEntity(const char* name);
/* Declares an internal entity with a copy of `text`; the first declaration of a name
 * wins. A NULL name (or text) does nothing. */
void dtdkitputGEntity(const char* name, const char* text);
void dtdkitputPEntity(const char* name, const char* text);

/* The byte a character reference stands for: the low 8 bits of `code`, as a signed char
 * value (200 gives -56). */
int dtdkitgetCharacterReferenceTable(int code);

#ifdef __cplusplus
}
#endif

#endif
