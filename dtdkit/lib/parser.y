/* The XML grammar: builds the document tree, fires the events, binds the DTD. */
%define api.prefix {dtdkit}
%define parse.error simple

%code requires {
#include "dtdkit/dtdkit.h"

/* A run of character data being joined from several tokens. */
struct dtdkitTextRun {
  char* text;
  size_t length;
  size_t room;
};
}

%code top {
#include "parse_internal.h"
}

%code {
#include "dtdkit/constraints.h"
#include "dtdkit/referenceTables.h"
#include "dtdkit/validator.h"
#include "internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* dtdkitparse is the wrapper below, which prepares and finishes each parse. */
#undef yyparse
#define yyparse dtdkitGrammarParse
static int dtdkitGrammarParse(void);

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YY_(message) parserMessage(message)

dtdkitOBJECT* dtdkitast = nullptr;
int dtdkitUserOptions = 0;

namespace {

/* The DTD binding of the current document: the version Map of its document type, then
 * the entry of its root's version. */
dtdkitOBJECT* boundDTD = nullptr;
int firstTag = 0;
/* The result of a parse that an action ended. */
int abortResult = 0;

dtdkitCharDataContentHandler charDataHandler = nullptr;
dtdkitDocumentContentHandler startDocumentHandler = nullptr;
dtdkitDocumentContentHandler endDocumentHandler = nullptr;
dtdkitStartElementContentHandler startElementHandler = nullptr;
dtdkitEndElementContentHandler endElementHandler = nullptr;

const char* parserMessage(const char* message)
{
  if (strcmp(message, "memory exhausted") == 0) return "parser stack overflow";
  if (strcmp(message, "syntax error") == 0) {
    const char* failure = dtdkitScannerFailure();
    return failure != nullptr ? failure : "parse error";
  }
  return message;
}

/* A String record adopting `text`; NULL (the text freed) when memory runs out. */
dtdkitOBJECT* str(char* text)
{
  if (text == nullptr) return nullptr;
  dtdkitOBJECT* s = dtdkitnewString(text);
  if (s == nullptr) free(text);
  return s;
}

char* copyText(const char* text)
{
  char* copy = strdup(text);
  if (copy == nullptr) dtdkitinternalError("Out of Memory", "lib/dtdkit", __LINE__);
  return copy;
}

/* Lists are built by inserting at the front, which costs the same for the millionth
 * item as for the first, and turned round once complete. */
void prepend(dtdkitOBJECT* list, dtdkitOBJECT* item)
{
  if (item != nullptr) dtdkitadd(list, item);
}

dtdkitOBJECT* finish(dtdkitOBJECT* list)
{
  dtdkitOBJECT* sentinel = dtdkitSentinel(list);
  if (sentinel == nullptr) return list;
  dtdkitOBJECT* reversed = nullptr;
  for (dtdkitOBJECT* cell = dtdkitTail(sentinel); cell != nullptr;) {
    dtdkitOBJECT* next = dtdkitTail(cell);
    cell->field[1].record = reversed;
    reversed = cell;
    cell = next;
  }
  sentinel->field[1].record = reversed;
  return list;
}

/* Moves the items of `from` to the end of `to` and frees `from`. */
void appendAll(dtdkitOBJECT* to, dtdkitOBJECT* from)
{
  dtdkitOBJECT* target = dtdkitSentinel(to);
  dtdkitOBJECT* source = dtdkitSentinel(from);
  if (target != nullptr && source != nullptr) {
    dtdkitOBJECT* last = target;
    while (dtdkitTail(last) != nullptr) last = dtdkitTail(last);
    last->field[1].record = dtdkitTail(source);
    source->field[1].record = nullptr;
  }
  dtdkitdelete(from);
}

/* Text runs come from a small free list: one run is live per open element at most. */
dtdkitTextRun* freeRuns = nullptr;

dtdkitTextRun* newRun(char* text, size_t length)
{
  dtdkitTextRun* run = freeRuns;
  if (run != nullptr)
    freeRuns = (dtdkitTextRun*)run->text;
  else if ((run = (dtdkitTextRun*)malloc(sizeof(dtdkitTextRun))) == nullptr) {
    dtdkitinternalError("Out of Memory", "lib/dtdkit", __LINE__);
    free(text);
    return nullptr;
  }
  run->text = text;
  run->length = length;
  run->room = text == nullptr ? 0 : length + 1;
  return run;
}

void releaseRun(dtdkitTextRun* run)
{
  if (run == nullptr) return;
  free(run->text);
  run->text = (char*)freeRuns;
  freeRuns = run;
}

/* Appends to a run, growing it geometrically so that a long run of pieces stays linear. */
void extendRun(dtdkitTextRun* run, const char* piece, size_t length)
{
  if (run == nullptr || length == 0) return;
  if (run->length + length + 1 > run->room) {
    size_t room = run->room < 32 ? 32 : run->room;
    while (room < run->length + length + 1) room *= 2;
    char* grown = (char*)realloc(run->text, room);
    if (grown == nullptr) {
      dtdkitinternalError("Out of Memory", "lib/dtdkit", __LINE__);
      return;
    }
    if (run->text == nullptr) grown[0] = '\0';
    run->text = grown;
    run->room = room;
  }
  memcpy(run->text + run->length, piece, length);
  run->length += length;
  run->text[run->length] = '\0';
}

/* The text of a finished run, trimmed to its size. */
char* takeRun(dtdkitTextRun* run, size_t* length)
{
  if (run == nullptr) return nullptr;
  char* text = run->text;
  size_t room = run->room;
  *length = run->length;
  run->text = nullptr;
  releaseRun(run);
  if (text == nullptr) return copyText("");
  if (*length + 1 < room) {
    char* trimmed = (char*)realloc(text, *length + 1);
    if (trimmed != nullptr) text = trimmed;
  }
  return text;
}

char* join(char* a, char* b)
{
  if (a == nullptr || b == nullptr) {
    free(b);
    return a;
  }
  size_t la = strlen(a), lb = strlen(b);
  char* joined = (char*)realloc(a, la + lb + 1);
  if (joined == nullptr) {
    dtdkitinternalError("Out of Memory", "lib/dtdkit", __LINE__);
    free(b);
    return a;
  }
  memcpy(joined + la, b, lb + 1);
  free(b);
  return joined;
}

const char* nameOf(dtdkitOBJECT* element)
{
  return dtdkitIsKind(element, dtdkitKindElement) ? dtdkitTextOf(element->field[0].record) : "";
}

/* The root binding, at the first start or empty-element tag. */
void bindRoot(dtdkitOBJECT* element, bool startTag)
{
  if (!firstTag) return;
  firstTag = 0;
  if (boundDTD == nullptr) return;
  dtdkitOBJECT* version = nullptr;
  dtdkitForEach(element->field[1].record, [&](dtdkitOBJECT* attribute) {
    if (dtdkitIsKind(attribute, dtdkitKindAttribute) &&
        strcmp(dtdkitTextOf(attribute->field[0].record), "version") == 0) {
      version = attribute->field[1].record;
      return false;
    }
    return true;
  });
  dtdkitOBJECT* entry = version != nullptr ? dtdkitget(boundDTD, version) : nullptr;
  if (entry != nullptr) {
    boundDTD = entry;
    dtdkitsetReferenceTables(entry);
    return;
  }
  /* A root without a version names the empty version. */
  fprintf(stderr,
          startTag ? "Unable to retrieve %s dtd version %s.  File content will not be validated.\n"
                   : "Unable to retrieve %s dtd version %s.\n",
          nameOf(element), dtdkitTextOf(version));
  boundDTD = nullptr;
}

/* The checks and the expansion of an entity reference in an attribute value; false when
 * a check fails. */
bool attributeReference(const char* name)
{
  if (!dtdkitwellFormednessEntityDeclared(name) ||
      !dtdkitwellFormednessNoExternalEntityReferences(name) ||
      !dtdkitwellFormednessParsedEntity(name))
    return false;
  char* text = dtdkitattributeQuoteReplacement(dtdkitgetGEntity(name));
  dtdkitScannerPushEntity(name, text);
  free(text);
  return true;
}

/* After the external identifier of the document type declaration. The identifier is
 * never opened: the system validates against compiled-in DTDs only, and a document must
 * not name a file for the program to open. */
void externalIdentifier(dtdkitOBJECT* id)
{
  if (boundDTD == nullptr) dtdkitfatalError("Unable to find DTD file.");
  dtdkitdelete(id);
}

/* Forgets the entities declared by the parse that ends, so that no document changes
 * the meaning of the next one's references. */
struct EntityMark {
  dtdkitOBJECT* table;
  unsigned generation;
  int size;
};

EntityMark markEntities(dtdkitOBJECT* table)
{
  return EntityMark{table, dtdkitEntityTablesGeneration, dtdkitsize(table)};
}

void forgetEntities(dtdkitOBJECT* table, EntityMark mark)
{
  if (table == nullptr || table != mark.table || dtdkitEntityTablesGeneration != mark.generation)
    return;
  int added = dtdkitsize(table) - mark.size;
  dtdkitOBJECT* it = dtdkitnewIterator(table);
  for (; added > 0 && dtdkithasNext(it); --added) {
    /* New entries stand at the front. */
    dtdkitOBJECT* entry = dtdkitnext(it);
    dtdkitremove(it);
    dtdkitdelete(entry);
  }
  dtdkitdelete(it);
}

} // namespace

#define ABORT_WITH(code)                                                                   \
  do {                                                                                     \
    abortResult = (code);                                                                  \
    YYABORT;                                                                               \
  } while (0)
}


