// Records, lists and maps, generic operations, reference tables and error reporting.
#include "dtdkit/dtdkit.h"

#include "internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Builds, edits, compares, copies and frees the tagged records that make up a document tree,
// driven by one layout table. A kind number picks a row whose field codes tell the allocator how
// large a record is and tell clone, equals and delete which fields to follow. Lists are Pair
// chains behind a sentinel cell, maps are lists of MapEntry records, and iterators point into
// those chains. Constructors and containers generally adopt the records handed to them, while
// removal hands ownership back or frees it. Errors go to stderr and the call then returns a
// neutral value.
const char kSource[] = "lib/dtdkit";

#define REPORT_OOM() dtdkitinternalError("Out of Memory", kSource, __LINE__)
// Reports a record of the wrong kind with an empty message, so the source name and line are all
// the output has to identify the failing check.
#define REPORT_KIND() dtdkitinternalError("", kSource, __LINE__)

// The layout of every kind, one row per kind number. Field codes:
//   R owned record          S owned text (String)     C char in the low 8 bits
//   I int, compared         X extern flag, not compared by dtdkitequals
//   N cell pointer, not owned (iterators)             H stream handle   E stream failure
struct KindLayout {
  int kind;
  const char* name;
  const char* fields;
};

// Rows are indexed directly by kind number, so a new kind needs its row at exactly its own
// position. Its field string also fixes the record's size: one word per letter, so "RRI" gives
// three fields and "" gives none.
constexpr KindLayout kLayout[] = {
    {dtdkitKindPair, "Pair", "RR"},
    {dtdkitKindDocument, "Document", "RRR"},
    {dtdkitKindProlog, "Prolog", "RRRR"},
    {dtdkitKindElement, "Element", "RRR"},
    {dtdkitKindList, "List", "R"},
    {dtdkitKindCharData, "CharData", "R"},
    {dtdkitKindComment, "Comment", "R"},
    {dtdkitKindPI, "PI", "RR"},
    {dtdkitKindCData, "CData", "R"},
    {dtdkitKindXMLDecl, "XMLDecl", "RRI"},
    {dtdkitKindDocTypeDecl, "DocTypeDecl", "RRR"},
    {dtdkitKindPEReference, "PEReference", "R"},
    {dtdkitKindAttribute, "Attribute", "RR"},
    {dtdkitKindContent, "Content", "R"},
    {dtdkitKindElementDecl, "ElementDecl", "RRX"},
    {dtdkitKindEmpty, "Empty", ""},
    {dtdkitKindAny, "Any", ""},
    {dtdkitKindChildrenOpt, "ChildrenOpt", "R"},
    {dtdkitKindChildrenStar, "ChildrenStar", "R"},
    {dtdkitKindChildrenPlus, "ChildrenPlus", "R"},
    {dtdkitKindChildrenAlt, "ChildrenAlt", "R"},
    {dtdkitKindChildrenSeq, "ChildrenSeq", "R"},
    {dtdkitKindPCData, "PCData", ""},
    {dtdkitKindString, "String", "S"},
    {dtdkitKindAttlistDecl, "AttlistDecl", "RRX"},
    {dtdkitKindAttDef, "AttDef", "RRR"},
    {dtdkitKindId, "Id", ""},
    {dtdkitKindIdRef, "IdRef", ""},
    {dtdkitKindIdRefs, "IdRefs", ""},
    {dtdkitKindEntity, "Entity", ""},
    {dtdkitKindEntities, "Entities", ""},
    {dtdkitKindNmToken, "NmToken", ""},
    {dtdkitKindNmTokens, "NmTokens", ""},
    {dtdkitKindNotationType, "NotationType", "R"},
    {dtdkitKindEnumeration, "Enumeration", "R"},
    {dtdkitKindRequired, "Required", ""},
    {dtdkitKindImplied, "Implied", ""},
    {dtdkitKindFixed, "Fixed", "R"},
    {dtdkitKindAttValue, "AttValue", "R"},
    {dtdkitKindChar, "Char", "C"},
    {dtdkitKindEntityRef, "EntityRef", "R"},
    {dtdkitKindGEDecl, "GEDecl", "RRX"},
    {dtdkitKindPEDecl, "PEDecl", "RRX"},
    {dtdkitKindEntityValue, "EntityValue", "R"},
    {dtdkitKindExternalID, "ExternalID", "RR"},
    {dtdkitKindSystemExternalID, "SystemExternalID", "R"},
    {dtdkitKindPublicExternalID, "PublicExternalID", "RR"},
    {dtdkitKindNDataDecl, "NDataDecl", "R"},
    {dtdkitKindNotationDecl, "NotationDecl", "RRX"},
    {dtdkitKindPublicID, "PublicID", "R"},
    {dtdkitKindListIterator, "ListIterator", "NN"},
    {dtdkitKindMap, "Map", "R"},
    {dtdkitKindMapIterator, "MapIterator", "NN"},
    {dtdkitKindMapEntry, "MapEntry", "RR"},
    {dtdkitKindFileInputStream, "FileInputStream", "HE"},
    {dtdkitKindGZIPInputStream, "GZIPInputStream", "HE"},
    {dtdkitKindFileOutputStream, "FileOutputStream", "HE"},
    {dtdkitKindGZIPOutputStream, "GZIPOutputStream", "HE"},
    {dtdkitKindPrintStream, "PrintStream", "HE"},
};

constexpr int kKindCount = sizeof(kLayout) / sizeof(kLayout[0]);
// Relies on PrintStream having the highest kind number. A kind added after it must move this bound
// along with its row.
static_assert(kKindCount == dtdkitKindPrintStream + 1, "one layout row per kind");

// Walks the table by recursion during compilation, comparing each row's kind with its index and
// ending once the index reaches the row count. A row out of place stops the build instead of
// giving a record the wrong fields at run time.
constexpr bool rowsInKindOrder(int i)
{
  return i == kKindCount || (kLayout[i].kind == i && rowsInKindOrder(i + 1));
}
static_assert(rowsInKindOrder(0), "layout rows follow the kind numbers");

// Kinds the generic operations walk into: records of the document and the containers,
// not streams and not foreign records with numbers of their own.
bool isNode(const dtdkitOBJECT* x)
{
  // The upper bound works because the stream kinds are numbered after MapEntry. A container kind
  // numbered beyond MapEntry would be skipped by clone, equals and delete until this test is
  // widened.
  return x != nullptr && x->kind >= 0 && x->kind <= dtdkitKindMapEntry;
}

// Does no range check. Callers must pass a kind that already passed isNode, since any other number
// could index outside the table.
const char* fieldsOf(int kind)
{
  return kLayout[kind].fields;
}

// Returns a record whose fields are all zero, so a constructor that gives up halfway leaves null
// pointers that delete can walk. The line is the caller's, which makes the report point at the
// constructor rather than here.
dtdkitOBJECT* newRecord(int kind, int line)
{
  dtdkitOBJECT* r = dtdkitAllocRecord(kind);
  if (r == nullptr)
    dtdkitinternalError("Out of Memory", kSource, line);
  return r;
}

// A malloc'd copy of `text` ("" for NULL); NULL after a report when memory is short.
char* copyText(const char* text)
{
  if (text == nullptr)
    text = "";
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (copy == nullptr) {
    REPORT_OOM();
    return nullptr;
  }
  memcpy(copy, text, n);
  return copy;
}

// A new String holding a copy of `text`; NULL after a report.
dtdkitOBJECT* newStringCopy(const char* text)
{
  // The text is copied before the record exists. dtdkitnewString takes the buffer over only when
  // it succeeds, so on failure the copy is still ours to free.
  char* copy = copyText(text);
  if (copy == nullptr)
    return nullptr;
  dtdkitOBJECT* s = dtdkitnewString(copy);
  if (s == nullptr)
    free(copy);
  return s;
}

// Checks the kind of the name record and its text before comparing, so half-built elements simply
// do not match. A null name matches nothing, unlike in the reference tables, where null counts as
// "".
bool isElementNamed(const dtdkitOBJECT* x, const char* name)
{
  if (!dtdkitIsKind(x, dtdkitKindElement) || name == nullptr)
    return false;
  const dtdkitOBJECT* n = x->field[0].record;
  return dtdkitIsKind(n, dtdkitKindString) && n->field[0].text != nullptr &&
         strcmp(n->field[0].text, name) == 0;
}

