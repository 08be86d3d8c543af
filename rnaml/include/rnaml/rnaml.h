// The RNAML record library: records of RNAML 1.1 documents, their operations and XML form.
#ifndef RNAML_RNAML_H
#define RNAML_RNAML_H

#include "dtdkit/dtdkit.h"
#include "rnaml/kinds.def"

#ifdef __cplusplus
extern "C" {
#endif

/* Every record begins with this head; the kind's own fields follow it (kinds.def).
 * Records are made by rnamlnew<Kind> and freed by rnamldelete<Kind> or rnamldelete.
 *
 * Ownership is deep: a record owns its texts, its children, its lists and every record in
 * them (the Molecule type excepted: it points at a text of the library). A record has one
 * owner; two records never share a child. Lists are dtdkit lists that hold the element
 * pointers directly: the id lists hold owned texts (char*), the record lists records, and
 * the NumberingTable values ints (read an element back as (int)(intptr_t)element). Free
 * them only through the record; dtdkitdelete would take their elements for dtdkit nodes.
 *
 * Failure: results (NULL or 0), never a stop of the program. A record of the wrong kind
 * (or NULL) given to a kind's operation: getters give the field's absent value, setters
 * and adders change nothing and give 0, clones give NULL, deletes give 0 and free
 * nothing. Only rnamlnew<Kind> prints, on exhausted memory
 * (":librnaml/<kind>:<line>: Out of memory" through dtdkitinternalError). */
typedef struct rnamlOBJECT {
  int marker; /* RNAML_MARKER in a live record */
  char* comment;
  dtdkitOBJECT* referenceIds;
  dtdkitOBJECT* analysisIds;
  dtdkitOBJECT* databaseIds;
  int kind;
} rnamlOBJECT;

#define RNAML_MARKER 43

#define RNAML_KIND_ENUM(N, K, E) rnamlKind##K = N,
enum rnamlKind { RNAML_KINDS(RNAML_KIND_ENUM) };
#undef RNAML_KIND_ENUM

/* ------------------------------------------------------------ the family of each kind
 *
 * rnamlnew<K>()          a new record, every field absent, lists empty; NULL on exhausted
 *                        memory.
 * rnamlclone<K>(r)       a deep copy owned by the caller; NULL when r is not a K or memory
 *                        runs out (nothing half-copied is returned).
 * rnamldelete<K>(r)      frees r and all it owns; non-zero when r was a K.
 * rnamlis<K>(r)          non-zero when r is non-NULL and of kind K.
 * rnamlequals<K>(a, b)   non-zero when a and b are the same pointer, or both are K records
 *                        with equal heads and deep-equal fields.
 * rnamlget<K><F>(r)      a field as held (texts, children and lists are not copied).
 * rnamlset<K><F>(r, v)   texts: stores a copy of v (NULL clears); scalars: stores v;
 *                        children: frees the held child and, when v is of an accepted
 *                        kind, adopts it (non-zero), else leaves v with the caller (0).
 *                        v may be what the record already holds. Non-zero when stored.
 * rnamladd<K><S>(r, e)   appends e to the list when it is of an accepted kind and adopts
 *                        it (non-zero); otherwise 0 and e stays the caller's.
 * rnamlget<K><Plural>(r) the list itself; NULL for another kind.
 * rnamltoXML<K>(r)       a new dtdkit element tree (a CharData node for PcData) owned by
 *                        the caller; NULL when r is not a K or the conversion fails.
 */
#define RNAML_DECL_Int(K, F)                                                                       \
  int rnamlget##K##F(rnamlOBJECT* record);                                                         \
  int rnamlset##K##F(rnamlOBJECT* record, int value);
#define RNAML_DECL_Count RNAML_DECL_Int
#define RNAML_DECL_Bool RNAML_DECL_Int
#define RNAML_DECL_Char(K, F)                                                                      \
  char rnamlget##K##F(rnamlOBJECT* record);                                                        \
  int rnamlset##K##F(rnamlOBJECT* record, char value);
#define RNAML_DECL_Float(K, F)                                                                     \
  float rnamlget##K##F(rnamlOBJECT* record);                                                       \
  int rnamlset##K##F(rnamlOBJECT* record, float value);
#define RNAML_DECL_Huge RNAML_DECL_Float
#define RNAML_DECL_Text(K, F)                                                                      \
  char* rnamlget##K##F(rnamlOBJECT* record);                                                       \
  int rnamlset##K##F(rnamlOBJECT* record, const char* text);
#define RNAML_DECL_Static(K, F)                                                                    \
  const char* rnamlget##K##F(rnamlOBJECT* record);                                                 \
  int rnamlset##K##F(rnamlOBJECT* record, const char* text);
#define RNAML_ADDARG_One(k) rnamlOBJECT*
#define RNAML_ADDARG_AnyRecord rnamlOBJECT*
#define RNAML_ADDARG_Anything rnamlOBJECT*
#define RNAML_ADDARG_IntValues int

#define RNAML_DECL_S(K, F, T, X, N) RNAML_DECL_##T(K, F)
#define RNAML_DECL_C(K, F, A, X)                                                                   \
  rnamlOBJECT* rnamlget##K##F(rnamlOBJECT* record);                                                \
  int rnamlset##K##F(rnamlOBJECT* record, rnamlOBJECT* child);
#define RNAML_DECL_L(K, P, S, A, X)                                                                \
  dtdkitOBJECT* rnamlget##K##P(rnamlOBJECT* record);                                               \
  int rnamladd##K##S(rnamlOBJECT* record, RNAML_ADDARG_##A element);

#define RNAML_DECL_RECORD_OPS(N, K, E)                                                             \
  rnamlOBJECT* rnamlnew##K(void);                                                                  \
  rnamlOBJECT* rnamlclone##K(rnamlOBJECT* record);                                                 \
  int rnamldelete##K(rnamlOBJECT* record);                                                         \
  int rnamlis##K(rnamlOBJECT* record);                                                             \
  int rnamlequals##K(rnamlOBJECT* a, rnamlOBJECT* b);
RNAML_KINDS(RNAML_DECL_RECORD_OPS)

#define RNAML_DECL_ELEMENT(N, K, E)                                                                \
  dtdkitOBJECT* rnamltoXML##K(rnamlOBJECT* record);                                                \
  RNAML_FIELDS_##K(RNAML_DECL_S, RNAML_DECL_C, RNAML_DECL_L)
#define RNAML_DECL_SETTINGS(N, K, E)
RNAML_ELEMENT_KINDS(RNAML_DECL_ELEMENT, RNAML_DECL_SETTINGS)

/* ------------------------------------------------------------ the common head
 * Valid on a record of any kind: they test the marker, not the kind. */

/* Marker, no comment, three new empty id lists; the caller sets the kind. 0 when a list
 * could not be made (the record then holds none). */
int rnamlinitObject(rnamlOBJECT* record);
int rnamlisObject(rnamlOBJECT* record);
char* rnamlgetObjectComment(rnamlOBJECT* record);
/* Stores a copy (NULL clears); non-zero when stored. */
int rnamlsetObjectComment(rnamlOBJECT* record, const char* text);
/* Append a copy of the text as one entry (it may hold blanks); a NULL text is ignored.
 * Non-zero when appended. */
int rnamladdObjectReferenceId(rnamlOBJECT* record, const char* text);
int rnamladdObjectAnalysisId(rnamlOBJECT* record, const char* text);
int rnamladdObjectDatabaseId(rnamlOBJECT* record, const char* text);
/* The lists as held; NULL for a non-record. */
dtdkitOBJECT* rnamlgetObjectReferenceIds(rnamlOBJECT* record);
dtdkitOBJECT* rnamlgetObjectAnalysisIds(rnamlOBJECT* record);
dtdkitOBJECT* rnamlgetObjectDatabaseIds(rnamlOBJECT* record);
/* A new text (the caller frees it) joining the entries with single spaces; "" for an
 * empty list, NULL for a non-record or exhausted memory. */
char* rnamlgetObjectReferenceIdsString(rnamlOBJECT* record);
char* rnamlgetObjectAnalysisIdsString(rnamlOBJECT* record);
char* rnamlgetObjectDatabaseIdsString(rnamlOBJECT* record);
/* The entries of a list of texts joined by single spaces, in a new text; NULL when memory
 * runs out. */
char* joinIdList(dtdkitOBJECT* list);
/* Replaces the target's comment and id lists by copies of the source's; nothing when both
 * are one record or either is no record. Returns the target. */
rnamlOBJECT* rnamlassignObject(rnamlOBJECT* target, rnamlOBJECT* source);
/* Frees the comment, the id texts and the lists, not the record. */
void rnamldeleteObject(rnamlOBJECT* record);
/* Same pointer, or both records with equal comments and equal id lists. */
int rnamlequalsObject(rnamlOBJECT* a, rnamlOBJECT* b);

/* ------------------------------------------------------------ generic operations
 * Dispatch on the kind of the (first) record; walk any depth without recursion. */

/* NULL for NULL or a record of no kind. */
rnamlOBJECT* rnamlclone(rnamlOBJECT* record);
/* 0 and nothing freed for NULL or a record of no kind. */
int rnamldelete(rnamlOBJECT* record);
/* Same pointer: non-zero; either NULL: 0; else the comparison of a's kind. */
int rnamlequals(rnamlOBJECT* a, rnamlOBJECT* b);
/* The conversion of the record's kind; NULL after "Invalid rnaml structure." (source
 * librnaml/object) for NULL, an Unmarshaller or Marshaller record, or no record. */
dtdkitOBJECT* rnamltoXML(rnamlOBJECT* record);

/* ------------------------------------------------------------ documents */

/* Adds "comment", "reference-ids", "analysis-ids" and "database-ids" (each when present)
 * to the element; nothing when the record is no record or the element NULL. */
void rnamltoXMLObjectAttributes(rnamlOBJECT* record, dtdkitOBJECT* element);
/* The system identifier of written documents: the published DTD's web address. */
extern const char rnamlDTDURL[];
/* A new prolog: XML declaration 1.0, DOCTYPE rnaml SYSTEM rnamlDTDURL, no internal
 * subset, no comments or processing instructions. NULL on exhausted memory. */
dtdkitOBJECT* rnamlbuildProlog(void);
/* A new document (prolog, root element, empty trailing list), or NULL when the argument
 * is no Rnaml record or its element cannot be built. */
dtdkitOBJECT* rnamltoXMLDocument(rnamlOBJECT* root);
/* Initialises dtdkit and registers the compiled-in RNAML 1.1 DTD under ("rnaml", "1.1")
 * unless a DTD named rnaml is registered already. */
void rnamlinit(void);

#ifdef __cplusplus
}
#endif

#endif