%union {
  char* text;
  int byte;
  int number;
  dtdkitOBJECT* node;
  dtdkitTextRun* run;
}

%token <text> PI_DATA COMMENT_CLOSE CDATA_CLOSE CHARDATA REFERENCE NAME NMTOKEN_VALUE
%token <text> ATTVALUE ENTITY_VALUE PUBID_LITERAL SYSTEM_LITERAL VERSION_NUM
%token <text> SYSTEM PUBLIC NDATA
%token <text> KW_CDATA KW_ID KW_IDREF KW_IDREFS KW_ENTITY KW_ENTITIES KW_NMTOKEN KW_NMTOKENS
%token <text> KW_NOTATION
%token <byte> CHARREF
%token XMLDECL_OPEN PI_OPEN COMMENT_OPEN DOCTYPE_OPEN ELEMENT_OPEN ATTLIST_OPEN ENTITY_OPEN
%token NOTATION_OPEN STAG_OPEN ETAG_OPEN TAG_CLOSE EMPTY_TAG_CLOSE CDATA_OPEN
%token VERSION ENCODING STANDALONE EQ REQUIRED IMPLIED FIXED PCDATA
%token LBRACKET RBRACKET LPAREN RPAREN PIPE COMMA QUESTION STAR PLUS PERCENT STRAY_BYTE

