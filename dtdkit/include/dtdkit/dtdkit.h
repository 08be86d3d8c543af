// The dtdkit XML library: records, lists and maps, streams, writers and error reporting.
#ifndef DTDKIT_DTDKIT_H
#define DTDKIT_DTDKIT_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- records
 *
 * Every record is a heap block whose first word is its kind, followed by the kind's
 * fields, one word each. Records come from the library's own record allocator: release
 * them with dtdkitdelete (or the light and stream forms), never with free(); the texts
 * of String records are plain malloc'd blocks. A record owns what its fields point to,
 * all the way down (iterators own nothing, streams are released by their own
 * operations). Constructors
 * adopt their record arguments; getters return the field itself; setters store the new
 * value and neither free nor return the old one. On a failed allocation a constructor
 * reports "Out of Memory" through dtdkitinternalError and returns NULL, leaving its
 * arguments with the caller. Accessors given a record of another kind (or NULL) report
 * an internal error with an empty message and return NULL or 0 (-1 where stated).
 * Nothing here throws or stops the program.
 */

/* The kind numbers are fixed: stored files and callers compare them. */
enum dtdkitKind {
  dtdkitKindPair = 0,
  dtdkitKindDocument = 1,
  dtdkitKindProlog = 2,
  dtdkitKindElement = 3,
  dtdkitKindList = 4,
  dtdkitKindCharData = 5,
  dtdkitKindComment = 6,
  dtdkitKindPI = 7,
  dtdkitKindCData = 8,
  dtdkitKindXMLDecl = 9,
  dtdkitKindDocTypeDecl = 10,
  dtdkitKindPEReference = 11,
  dtdkitKindAttribute = 12,
  dtdkitKindContent = 13,
  dtdkitKindElementDecl = 14,
  dtdkitKindEmpty = 15,
  dtdkitKindAny = 16,
  dtdkitKindChildrenOpt = 17,
  dtdkitKindChildrenStar = 18,
  dtdkitKindChildrenPlus = 19,
  dtdkitKindChildrenAlt = 20,
  dtdkitKindChildrenSeq = 21,
  dtdkitKindPCData = 22,
  dtdkitKindString = 23,
  dtdkitKindAttlistDecl = 24,
  dtdkitKindAttDef = 25,
  dtdkitKindId = 26,
  dtdkitKindIdRef = 27,
  dtdkitKindIdRefs = 28,
  dtdkitKindEntity = 29,
  dtdkitKindEntities = 30,
  dtdkitKindNmToken = 31,
  dtdkitKindNmTokens = 32,
  dtdkitKindNotationType = 33,
  dtdkitKindEnumeration = 34,
  dtdkitKindRequired = 35,
  dtdkitKindImplied = 36,
  dtdkitKindFixed = 37,
  dtdkitKindAttValue = 38,
  dtdkitKindChar = 39,
  dtdkitKindEntityRef = 40,
  dtdkitKindGEDecl = 41,
  dtdkitKindPEDecl = 42,
  dtdkitKindEntityValue = 43,
  dtdkitKindExternalID = 44,
  dtdkitKindSystemExternalID = 45,
  dtdkitKindPublicExternalID = 46,
  dtdkitKindNDataDecl = 47,
  dtdkitKindNotationDecl = 48,
  dtdkitKindPublicID = 49,
  dtdkitKindListIterator = 50,
  dtdkitKindMap = 51,
  dtdkitKindMapIterator = 52,
  dtdkitKindMapEntry = 53,
  dtdkitKindFileInputStream = 54,
  dtdkitKindGZIPInputStream = 55,
  dtdkitKindFileOutputStream = 56,
  dtdkitKindGZIPOutputStream = 57,
  dtdkitKindPrintStream = 58
};

struct dtdkitOBJECT;

/* One field word: a record, a text (String only), an int flag or char, or a handle. */
typedef union dtdkitWORD {
  struct dtdkitOBJECT* record;
  char* text;
  long number;
  void* handle;
} dtdkitWORD;

/* Allocated with exactly as many field words as the kind has. */
typedef struct dtdkitOBJECT {
  int kind;
  dtdkitWORD field[];
} dtdkitOBJECT;

/* Streams are records of kinds 54-55 (input) and 56-58 (output). */
typedef dtdkitOBJECT dtdkitINPUTSTREAM;
typedef dtdkitOBJECT dtdkitOUTPUTSTREAM;