// The List of an Element's content, NULL when the element is not built that way.
dtdkitOBJECT* contentListOf(const dtdkitOBJECT* element)
{
  // Follows the chain Element, Content, List and checks the kind at each step. Builders and
  // searches can therefore treat a null result as "no content list" without testing the steps
  // themselves.
  if (!dtdkitIsKind(element, dtdkitKindElement))
    return nullptr;
  const dtdkitOBJECT* content = element->field[2].record;
  if (!dtdkitIsKind(content, dtdkitKindContent))
    return nullptr;
  dtdkitOBJECT* list = content->field[0].record;
  return dtdkitIsKind(list, dtdkitKindList) ? list : nullptr;
}

// The sentinel of a List, made anew when an earlier allocation left none.
dtdkitOBJECT* ensureSentinel(dtdkitOBJECT* list)
{
  if (list->field[0].record == nullptr)
    list->field[0].record = dtdkitnewPair(nullptr, nullptr);
  return dtdkitSentinel(list);
}

// Prepends x; false (x not adopted) when memory is short.
bool pushFront(dtdkitOBJECT* list, dtdkitOBJECT* x)
{
  dtdkitOBJECT* sentinel = ensureSentinel(list);
  if (sentinel == nullptr)
    return false;
  // The new cell takes over the old first cell as its tail before the sentinel is pointed at it,
  // so the chain stays whole if the allocation fails. Pushing A and then B gives sentinel, B, A.
  dtdkitOBJECT* cell = dtdkitnewPair(x, dtdkitTail(sentinel));
  if (cell == nullptr)
    return false;
  sentinel->field[1].record = cell;
  return true;
}

// The first MapEntry whose key equals `key`, and the cell holding it.
dtdkitOBJECT* findEntry(const dtdkitOBJECT* map, dtdkitOBJECT* key, dtdkitOBJECT** cellOut)
{
  dtdkitOBJECT* sentinel = dtdkitSentinel(dtdkitEntries(map));
  if (sentinel == nullptr)
    return nullptr;
  // Stops at the first tail that is not a Pair, so a null end and an improper last record both
  // finish the walk.
  for (dtdkitOBJECT* prev = sentinel; dtdkitIsKind(dtdkitTail(prev), dtdkitKindPair);
       prev = dtdkitTail(prev)) {
    dtdkitOBJECT* cell = dtdkitTail(prev);
    dtdkitOBJECT* entry = dtdkitHead(cell);
    if (dtdkitIsKind(entry, dtdkitKindMapEntry) && dtdkitequals(entry->field[0].record, key)) {
      if (cellOut != nullptr)
        *cellOut = prev;
      return entry;
    }
  }
  return nullptr;
}

// The entry of a reference table stored under `name` (texts compared byte for byte),
// and the cell before the one holding it.
dtdkitOBJECT* findNamed(const dtdkitOBJECT* table, const char* name, dtdkitOBJECT** prevOut)
{
  dtdkitOBJECT* sentinel = dtdkitSentinel(dtdkitEntries(table));
  if (sentinel == nullptr)
    return nullptr;
  // Null counts as "", matching copyText, so an entry stored under a null name is found again
  // under null or "".
  if (name == nullptr)
    name = "";
  for (dtdkitOBJECT* prev = sentinel; dtdkitIsKind(dtdkitTail(prev), dtdkitKindPair);
       prev = dtdkitTail(prev)) {
    dtdkitOBJECT* entry = dtdkitHead(dtdkitTail(prev));
    if (dtdkitIsKind(entry, dtdkitKindMapEntry) &&
        dtdkitIsKind(entry->field[0].record, dtdkitKindString) &&
        strcmp(dtdkitTextOf(entry->field[0].record), name) == 0) {
      if (prevOut != nullptr)
        *prevOut = prev;
      return entry;
    }
  }
  return nullptr;
}

} // namespace

// ------------------------------------------------------------------ layout

namespace {

// Counts the letters of a field string by recursion, so the sizes are known at compile time. "RRX"
// gives 1 + 1 + 1 + 0 = 3.
constexpr int fieldCountOf(const char* fields)
{
  return *fields == '\0' ? 0 : 1 + fieldCountOf(fields + 1);
}

// Prolog with its four fields sets this limit. It also sizes the per-thread pools below, which
// hold one list for each count from 0 to 4, hence the + 1 in their dimensions.
constexpr int kMaxFields = 4;

// Field counts worked out once during compilation, so allocating and freeing need an array read
// instead of scanning the field string. count() zeroes the array first because a constexpr
// constructor had to initialise its members before C++20.
struct FieldCounts {
  signed char count[kKindCount];
  constexpr FieldCounts() : count()
  {
    for (int k = 0; k < kKindCount; ++k)
      count[k] = static_cast<signed char>(fieldCountOf(kLayout[k].fields));
  }
};
constexpr FieldCounts kFieldCounts;

constexpr bool fieldCountsFit(int k)
{
  return k == kKindCount || (kFieldCounts.count[k] <= kMaxFields && fieldCountsFit(k + 1));
}
static_assert(fieldCountsFit(0), "every kind fits a record class");

// Records are small and made by the million (a parsed tree holds about one for every
// two or three bytes of its document), so they come from per-size free lists carved
// out of large blocks rather than one malloc each: a Pair costs its 24 bytes instead of
// a 32-byte heap chunk, and freeing costs a push. Blocks are never given back, slots are reused. The lists are
// per thread, so records may still be made and freed in any thread. A record must
// therefore be released with the library's delete operations, never with free().
// Sanitised builds allocate every record on its own, for the leak checker to see each.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DTDKIT_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DTDKIT_SANITIZED)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// Overlays the memory of a freed record: the link is written over the start of the record, so its
// kind is gone after the free. Anything needed from a record must be read before it is released.
struct FreeSlot {
  FreeSlot* next;
};

// Size of one block, which serves records of a single field count. With 24-byte Pairs one block
// yields 65536 / 24 = 2730 slots and leaves 16 bytes unused.
constexpr size_t kBlockBytes = 64 * 1024;
// Three parallel per-thread arrays indexed by field count: returned slots, the next uncarved byte,
// and the bytes left in the current block. They need no lock, and a record freed in another thread
// joins that thread's list.
thread_local FreeSlot* tFreeSlots[kMaxFields + 1];
thread_local char* tCarve[kMaxFields + 1];
thread_local size_t tCarveLeft[kMaxFields + 1];

// Must match the real layout of a record, a header followed by one word per field. The allocator
// steps through blocks by this amount, so too small a value would make neighbouring records
// overlap.
constexpr size_t recordBytes(int fields)
{
  return sizeof(dtdkitOBJECT) + static_cast<size_t>(fields) * sizeof(dtdkitWORD);
}
static_assert(recordBytes(0) >= sizeof(FreeSlot), "a free slot fits the smallest record");

// Returns uninitialised memory for a record with this many fields. Reused slots come first, then
// the current block, and only then a new malloc, so null means that the malloc failed.
void* takeSlot(int fields)
{
  size_t size = recordBytes(fields);
  if (FreeSlot* slot = tFreeSlots[fields]) {
    tFreeSlots[fields] = slot->next;
    return slot;
  }
  // The remainder of the old block is too small for another slot and is abandoned when the new
  // block replaces it.
  if (tCarveLeft[fields] < size) {
    char* block = static_cast<char*>(malloc(kBlockBytes));
    if (block == nullptr)
      return nullptr;
    tCarve[fields] = block;
    tCarveLeft[fields] = kBlockBytes;
  }
  void* slot = tCarve[fields];
  tCarve[fields] += size;
  tCarveLeft[fields] -= size;
  return slot;
}

} // namespace

// Also serves as the test for a known kind: -1 covers negative numbers and numbers past the table,
// which the allocator refuses and the free routine treats as foreign.
int dtdkitFieldCount(int kind)
{
  if (kind < 0 || kind >= kKindCount)
    return -1;
  return kFieldCounts.count[kind];
}