%type <node> miscList misc comment pi piDataOpt prolog xmlDeclOpt xmlDecl doctypeOpt
%type <node> versionInfo encodingDeclOpt doctypeDecl externalPartOpt versionInfoOpt
%type <node> extSubsetDecls internalSubsetOpt intSubset markupDecl element sTag emptyElemTag
%type <node> attributes attribute content contentItems contentItem charDataOpt charData cdSect
%type <node> elementDecl contentModel children choiceOrSeq cp cpBase choice choiceRest seq
%type <node> seqRest mixed mixedNames attlistDecl attDefs attDef attType notationType
%type <node> notationNames enumeration nmtokenList defaultDeclOpt entityDecl geDecl peDecl
%type <node> entityDef peDef entityValue ndataDeclOpt ndataDecl externalId notationDecl
%type <node> notationId publicId
%type <text> encodingDecl doctypeName eTag attValue nmtoken nameOrKeyword entityDeclName
%type <text> ndataName systemLiteral
%type <number> sdDeclOpt sdDecl
%type <run> textPieces

%destructor { free($$); } <text>
%destructor { dtdkitdelete($$); } <node>
%destructor { releaseRun($$); } <run>

%start document

%%

document
  : prolog { dtdkitcallStartDocumentContentHandler(); }
    element { dtdkitcallEndDocumentContentHandler(); }
    miscList { dtdkitast = dtdkitnewDocument($1, $3, finish($5)); }
  | error {
      /* A default reduction may have built the whole document before the error showed. */
      dtdkitdelete(dtdkitast);
      dtdkitast = nullptr;
    }
  ;

