// The XML 1.0 well-formedness and validity checks, their reporters and the ID bookkeeping.
#ifndef DTDKIT_CONSTRAINTS_H
#define DTDKIT_CONSTRAINTS_H

#include "dtdkit/dtdkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The reporting switches: bit 1 validity warnings, bit 2 well-formedness failures, bit 4
 * syntax errors; 0 at start. With a bit clear the checks it gates stay silent (and some
 * pass, as stated below); a few validity warnings print whatever the bits hold. */
extern int dtdkitUserOptions;

/* Reporters, all on standard error. */
void dtdkitvalidityWarning(const char* message);             /* "Validity Warning: %s\n" */
void dtdkitcompatibilityError(const char* message);          /* "Compatibility Error: %s\n" */
void dtdkitwellFormedConstraintFailure(const char* message); /* "%s\n" under bit 2 */

/* Value forms: 1 or 0. A Name starts with a letter, "_" or ":"; NameChar adds digits,
 * ".", "-" and 0xB7. NULL and the empty text are in neither form. */
int dtdkitnameForm(const char* text);
int dtdkitNmTokenForm(const char* text);

/* Empties (Init, at the start of every validation) or frees (Destroy) the bookkeeping of
 * declared IDs, ID references, notations and element types. */
void dtdkitconstraintsInit(void);
void dtdkitconstraintsDestroy(void);

/* Well-formedness checks, called by the parser: 1 passes, 0 fails whatever the bits; the
 * message prints under bit 2. */
int dtdkitwellFormednessElementTypeMatch(const char* startName, const char* endName);
/* The first repeated name of the attribute List is reported. */
int dtdkitwellFormednessUniqueAttSpec(const char* elementName, dtdkitOBJECT* attributes);
int dtdkitwellFormednessNoLessThanInAttributeValues(dtdkitOBJECT* attribute);
/* The three checks of an entity reference in an attribute value, in this order. */
int dtdkitwellFormednessEntityDeclared(const char* name);
int dtdkitwellFormednessNoExternalEntityReferences(const char* name);
int dtdkitwellFormednessParsedEntity(const char* name);
/* Not called by the library; always reports, whatever the bits. */
int dtdkitwellFormednessInDTD(const char* name);

/* Checks of declarations, called while a DTD is parsed or turned into a structure. */
/* An ID attribute whose default is neither #REQUIRED nor #IMPLIED fails, under bit 1
 * only (with it clear the check passes). */
int dtdkitvalidityIDAttributeDefault(dtdkitOBJECT* attType, dtdkitOBJECT* defaultDecl,
                                     const char* name);
/* Whether the Fixed or AttValue default of an AttDef fits its type; reported always. */
int dtdkitvalidityAttributeDefaultLegal(dtdkitOBJECT* attDef);
/* Records the notation name (a String) and fails on a repetition (reported under bit 1). */
int dtdkitvalidityUniqueNotationName(dtdkitOBJECT* name);
/* Records the element name (a String) and fails on a repetition (reported always). */
int dtdkitvalidityUniqueElementTypeDeclaration(dtdkitOBJECT* name);
/* An internal parameter entity whose text opens more "<" than it closes fails. */
int dtdkitvalidityProperDeclarationPENesting(dtdkitOBJECT* peDecl);

/* Checks of a document tree, called by the validator. Messages print under bit 1 except
 * where stated; the trees are never changed. */
int dtdkitvalidityRootElementType(dtdkitOBJECT* document);
void dtdkitvalidityElementValid(dtdkitOBJECT* element, dtdkitOBJECT* contentModel);
/* `definitions` maps attribute names to Pair(type, default). An attribute without a
 * definition prints "... is not present ..." whatever the bits. */
void dtdkitvalidityAttributeValueType(dtdkitOBJECT* attribute, dtdkitOBJECT* definitions,
                                      dtdkitOBJECT* element);
/* `value` is the attribute's value String; IDs and references are recorded whatever the
 * bits. */
void dtdkitvalidityID(dtdkitOBJECT* value, dtdkitOBJECT* element);
void dtdkitvalidityIDREF(dtdkitOBJECT* value, dtdkitOBJECT* element);
void dtdkitvalidityIDREFS(dtdkitOBJECT* value, dtdkitOBJECT* element);
void dtdkitvalidityEntityName(dtdkitOBJECT* value, dtdkitOBJECT* element);
void dtdkitvalidityEntityNames(dtdkitOBJECT* value, dtdkitOBJECT* element);
void dtdkitvalidityNameToken(dtdkitOBJECT* value, dtdkitOBJECT* element);
void dtdkitvalidityNameTokens(dtdkitOBJECT* value, dtdkitOBJECT* element);
void dtdkitvalidityNotationAttributes(dtdkitOBJECT* value, dtdkitOBJECT* names,
                                      dtdkitOBJECT* element);
void dtdkitvalidityEnumeration(dtdkitOBJECT* value, dtdkitOBJECT* tokens, dtdkitOBJECT* element);
/* One message per name String of `missing`, which is then emptied (names not freed). */
void dtdkitvalidityRequiredAttribute(dtdkitOBJECT* missing, dtdkitOBJECT* element);
/* These three report whatever the bits. */
void dtdkitvalidityOneIDperElementType(dtdkitOBJECT* element, dtdkitOBJECT* definitions);
void dtdkitvalidityOneNotationPerElementType(dtdkitOBJECT* element, dtdkitOBJECT* definitions);
void dtdkitvalidityNoNotationonEmptyElement(dtdkitOBJECT* element, dtdkitOBJECT* definitions);
/* Not called by the library. */
void dtdkitvalidityFixedAttributeDefault(dtdkitOBJECT* value, dtdkitOBJECT* fixed,
                                         dtdkitOBJECT* element);
/* One message per recorded reference to an ID never recorded, in the order met; 1 when
 * every reference resolves, else 0. */
int dtdkitvalidityIDReferences(void);

/* Constraints present only as functions that always pass (or do nothing). */
int dtdkitvalidityEntityDeclared(const char* name);
int dtdkitwellFormednessNoRecursion(const char* name);
int dtdkitvalidityNotationDeclared(const char* name);
int dtdkitwellFormednessExternalSubset(dtdkitOBJECT* declarations);
int dtdkitvalidityStandaloneDocumentDeclaration(dtdkitOBJECT* document);
int dtdkitwellFormednessPEsinInternalSubset(dtdkitOBJECT* declarations);
int dtdkitwellFormednessPEBetweenDeclarations(dtdkitOBJECT* declarations);
void dtdkitvalidityProperGroupPENesting(dtdkitOBJECT* names);
void dtdkitvalidityNoDuplicateTypes(dtdkitOBJECT* names);
void dtdkitvalidityLegalCharacter(int c);

#ifdef __cplusplus
}
#endif

#endif