/* Constructors, fields in table order. */
dtdkitOBJECT* dtdkitnewDocument(dtdkitOBJECT* prolog, dtdkitOBJECT* element, dtdkitOBJECT* misc);
/* `doctypeAndMisc` is the Pair (DocTypeDecl, List) the parser builds: the prolog takes
 * both parts and frees the Pair. NULL gives no DocTypeDecl and a new empty second misc
 * list; anything else is reported and gives NULL for both, the argument left alone. */
dtdkitOBJECT* dtdkitnewProlog(dtdkitOBJECT* xmlDecl, dtdkitOBJECT* misc1,
                              dtdkitOBJECT* doctypeAndMisc);
dtdkitOBJECT* dtdkitnewElement(dtdkitOBJECT* name, dtdkitOBJECT* attributes, dtdkitOBJECT* content);
dtdkitOBJECT* dtdkitnewCharData(dtdkitOBJECT* string);
dtdkitOBJECT* dtdkitnewComment(dtdkitOBJECT* string);
dtdkitOBJECT* dtdkitnewPI(dtdkitOBJECT* target, dtdkitOBJECT* parameters);
/* A NULL string stands for the attribute type CDATA. */
dtdkitOBJECT* dtdkitnewCData(dtdkitOBJECT* string);
/* standalone: 1 "yes", 0 "no", -1 absent. */
dtdkitOBJECT* dtdkitnewXMLDecl(dtdkitOBJECT* version, dtdkitOBJECT* encoding, int standalone);
dtdkitOBJECT* dtdkitnewDocTypeDecl(dtdkitOBJECT* name, dtdkitOBJECT* externalID,
                                   dtdkitOBJECT* markupDecl);
dtdkitOBJECT* dtdkitnewPEReference(dtdkitOBJECT* name);
dtdkitOBJECT* dtdkitnewAttribute(dtdkitOBJECT* name, dtdkitOBJECT* value);
dtdkitOBJECT* dtdkitnewContent(dtdkitOBJECT* list);
dtdkitOBJECT* dtdkitnewElementDecl(dtdkitOBJECT* name, dtdkitOBJECT* contentSpec, int isExtern);
dtdkitOBJECT* dtdkitnewEmpty(void);
dtdkitOBJECT* dtdkitnewAny(void);
dtdkitOBJECT* dtdkitnewChildrenOpt(dtdkitOBJECT* child);
dtdkitOBJECT* dtdkitnewChildrenStar(dtdkitOBJECT* child);
dtdkitOBJECT* dtdkitnewChildrenPlus(dtdkitOBJECT* child);
dtdkitOBJECT* dtdkitnewChildrenAlt(dtdkitOBJECT* childList);
dtdkitOBJECT* dtdkitnewChildrenSeq(dtdkitOBJECT* childList);
dtdkitOBJECT* dtdkitnewPCData(void);
/* Adopts `text`, which must come from malloc; NULL gives a new empty text. */
dtdkitOBJECT* dtdkitnewString(char* text);
dtdkitOBJECT* dtdkitnewAttlistDecl(dtdkitOBJECT* name, dtdkitOBJECT* attdefs, int isExtern);
dtdkitOBJECT* dtdkitnewAttDef(dtdkitOBJECT* name, dtdkitOBJECT* attType, dtdkitOBJECT* defaultDecl);
dtdkitOBJECT* dtdkitnewId(void);
dtdkitOBJECT* dtdkitnewIdRef(void);
dtdkitOBJECT* dtdkitnewIdRefs(void);
dtdkitOBJECT* dtdkitnewEntity(void);
dtdkitOBJECT* dtdkitnewEntities(void);
dtdkitOBJECT* dtdkitnewNmToken(void);
dtdkitOBJECT* dtdkitnewNmTokens(void);
dtdkitOBJECT* dtdkitnewNotationType(dtdkitOBJECT* names);
dtdkitOBJECT* dtdkitnewEnumeration(dtdkitOBJECT* nmTokens);
dtdkitOBJECT* dtdkitnewRequired(void);
dtdkitOBJECT* dtdkitnewImplied(void);
dtdkitOBJECT* dtdkitnewFixed(dtdkitOBJECT* attribute);
dtdkitOBJECT* dtdkitnewAttValue(dtdkitOBJECT* attribute);
/* Stores the low 8 bits of c. */
dtdkitOBJECT* dtdkitnewChar(int c);
dtdkitOBJECT* dtdkitnewEntityRef(dtdkitOBJECT* name);
dtdkitOBJECT* dtdkitnewGEDecl(dtdkitOBJECT* name, dtdkitOBJECT* entityDef, int isExtern);
dtdkitOBJECT* dtdkitnewPEDecl(dtdkitOBJECT* name, dtdkitOBJECT* peDef, int isExtern);
dtdkitOBJECT* dtdkitnewEntityValue(dtdkitOBJECT* value);
dtdkitOBJECT* dtdkitnewExternalID(dtdkitOBJECT* id, dtdkitOBJECT* ndata);
dtdkitOBJECT* dtdkitnewSystemExternalID(dtdkitOBJECT* name);
dtdkitOBJECT* dtdkitnewPublicExternalID(dtdkitOBJECT* publicId, dtdkitOBJECT* system);
dtdkitOBJECT* dtdkitnewNDataDecl(dtdkitOBJECT* name);
dtdkitOBJECT* dtdkitnewNotationDecl(dtdkitOBJECT* name, dtdkitOBJECT* id, int isExtern);
dtdkitOBJECT* dtdkitnewPublicID(dtdkitOBJECT* name);