miscList
  : %empty { $$ = dtdkitnewList(); }
  | miscList misc { $$ = $1; prepend($$, $2); }
  ;

misc : comment | pi ;

comment
  : COMMENT_OPEN COMMENT_CLOSE { $$ = dtdkitnewComment(str($2)); }
  ;

pi
  : PI_OPEN NAME piDataOpt TAG_CLOSE { $$ = dtdkitnewPI(str($2), $3); }
  ;

piDataOpt
  : %empty { $$ = nullptr; }
  | PI_DATA { $$ = str($1); }
  ;

prolog
  : xmlDeclOpt miscList doctypeOpt { $$ = dtdkitnewProlog($1, finish($2), $3); }
  ;

xmlDeclOpt
  : %empty { $$ = nullptr; }
  | xmlDecl
  ;

doctypeOpt
  : %empty { $$ = nullptr; }
  | doctypeDecl miscList { $$ = dtdkitnewPair($1, finish($2)); }
  ;

xmlDecl
  : XMLDECL_OPEN versionInfo encodingDeclOpt sdDeclOpt TAG_CLOSE
      { $$ = dtdkitnewXMLDecl($2, $3, $4); }
  ;

versionInfo
  : VERSION EQ VERSION_NUM { $$ = str($3); }
  ;

encodingDeclOpt
  : %empty { $$ = nullptr; }
  | encodingDecl { $$ = str($1); }
  ;

encodingDecl
  : ENCODING EQ NAME { $$ = $3; }
  ;

sdDeclOpt
  : %empty { $$ = -1; }
  | sdDecl
  ;

sdDecl
  : STANDALONE EQ NAME {
      if (strcmp($3, "yes") == 0) {
        $$ = 1;
      } else if (strcmp($3, "no") == 0) {
        $$ = 0;
      } else {
        fputs("\"yes\" or \"no\" required in standalone declaration.", stderr);
        free($3);
        ABORT_WITH(2);
      }
      free($3);
    }
  ;

doctypeDecl
  : DOCTYPE_OPEN doctypeName externalPartOpt internalSubsetOpt TAG_CLOSE {
      dtdkitOBJECT* declarations = finish($4);
      if ($3 != nullptr) {
        if (boundDTD == nullptr)
          appendAll(declarations, finish($3));
        else
          dtdkitdelete($3);
      }
      $$ = dtdkitnewDocTypeDecl(str($2), nullptr, declarations);
    }
  ;

doctypeName
  : NAME {
      char* copy = copyText($1);
      dtdkitOBJECT* key = str(copy);
      boundDTD = key != nullptr ? dtdkitgetStaticDTD(key) : nullptr;
      dtdkitdelete(key);
      $$ = $1;
    }
  | SYSTEM
  | PUBLIC
  ;

externalPartOpt
  : %empty { $$ = nullptr; }
  | externalId { externalIdentifier($1); $1 = nullptr; } textDeclOpt extSubsetDecls
      { $$ = $4; }
  ;

textDeclOpt
  : %empty
  | textDecl
  ;

textDecl
  : XMLDECL_OPEN versionInfoOpt encodingDecl TAG_CLOSE { dtdkitdelete($2); free($3); }
  ;

versionInfoOpt
  : %empty { $$ = nullptr; }
  | versionInfo
  ;

extSubsetDecls
  : %empty { $$ = dtdkitnewList(); }
  | extSubsetDecls markupDecl { $$ = $1; prepend($$, $2); }
  ;

