// The compiled-in RNAML 1.1 DTD: dtdkit's three tables of it, and its text.
#ifndef RNAML_DTD_H
#define RNAML_DTD_H

#include "dtdkit/dtdkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The validator structure: a Map from each of the 124 element names to Pair(content
 * model, attribute Map of Pair(type, default)), handing back the declarations in DTD
 * order (rnaml first). New, owned by the caller (rnamlinit hands it to dtdkit). */
dtdkitOBJECT* buildrnaml_1_1Ast(void);
/* The general-entity table: the five predefined entities. */
dtdkitOBJECT* buildrnaml_1_1GERTable(void);
/* The unparsed-entity map: empty. */
dtdkitOBJECT* buildrnaml_1_1UEM(void);
/* The same declarations as DTD text (<!ELEMENT ...> and <!ATTLIST ...>), for tools that
 * read DTD files; a new text the caller frees, NULL on exhausted memory. */
char* buildrnaml_1_1Text(void);

#ifdef __cplusplus
}
#endif

#endif