/* An XMLDecl of version "1.0" without encoding or standalone part. */
dtdkitOBJECT* dtdkitbuildXMLDecl(void);

/* Field getters and setters. */
dtdkitOBJECT* dtdkitgetDocumentProlog(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetDocumentElement(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetDocumentMisc(dtdkitOBJECT* x);
void dtdkitsetDocumentProlog(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetDocumentElement(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetDocumentMisc(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetPrologXmlDecl(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetPrologMisc1(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetPrologDtdDecl(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetPrologMisc2(dtdkitOBJECT* x);
void dtdkitsetPrologXmlDecl(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetPrologMisc1(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetPrologDtdDecl(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetPrologMisc2(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetElementName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetElementAttributes(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetElementContent(dtdkitOBJECT* x);
void dtdkitsetElementName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetElementAttributes(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetElementContent(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetCharDataString(dtdkitOBJECT* x);
void dtdkitsetCharDataString(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetCommentString(dtdkitOBJECT* x);
void dtdkitsetCommentString(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetCDataString(dtdkitOBJECT* x);
void dtdkitsetCDataString(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetPITarget(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetPIParameters(dtdkitOBJECT* x);
void dtdkitsetPITarget(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetPIParameters(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetXMLDeclVersion(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetXMLDeclEncoding(dtdkitOBJECT* x);
int dtdkitgetXMLDeclStandalone(dtdkitOBJECT* x); /* -1 on a wrong kind */
void dtdkitsetXMLDeclVersion(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetXMLDeclEncoding(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetXMLDeclStandalone(dtdkitOBJECT* x, int v);
dtdkitOBJECT* dtdkitgetDocTypeDeclName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetDocTypeDeclExternalID(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetDocTypeDeclMarkupDecl(dtdkitOBJECT* x);
void dtdkitsetDocTypeDeclName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetDocTypeDeclExternalID(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetDocTypeDeclMarkupDecl(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetPEReferenceName(dtdkitOBJECT* x);
void dtdkitsetPEReferenceName(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetAttributeName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetAttributeValue(dtdkitOBJECT* x);
void dtdkitsetAttributeName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetAttributeValue(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetContentList(dtdkitOBJECT* x);
void dtdkitsetContentList(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetElementDeclName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetElementDeclContentSpec(dtdkitOBJECT* x);
int dtdkitgetElementDeclisExtern(dtdkitOBJECT* x); /* -1 on a wrong kind */
void dtdkitsetElementDeclName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetElementDeclContentSpec(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetElementDeclisExtern(dtdkitOBJECT* x, int v);
dtdkitOBJECT* dtdkitgetChildrenOptChild(dtdkitOBJECT* x);
void dtdkitsetChildrenOptChild(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetChildrenStarChild(dtdkitOBJECT* x);
void dtdkitsetChildrenStarChild(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetChildrenPlusChild(dtdkitOBJECT* x);
void dtdkitsetChildrenPlusChild(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetChildrenAltChildList(dtdkitOBJECT* x);
void dtdkitsetChildrenAltChildList(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetChildrenSeqChildList(dtdkitOBJECT* x);
void dtdkitsetChildrenSeqChildList(dtdkitOBJECT* x, dtdkitOBJECT* v);
char* dtdkitgetStringStr(dtdkitOBJECT* x);
void dtdkitsetStringStr(dtdkitOBJECT* x, char* v);
dtdkitOBJECT* dtdkitgetAttlistDeclName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetAttlistDeclAttdefs(dtdkitOBJECT* x);
int dtdkitgetAttlistDeclIsExtern(dtdkitOBJECT* x);
void dtdkitsetAttlistDeclName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetAttlistDeclAttdefs(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetAttlistDeclIsExtern(dtdkitOBJECT* x, int v);
dtdkitOBJECT* dtdkitgetAttDefName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetAttDefAttType(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetAttDefDefaultDecl(dtdkitOBJECT* x);
void dtdkitsetAttDefName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetAttDefAttType(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetAttDefDefaultDecl(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetNotationTypeNames(dtdkitOBJECT* x);
void dtdkitsetNotationTypeNames(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetEnumerationNmTokens(dtdkitOBJECT* x);
void dtdkitsetEnumerationNmTokens(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetFixedAttribute(dtdkitOBJECT* x);
void dtdkitsetFixedAttribute(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetAttValueAttribute(dtdkitOBJECT* x);
void dtdkitsetAttValueAttribute(dtdkitOBJECT* x, dtdkitOBJECT* v);
/* The stored char sign-extended (a byte of 0x80 or more is negative); -1 on a wrong kind. */
int dtdkitgetCharCr(dtdkitOBJECT* x);
void dtdkitsetCharCr(dtdkitOBJECT* x, int v);
dtdkitOBJECT* dtdkitgetEntityRefName(dtdkitOBJECT* x);
void dtdkitsetEntityRefName(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetGEDeclName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetGEDeclEntityDef(dtdkitOBJECT* x);
int dtdkitgetGEDeclIsExtern(dtdkitOBJECT* x);
void dtdkitsetGEDeclName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetGEDeclEntityDef(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetGEDeclIsExtern(dtdkitOBJECT* x, int v);
dtdkitOBJECT* dtdkitgetPEDeclName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetPEDeclPeDef(dtdkitOBJECT* x);
int dtdkitgetPEDeclIsExtern(dtdkitOBJECT* x);
void dtdkitsetPEDeclName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetPEDeclPeDef(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetPEDeclIsExtern(dtdkitOBJECT* x, int v);
dtdkitOBJECT* dtdkitgetEntityValueValue(dtdkitOBJECT* x);
void dtdkitsetEntityValueValue(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetExternalIDId(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetExternalIDNdata(dtdkitOBJECT* x);
void dtdkitsetExternalIDId(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetExternalIDNdata(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetSystemExternalIDName(dtdkitOBJECT* x);
void dtdkitsetSystemExternalIDName(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetPublicExternalIDPublic(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetPublicExternalIDSystem(dtdkitOBJECT* x);
void dtdkitsetPublicExternalIDPublic(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetPublicExternalIDSystem(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetNDataDeclName(dtdkitOBJECT* x);
void dtdkitsetNDataDeclName(dtdkitOBJECT* x, dtdkitOBJECT* v);
dtdkitOBJECT* dtdkitgetNotationDeclName(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetNotationDeclId(dtdkitOBJECT* x);
int dtdkitgetNotationDeclIsExtern(dtdkitOBJECT* x);
void dtdkitsetNotationDeclName(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetNotationDeclId(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetNotationDeclIsExtern(dtdkitOBJECT* x, int v);
dtdkitOBJECT* dtdkitgetPublicIDName(dtdkitOBJECT* x);
void dtdkitsetPublicIDName(dtdkitOBJECT* x, dtdkitOBJECT* v);

/* Element building and lookup. */

/* An Element named by a copy of `name`, with no attributes and empty content. */
dtdkitOBJECT* dtdkitnewElementWithName(const char* name);
/* Sets attribute `name` to a copy of `value`. An attribute of that name is freed and the
 * new one appended, so attributes print in the order of their last setting. With `isId`
 * and a replaced attribute, EAITable follows the value (a copy of the element moves from
 * the old value's entry to the new value). */
void dtdkitaddAttribute(dtdkitOBJECT* element, const char* name, const char* value, int isId);
/* The Value String of the last Attribute whose Name equals the String `name`; not a
 * copy. NULL, silently, for a non-Element or when none matches. */
dtdkitOBJECT* dtdkitgetElementAttributeByName(dtdkitOBJECT* element, dtdkitOBJECT* name);
/* A new iterator over the whole content list when it holds an Element named `name`,
 * else NULL. The caller frees the iterator with dtdkitdelete. */
dtdkitOBJECT* dtdkitgetSpecificContent(dtdkitOBJECT* element, const char* name);
/* Appends `child` to the element's content; the element adopts it. */
void dtdkitaddContentElement(dtdkitOBJECT* element, dtdkitOBJECT* child);
/* Appends a copy of `text` as character data, joined to a CharData that ends the
 * content, so that consecutive calls build one CharData. */
void dtdkitaddContentPCData(dtdkitOBJECT* element, const char* text);

/* String operations. Both concatenations return `string`, or NULL without a report
 * when it is not a String (or `text` is NULL); on a failed allocation the text stays. */
dtdkitOBJECT* dtdkitconcatString(dtdkitOBJECT* string, const char* text);
dtdkitOBJECT* dtdkitconcatChar(dtdkitOBJECT* string, int c);
/* A new String without the leading space, TAB, CR and LF bytes of `string`. */
dtdkitOBJECT* dtdkittrimString(dtdkitOBJECT* string);

/* ---------------------------------------------------------- lists and maps
 *
 * A List is a sentinel Pair whose Tail is the first cell; elements are the Heads of the
 * cells (a chain may end in a Tail that is not a Pair: that record is then the last
 * element). A Map is a List of MapEntry records, most recent first, keys compared with
 * dtdkitequals. Containers own their cells and elements; the light operations free
 * cells only, for containers of records owned elsewhere.
 */
dtdkitOBJECT* dtdkitnewPair(dtdkitOBJECT* head, dtdkitOBJECT* tail);
dtdkitOBJECT* dtdkitgetPairHead(dtdkitOBJECT* x);
dtdkitOBJECT* dtdkitgetPairTail(dtdkitOBJECT* x);
void dtdkitsetPairHead(dtdkitOBJECT* x, dtdkitOBJECT* v);
void dtdkitsetPairTail(dtdkitOBJECT* x, dtdkitOBJECT* v);

dtdkitOBJECT* dtdkitnewList(void);
/* Insert at the front / append at the end; both adopt `x`. */
void dtdkitadd(dtdkitOBJECT* list, dtdkitOBJECT* x);
void dtdkitaddLast(dtdkitOBJECT* list, dtdkitOBJECT* x);
/* The last element; NULL for an empty list, and silently for a non-List. */
dtdkitOBJECT* dtdkitgetListLast(dtdkitOBJECT* list);

/* A new iterator over a List or Map, before the first element; NULL for NULL. The
 * caller frees it with dtdkitdelete; it owns nothing but itself. */
dtdkitOBJECT* dtdkitnewIterator(dtdkitOBJECT* container);
int dtdkithasNext(dtdkitOBJECT* it);
/* The next element (a MapEntry for a map iterator); NULL when none is left. */
dtdkitOBJECT* dtdkitnext(dtdkitOBJECT* it);
/* Unlinks the element the last dtdkitnext returned; the element is not freed and now
 * belongs to the caller. Nothing happens before a dtdkitnext or twice in a row. */
void dtdkitremove(dtdkitOBJECT* it);
/* Whether walking on would meet an Element named `name`; the iterator does not move. */
int dtdkithasnextElementType(dtdkitOBJECT* it, const char* name);
/* Advances to the next Element named `name` and returns it; NULL when the list ends. */
dtdkitOBJECT* dtdkitnextElementType(dtdkitOBJECT* it, const char* name);

dtdkitOBJECT* dtdkitnewMap(void);
dtdkitOBJECT* dtdkitnewMapEntry(dtdkitOBJECT* key, dtdkitOBJECT* value);
/* The value stored under a key equal to `key`, not a copy; NULL when none. */
dtdkitOBJECT* dtdkitget(dtdkitOBJECT* map, dtdkitOBJECT* key);
/* Stores `value` (adopted) under a copy of `key` (the caller keeps `key`). An equal key
 * already present keeps its place and gets the new value; the old one is returned and
 * belongs to the caller. A new key goes to the front; NULL is returned. */
dtdkitOBJECT* dtdkitput(dtdkitOBJECT* map, dtdkitOBJECT* key, dtdkitOBJECT* value);
dtdkitOBJECT* dtdkitgetKey(dtdkitOBJECT* entry);
dtdkitOBJECT* dtdkitgetValue(dtdkitOBJECT* entry);
/* Stores `value` and returns the previous value, which the caller now owns. */
dtdkitOBJECT* dtdkitsetValue(dtdkitOBJECT* entry, dtdkitOBJECT* value);
int dtdkitcontainsKey(dtdkitOBJECT* map, dtdkitOBJECT* key);

/* Reference tables: Maps from a name (a String key) to a record; the first entry stored
 * under a name stays. */
dtdkitOBJECT* dtdkitnewReferenceTable(void);
/* The text of the String stored under `name`; "" (never NULL) for anything else. The
 * text belongs to the table. */
const char* dtdkitgetReferenceTable(dtdkitOBJECT* table, const char* name);
/* Adopts `value` under a copy of `name` when the name is new, frees it when the name is
 * taken; does nothing (the value stays the caller's) when `table` is not a Map. */
void dtdkitputReferenceTable(dtdkitOBJECT* table, const char* name, dtdkitOBJECT* value);
void dtdkitremoveReferenceTable(dtdkitOBJECT* table, const char* name);
void dtdkitclearReferenceTable(dtdkitOBJECT* table);

/* The process-wide table of identified elements: text -> copy of an Element. Created by
 * dtdkitinit and freed by dtdkitdestroy; NULL before. */
extern dtdkitOBJECT* EAITable;
dtdkitOBJECT* dtdkitnewEAIDTable(void);
void dtdkitclearEAIDTable(void);
/* dtdkitputReferenceTable(EAITable, name, element). */
void dtdkitputEAIDTable(dtdkitOBJECT* element, const char* name);

/* Generic operations on any record, dispatching on the kind. */

/* A deep copy; NULL for NULL, for streams and for kinds above 58. */
dtdkitOBJECT* dtdkitclone(dtdkitOBJECT* x);
/* Deep equality: Maps regardless of order, the extern flags of declarations ignored,
 * different stream records never equal. */
int dtdkitequals(dtdkitOBJECT* a, dtdkitOBJECT* b);
/* Frees `x` and all it owns; streams and kinds above 53 are passed over. */
void dtdkitdelete(dtdkitOBJECT* x);
/* With `light`, lists and maps lose their cells but not their elements and entries. */
void dtdkitdeletelight(dtdkitOBJECT* x, int light);
/* Empties a List or Map, deleting its elements unless `light`; the container survives. */
void dtdkitclear(dtdkitOBJECT* x);
void dtdkitclearlight(dtdkitOBJECT* x, int light);
int dtdkitisEmpty(dtdkitOBJECT* x);
int dtdkitsize(dtdkitOBJECT* x);
/* A List holding an element equal to `x`; a Map holding the key `x`. */
int dtdkitcontains(dtdkitOBJECT* container, dtdkitOBJECT* x);
/* Removal by equality. A List unlinks every element equal to `key` and returns the last
 * one unlinked; the others are freed (except one that is `key` itself), so none is lost.
 * A Map unlinks and returns the first MapEntry with an equal key; the caller frees it.
 * NULL container: internal error and NULL. */
dtdkitOBJECT* dtdkitRemove(dtdkitOBJECT* container, dtdkitOBJECT* key);
/* As dtdkitRemove; with `light` the extra equal elements of a List are unlinked without
 * being freed, for lists whose elements belong elsewhere. */
dtdkitOBJECT* dtdkitRemovelight(dtdkitOBJECT* container, dtdkitOBJECT* key, int light);

/* ---------------------------------------------------------------- streams
 *
 * Stream records over a stdio FILE or a zlib gzip handle, and print streams that format
 * onto another output stream (and own that record). No stream operation prints or stops
 * the program: failures show in the result and in errno (EINVAL for a record of the
 * wrong kind, NULL included; ENOMEM for a failed record allocation). Deleting a stream
 * never closes its file. A stream keeps the first failure of a write, flush or close, or
 * of an operation tried after its close (EBADF), so its Error operation reports it even
 * when zlib or stdio no longer do.
 */
dtdkitINPUTSTREAM* dtdkitnewFileInputStreamFILE(FILE* file);
dtdkitOUTPUTSTREAM* dtdkitnewFileOutputStreamFILE(FILE* file);
dtdkitINPUTSTREAM* dtdkitnewFileInputStreamString(const char* path);   /* fopen "r" */
dtdkitOUTPUTSTREAM* dtdkitnewFileOutputStreamString(const char* path); /* fopen "w" */
dtdkitINPUTSTREAM* dtdkitnewFileInputStreamFD(int fd);                 /* fdopen "r" */
dtdkitOUTPUTSTREAM* dtdkitnewFileOutputStreamFD(int fd);               /* fdopen "w" */
/* gzdopen "rb": data that is not gzip-compressed is read through unchanged. */
dtdkitINPUTSTREAM* dtdkitnewGZIPInputStreamFD(int fd);
dtdkitOUTPUTSTREAM* dtdkitnewGZIPOutputStreamFD(int fd); /* gzdopen "wb" */
/* Turns a file stream into a gzip stream on its descriptor; on success the file
 * stream's record is freed (its FILE is neither flushed nor closed), on failure it is
 * left as it was and NULL is returned. */
dtdkitINPUTSTREAM* dtdkitnewGZIPInputStream(dtdkitINPUTSTREAM* fileStream);
dtdkitOUTPUTSTREAM* dtdkitnewGZIPOutputStream(dtdkitOUTPUTSTREAM* fileStream);
/* A print stream adopting `out`, a file, gzip or print output stream. */
dtdkitOUTPUTSTREAM* dtdkitnewPrintStream(dtdkitOUTPUTSTREAM* out);

int dtdkitisFileInputStream(dtdkitOBJECT* s);
int dtdkitisGZIPInputStream(dtdkitOBJECT* s);
int dtdkitisFileOutputStream(dtdkitOBJECT* s);
int dtdkitisGZIPOutputStream(dtdkitOBJECT* s);
int dtdkitisPrintStream(dtdkitOBJECT* s);
int dtdkitisInputStream(dtdkitOBJECT* s);
int dtdkitisOutputStream(dtdkitOBJECT* s);

/* Input: read returns the count, 0 at the end and -1 on an error; readChar the byte or
 * -1. EOS: feof/gzeof. Error: ferror for files; for gzip 0 at the end, else zlib's error
 * number with Z_ERRNO replaced by the errno. ErrorString: the matching text ("" for a
 * file without error). Close returns the fclose/gzclose result, 0 when already closed.
 * On a wrong kind: -1 (EOS and Error of gzip streams 1 and 22), strerror(EINVAL). */
void dtdkitdeleteFileInputStream(dtdkitINPUTSTREAM* s);
int dtdkitgetFileInputStreamFD(dtdkitINPUTSTREAM* s);
int dtdkitgetFileInputStreamEOS(dtdkitINPUTSTREAM* s);
int dtdkitreadFileInputStreamChar(dtdkitINPUTSTREAM* s);
int dtdkitreadFileInputStream(dtdkitINPUTSTREAM* s, void* buffer, int n);
int dtdkitcloseFileInputStream(dtdkitINPUTSTREAM* s);
int dtdkitgetFileInputStreamError(dtdkitINPUTSTREAM* s);
const char* dtdkitgetFileInputStreamErrorString(dtdkitINPUTSTREAM* s);
void dtdkitdeleteGZIPInputStream(dtdkitINPUTSTREAM* s);
int dtdkitgetGZIPInputStreamEOS(dtdkitINPUTSTREAM* s);
int dtdkitreadGZIPInputStreamChar(dtdkitINPUTSTREAM* s);
int dtdkitreadGZIPInputStream(dtdkitINPUTSTREAM* s, void* buffer, int n);
int dtdkitcloseGZIPInputStream(dtdkitINPUTSTREAM* s);
int dtdkitgetGZIPInputStreamError(dtdkitINPUTSTREAM* s);
const char* dtdkitgetGZIPInputStreamErrorString(dtdkitINPUTSTREAM* s);
void dtdkitdeleteInputStream(dtdkitINPUTSTREAM* s);
int dtdkitgetInputStreamEOS(dtdkitINPUTSTREAM* s);
int dtdkitreadInputStreamChar(dtdkitINPUTSTREAM* s);
int dtdkitreadInputStream(dtdkitINPUTSTREAM* s, void* buffer, int n);
int dtdkitcloseInputStream(dtdkitINPUTSTREAM* s);
int dtdkitgetInputStreamError(dtdkitINPUTSTREAM* s);
const char* dtdkitgetInputStreamErrorString(dtdkitINPUTSTREAM* s);

/* Output: write returns the count written, -1 when nothing was written on an error (a
 * gzip stream also for 0 bytes); writeChar the byte or -1; flush 0 on success. A print
 * stream works on its target and deleting it deletes the target record. On a wrong kind
 * as for input (EOS and Error of gzip and print streams 1 and 22). */
void dtdkitdeleteFileOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitgetFileOutputStreamFD(dtdkitOUTPUTSTREAM* s);
int dtdkitgetFileOutputStreamEOS(dtdkitOUTPUTSTREAM* s);
int dtdkitflushFileOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitwriteFileOutputStreamChar(dtdkitOUTPUTSTREAM* s, int c);
int dtdkitwriteFileOutputStream(dtdkitOUTPUTSTREAM* s, const void* data, int n);
int dtdkitcloseFileOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitgetFileOutputStreamError(dtdkitOUTPUTSTREAM* s);
const char* dtdkitgetFileOutputStreamErrorString(dtdkitOUTPUTSTREAM* s);
void dtdkitdeleteGZIPOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitgetGZIPOutputStreamEOS(dtdkitOUTPUTSTREAM* s);
int dtdkitflushGZIPOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitwriteGZIPOutputStreamChar(dtdkitOUTPUTSTREAM* s, int c);
int dtdkitwriteGZIPOutputStream(dtdkitOUTPUTSTREAM* s, const void* data, int n);
int dtdkitcloseGZIPOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitgetGZIPOutputStreamError(dtdkitOUTPUTSTREAM* s);
const char* dtdkitgetGZIPOutputStreamErrorString(dtdkitOUTPUTSTREAM* s);
void dtdkitdeletePrintStream(dtdkitOUTPUTSTREAM* s);
int dtdkitgetPrintStreamEOS(dtdkitOUTPUTSTREAM* s);
int dtdkitflushPrintStream(dtdkitOUTPUTSTREAM* s);
int dtdkitwritePrintStreamChar(dtdkitOUTPUTSTREAM* s, int c);
int dtdkitwritePrintStream(dtdkitOUTPUTSTREAM* s, const void* data, int n);
int dtdkitclosePrintStream(dtdkitOUTPUTSTREAM* s);
int dtdkitgetPrintStreamError(dtdkitOUTPUTSTREAM* s);
const char* dtdkitgetPrintStreamErrorString(dtdkitOUTPUTSTREAM* s);
void dtdkitdeleteOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitgetOutputStreamEOS(dtdkitOUTPUTSTREAM* s);
int dtdkitflushOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitwriteOutputStreamChar(dtdkitOUTPUTSTREAM* s, int c);
int dtdkitwriteOutputStream(dtdkitOUTPUTSTREAM* s, const void* data, int n);
int dtdkitcloseOutputStream(dtdkitOUTPUTSTREAM* s);
int dtdkitgetOutputStreamError(dtdkitOUTPUTSTREAM* s);
const char* dtdkitgetOutputStreamErrorString(dtdkitOUTPUTSTREAM* s);

/* Formatted output on a print stream ("%d", "%u", "%ld", "%f"); the result is that of the
 * underlying write, -1 with errno EINVAL on another kind. */
int dtdkitprintPrintStreamChar(dtdkitOUTPUTSTREAM* ps, int c);
int dtdkitprintPrintStreamString(dtdkitOUTPUTSTREAM* ps, const char* s);
int dtdkitprintPrintStreamInt(dtdkitOUTPUTSTREAM* ps, int x);
int dtdkitprintPrintStreamUnsignedInt(dtdkitOUTPUTSTREAM* ps, unsigned x);
int dtdkitprintPrintStreamLong(dtdkitOUTPUTSTREAM* ps, long x);
int dtdkitprintPrintStreamDouble(dtdkitOUTPUTSTREAM* ps, double x);
int dtdkitprintPrintStreamFloat(dtdkitOUTPUTSTREAM* ps, float x);
int dtdkitprintPrintStreamLn(dtdkitOUTPUTSTREAM* ps);

/* ---------------------------------------------------------------- writers
 *
 * The compact and the indented XML writer. Texts are escaped with decimal character
 * references for the quotation mark, "&", "'", "<" and ">". They print nothing on
 * failure; the result is 0 when the stream shows no error afterwards and -1 when it
 * does (the error stays in the stream's error state). Buffered output may still fail at
 * the flush or close, whose results the caller tests as well.
 */
int dtdkitprintObject(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x);
/* The same on an open FILE, left open and unflushed; its error shows in ferror. */
int dtdkitprint(FILE* file, dtdkitOBJECT* x);
/* Indented by two blanks per level, with a final line end after a block. */
int dtdkitprettyPrintObject(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x);
int dtdkitprettyPrint(FILE* file, dtdkitOBJECT* x);
void printEscaped(dtdkitOUTPUTSTREAM* ps, const char* text);
void printIndent(dtdkitOUTPUTSTREAM* ps, int n);
/* Writes x indented by n; 1 when the output ended a block (the next sibling starts on a
 * new line), 0 when it ended inline. */
int prettyPrintNode(dtdkitOUTPUTSTREAM* ps, dtdkitOBJECT* x, int n);

/* ---------------------------------------------------- errors and text utilities */

/* Writes ":file:line: message\n" to standard error; never stops the program. */
void dtdkitinternalError(const char* message, const char* file, int line);
/* Writes "message\n" to standard error and returns. */
void dtdkitfatalError(const char* message);
/* A new text with CR LF and lone CR turned into LF; NULL on a failed allocation. */
char* dtdkitEOLNormalisation(const char* text);
/* A new text with "'" as "&#39;" and the quotation mark as "&#34;". */
char* dtdkitattributeQuoteReplacement(const char* text);

#ifdef __cplusplus
}
#endif

#endif