internalSubsetOpt
  : %empty { $$ = dtdkitnewList(); }
  | LBRACKET intSubset RBRACKET { $$ = $2; }
  ;

intSubset
  : %empty { $$ = dtdkitnewList(); }
  | intSubset markupDecl { $$ = $1; prepend($$, $2); }
  ;

markupDecl : elementDecl | attlistDecl | entityDecl | notationDecl | pi | comment ;

element
  : emptyElemTag
  | sTag content eTag {
      if (!dtdkitwellFormednessElementTypeMatch(nameOf($1), $3)) {
        dtdkitdelete($1);
        dtdkitdelete($2);
        free($3);
        ABORT_WITH(2);
      }
      free($3);
      $1->field[2].record = $2;
      $$ = $1;
    }
  ;

sTag
  : STAG_OPEN NAME attributes TAG_CLOSE {
      dtdkitOBJECT* attributes = finish($3);
      if (!dtdkitwellFormednessUniqueAttSpec($2, attributes)) {
        free($2);
        dtdkitdelete(attributes);
        ABORT_WITH(2);
      }
      /* The element's content is set when its end tag is reached. */
      $$ = dtdkitnewElement(str($2), attributes, nullptr);
      if ($$ == nullptr) YYNOMEM;
      bindRoot($$, true);
      dtdkitcallStartElementContentHandler(nullptr, nullptr, nameOf($$), attributes);
    }
  ;

emptyElemTag
  : STAG_OPEN NAME attributes EMPTY_TAG_CLOSE {
      dtdkitOBJECT* attributes = finish($3);
      if (!dtdkitwellFormednessUniqueAttSpec($2, attributes)) {
        free($2);
        dtdkitdelete(attributes);
        ABORT_WITH(2);
      }
      $$ = dtdkitnewElement(str($2), attributes, dtdkitnewContent(dtdkitnewList()));
      if ($$ == nullptr) YYNOMEM;
      bindRoot($$, false);
      dtdkitcallStartElementContentHandler(nullptr, nullptr, nameOf($$), attributes);
      dtdkitcallEndElementContentHandler(nullptr, nullptr, nameOf($$));
    }
  ;

eTag
  : ETAG_OPEN NAME TAG_CLOSE {
      dtdkitcallEndElementContentHandler(nullptr, nullptr, $2);
      $$ = $2;
    }
  ;

attributes
  : %empty { $$ = dtdkitnewList(); }
  | attributes attribute { $$ = $1; prepend($$, $2); }
  ;

attribute
  : NAME EQ attValue {
      $$ = dtdkitnewAttribute(str($1), str($3));
      if (!dtdkitwellFormednessNoLessThanInAttributeValues($$)) {
        dtdkitdelete($$);
        ABORT_WITH(2);
      }
    }
  ;

attValue
  : ATTVALUE
  | REFERENCE {
      if (!attributeReference($1)) {
        free($1);
        ABORT_WITH(2);
      }
      free($1);
      $$ = copyText("");
    }
  | attValue ATTVALUE { $$ = join($1, $2); }
  | attValue REFERENCE {
      if (!attributeReference($2)) {
        free($1);
        free($2);
        ABORT_WITH(2);
      }
      free($2);
      $$ = $1;
    }
  ;

content
  : charDataOpt contentItems {
      dtdkitOBJECT* items = finish($2);
      prepend(items, $1);
      $$ = dtdkitnewContent(items);
    }
  ;

contentItems
  : %empty { $$ = dtdkitnewList(); }
  | contentItems contentItem charDataOpt { $$ = $1; prepend($$, $2); prepend($$, $3); }
  ;

contentItem : element | cdSect | pi | comment ;

charDataOpt
  : %empty { $$ = nullptr; }
  | charData
  ;

charData
  : textPieces {
      size_t length = 0;
      char* text = takeRun($1, &length);
      dtdkitcallCharDataContentHandler(text, 0, (int)length);
      $$ = dtdkitnewCharData(str(text));
    }
  ;