dtdkitOBJECT* dtdkitAllocRecord(int kind)
{
  int n = dtdkitFieldCount(kind);
  if (n < 0)
    return nullptr;
  size_t size = recordBytes(n);
  void* memory = kPooled ? takeSlot(n) : malloc(size);
  if (memory == nullptr)
    return nullptr;
  // A reused slot still holds the free-list link and old field values. Clearing it is what lets
  // constructors leave fields unset and lets delete run on a partly filled record.
  memset(memory, 0, size);
  dtdkitOBJECT* r = static_cast<dtdkitOBJECT*>(memory);
  r->kind = kind;
  return r;
}

// Releases only the record itself. Owned fields, including a String's text, must be freed or moved
// elsewhere first, which is how callers unlink a cell and keep its element.
void dtdkitFreeRecord(dtdkitOBJECT* r)
{
  if (r == nullptr)
    return;
  int n = dtdkitFieldCount(r->kind);
  // A kind outside the table never came from the pools, so its memory goes to free(). The kind
  // must still be intact here, because its field count chooses the list the slot returns to.
  if (!kPooled || n < 0) {
    free(r);
    return;
  }
  FreeSlot* slot = reinterpret_cast<FreeSlot*>(r);
  slot->next = tFreeSlots[n];
  tFreeSlots[n] = slot;
}

// ---------------------------------------------------------- error reporting

void dtdkitinternalError(const char* message, const char* file, int line)
{
  fprintf(stderr, ":%s:%d: %s\n", file ? file : "", line, message ? message : "");
}

void dtdkitfatalError(const char* message)
{
  fprintf(stderr, "%s\n", message ? message : "");
}

char* dtdkitEOLNormalisation(const char* text)
{
  if (text == nullptr)
    return nullptr;
  // Normalising can only shorten the text, so the input length plus the terminator is enough.
  char* out = static_cast<char*>(malloc(strlen(text) + 1));
  if (out == nullptr) {
    REPORT_OOM();
    return nullptr;
  }
  char* o = out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r') {
      *o++ = '\n';
      // Skips the second half of a CR LF pair so that it gives one newline: "a\r\nb\rc" becomes
      // "a\nb\nc". Reading p[1] stays in bounds because *p is not the terminator.
      if (p[1] == '\n')
        ++p;
    } else {
      *o++ = *p;
    }
  }
  *o = '\0';
  return out;
}

// Returns a malloc'd copy that the caller frees, with both quote characters written as numeric
// character references. Other characters, among them & and <, are copied unchanged.
char* dtdkitattributeQuoteReplacement(const char* text)
{
  if (text == nullptr)
    return nullptr;
  size_t quotes = 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p == '\'' || *p == '"')
      ++quotes;
  // Each quote grows from one byte to five, hence four extra per quote. For a"b that is 3 + 4 + 1
  // = 8 bytes, exactly a&#34;b and its terminator.
  char* out = static_cast<char*>(malloc(strlen(text) + 4 * quotes + 1));
  if (out == nullptr) {
    REPORT_OOM();
    return nullptr;
  }
  char* o = out;
  for (const char* p = text; *p != '\0'; ++p) {
    const char* ref = *p == '\'' ? "&#39;" : *p == '"' ? "&#34;" : nullptr;
    if (ref != nullptr) {
      memcpy(o, ref, 5);
      o += 5;
    } else {
      *o++ = *p;
    }
  }
  *o = '\0';
  return out;
}

// ---------------------------------------------------------- constructors

