// The compiled-in DTD table, the validator and the library's start-up and shut-down.
#ifndef DTDKIT_VALIDATOR_H
#define DTDKIT_VALIDATOR_H

#include "dtdkit/dtdkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A validator structure is a Map from element name (String) to Pair(content
 * model, attribute definitions); the definitions map attribute names (String)
 * to Pair(type, default). The static DTD table maps a DTD name to a Map from version to
 * an entry Pair(structure, Pair(general-entity table, unparsed-entity table)). */
extern dtdkitOBJECT* staticDTDTable;
/* A copy of the structure installed for the current document (empty at start). */
extern dtdkitOBJECT* validatorStructure;

/* Creates the static DTD table and the entity and element tables; later calls do
 * nothing until dtdkitdestroy. Every client calls it before registering or parsing. */
void dtdkitinit(void);
/* Frees every process-wide table and bookkeeping list and the scanner's buffers. */
void dtdkitdestroy(void);

dtdkitOBJECT* dtdkitnewStaticDTDTable(void);
/* Registers a DTD. `name` and `version` (Strings) are consumed: copies are stored and
 * they are freed. `structure` and the two tables are adopted. An existing entry of the
 * same name and version is replaced after a warning on standard error. */
void dtdkitputStaticDTDTable(dtdkitOBJECT* name, dtdkitOBJECT* version, dtdkitOBJECT* structure,
                             dtdkitOBJECT* geTable, dtdkitOBJECT* ueTable);
/* The version Map registered under the String `name` (not a copy), or NULL; without
 * dtdkitinit an internal error and NULL. */
dtdkitOBJECT* dtdkitgetStaticDTD(dtdkitOBJECT* name);
/* Installs an entry for the current document: a copy of its structure and, when its
 * tail is a Pair, copies of its entity tables in place of GERTable and UETable. */
void dtdkitsetReferenceTables(dtdkitOBJECT* entry);
/* A copy of the structure registered under (name, version), which the caller frees;
 * NULL when either text is NULL or nothing is registered. */
dtdkitOBJECT* dtdkitgetValidatorStructure(const char* name, const char* version);

/* A new structure from a List of DTD declarations (left unchanged); NULL after a
 * report when an attribute list comes before its element's declaration or the list
 * holds something else. */
dtdkitOBJECT* dtdkitgenerateValidatorStructure(dtdkitOBJECT* declarations);
/* A new Map from each NotationDecl's name to a copy of its identifier. */
dtdkitOBJECT* dtdkitgenerateUnparsedEntityStructure(dtdkitOBJECT* declarations);

/* Validates a Document against the DTD registered under its root's name and "version"
 * attribute: root type, elements, contents, attributes, IDs and ID references. The
 * findings are printed (see the reporting bits); the tree is not changed. The result is
 * 1 when every ID reference resolves, else 0; it says nothing about other findings. */
int dtdkitvalidate(dtdkitOBJECT* document);
/* The tree under `element` against a caller's structure, then the root-type check of
 * dtdkitast and the ID references; the Element form skips the root-type check. */
int dtdkitspecializedValidator(dtdkitOBJECT* element, dtdkitOBJECT* structure);
int dtdkitspecializedValidatorElement(dtdkitOBJECT* element, dtdkitOBJECT* structure);

#ifdef __cplusplus
}
#endif

#endif