/* The pieces of one run of character data: text, character references and entity
 * references (whose replacement text follows as further pieces). */
textPieces
  : CHARDATA { $$ = newRun($1, $1 == nullptr ? 0 : strlen($1)); }
  | CHARREF {
      char byte = (char)$1;
      $$ = newRun(nullptr, 0);
      extendRun($$, &byte, byte == 0 ? 0 : 1);
    }
  | REFERENCE { free($1); $$ = newRun(nullptr, 0); }
  | textPieces CHARDATA {
      $$ = $1;
      if ($2 != nullptr) extendRun($$, $2, strlen($2));
      free($2);
    }
  | textPieces CHARREF {
      char byte = (char)$2;
      $$ = $1;
      extendRun($$, &byte, byte == 0 ? 0 : 1);
    }
  | textPieces REFERENCE { free($2); $$ = $1; }
  ;

cdSect
  : CDATA_OPEN CDATA_CLOSE { $$ = dtdkitnewCData(str($2)); }
  ;

elementDecl
  : ELEMENT_OPEN NAME contentModel TAG_CLOSE {
      $$ = dtdkitnewElementDecl(str($2), $3, isExtern);
    }
  ;

contentModel
  : NAME {
      if (strcmp($1, "EMPTY") == 0) {
        $$ = dtdkitnewEmpty();
      } else if (strcmp($1, "ANY") == 0) {
        $$ = dtdkitnewAny();
      } else {
        fputs("EMPTY or ANY required.", stderr);
        free($1);
        ABORT_WITH(2);
      }
      free($1);
    }
  | mixed
  | children
  ;

children
  : choiceOrSeq
  | choiceOrSeq QUESTION { $$ = dtdkitnewChildrenOpt($1); }
  | choiceOrSeq STAR { $$ = dtdkitnewChildrenStar($1); }
  | choiceOrSeq PLUS { $$ = dtdkitnewChildrenPlus($1); }
  ;

choiceOrSeq : choice | seq ;

cp
  : cpBase
  | cpBase QUESTION { $$ = dtdkitnewChildrenOpt($1); }
  | cpBase STAR { $$ = dtdkitnewChildrenStar($1); }
  | cpBase PLUS { $$ = dtdkitnewChildrenPlus($1); }
  ;

cpBase
  : NAME { $$ = str($1); }
  | choice
  | seq
  ;

choice
  : LPAREN cp choiceRest RPAREN { prepend($3, $2); $$ = dtdkitnewChildrenAlt($3); }
  ;

choiceRest
  : PIPE cp { $$ = dtdkitnewList(); prepend($$, $2); }
  | PIPE cp choiceRest { $$ = $3; prepend($$, $2); }
  ;

seq
  : LPAREN cp seqRest RPAREN { prepend($3, $2); $$ = dtdkitnewChildrenSeq($3); }
  ;

seqRest
  : %empty { $$ = dtdkitnewList(); }
  | COMMA cp seqRest { $$ = $3; prepend($$, $2); }
  ;

mixed
  : LPAREN PCDATA mixedNames RPAREN STAR {
      dtdkitvalidityNoDuplicateTypes($3);
      dtdkitvalidityProperGroupPENesting($3);
      prepend($3, dtdkitnewPCData());
      $$ = dtdkitnewChildrenStar(dtdkitnewChildrenAlt($3));
    }
  | LPAREN PCDATA RPAREN {
      dtdkitOBJECT* list = dtdkitnewList();
      prepend(list, dtdkitnewPCData());
      $$ = dtdkitnewChildrenSeq(list);
    }
  ;

mixedNames
  : PIPE nameOrKeyword { $$ = dtdkitnewList(); prepend($$, str($2)); }
  | mixedNames PIPE nameOrKeyword { $$ = $1; dtdkitaddLast($$, str($3)); }
  ;

attlistDecl
  : ATTLIST_OPEN nameOrKeyword attDefs TAG_CLOSE {
      $$ = dtdkitnewAttlistDecl(str($2), finish($3), isExtern);
    }
  ;

