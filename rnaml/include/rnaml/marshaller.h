// The RNAML marshaller: a record tree printed as an RNAML document.
#ifndef RNAML_MARSHALLER_H
#define RNAML_MARSHALLER_H

#include "rnaml/rnaml.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The settings record (kind Marshaller) comes from rnamlnewMarshaller, which also
 * registers the compiled-in DTD (rnamlinit); clone, delete, is and equals as for every
 * kind. */

/* Store the flag and return it; 0 for a record of another kind (nothing stored). */
int rnamlsetMarshallerValidating(rnamlOBJECT* marshaller, int validating);
int rnamlsetMarshallerFormatted(rnamlOBJECT* marshaller, int formatted);

/* Prints the document of `root` (an Rnaml record, left unchanged) on a dtdkit print
 * stream: compact, or indented when formatted is set; validated first against the
 * compiled-in DTD when validating is set (findings reported as dtdkitUserOptions says,
 * never a reason not to print). 0 when the document was printed and the stream shows no
 * error; -1 otherwise: errno EINVAL and nothing printed for bad arguments, nothing
 * printed when the tree cannot be built (the conversion reported why). */
int rnamlmarshallMarshallerStream(rnamlOBJECT* marshaller, rnamlOBJECT* root,
                                  dtdkitOUTPUTSTREAM* printStream);
/* The same on an open FILE, which stays open and is not flushed. */
int rnamlmarshallMarshaller(rnamlOBJECT* marshaller, rnamlOBJECT* root, FILE* file);

#ifdef __cplusplus
}
#endif

#endif