#define NEW0(K)                                                                                    \
  dtdkitOBJECT* dtdkitnew##K(void)                                                                 \
  {                                                                                                \
    return newRecord(dtdkitKind##K, __LINE__);                                                     \
  }
// The constructors adopt their arguments without copying or checking them, and null is accepted.
// When the allocation fails the arguments are not freed, so they still belong to the caller.
#define NEW1(K)                                                                                    \
  dtdkitOBJECT* dtdkitnew##K(dtdkitOBJECT* a)                                                      \
  {                                                                                                \
    dtdkitOBJECT* r = newRecord(dtdkitKind##K, __LINE__);                                          \
    if (r)                                                                                         \
      r->field[0].record = a;                                                                      \
    return r;                                                                                      \
  }
#define NEW2(K)                                                                                    \
  dtdkitOBJECT* dtdkitnew##K(dtdkitOBJECT* a, dtdkitOBJECT* b)                                     \
  {                                                                                                \
    dtdkitOBJECT* r = newRecord(dtdkitKind##K, __LINE__);                                          \
    if (r) {                                                                                       \
      r->field[0].record = a;                                                                      \
      r->field[1].record = b;                                                                      \
    }                                                                                              \
    return r;                                                                                      \
  }
#define NEW3(K)                                                                                    \
  dtdkitOBJECT* dtdkitnew##K(dtdkitOBJECT* a, dtdkitOBJECT* b, dtdkitOBJECT* c)                    \
  {                                                                                                \
    dtdkitOBJECT* r = newRecord(dtdkitKind##K, __LINE__);                                          \
    if (r) {                                                                                       \
      r->field[0].record = a;                                                                      \
      r->field[1].record = b;                                                                      \
      r->field[2].record = c;                                                                      \
    }                                                                                              \
    return r;                                                                                      \
  }
// Two records and an int flag.
#define NEW2I(K)                                                                                   \
  dtdkitOBJECT* dtdkitnew##K(dtdkitOBJECT* a, dtdkitOBJECT* b, int c)                              \
  {                                                                                                \
    dtdkitOBJECT* r = newRecord(dtdkitKind##K, __LINE__);                                          \
    if (r) {                                                                                       \
      r->field[0].record = a;                                                                      \
      r->field[1].record = b;                                                                      \
      r->field[2].number = c;                                                                      \
    }                                                                                              \
    return r;                                                                                      \
  }

// __LINE__ expands where each macro is used, so an out-of-memory report tells which constructor
// failed even though they share one body.
NEW2(Pair)
NEW3(Document)
NEW3(Element)
NEW1(CharData)
NEW1(Comment)
NEW2(PI)
NEW1(CData)
NEW2I(XMLDecl)
NEW3(DocTypeDecl)
NEW1(PEReference)
NEW2(Attribute)
NEW1(Content)
NEW2I(ElementDecl)
NEW0(Empty)
NEW0(Any)
NEW1(ChildrenOpt)
NEW1(ChildrenStar)
NEW1(ChildrenPlus)
NEW1(ChildrenAlt)
NEW1(ChildrenSeq)
NEW0(PCData)
NEW2I(AttlistDecl)
NEW3(AttDef)
NEW0(Id)
NEW0(IdRef)
NEW0(IdRefs)
NEW0(Entity)
NEW0(Entities)
NEW0(NmToken)
NEW0(NmTokens)
NEW1(NotationType)
NEW1(Enumeration)
NEW0(Required)
NEW0(Implied)
NEW1(Fixed)
NEW1(AttValue)
NEW1(EntityRef)
NEW2I(GEDecl)
NEW2I(PEDecl)
NEW1(EntityValue)
NEW2(ExternalID)
NEW1(SystemExternalID)
NEW2(PublicExternalID)
NEW1(NDataDecl)
NEW2I(NotationDecl)
NEW1(PublicID)
NEW2(MapEntry)

dtdkitOBJECT* dtdkitnewProlog(dtdkitOBJECT* xmlDecl, dtdkitOBJECT* misc1,
                              dtdkitOBJECT* doctypeAndMisc)
{
  dtdkitOBJECT* r = newRecord(dtdkitKindProlog, __LINE__);
  if (r == nullptr)
    return nullptr;
  r->field[0].record = xmlDecl;
  r->field[1].record = misc1;
  // The third argument packs two values in one Pair, the document type declaration as head and the
  // trailing misc list as tail. Null means neither was given, and the misc field then gets an
  // empty list.
  if (doctypeAndMisc == nullptr) {
    r->field[3].record = dtdkitnewList();
  } else if (doctypeAndMisc->kind == dtdkitKindPair) {
    r->field[2].record = dtdkitHead(doctypeAndMisc);
    r->field[3].record = dtdkitTail(doctypeAndMisc);
    // Only the carrier Pair is released, because its head and tail now belong to the Prolog.
    dtdkitFreeRecord(doctypeAndMisc);
  } else {
    REPORT_KIND();
  }
  return r;
}

// Takes ownership of text, which must come from malloc because delete and the append functions
// release it with free(). Null is replaced by an allocated empty text, so the same rule holds for
// it.
dtdkitOBJECT* dtdkitnewString(char* text)
{
  dtdkitOBJECT* r = newRecord(dtdkitKindString, __LINE__);
  if (r == nullptr)
    return nullptr;
  if (text == nullptr) {
    text = static_cast<char*>(malloc(1));
    if (text != nullptr)
      *text = '\0';
    else
      REPORT_OOM();
  }
  r->field[0].text = text;
  return r;
}

dtdkitOBJECT* dtdkitnewChar(int c)
{
  dtdkitOBJECT* r = newRecord(dtdkitKindChar, __LINE__);
  // Keeps the low eight bits as a signed value, so 0xE9 is stored as -23. The setter and getter
  // apply the same narrowing, which keeps compared Chars consistent.
  if (r != nullptr)
    r->field[0].number = static_cast<signed char>(c & 0xff);
  return r;
}

// Makes a declaration with version 1.0, no encoding record and a standalone value of -1.
dtdkitOBJECT* dtdkitbuildXMLDecl(void)
{
  return dtdkitnewXMLDecl(newStringCopy("1.0"), nullptr, -1);
}

// ---------------------------------------------------------- field accessors

namespace {

// Shared body of the record getters. The result is borrowed: it stays part of x, and deleting it
// would leave x with a dangling field.
dtdkitOBJECT* getRecordField(dtdkitOBJECT* x, int kind, int i, int line)
{
  if (!dtdkitIsKind(x, kind)) {
    dtdkitinternalError("", kSource, line);
    return nullptr;
  }
  return x->field[i].record;
}

// Shared body of the record setters. The old value is neither freed nor returned, so a caller who
// wants it gone must fetch and delete it first. On a kind mismatch v is not adopted.
void setRecordField(dtdkitOBJECT* x, int kind, int i, dtdkitOBJECT* v, int line)
{
  if (!dtdkitIsKind(x, kind)) {
    dtdkitinternalError("", kSource, line);
    return;
  }
  x->field[i].record = v;
}

int getIntField(dtdkitOBJECT* x, int kind, int i, int failed, int line)
{
  if (!dtdkitIsKind(x, kind)) {
    dtdkitinternalError("", kSource, line);
    return failed;
  }
  return static_cast<int>(x->field[i].number);
}

void setIntField(dtdkitOBJECT* x, int kind, int i, int v, int line)
{
  if (!dtdkitIsKind(x, kind)) {
    dtdkitinternalError("", kSource, line);
    return;
  }
  x->field[i].number = v;
}

} // namespace

// Generates a getter and setter pair for one field. The index must agree with the kind's layout
// row, because the shared helpers check the kind but not the field's position or type.
#define RECORD_FIELD(K, F, i)                                                                      \
  dtdkitOBJECT* dtdkitget##K##F(dtdkitOBJECT* x)                                                   \
  {                                                                                                \
    return getRecordField(x, dtdkitKind##K, i, __LINE__);                                          \
  }                                                                                                \
  void dtdkitset##K##F(dtdkitOBJECT* x, dtdkitOBJECT* v)                                           \
  {                                                                                                \
    setRecordField(x, dtdkitKind##K, i, v, __LINE__);                                              \
  }
// `failed` is what the getter gives for a record of another kind.
#define INT_FIELD(K, F, i, failed)                                                                 \
  int dtdkitget##K##F(dtdkitOBJECT* x)                                                             \
  {                                                                                                \
    return getIntField(x, dtdkitKind##K, i, failed, __LINE__);                                     \
  }                                                                                                \
  void dtdkitset##K##F(dtdkitOBJECT* x, int v)                                                     \
  {                                                                                                \
    setIntField(x, dtdkitKind##K, i, v, __LINE__);                                                 \
  }

// INT_FIELD lines also choose the value returned for a wrong kind, and it differs between
// declarations: -1 for Standalone and for ElementDecl's flag, 0 for the other extern flags.
RECORD_FIELD(Pair, Head, 0)
RECORD_FIELD(Pair, Tail, 1)
RECORD_FIELD(Document, Prolog, 0)
RECORD_FIELD(Document, Element, 1)
RECORD_FIELD(Document, Misc, 2)
RECORD_FIELD(Prolog, XmlDecl, 0)
RECORD_FIELD(Prolog, Misc1, 1)
RECORD_FIELD(Prolog, DtdDecl, 2)
RECORD_FIELD(Prolog, Misc2, 3)
RECORD_FIELD(Element, Name, 0)
RECORD_FIELD(Element, Attributes, 1)
RECORD_FIELD(Element, Content, 2)
RECORD_FIELD(CharData, String, 0)
RECORD_FIELD(Comment, String, 0)
RECORD_FIELD(CData, String, 0)
RECORD_FIELD(PI, Target, 0)
RECORD_FIELD(PI, Parameters, 1)
RECORD_FIELD(XMLDecl, Version, 0)
RECORD_FIELD(XMLDecl, Encoding, 1)
INT_FIELD(XMLDecl, Standalone, 2, -1)
RECORD_FIELD(DocTypeDecl, Name, 0)
RECORD_FIELD(DocTypeDecl, ExternalID, 1)
RECORD_FIELD(DocTypeDecl, MarkupDecl, 2)
RECORD_FIELD(PEReference, Name, 0)
RECORD_FIELD(Attribute, Name, 0)
RECORD_FIELD(Attribute, Value, 1)
RECORD_FIELD(Content, List, 0)
RECORD_FIELD(ElementDecl, Name, 0)
RECORD_FIELD(ElementDecl, ContentSpec, 1)
INT_FIELD(ElementDecl, isExtern, 2, -1)
RECORD_FIELD(ChildrenOpt, Child, 0)
RECORD_FIELD(ChildrenStar, Child, 0)
RECORD_FIELD(ChildrenPlus, Child, 0)
RECORD_FIELD(ChildrenAlt, ChildList, 0)
RECORD_FIELD(ChildrenSeq, ChildList, 0)
RECORD_FIELD(AttlistDecl, Name, 0)
RECORD_FIELD(AttlistDecl, Attdefs, 1)
INT_FIELD(AttlistDecl, IsExtern, 2, 0)
RECORD_FIELD(AttDef, Name, 0)
RECORD_FIELD(AttDef, AttType, 1)
RECORD_FIELD(AttDef, DefaultDecl, 2)
RECORD_FIELD(NotationType, Names, 0)
RECORD_FIELD(Enumeration, NmTokens, 0)
RECORD_FIELD(Fixed, Attribute, 0)
RECORD_FIELD(AttValue, Attribute, 0)
RECORD_FIELD(EntityRef, Name, 0)
RECORD_FIELD(GEDecl, Name, 0)
RECORD_FIELD(GEDecl, EntityDef, 1)
INT_FIELD(GEDecl, IsExtern, 2, 0)
RECORD_FIELD(PEDecl, Name, 0)
RECORD_FIELD(PEDecl, PeDef, 1)
INT_FIELD(PEDecl, IsExtern, 2, 0)
RECORD_FIELD(EntityValue, Value, 0)
RECORD_FIELD(ExternalID, Id, 0)
RECORD_FIELD(ExternalID, Ndata, 1)
RECORD_FIELD(SystemExternalID, Name, 0)
RECORD_FIELD(PublicExternalID, Public, 0)
RECORD_FIELD(PublicExternalID, System, 1)
RECORD_FIELD(NDataDecl, Name, 0)
RECORD_FIELD(NotationDecl, Name, 0)
RECORD_FIELD(NotationDecl, Id, 1)
INT_FIELD(NotationDecl, IsExtern, 2, 0)
RECORD_FIELD(PublicID, Name, 0)

char* dtdkitgetStringStr(dtdkitOBJECT* x)
{
  if (!dtdkitIsKind(x, dtdkitKindString)) {
    REPORT_KIND();
    return nullptr;
  }
  return x->field[0].text;
}

// Stores the pointer itself, so v must be malloc'd and is owned by the String afterwards. The
// previous text is not freed here.
void dtdkitsetStringStr(dtdkitOBJECT* x, char* v)
{
  if (!dtdkitIsKind(x, dtdkitKindString)) {
    REPORT_KIND();
    return;
  }
  x->field[0].text = v;
}

int dtdkitgetCharCr(dtdkitOBJECT* x)
{
  if (!dtdkitIsKind(x, dtdkitKindChar)) {
    REPORT_KIND();
    return -1;
  }
  return static_cast<signed char>(x->field[0].number);
}

void dtdkitsetCharCr(dtdkitOBJECT* x, int v)
{
  if (!dtdkitIsKind(x, dtdkitKindChar)) {
    REPORT_KIND();
    return;
  }
  x->field[0].number = static_cast<signed char>(v & 0xff);
}

// ---------------------------------------------------------- element building

dtdkitOBJECT* dtdkitnewElementWithName(const char* name)
{
  dtdkitOBJECT* r = newRecord(dtdkitKindElement, __LINE__);
  if (r == nullptr)
    return nullptr;
  r->field[0].record = newStringCopy(name);
  r->field[1].record = dtdkitnewList();
  dtdkitOBJECT* list = dtdkitnewList();
  if (list != nullptr) {
    r->field[2].record = dtdkitnewContent(list);
    // Without a Content to hold it the list would have no owner, so it is deleted here.
    if (r->field[2].record == nullptr)
      dtdkitdelete(list);
  }
  return r;
}

// Copies both texts and gives the element one attribute of that name. An existing one is unlinked
// and deleted, and the new one goes to the end, so setting a again on a, b leaves b, a.
void dtdkitaddAttribute(dtdkitOBJECT* element, const char* name, const char* value, int isId)
{
  dtdkitOBJECT* list =
      dtdkitIsKind(element, dtdkitKindElement) ? element->field[1].record : nullptr;
  dtdkitOBJECT* sentinel = dtdkitIsKind(list, dtdkitKindList) ? ensureSentinel(list) : nullptr;
  if (sentinel == nullptr) {
    REPORT_KIND();
    return;
  }
  dtdkitOBJECT* nameString = newStringCopy(name);
  dtdkitOBJECT* valueString = newStringCopy(value);
  // Keeps the cell before the candidate so the match can be cut out of the chain. The walk ends at
  // the first attribute with an equal name.
  for (dtdkitOBJECT* prev = sentinel; dtdkitIsKind(dtdkitTail(prev), dtdkitKindPair);
       prev = dtdkitTail(prev)) {
    dtdkitOBJECT* cell = dtdkitTail(prev);
    dtdkitOBJECT* old = dtdkitHead(cell);
    if (!dtdkitIsKind(old, dtdkitKindAttribute) || !dtdkitequals(old->field[0].record, nameString))
      continue;
    // Without the table (no dtdkitinit yet) nothing could take the copy, so none is made.
    if (isId && dtdkitIsKind(EAITable, dtdkitKindMap)) {
      // Borrowed text that belongs to the old attribute, so the table has to be updated before
      // that attribute is deleted below.
      const char* oldValue = dtdkitTextOf(old->field[1].record);
      if (findNamed(EAITable, oldValue, nullptr) != nullptr)
        dtdkitremoveReferenceTable(EAITable, oldValue);
      dtdkitOBJECT* copy = dtdkitclone(element);
      if (copy != nullptr)
        dtdkitputEAIDTable(copy, value);
    }
    // The chain is relinked before the cell is freed, since freeing overwrites the cell. The cell
    // and the attribute are released separately because the first call does not follow fields.
    prev->field[1].record = dtdkitTail(cell);
    dtdkitFreeRecord(cell);
    dtdkitdelete(old);
    break;
  }
  dtdkitOBJECT* attribute = dtdkitnewAttribute(nameString, valueString);
  if (attribute == nullptr) {
    dtdkitdelete(nameString);
    dtdkitdelete(valueString);
    return;
  }
  dtdkitaddLast(list, attribute);
}

// Returns the borrowed value record, or null when nothing matches. The walk does not stop at a
// match, so with duplicate names the last one wins.
dtdkitOBJECT* dtdkitgetElementAttributeByName(dtdkitOBJECT* element, dtdkitOBJECT* name)
{
  if (!dtdkitIsKind(element, dtdkitKindElement))
    return nullptr;
  dtdkitOBJECT* found = nullptr;
  dtdkitForEach(element->field[1].record, [&](dtdkitOBJECT* a) {
    if (dtdkitIsKind(a, dtdkitKindAttribute) && dtdkitequals(a->field[0].record, name))
      found = a->field[1].record;
    return true;
  });
  return found;
}

// Answers whether a direct child element has this name by returning a fresh iterator at the start
// of the whole content list, not at the match. Use dtdkitnextElementType on it to reach the
// element, and delete the iterator afterwards.
dtdkitOBJECT* dtdkitgetSpecificContent(dtdkitOBJECT* element, const char* name)
{
  dtdkitOBJECT* list = contentListOf(element);
  bool present = false;
  dtdkitForEach(list, [&](dtdkitOBJECT* item) {
    // Relies on a false return ending the walk, because a later item would otherwise overwrite the
    // flag.
    present = isElementNamed(item, name);
    return !present;
  });
  return present ? dtdkitnewIterator(list) : nullptr;
}

void dtdkitaddContentElement(dtdkitOBJECT* element, dtdkitOBJECT* child)
{
  dtdkitOBJECT* list = contentListOf(element);
  if (list == nullptr) {
    REPORT_KIND();
    return;
  }
  dtdkitaddLast(list, child);
}

void dtdkitaddContentPCData(dtdkitOBJECT* element, const char* text)
{
  dtdkitOBJECT* list = contentListOf(element);
  if (list == nullptr) {
    REPORT_KIND();
    return;
  }
  if (text == nullptr)
    return;
  dtdkitOBJECT* last = dtdkitgetListLast(list);
  // Adjacent text is merged, so adding "ab" and then "cd" leaves one CharData holding "abcd". An
  // element added in between starts a new CharData.
  if (dtdkitIsKind(last, dtdkitKindCharData) &&
      dtdkitIsKind(last->field[0].record, dtdkitKindString)) {
    dtdkitconcatString(last->field[0].record, text);
    return;
  }
  dtdkitOBJECT* string = newStringCopy(text);
  if (string == nullptr)
    return;
  dtdkitOBJECT* data = dtdkitnewCharData(string);
  if (data == nullptr) {
    dtdkitdelete(string);
    return;
  }
  dtdkitaddLast(list, data);
}

// ---------------------------------------------------------- string operations

namespace {

// Replaces the text of `string` by its old text followed by n bytes of `tail`.
dtdkitOBJECT* appendBytes(dtdkitOBJECT* string, const char* tail, size_t n)
{
  const char* old = dtdkitTextOf(string);
  size_t length = strlen(old);
  char* grown = static_cast<char*>(malloc(length + n + 1));
  if (grown == nullptr) {
    REPORT_OOM();
    return string;
  }
  memcpy(grown, old, length);
  memcpy(grown + length, tail, n);
  grown[length + n] = '\0';
  // The old text is freed only after both copies are done, so tail may point into it, as when a
  // String is appended to itself.
  free(string->field[0].text);
  string->field[0].text = grown;
  return string;
}

} // namespace

dtdkitOBJECT* dtdkitconcatString(dtdkitOBJECT* string, const char* text)
{
  if (!dtdkitIsKind(string, dtdkitKindString) || text == nullptr)
    return nullptr;
  return appendBytes(string, text, strlen(text));
}

dtdkitOBJECT* dtdkitconcatChar(dtdkitOBJECT* string, int c)
{
  if (!dtdkitIsKind(string, dtdkitKindString))
    return nullptr;
  char byte = static_cast<char>(c);
  // A zero byte would end the text early, so it is appended as zero bytes and leaves the content
  // unchanged.
  return appendBytes(string, &byte, byte == '\0' ? 0 : 1);
}

// Removes blanks at the front only and returns a new String, so "  ab " gives "ab ". The argument
// is neither changed nor freed, and the caller owns the result.
dtdkitOBJECT* dtdkittrimString(dtdkitOBJECT* string)
{
  if (!dtdkitIsKind(string, dtdkitKindString)) {
    REPORT_KIND();
    return nullptr;
  }
  const char* p = dtdkitTextOf(string);
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
    ++p;
  return newStringCopy(p);
}

// ---------------------------------------------------------- lists

dtdkitOBJECT* dtdkitnewList(void)
{
  dtdkitOBJECT* r = newRecord(dtdkitKindList, __LINE__);
  // The sentinel is a Pair with a null head, and elements begin at its tail. With it, inserting or
  // removing the first element is the same operation as for any other.
  if (r != nullptr)
    r->field[0].record = dtdkitnewPair(nullptr, nullptr);
  return r;
}

void dtdkitadd(dtdkitOBJECT* list, dtdkitOBJECT* x)
{
  if (!dtdkitIsKind(list, dtdkitKindList)) {
    REPORT_KIND();
    return;
  }
  pushFront(list, x);
}

// Adopts x and walks the whole chain to find the end, so each append costs time in proportion to
// the list's length.
void dtdkitaddLast(dtdkitOBJECT* list, dtdkitOBJECT* x)
{
  if (!dtdkitIsKind(list, dtdkitKindList)) {
    REPORT_KIND();
    return;
  }
  dtdkitOBJECT* prev = ensureSentinel(list);
  if (prev == nullptr)
    return;
  while (dtdkitTail(prev) != nullptr) {
    dtdkitOBJECT* next = dtdkitTail(prev);
    if (next->kind != dtdkitKindPair) {
      // An improper chain becomes proper: its last record turns into an element.
      dtdkitOBJECT* wrap = dtdkitnewPair(next, nullptr);
      if (wrap == nullptr)
        return;
      prev->field[1].record = wrap;
      next = wrap;
    }
    prev = next;
  }
  prev->field[1].record = dtdkitnewPair(x, nullptr);
}

// Returns the borrowed last element by walking the list, or null when the list is empty.
dtdkitOBJECT* dtdkitgetListLast(dtdkitOBJECT* list)
{
  dtdkitOBJECT* last = nullptr;
  dtdkitForEach(list, [&](dtdkitOBJECT* x) {
    last = x;
    return true;
  });
  return last;
}

// ---------------------------------------------------------- iterators

dtdkitOBJECT* dtdkitnewIterator(dtdkitOBJECT* container)
{
  if (container == nullptr)
    return nullptr;
  int kind;
  dtdkitOBJECT* list;
  if (container->kind == dtdkitKindList) {
    kind = dtdkitKindListIterator;
    list = container;
  } else if (container->kind == dtdkitKindMap) {
    kind = dtdkitKindMapIterator;
    list = dtdkitEntries(container);
  } else {
    REPORT_KIND();
    return nullptr;
  }
  dtdkitOBJECT* it = newRecord(kind, __LINE__);
  if (it != nullptr)
    it->field[0].record = dtdkitSentinel(list);
  return it;
}

namespace {

bool isIterator(const dtdkitOBJECT* x)
{
  return dtdkitIsKind(x, dtdkitKindListIterator) || dtdkitIsKind(x, dtdkitKindMapIterator);
}

// Field 0 is the cell of the element returned last, or the sentinel at the start, so there is more
// exactly when that cell has a tail. An improper last record is not a Pair and ends the iteration.
bool iteratorHasNext(const dtdkitOBJECT* it)
{
  const dtdkitOBJECT* position = it->field[0].record;
  return dtdkitIsKind(position, dtdkitKindPair) && dtdkitTail(position) != nullptr;
}

dtdkitOBJECT* iteratorNext(dtdkitOBJECT* it)
{
  if (!iteratorHasNext(it))
    return nullptr;
  dtdkitOBJECT* position = dtdkitTail(it->field[0].record);
  // Field 1 remembers the cell before the new position, which dtdkitremove needs for unlinking. It
  // must be saved before field 0 moves on.
  it->field[1].record = it->field[0].record;
  it->field[0].record = position;
  if (position->kind == dtdkitKindPair)
    return dtdkitHead(position);
  // The chain ended in a record that is not a Pair. A list iterator delivers that record as the
  // last element, while a map iterator gives null because it is no entry.
  return it->kind == dtdkitKindListIterator ? position : nullptr;
}

} // namespace

int dtdkithasNext(dtdkitOBJECT* it)
{
  return isIterator(it) && iteratorHasNext(it);
}

dtdkitOBJECT* dtdkitnext(dtdkitOBJECT* it)
{
  if (it == nullptr)
    return nullptr;
  if (!isIterator(it)) {
    REPORT_KIND();
    return nullptr;
  }
  return iteratorNext(it);
}

// Unlinks the element returned by the last dtdkitnext without deleting it, so the caller now owns
// that element. Another iterator standing on the same cell must not be used afterwards.
void dtdkitremove(dtdkitOBJECT* it)
{
  if (it == nullptr)
    return;
  if (!isIterator(it)) {
    REPORT_KIND();
    return;
  }
  dtdkitOBJECT* previous = it->field[1].record;
  // Null means no step was taken since the start or since the last removal, so a repeated call
  // does nothing.
  if (previous == nullptr)
    return;
  dtdkitOBJECT* position = it->field[0].record;
  if (position->kind == dtdkitKindPair) {
    previous->field[1].record = dtdkitTail(position);
    dtdkitFreeRecord(position);
  } else {
    previous->field[1].record = nullptr;
  }
  // Steps back to the cell before the gap, so the next call delivers the element after the removed
  // one. For A, B with A just returned, the position becomes the sentinel and the next element is
  // B.
  it->field[0].record = previous;
  it->field[1].record = nullptr;
}

int dtdkithasnextElementType(dtdkitOBJECT* it, const char* name)
{
  if (it == nullptr || it->kind == dtdkitKindMapIterator)
    return 0;
  if (it->kind != dtdkitKindListIterator) {
    REPORT_KIND();
    return 0;
  }
  // Iterator fields are copied as plain pointers, so the clone walks the same cells while the
  // caller's position stays put. The list itself is not copied.
  dtdkitOBJECT* copy = dtdkitclone(it);
  if (copy == nullptr)
    return 0;
  int found = 0;
  while (!found && iteratorHasNext(copy))
    found = isElementNamed(iteratorNext(copy), name);
  dtdkitdelete(copy);
  return found;
}

dtdkitOBJECT* dtdkitnextElementType(dtdkitOBJECT* it, const char* name)
{
  if (it == nullptr)
    return nullptr;
  if (it->kind != dtdkitKindListIterator) {
    REPORT_KIND();
    return nullptr;
  }
  // Advances the caller's iterator past elements that do not match. A failed search therefore
  // leaves it at the end of the list.
  while (iteratorHasNext(it)) {
    dtdkitOBJECT* x = iteratorNext(it);
    if (isElementNamed(x, name))
      return x;
  }
  return nullptr;
}

// ---------------------------------------------------------- maps

dtdkitOBJECT* dtdkitnewMap(void)
{
  dtdkitOBJECT* r = newRecord(dtdkitKindMap, __LINE__);
  if (r != nullptr)
    r->field[0].record = dtdkitnewList();
  return r;
}

// Returns the value still owned by the map. Null can mean a missing key or a stored null value,
// and dtdkitcontainsKey tells the two apart.
dtdkitOBJECT* dtdkitget(dtdkitOBJECT* map, dtdkitOBJECT* key)
{
  if (!dtdkitIsKind(map, dtdkitKindMap)) {
    REPORT_KIND();
    return nullptr;
  }
  dtdkitOBJECT* entry = findEntry(map, key, nullptr);
  return entry != nullptr ? entry->field[1].record : nullptr;
}

// Adopts value but only copies key, so the caller keeps the key. When the key exists, the old
// value is returned and belongs to the caller. New entries go to the front, so iteration meets the
// newest first.
dtdkitOBJECT* dtdkitput(dtdkitOBJECT* map, dtdkitOBJECT* key, dtdkitOBJECT* value)
{
  if (!dtdkitIsKind(map, dtdkitKindMap)) {
    REPORT_KIND();
    return nullptr;
  }
  dtdkitOBJECT* entry = findEntry(map, key, nullptr);
  if (entry != nullptr) {
    dtdkitOBJECT* old = entry->field[1].record;
    entry->field[1].record = value;
    return old;
  }
  if (map->field[0].record == nullptr)
    map->field[0].record = dtdkitnewList();
  if (map->field[0].record == nullptr)
    return nullptr;
  dtdkitOBJECT* keyCopy = dtdkitclone(key);
  entry = dtdkitnewMapEntry(keyCopy, value);
  if (entry == nullptr || !pushFront(map->field[0].record, entry)) {
    // The entry is released without following its fields, so the key copy is deleted on its own
    // and value stays with the caller.
    dtdkitdelete(keyCopy);
    dtdkitFreeRecord(entry);
  }
  return nullptr;
}

dtdkitOBJECT* dtdkitgetKey(dtdkitOBJECT* entry)
{
  if (!dtdkitIsKind(entry, dtdkitKindMapEntry)) {
    REPORT_KIND();
    return nullptr;
  }
  return entry->field[0].record;
}

dtdkitOBJECT* dtdkitgetValue(dtdkitOBJECT* entry)
{
  if (!dtdkitIsKind(entry, dtdkitKindMapEntry)) {
    REPORT_KIND();
    return nullptr;
  }
  return entry->field[1].record;
}

// Swaps the value and passes ownership of the old one to the caller. The key is untouched, so the
// entry keeps its place in the map.
dtdkitOBJECT* dtdkitsetValue(dtdkitOBJECT* entry, dtdkitOBJECT* value)
{
  if (!dtdkitIsKind(entry, dtdkitKindMapEntry)) {
    REPORT_KIND();
    return nullptr;
  }
  dtdkitOBJECT* old = entry->field[1].record;
  entry->field[1].record = value;
  return old;
}

int dtdkitcontainsKey(dtdkitOBJECT* map, dtdkitOBJECT* key)
{
  return dtdkitIsKind(map, dtdkitKindMap) && findEntry(map, key, nullptr) != nullptr;
}

// ---------------------------------------------------------- reference tables

dtdkitOBJECT* EAITable = nullptr;

dtdkitOBJECT* dtdkitnewReferenceTable(void)
{
  return dtdkitnewMap();
}

// The text belongs to the table and is valid only while its entry stays unchanged. A missing name
// gives "", just as an empty stored text does.
const char* dtdkitgetReferenceTable(dtdkitOBJECT* table, const char* name)
{
  dtdkitOBJECT* entry = findNamed(table, name, nullptr);
  return entry != nullptr ? dtdkitTextOf(entry->field[1].record) : "";
}

void dtdkitputReferenceTable(dtdkitOBJECT* table, const char* name, dtdkitOBJECT* value)
{
  // With no Map to store into, value is not adopted and remains the caller's.
  if (!dtdkitIsKind(table, dtdkitKindMap))
    return;
  // The first value stored under a name wins. A later one is deleted at once, so the caller must
  // not touch value after the call. This differs from dtdkitput, which replaces.
  if (findNamed(table, name, nullptr) != nullptr) {
    dtdkitdelete(value);
    return;
  }
  if (table->field[0].record == nullptr)
    table->field[0].record = dtdkitnewList();
  dtdkitOBJECT* key = newStringCopy(name);
  dtdkitOBJECT* entry = key != nullptr ? dtdkitnewMapEntry(key, value) : nullptr;
  if (entry != nullptr && table->field[0].record != nullptr &&
      pushFront(table->field[0].record, entry))
    return;
  // The table took the value in every other case, so the caller does not keep it here.
  dtdkitFreeRecord(entry);
  // The entry was released on its own just before, so key and value are each deleted exactly once
  // here.
  dtdkitdelete(key);
  dtdkitdelete(value);
}

void dtdkitremoveReferenceTable(dtdkitOBJECT* table, const char* name)
{
  if (!dtdkitIsKind(table, dtdkitKindMap)) {
    REPORT_KIND();
    return;
  }
  dtdkitOBJECT* prev = nullptr;
  dtdkitOBJECT* entry = findNamed(table, name, &prev);
  if (entry == nullptr)
    return;
  dtdkitOBJECT* cell = dtdkitTail(prev);
  prev->field[1].record = dtdkitTail(cell);
  dtdkitFreeRecord(cell);
  // Deletes the entry together with its key and value, so text obtained earlier from
  // dtdkitgetReferenceTable for this name is no longer valid.
  dtdkitdelete(entry);
}

void dtdkitclearReferenceTable(dtdkitOBJECT* table)
{
  dtdkitclear(table);
}

dtdkitOBJECT* dtdkitnewEAIDTable(void)
{
  return dtdkitnewReferenceTable();
}

void dtdkitclearEAIDTable(void)
{
  dtdkitclear(EAITable);
}

// The shared table adopts element under the same rule as other reference tables: if name is
// already present, element is deleted and the earlier record stays.
void dtdkitputEAIDTable(dtdkitOBJECT* element, const char* name)
{
  dtdkitputReferenceTable(EAITable, name, element);
}

// ---------------------------------------------------------- generic operations
//
// Chains of Pairs are walked in a loop rather than one call per cell, so a list of a
// million elements costs no more stack than a list of one; only the nesting of records
// inside one another recurses.

namespace {

dtdkitOBJECT* cloneRecord(dtdkitOBJECT* x);

// The copy of a field; clears *ok when a record that can be copied could not be.
dtdkitOBJECT* cloneField(dtdkitOBJECT* source, bool* ok)
{
  // A null field, a stream or a foreign record is copied as null without clearing ok, so it does
  // not make the whole clone fail.
  if (!isNode(source))
    return nullptr;
  dtdkitOBJECT* copy = cloneRecord(source);
  if (copy == nullptr)
    *ok = false;
  return copy;
}

// Copies cells front to back through link, which addresses the place where the next cell belongs:
// first at the start, then each new cell's tail. This keeps the order without recursing along the
// chain.
dtdkitOBJECT* cloneChain(dtdkitOBJECT* chain)
{
  dtdkitOBJECT* first = nullptr;
  dtdkitOBJECT** link = &first;
  bool ok = true;
  dtdkitOBJECT* p = chain;
  for (; dtdkitIsKind(p, dtdkitKindPair); p = dtdkitTail(p)) {
    dtdkitOBJECT* cell = newRecord(dtdkitKindPair, __LINE__);
    if (cell == nullptr) {
      ok = false;
      break;
    }
    *link = cell;
    // The cell is already hooked into the copy before its head is cloned, so a failure there still
    // leaves it reachable from first for the cleanup below.
    link = &cell->field[1].record;
    cell->field[0].record = cloneField(dtdkitHead(p), &ok);
    if (!ok)
      break;
  }
  // The loop stopped at a tail that is no Pair, which is null for a proper list. An improper last
  // record is cloned here and takes the same place in the copy.
  if (ok)
    *link = cloneField(p, &ok);
  if (!ok) {
    dtdkitdelete(first);
    return nullptr;
  }
  return first;
}

dtdkitOBJECT* cloneRecord(dtdkitOBJECT* x)
{
  if (!isNode(x))
    return nullptr;
  if (x->kind == dtdkitKindPair)
    return cloneChain(x);
  // Strings own a C text, so copying the field word would leave two records freeing the same
  // buffer.
  if (x->kind == dtdkitKindString)
    return newStringCopy(dtdkitTextOf(x));
  dtdkitOBJECT* r = newRecord(x->kind, __LINE__);
  if (r == nullptr)
    return nullptr;
  const char* fields = fieldsOf(x->kind);
  bool ok = true;
  for (int i = 0; fields[i] != '\0' && ok; ++i) {
    // Owned records are cloned deeply and other fields are copied as they are. That makes a cloned
    // iterator share the cells of the original.
    if (fields[i] == 'R')
      r->field[i].record = cloneField(x->field[i].record, &ok);
    else
      r->field[i] = x->field[i];
  }
  if (!ok) {
    // Fields not reached yet are still null from the allocation, so deleting the partial copy
    // frees only what was cloned.
    dtdkitdelete(r);
    return nullptr;
  }
  return r;
}

// Maps are equal when they hold the same keys with equal values, in any order.
bool mapsEqual(dtdkitOBJECT* a, dtdkitOBJECT* b)
{
  // With equal sizes and distinct keys, looking up each entry of a in b is enough, and no second
  // pass from b is needed.
  if (dtdkitsize(a) != dtdkitsize(b))
    return false;
  bool equal = true;
  dtdkitForEach(dtdkitEntries(a), [&](dtdkitOBJECT* entry) {
    if (!dtdkitIsKind(entry, dtdkitKindMapEntry))
      return true;
    dtdkitOBJECT* other = findEntry(b, entry->field[0].record, nullptr);
    equal = other != nullptr && dtdkitequals(entry->field[1].record, other->field[1].record);
    return equal;
  });
  return equal;
}

} // namespace

dtdkitOBJECT* dtdkitclone(dtdkitOBJECT* x)
{
  return cloneRecord(x);
}

// Compares by content, with two nulls equal and null unequal to anything else. Streams and foreign
// records are equal only to themselves, because the identity test comes before the isNode test.
int dtdkitequals(dtdkitOBJECT* a, dtdkitOBJECT* b)
{
  for (;;) {
    if (a == b)
      return 1;
    if (a == nullptr || b == nullptr)
      return 0;
    if (a->kind != b->kind || !isNode(a))
      return 0;
    switch (a->kind) {
    case dtdkitKindPair:
      if (!dtdkitequals(dtdkitHead(a), dtdkitHead(b)))
        return 0;
      a = dtdkitTail(a);
      b = dtdkitTail(b);
      // The tails become the new a and b, so only heads recurse. Lists of different length end
      // with one side null and compare as unequal.
      continue;
    case dtdkitKindString:
      return strcmp(dtdkitTextOf(a), dtdkitTextOf(b)) == 0;
    case dtdkitKindMap:
      return mapsEqual(a, b);
    default:
      break;
    }
    const char* fields = fieldsOf(a->kind);
    for (int i = 0; fields[i] != '\0'; ++i) {
      switch (fields[i]) {
      case 'R':
        if (!dtdkitequals(a->field[i].record, b->field[i].record))
          return 0;
        break;
      // The extern flag is left out, so two declarations with the same content match even when one
      // of them came from an external source.
      case 'X':
        break;
      // Iterators are compared by cell identity: they are equal only when both the position and
      // the remembered previous cell are the same.
      case 'N':
        if (a->field[i].record != b->field[i].record)
          return 0;
        break;
      default:
        if (a->field[i].number != b->field[i].number)
          return 0;
        break;
      }
    }
    return 1;
  }
}

void dtdkitdelete(dtdkitOBJECT* x)
{
  dtdkitdeletelight(x, 0);
}

// With light set, chain cells are freed but the elements in their heads survive, so someone else
// must still own them. Flag 0 frees everything reachable through owned fields. Null, streams and
// foreign records are left alone.
void dtdkitdeletelight(dtdkitOBJECT* x, int light)
{
  while (isNode(x)) {
    if (x->kind == dtdkitKindPair) {
      // The tail must be read before the cell is released, because freeing writes a link over the
      // cell. Continuing with it keeps the stack flat on long lists.
      dtdkitOBJECT* tail = dtdkitTail(x);
      if (!light)
        dtdkitdeletelight(dtdkitHead(x), 0);
      dtdkitFreeRecord(x);
      x = tail;
      continue;
    }
    if (x->kind == dtdkitKindMapEntry) {
      // In light mode the entry goes but its key and value stay with whoever holds them.
      if (!light) {
        dtdkitdelete(x->field[0].record);
        dtdkitdelete(x->field[1].record);
      }
    } else if (x->kind == dtdkitKindString) {
      free(x->field[0].text);
    } else {
      // The light flag is passed down, so light deletion of a List reaches its Pair chain and
      // spares the elements there. Iterator cell pointers are not owned and are skipped.
      const char* fields = fieldsOf(x->kind);
      for (int i = 0; fields[i] != '\0'; ++i)
        if (fields[i] == 'R')
          dtdkitdeletelight(x->field[i].record, light);
    }
    dtdkitFreeRecord(x);
    return;
  }
}

void dtdkitclear(dtdkitOBJECT* x)
{
  dtdkitclearlight(x, 0);
}

// Empties a list or map but keeps its sentinel, so it can be filled again. A bare Pair is treated
// like a sentinel: it stays allocated with head and tail null. Other kinds are ignored.
void dtdkitclearlight(dtdkitOBJECT* x, int light)
{
  if (dtdkitIsKind(x, dtdkitKindList)) {
    x = x->field[0].record;
  } else if (dtdkitIsKind(x, dtdkitKindMap)) {
    dtdkitclearlight(x->field[0].record, light);
    return;
  }
  if (!dtdkitIsKind(x, dtdkitKindPair))
    return;
  if (!light)
    dtdkitdelete(dtdkitHead(x));
  x->field[0].record = nullptr;
  // Everything after the first cell is released, and light decides whether the elements go too.
  // The tail field is nulled right after, since it would otherwise point at freed cells.
  dtdkitdeletelight(dtdkitTail(x), light);
  x->field[1].record = nullptr;
}

// Anything that is neither List nor Map gives 0, so 0 does not prove that there are elements. A
// list whose sentinel could not be allocated counts as empty.
int dtdkitisEmpty(dtdkitOBJECT* x)
{
  if (dtdkitIsKind(x, dtdkitKindMap))
    x = x->field[0].record;
  if (!dtdkitIsKind(x, dtdkitKindList))
    return 0;
  dtdkitOBJECT* sentinel = dtdkitSentinel(x);
  return sentinel == nullptr || dtdkitTail(sentinel) == nullptr;
}

// Counts by walking the list, so the cost grows with its length. For a map it is the number of
// entries.
int dtdkitsize(dtdkitOBJECT* x)
{
  if (dtdkitIsKind(x, dtdkitKindMap))
    x = x->field[0].record;
  int n = 0;
  dtdkitForEach(x, [&](dtdkitOBJECT*) {
    ++n;
    return true;
  });
  return n;
}

// For a map, x is compared with the keys and not with the values. For a list it is compared by
// content with each element until one matches.
int dtdkitcontains(dtdkitOBJECT* container, dtdkitOBJECT* x)
{
  if (dtdkitIsKind(container, dtdkitKindMap))
    return dtdkitcontainsKey(container, x);
  bool found = false;
  dtdkitForEach(container, [&](dtdkitOBJECT* element) {
    found = dtdkitequals(element, x);
    return !found;
  });
  return found;
}

dtdkitOBJECT* dtdkitRemove(dtdkitOBJECT* container, dtdkitOBJECT* key)
{
  return dtdkitRemovelight(container, key, 0);
}

// For a map, unlinks the matching entry and returns that MapEntry, key and value included, for the
// caller to own. For a list, removes every equal element and returns the last one. With a1, b, a2
// and a key equal to both a's, b stays, a2 is returned and a1 is deleted unless light is set.
dtdkitOBJECT* dtdkitRemovelight(dtdkitOBJECT* container, dtdkitOBJECT* key, int light)
{
  if (container == nullptr) {
    REPORT_KIND();
    return nullptr;
  }
  if (container->kind == dtdkitKindMap) {
    dtdkitOBJECT* prev = nullptr;
    dtdkitOBJECT* entry = findEntry(container, key, &prev);
    if (entry == nullptr)
      return nullptr;
    dtdkitOBJECT* cell = dtdkitTail(prev);
    prev->field[1].record = dtdkitTail(cell);
    dtdkitFreeRecord(cell);
    return entry;
  }
  dtdkitOBJECT* prev = dtdkitSentinel(container);
  if (prev == nullptr)
    return nullptr;
  dtdkitOBJECT* last = nullptr;
  // An earlier match is freed once a later one takes its place as the result; `key`
  // itself, when it was in the list, stays with the caller who holds it.
  auto unlinked = [&](dtdkitOBJECT* element) {
    if (last != nullptr && last != key && !light)
      dtdkitdelete(last);
    last = element;
  };
  while (dtdkitTail(prev) != nullptr) {
    dtdkitOBJECT* cell = dtdkitTail(prev);
    if (cell->kind != dtdkitKindPair) {
      // An improper last record is compared as an element too. It has no cell of its own, so
      // cutting the tail is enough to unlink it.
      if (dtdkitequals(key, cell)) {
        prev->field[1].record = nullptr;
        unlinked(cell);
      }
      break;
    }
    if (dtdkitequals(key, dtdkitHead(cell))) {
      prev->field[1].record = dtdkitTail(cell);
      unlinked(dtdkitHead(cell));
      // The head was handed on before the cell is released. prev stays where it is, because its
      // new tail is a cell not yet compared, so adjacent matches are all caught.
      dtdkitFreeRecord(cell);
    } else {
      prev = cell;
    }
  }
  return last;
}