nameOrKeyword
  : NAME | KW_CDATA | KW_ID | KW_IDREF | KW_IDREFS | KW_ENTITY | KW_ENTITIES | KW_NMTOKEN
  | KW_NMTOKENS | KW_NOTATION
  ;

attDefs
  : %empty { $$ = dtdkitnewList(); }
  | attDefs attDef { $$ = $1; prepend($$, $2); }
  ;

attDef
  : nameOrKeyword attType defaultDeclOpt {
      if (!dtdkitvalidityIDAttributeDefault($2, $3, $1)) {
        /* An ID attribute with a default value is dropped from its list. */
        free($1);
        dtdkitdelete($2);
        dtdkitdelete($3);
        $$ = nullptr;
      } else {
        $$ = dtdkitnewAttDef(str($1), $2, $3);
        if (dtdkitIsKind($3, dtdkitKindFixed) || dtdkitIsKind($3, dtdkitKindAttValue))
          dtdkitvalidityAttributeDefaultLegal($$);
      }
    }
  ;

attType
  : KW_CDATA { free($1); $$ = dtdkitnewCData(nullptr); }
  | KW_ID { free($1); $$ = dtdkitnewId(); }
  | KW_IDREF { free($1); $$ = dtdkitnewIdRef(); }
  | KW_IDREFS { free($1); $$ = dtdkitnewIdRefs(); }
  | KW_ENTITY { free($1); $$ = dtdkitnewEntity(); }
  | KW_ENTITIES { free($1); $$ = dtdkitnewEntities(); }
  | KW_NMTOKEN { free($1); $$ = dtdkitnewNmToken(); }
  | KW_NMTOKENS { free($1); $$ = dtdkitnewNmTokens(); }
  | notationType
  | enumeration
  ;

notationType
  : KW_NOTATION LPAREN nameOrKeyword notationNames RPAREN {
      free($1);
      prepend($4, str($3));
      $$ = dtdkitnewNotationType($4);
    }
  ;

notationNames
  : %empty { $$ = dtdkitnewList(); }
  | notationNames PIPE nameOrKeyword { $$ = $1; dtdkitaddLast($$, str($3)); }
  ;

enumeration
  : LPAREN nmtokenList nmtoken RPAREN {
      dtdkitaddLast($2, str($3));
      $$ = dtdkitnewEnumeration($2);
    }
  ;

nmtokenList
  : %empty { $$ = dtdkitnewList(); }
  | nmtokenList nmtoken PIPE { $$ = $1; dtdkitaddLast($$, str($2)); }
  ;

nmtoken : NAME | NMTOKEN_VALUE ;

defaultDeclOpt
  : REQUIRED { $$ = dtdkitnewRequired(); }
  | IMPLIED { $$ = dtdkitnewImplied(); }
  | FIXED attValue { $$ = dtdkitnewFixed(str($2)); }
  | attValue { $$ = dtdkitnewAttValue(str($1)); }
  | %empty { $$ = nullptr; }
  ;

entityDecl : geDecl | peDecl ;

geDecl
  : ENTITY_OPEN entityDeclName entityDef TAG_CLOSE {
      if (dtdkitIsKind($3, dtdkitKindEntityValue))
        dtdkitputGEntity($2, dtdkitTextOf($3->field[0].record));
      $$ = dtdkitnewGEDecl(str($2), $3, isExtern);
    }
  ;

peDecl
  : ENTITY_OPEN PERCENT entityDeclName peDef TAG_CLOSE {
      if (dtdkitIsKind($4, dtdkitKindEntityValue))
        dtdkitputPEntity($3, dtdkitTextOf($4->field[0].record));
      $$ = dtdkitnewPEDecl(str($3), $4, isExtern);
    }
  ;

entityDeclName : NAME | SYSTEM | PUBLIC ;

entityDef
  : entityValue
  | externalId ndataDeclOpt { $$ = dtdkitnewExternalID($1, $2); }
  ;

peDef : entityValue | externalId ;

