// The common record head, the kind table and the generic copy, comparison and deletion.
#include "record.h"

#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <new>
#include <utility>
#include <vector>

namespace rnamlimpl {

// Creates, copies, compares and deletes records by walking descriptor tables instead of having
// code for each kind. The tables come from the catalogue macros; kindOf turns a kind number into
// its descriptor, and slot reaches each field by its offset. A record owns its texts, child
// records and lists. The walks over a tree keep their pending records in a queue or chain, not on
// the call stack, and test a record's marker before they use its kind. The exported functions near
// the end check their arguments and pass the work to these.
const char kTypeRna[] = "rna";
const char kTypeDna[] = "dna";

namespace {

// RNAML_FD_S pastes a catalogue type onto RNAML_FT_ to find its FieldType. A new scalar type
// therefore needs an entry here as well as in the RNAML_CTYPE_ and RNAML_DEF_ sets.
#define RNAML_FT_Int ftInt
#define RNAML_FT_Count ftCount
#define RNAML_FT_Bool ftBool
#define RNAML_FT_Char ftChar
#define RNAML_FT_Float ftFloat
#define RNAML_FT_Huge ftHuge
#define RNAML_FT_Text ftText
#define RNAML_FT_Static ftStatic
// A list's accept rule decides whether its cells hold pointers or ints. Pasting RNAML_LT_ onto
// One(Atom) gives RNAML_LT_One(Atom), which drops the kind; RNAML_ACC_One uses it for the same
// row.
#define RNAML_LT_One(k) ftList
#define RNAML_LT_AnyRecord ftList
#define RNAML_LT_Anything ftList
#define RNAML_LT_IntValues ftIntList

// Scalars take no elements, hence acNone and -1 for both kinds. The offset comes from the struct
// generated by the same catalogue entry, so row and layout stay in step.
#define RNAML_FD_S(K, F, T, X, N)                                                                  \
  {#F, RNAML_FT_##T, xf##X, N, offsetof(rnaml##K##Record, F), acNone, -1, -1},
// RNAML_ACC_ expands to three initialisers: One(Atom) fills accept, kindA and kindB with acOne,
// rnamlKindAtom and -1.
#define RNAML_FD_C(K, F, A, X)                                                                     \
  {#F, ftChild, xf##X, nullptr, offsetof(rnaml##K##Record, F), RNAML_ACC_##A},
#define RNAML_FD_L(K, P, S, A, X)                                                                  \
  {#P, RNAML_LT_##A, xf##X, nullptr, offsetof(rnaml##K##Record, P), RNAML_ACC_##A},
// The field count is taken from this array's size, so a field added to the catalogue is copied,
// compared and freed without further code.
#define RNAML_FIELD_TABLE(N, K, E)                                                                 \
  const FieldDesc kFields##K[] = {RNAML_FIELDS_##K(RNAML_FD_S, RNAML_FD_C, RNAML_FD_L)};
// The arrays must come before the kind descriptors, which take their addresses and sizes.
RNAML_KINDS(RNAML_FIELD_TABLE)

#define RNAML_KIND_DESC(N, K, E)                                                                   \
  const KindDesc kKind##K = {N,          #K,                                                       \
                             E,          sizeof(rnaml##K##Record),                                 \
                             kFields##K, int(sizeof(kFields##K) / sizeof(kFields##K[0]))};
RNAML_KINDS(RNAML_KIND_DESC)

/* Record lists free their cells only: the elements are records, texts or ints. */
void freeCells(dtdkitOBJECT* list)
{
  dtdkitdeletelight(list, 1);
}

// The texts go first, because the cells hold the pointers needed to free them.
void freeTextList(dtdkitOBJECT* list)
{
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  while (dtdkithasNext(it))
    free(dtdkitnext(it));
  dtdkitdelete(it);
  freeCells(list);
}

/* A new list holding copies of the texts of `list`; NULL when memory runs out. */
dtdkitOBJECT* copyTextList(dtdkitOBJECT* list)
{
  dtdkitOBJECT* copy = dtdkitnewList();
  if (copy == nullptr)
    return nullptr;
  ListAppender out(copy);
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  // A null list is copied as a new empty one, but a real list without an iterator counts as a
  // failure.
  bool ok = list == nullptr || it != nullptr;
  while (ok && dtdkithasNext(it)) {
    const char* text = reinterpret_cast<const char*>(dtdkitnext(it));
    char* dup = text != nullptr ? strdup(text) : nullptr;
    // Null entries are kept, so both lists have the same length. If only the append fails, dup is
    // not in the list and has to be freed separately.
    ok = (text == nullptr || dup != nullptr) && out.append(dup);
    if (!ok)
      free(dup);
  }
  dtdkitdelete(it);
  if (!ok) {
    freeTextList(copy);
    return nullptr;
  }
  return copy;
}

// Two null texts are equal; null differs from every text, even an empty one.
bool equalTexts(const char* a, const char* b)
{
  return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

bool equalTextLists(dtdkitOBJECT* a, dtdkitOBJECT* b)
{
  // Order counts, so the ids a, b differ from b, a. With the sizes known to match, the loop may
  // stop when either iterator ends.
  if (dtdkitsize(a) != dtdkitsize(b))
    return false;
  dtdkitOBJECT* ia = dtdkitnewIterator(a);
  dtdkitOBJECT* ib = dtdkitnewIterator(b);
  bool equal = true;
  while (equal && dtdkithasNext(ia) && dtdkithasNext(ib))
    equal = equalTexts(reinterpret_cast<const char*>(dtdkitnext(ia)),
                       reinterpret_cast<const char*>(dtdkitnext(ib)));
  dtdkitdelete(ia);
  dtdkitdelete(ib);
  return equal;
}

/* Floats compare exactly; a NaN equals a NaN, so that a record equals its copy. */
bool equalFloats(float a, float b)
{
  return a == b || (isnan(a) && isnan(b));
}

/* Copies the head of `source` into `target`, whose own head is left as it was when
 * memory runs out. */
bool copyHead(rnamlOBJECT* target, rnamlOBJECT* source)
{
  char* comment = source->comment != nullptr ? strdup(source->comment) : nullptr;
  // Every copy is made before the target is touched. A null entry can only mean failure, since
  // copyTextList gives a list even for a null source.
  dtdkitOBJECT* lists[3] = {copyTextList(source->referenceIds), copyTextList(source->analysisIds),
                            copyTextList(source->databaseIds)};
  if ((source->comment != nullptr && comment == nullptr) || lists[0] == nullptr ||
      lists[1] == nullptr || lists[2] == nullptr) {
    free(comment);
    for (dtdkitOBJECT* l : lists)
      if (l != nullptr)
        freeTextList(l);
    return false;
  }
  // This empties the head alone; the target's marker, kind and own fields remain.
  rnamldeleteObject(target);
  target->comment = comment;
  target->referenceIds = lists[0];
  target->analysisIds = lists[1];
  target->databaseIds = lists[2];
  return true;
}

void reportOutOfMemory(const KindDesc* kind, int line)
{
  // Atom becomes "librnaml/atom". The prefix takes 9 of the 64 bytes and the loop stops with n at
  // 63, so up to 54 characters of the name fit before the terminator and a longer name is cut.
  char source[64] = "librnaml/";
  size_t n = strlen(source);
  for (const char* p = kind->name; *p != '\0' && n + 1 < sizeof source; ++p)
    source[n++] = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  source[n] = '\0';
  dtdkitinternalError("Out of memory", source, line);
}

} // namespace

const KindDesc* kindOf(int kind)
{
  // Each kind has one constant descriptor, so two records are of the same kind exactly when these
  // pointers match; equalRecords relies on that.
  switch (kind) {
#define RNAML_KIND_CASE(N, K, E)                                                                   \
  case N:                                                                                          \
    return &kKind##K;
    RNAML_KINDS(RNAML_KIND_CASE)
#undef RNAML_KIND_CASE
  default:
    return nullptr;
  }
}

const KindDesc* kindOfRecord(const rnamlOBJECT* record)
{
  return record != nullptr && record->marker == RNAML_MARKER ? kindOf(record->kind) : nullptr;
}

// Null is refused under every rule. acAnything alone admits an object without the marker, while
// acNone and acInt fall to the default and take no element.
bool accepts(Accept accept, int kindA, int kindB, const rnamlOBJECT* element)
{
  bool record = element != nullptr && element->marker == RNAML_MARKER;
  switch (accept) {
  case acOne:
    return record && element->kind == kindA;
  case acTwo:
    return record && (element->kind == kindA || element->kind == kindB);
  case acAnyRecord:
    return record;
  case acAnything:
    return element != nullptr;
  default:
    return false;
  }
}

// The first call walks to the end of the list and later calls start from the remembered cell.
// appendElement makes a new appender each time, so each single add walks the whole list.
bool ListAppender::append(void* element)
{
  if (mLast == nullptr) {
    /* A list's first field is its sentinel cell, whose tail is the first cell (dtdkit.h). */
    if (mList == nullptr || mList->kind != dtdkitKindList)
      return false;
    // A list without a sentinel gets one here, so that the new cell has a predecessor to hang
    // from.
    if (mList->field[0].record == nullptr)
      mList->field[0].record = dtdkitnewPair(nullptr, nullptr);
    mLast = mList->field[0].record;
    if (mLast == nullptr || mLast->kind != dtdkitKindPair)
      return false;
  }
  while (dtdkitgetPairTail(mLast) != nullptr)
    mLast = dtdkitgetPairTail(mLast);
  dtdkitOBJECT* cell = dtdkitnewPair(static_cast<dtdkitOBJECT*>(element), nullptr);
  if (cell == nullptr)
    return false;
  dtdkitsetPairTail(mLast, cell);
  mLast = cell;
  return true;
}

// Gives null for an unknown kind. The line only serves the out-of-memory report; the generated
// constructors pass __LINE__, which is the line where their macro is used.
rnamlOBJECT* newRecord(int kind, int line)
{
  const KindDesc* d = kindOf(kind);
  if (d == nullptr)
    return nullptr;
  rnamlOBJECT* r = static_cast<rnamlOBJECT*>(calloc(1, d->size));
  if (r == nullptr) {
    reportOutOfMemory(d, line);
    return nullptr;
  }
  // A failed rnamlinitObject has already released its lists, so only the block is left to free.
  if (!rnamlinitObject(r)) {
    free(r);
    return nullptr;
  }
  // deleteRecord recognises a record by marker and kind, so the kind must be set before a list
  // field can fail.
  r->kind = kind;
  bool ok = true;
  for (int i = 0; i < d->fieldCount; ++i) {
    const FieldDesc& f = d->fields[i];
    switch (f.type) {
    case ftInt:
    case ftChar:
      // Absence is -1 here because 0 is an ordinary value; counts and flags start at 0 instead.
      slot<int>(r, f) = -1;
      break;
    case ftHuge:
      slot<float>(r, f) = FLT_MAX;
      break;
    case ftStatic:
      slot<const char*>(r, f) = kTypeRna;
      break;
    case ftList:
    case ftIntList:
      // After one failure the remaining lists are not tried and stay null from calloc.
      ok = ok && (slot<dtdkitOBJECT*>(r, f) = dtdkitnewList()) != nullptr;
      break;
    default: /* calloc made the rest absent: 0, 0.0 and NULL */
      break;
    }
  }
  if (!ok) {
    deleteRecord(r);
    return nullptr;
  }
  return r;
}

// Frees a record with the records below it. For A with children B and C, A is taken off the chain,
// B and C are pushed, and C is then handled before B. Each record must have a single owner:
// pushing a queued record again would treat its chain link as a comment.
void deleteRecord(rnamlOBJECT* record)
{
  /* The records waiting to be freed are chained through their comment slots, emptied
   * when they join the chain: any depth, and no memory needed to free memory. */
  rnamlOBJECT* pending = nullptr;
  auto push = [&pending](rnamlOBJECT* r) {
    if (kindOfRecord(r) == nullptr)
      return; /* not a record of the table: not ours to free */
    rnamldeleteObject(r);
    r->comment = reinterpret_cast<char*>(pending);
    pending = r;
  };
  push(record);
  while (pending != nullptr) {
    rnamlOBJECT* r = pending;
    // The record leaves the chain before its children are pushed, since each push changes pending.
    pending = reinterpret_cast<rnamlOBJECT*>(r->comment);
    r->comment = nullptr;
    const KindDesc* d = kindOf(r->kind);
    for (int i = 0; i < d->fieldCount; ++i) {
      const FieldDesc& f = d->fields[i];
      switch (f.type) {
      case ftText:
        free(slot<char*>(r, f));
        break;
      case ftChild:
        push(slot<rnamlOBJECT*>(r, f));
        break;
      case ftList: {
        dtdkitOBJECT* it = dtdkitnewIterator(slot<dtdkitOBJECT*>(r, f));
        // Elements are queued while the cells that point to them still exist. An element that is
        // no record is passed over by push and so outlives the list.
        while (dtdkithasNext(it))
          push(reinterpret_cast<rnamlOBJECT*>(dtdkitnext(it)));
        dtdkitdelete(it);
        freeCells(slot<dtdkitOBJECT*>(r, f));
        break;
      }
      case ftIntList:
        freeCells(slot<dtdkitOBJECT*>(r, f));
        break;
      default:
        break;
      }
    }
    r->marker = 0;
    free(r);
  }
}

// Each copy starts blank from newRecord, is linked to its parent at once and is filled when its
// pair leaves the queue. The result is null when memory runs out, or when the root, a child or a
// list element is not a record of the table.
rnamlOBJECT* cloneRecord(rnamlOBJECT* record)
{
  const KindDesc* rootKind = kindOfRecord(record);
  if (rootKind == nullptr)
    return nullptr;
  rnamlOBJECT* root = newRecord(record->kind, __LINE__);
  if (root == nullptr)
    return nullptr;
  bool ok = true;
  try {
    /* (source, copy) pairs whose fields remain to be copied. A copy's fields are valid
     * at every moment, so a failure anywhere frees the whole copy. */
    std::vector<std::pair<rnamlOBJECT*, rnamlOBJECT*>> work{{record, root}};
    auto copyOf = [&work](rnamlOBJECT* source) -> rnamlOBJECT* {
      if (kindOfRecord(source) == nullptr)
        return nullptr;
      rnamlOBJECT* copy = newRecord(source->kind, __LINE__);
      if (copy != nullptr) {
        // Nothing else points to the new copy yet, so if the queue cannot grow it must be freed
        // here.
        try {
          work.emplace_back(source, copy);
        } catch (...) {
          deleteRecord(copy);
          throw;
        }
      }
      return copy;
    };
    while (ok && !work.empty()) {
      // The order of work does not affect the result, because each queued copy already has its
      // place in the tree.
      auto [s, c] = work.back();
      work.pop_back();
      ok = copyHead(c, s);
      const KindDesc* d = kindOf(s->kind);
      for (int i = 0; ok && i < d->fieldCount; ++i) {
        const FieldDesc& f = d->fields[i];
        switch (f.type) {
        case ftInt:
        case ftCount:
        case ftBool:
        case ftChar:
          slot<int>(c, f) = slot<int>(s, f);
          break;
        case ftFloat:
        case ftHuge:
          slot<float>(c, f) = slot<float>(s, f);
          break;
        case ftStatic:
          // The text is a shared constant that deleteRecord leaves alone, so copying the pointer
          // is enough.
          slot<const char*>(c, f) = slot<const char*>(s, f);
          break;
        case ftText: {
          const char* text = slot<char*>(s, f);
          // A failed strdup stores null, which leaves the field fit for deleteRecord; the child
          // case does the same.
          ok = text == nullptr || (slot<char*>(c, f) = strdup(text)) != nullptr;
          break;
        }
        case ftChild: {
          rnamlOBJECT* child = slot<rnamlOBJECT*>(s, f);
          ok = child == nullptr || (slot<rnamlOBJECT*>(c, f) = copyOf(child)) != nullptr;
          break;
        }
        case ftList: {
          ListAppender out(slot<dtdkitOBJECT*>(c, f));
          dtdkitOBJECT* it = dtdkitnewIterator(slot<dtdkitOBJECT*>(s, f));
          while (ok && dtdkithasNext(it)) {
            rnamlOBJECT* copy = copyOf(reinterpret_cast<rnamlOBJECT*>(dtdkitnext(it)));
            ok = copy != nullptr && out.append(copy);
            if (copy != nullptr && !ok) {
              /* Not in the list: freed here, but its pair is still queued. */
              work.pop_back();
              deleteRecord(copy);
            }
          }
          dtdkitdelete(it);
          break;
        }
        case ftIntList: {
          // The cells carry numbers, not addresses, so copying the pointer value copies the int.
          ListAppender out(slot<dtdkitOBJECT*>(c, f));
          dtdkitOBJECT* it = dtdkitnewIterator(slot<dtdkitOBJECT*>(s, f));
          while (ok && dtdkithasNext(it))
            ok = out.append(dtdkitnext(it));
          dtdkitdelete(it);
          break;
        }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // The queue throws where the C allocations return null; both failures end in the same
    // clean-up.
    ok = false;
  }
  if (!ok) {
    deleteRecord(root);
    return nullptr;
  }
  return root;
}

bool equalRecords(rnamlOBJECT* a, rnamlOBJECT* b)
{
  try {
    std::vector<std::pair<rnamlOBJECT*, rnamlOBJECT*>> work{{a, b}};
    while (!work.empty()) {
      auto [x, y] = work.back();
      work.pop_back();
      // This also settles a child absent on both sides. If just one side is absent, the descriptor
      // test below returns false.
      if (x == y)
        continue;
      const KindDesc* d = kindOfRecord(x);
      if (d == nullptr || kindOfRecord(y) != d || !rnamlequalsObject(x, y))
        return false;
      for (int i = 0; i < d->fieldCount; ++i) {
        const FieldDesc& f = d->fields[i];
        bool equal = true;
        switch (f.type) {
        case ftInt:
        case ftCount:
        case ftBool:
        case ftChar:
          equal = slot<int>(x, f) == slot<int>(y, f);
          break;
        case ftFloat:
        case ftHuge:
          equal = equalFloats(slot<float>(x, f), slot<float>(y, f));
          break;
        case ftStatic:
          equal = equalTexts(slot<const char*>(x, f), slot<const char*>(y, f));
          break;
        case ftText:
          equal = equalTexts(slot<char*>(x, f), slot<char*>(y, f));
          break;
        case ftChild:
          work.emplace_back(slot<rnamlOBJECT*>(x, f), slot<rnamlOBJECT*>(y, f));
          break;
        case ftList:
        case ftIntList: {
          dtdkitOBJECT* lx = slot<dtdkitOBJECT*>(x, f);
          dtdkitOBJECT* ly = slot<dtdkitOBJECT*>(y, f);
          // No iterator exists yet, so returning directly is possible; later differences go
          // through equal so that both iterators are deleted first.
          if (dtdkitsize(lx) != dtdkitsize(ly))
            return false;
          dtdkitOBJECT* ix = dtdkitnewIterator(lx);
          dtdkitOBJECT* iy = dtdkitnewIterator(ly);
          while (equal && dtdkithasNext(ix) && dtdkithasNext(iy)) {
            void* ex = dtdkitnext(ix);
            void* ey = dtdkitnext(iy);
            // Only the descriptor tells ints from records. An int must be compared as it stands
            // and never followed as an address.
            if (f.type == ftIntList)
              equal = ex == ey;
            else
              work.emplace_back(static_cast<rnamlOBJECT*>(ex), static_cast<rnamlOBJECT*>(ey));
          }
          dtdkitdelete(ix);
          dtdkitdelete(iy);
          break;
        }
        }
        if (!equal)
          return false;
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    // Running out of memory for the queue is reported as unequal.
    return false;
  }
}

// Copying before freeing keeps the old text if memory runs out, and lets text point into the
// field's present value. Null empties the field and counts as success.
int storeText(char** field, const char* text)
{
  char* copy = nullptr;
  if (text != nullptr && (copy = strdup(text)) == nullptr)
    return 0;
  free(*field);
  *field = copy;
  return 1;
}

// On success the record owns the child. On refusal the old child has already been deleted, the
// field is null and the new child stays the caller's; passing null thus empties the field and
// returns 0.
int storeChild(rnamlOBJECT* record, rnamlOBJECT** field, rnamlOBJECT* child, Accept accept,
               int kindA, int kindB)
{
  if (child != nullptr && child == *field)
    return 1; /* it holds that child already: freeing it first would lose it */
  rnamldelete(*field);
  *field = nullptr;
  // A record inside itself would make a cycle, and the walks expect a tree.
  if (child == record || !accepts(accept, kindA, kindB, child))
    return 0;
  *field = child;
  return 1;
}

// On 1 a record element belongs to this record and is deleted with it. On 0 it was not added and
// stays with the caller.
int appendElement(rnamlOBJECT* record, dtdkitOBJECT* list, rnamlOBJECT* element, Accept accept,
                  int kindA, int kindB)
{
  if (element == record || !accepts(accept, kindA, kindB, element))
    return 0;
  return ListAppender(list).append(element) ? 1 : 0;
}

// The number is widened to pointer size and stored in the cell itself: 5 becomes pointer value 5
// and 0 becomes null, so a null element in such a list is a value.
int appendElement(rnamlOBJECT*, dtdkitOBJECT* list, int value, Accept, int, int)
{
  return ListAppender(list).append(reinterpret_cast<void*>(static_cast<intptr_t>(value))) ? 1 : 0;
}

} // namespace rnamlimpl

using namespace rnamlimpl;

extern "C" {

// Fills in the marker and the head but not the kind, which newRecord sets afterwards.
int rnamlinitObject(rnamlOBJECT* record)
{
  if (record == nullptr)
    return 0;
  record->marker = RNAML_MARKER;
  record->comment = nullptr;
  record->referenceIds = dtdkitnewList();
  record->analysisIds = dtdkitnewList();
  record->databaseIds = dtdkitnewList();
  if (record->referenceIds == nullptr || record->analysisIds == nullptr ||
      record->databaseIds == nullptr) {
    rnamldeleteObject(record);
    return 0;
  }
  return 1;
}

int rnamlisObject(rnamlOBJECT* record)
{
  return record != nullptr && record->marker == RNAML_MARKER;
}

// This is the record's own text, valid until the comment is replaced or the record deleted.
char* rnamlgetObjectComment(rnamlOBJECT* record)
{
  return rnamlisObject(record) ? record->comment : nullptr;
}

int rnamlsetObjectComment(rnamlOBJECT* record, const char* text)
{
  return rnamlisObject(record) ? storeText(&record->comment, text) : 0;
}

// The pointer to member lets three adders share this body. The list owns the copied text once the
// append succeeds.
static int addId(rnamlOBJECT* record, dtdkitOBJECT* rnamlOBJECT::*list, const char* text)
{
  if (!rnamlisObject(record) || text == nullptr || record->*list == nullptr)
    return 0;
  char* copy = strdup(text);
  if (copy == nullptr)
    return 0;
  if (!ListAppender(record->*list).append(copy)) {
    free(copy);
    return 0;
  }
  return 1;
}

int rnamladdObjectReferenceId(rnamlOBJECT* record, const char* text)
{
  return addId(record, &rnamlOBJECT::referenceIds, text);
}

int rnamladdObjectAnalysisId(rnamlOBJECT* record, const char* text)
{
  return addId(record, &rnamlOBJECT::analysisIds, text);
}

int rnamladdObjectDatabaseId(rnamlOBJECT* record, const char* text)
{
  return addId(record, &rnamlOBJECT::databaseIds, text);
}

// The caller gets the live list, not a copy, and must not delete it.
dtdkitOBJECT* rnamlgetObjectReferenceIds(rnamlOBJECT* record)
{
  return rnamlisObject(record) ? record->referenceIds : nullptr;
}

dtdkitOBJECT* rnamlgetObjectAnalysisIds(rnamlOBJECT* record)
{
  return rnamlisObject(record) ? record->analysisIds : nullptr;
}

dtdkitOBJECT* rnamlgetObjectDatabaseIds(rnamlOBJECT* record)
{
  return rnamlisObject(record) ? record->databaseIds : nullptr;
}

// Measures first, then fills. For "a1" and "b22" it reserves 1 + 3 + 4 = 8 bytes and writes "a1
// b22" with its terminator in 7. An empty list gives an empty string. The caller frees the result.
char* joinIdList(dtdkitOBJECT* list)
{
  size_t length = 1;
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  while (dtdkithasNext(it)) {
    const char* text = reinterpret_cast<const char*>(dtdkitnext(it));
    length += (text != nullptr ? strlen(text) : 0) + 1;
  }
  dtdkitdelete(it);
  char* joined = static_cast<char*>(malloc(length));
  if (joined == nullptr)
    return nullptr;
  char* end = joined;
  it = dtdkitnewIterator(list);
  for (bool first = true; dtdkithasNext(it); first = false) {
    const char* text = reinterpret_cast<const char*>(dtdkitnext(it));
    if (!first)
      *end++ = ' ';
    size_t n = text != nullptr ? strlen(text) : 0;
    memcpy(end, text, n);
    end += n;
  }
  dtdkitdelete(it);
  *end = '\0';
  return joined;
}

char* rnamlgetObjectReferenceIdsString(rnamlOBJECT* record)
{
  return rnamlisObject(record) ? joinIdList(record->referenceIds) : nullptr;
}

char* rnamlgetObjectAnalysisIdsString(rnamlOBJECT* record)
{
  return rnamlisObject(record) ? joinIdList(record->analysisIds) : nullptr;
}

char* rnamlgetObjectDatabaseIdsString(rnamlOBJECT* record)
{
  return rnamlisObject(record) ? joinIdList(record->databaseIds) : nullptr;
}

// Copies the head only, and returns target whether or not anything was copied.
rnamlOBJECT* rnamlassignObject(rnamlOBJECT* target, rnamlOBJECT* source)
{
  if (target != source && rnamlisObject(target) && rnamlisObject(source))
    copyHead(target, source);
  return target;
}

// The block, marker and kind survive, so the record can be refilled or queued. Nulling the
// pointers makes a repeated call harmless.
void rnamldeleteObject(rnamlOBJECT* record)
{
  if (record == nullptr)
    return;
  free(record->comment);
  record->comment = nullptr;
  for (dtdkitOBJECT** list : {&record->referenceIds, &record->analysisIds, &record->databaseIds}) {
    if (*list != nullptr)
      freeTextList(*list);
    *list = nullptr;
  }
}

// Only the heads are compared; kinds and their fields are left to equalRecords.
int rnamlequalsObject(rnamlOBJECT* a, rnamlOBJECT* b)
{
  if (a == b)
    return 1;
  if (!rnamlisObject(a) || !rnamlisObject(b))
    return 0;
  return equalTexts(a->comment, b->comment) && equalTextLists(a->referenceIds, b->referenceIds) &&
         equalTextLists(a->analysisIds, b->analysisIds) &&
         equalTextLists(a->databaseIds, b->databaseIds);
}

rnamlOBJECT* rnamlclone(rnamlOBJECT* record)
{
  return cloneRecord(record);
}

int rnamldelete(rnamlOBJECT* record)
{
  if (kindOfRecord(record) == nullptr)
    return 0;
  deleteRecord(record);
  return 1;
}

// The same pointer on both sides is equal without being examined, two nulls included.
int rnamlequals(rnamlOBJECT* a, rnamlOBJECT* b)
{
  if (a == b)
    return 1;
  if (a == nullptr || b == nullptr || kindOfRecord(a) == nullptr)
    return 0;
  return equalRecords(a, b);
}

} // extern "C"