entityValue
  : ENTITY_VALUE { $$ = dtdkitnewEntityValue(str($1)); }
  ;

ndataDeclOpt
  : %empty { $$ = nullptr; }
  | ndataDecl
  ;

ndataDecl
  : NDATA ndataName { free($1); $$ = dtdkitnewNDataDecl(str($2)); }
  ;

ndataName : NAME | NDATA ;

externalId
  : SYSTEM systemLiteral { free($1); $$ = dtdkitnewSystemExternalID(str($2)); }
  | PUBLIC PUBID_LITERAL systemLiteral {
      free($1);
      $$ = dtdkitnewPublicExternalID(str($2), str($3));
    }
  ;

systemLiteral : PUBID_LITERAL | SYSTEM_LITERAL ;

notationDecl
  : NOTATION_OPEN NAME notationId TAG_CLOSE {
      $$ = dtdkitnewNotationDecl(str($2), $3, isExtern);
      if ($$ != nullptr) dtdkitvalidityUniqueNotationName($$->field[0].record);
    }
  ;

notationId : externalId | publicId ;

publicId
  : PUBLIC PUBID_LITERAL { free($1); $$ = dtdkitnewPublicID(str($2)); }
  ;

%%

int dtdkiterror(const char* message)
{
  if (dtdkitUserOptions & 4) fprintf(stderr, "dtdkit:%d:%s\n", dtdkitLineNo, message);
  /* The error rule would discard every token up to the end of input: none is read. */
  dtdkitScannerStop();
  return 1;
}

int dtdkitparse(void)
{
  dtdkitScannerReset();
  dtdkitast = nullptr;
  dtdkitnerrs = 0; /* the generated parser counts on from the previous parse */
  isExtern = 0;
  boundDTD = nullptr;
  firstTag = 1;
  abortResult = 0;
  EntityMark generalMark = markEntities(GERTable);
  EntityMark parameterMark = markEntities(PERTable);

  int result = dtdkitGrammarParse();
  if (result == 1) result = abortResult != 0 ? abortResult : 1;
  if (result == 0 && (dtdkitnerrs > 0 || dtdkitScannerFailed() || dtdkitast == nullptr))
    result = 1;
  if (result != 0) {
    dtdkitdelete(dtdkitast);
    dtdkitast = nullptr;
  }

  forgetEntities(GERTable, generalMark);
  forgetEntities(PERTable, parameterMark);
  boundDTD = nullptr;
  return result;
}

void dtdkitParserRelease()
{
  while (freeRuns != nullptr) {
    dtdkitTextRun* next = (dtdkitTextRun*)freeRuns->text;
    free(freeRuns);
    freeRuns = next;
  }
}

void dtdkitsetCharDataContentHandler(dtdkitCharDataContentHandler handler)
{
  charDataHandler = handler;
}

void dtdkitsetDocumentContentHandler(dtdkitDocumentContentHandler start,
                                     dtdkitDocumentContentHandler end)
{
  startDocumentHandler = start;
  endDocumentHandler = end;
}

void dtdkitsetElementContentHandler(dtdkitStartElementContentHandler start,
                                    dtdkitEndElementContentHandler end)
{
  startElementHandler = start;
  endElementHandler = end;
}

void dtdkitcallCharDataContentHandler(const char* text, int start, int length)
{
  if (charDataHandler != nullptr) charDataHandler(text, start, length);
}

void dtdkitcallStartDocumentContentHandler(void)
{
  if (startDocumentHandler != nullptr) startDocumentHandler();
}

void dtdkitcallEndDocumentContentHandler(void)
{
  if (endDocumentHandler != nullptr) endDocumentHandler();
}

void dtdkitcallStartElementContentHandler(const char* ns, const char* localName,
                                          const char* name, dtdkitOBJECT* attributes)
{
  if (startElementHandler != nullptr) startElementHandler(ns, localName, name, attributes);
}

void dtdkitcallEndElementContentHandler(const char* ns, const char* localName, const char* name)
{
  if (endElementHandler != nullptr) endElementHandler(ns, localName, name);
}
