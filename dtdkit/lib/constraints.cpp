// The well-formedness and validity checks, the content-model matcher and the reporters.
#include "dtdkit/constraints.h"

#include "dtdkit/referenceTables.h"
#include "internal.h"
#include "parse_internal.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// Judges names, declarations, elements and attributes by XML's well-formedness and validity rules
// and formats a message for a reporter on each violation. The int checks answer 1 for a pass and 0
// for a finding, while most void checks only report. Names seen so far live in one shared record,
// gBook: checks on declarations and attribute values fill it as a document is walked, and
// dtdkitvalidityIDReferences reads it at the end. dtdkitconstraintsInit therefore has to run
// before a new document and the reference check after its last attribute. Entity checks look in
// GERTable and UETable instead. dtdkitUserOptions decides which messages are printed.
static const char* const kSource = "lib/constraints";

namespace {

// The bookkeeping of one validation. Only string equality and the order of the
// references matter, so IDs and element types sit in hash sets and a reference keeps
// the referring element's name (the one thing its message needs) rather than a copy of
// the element, which for an element high in the tree would copy most of the document
// once per reference.
struct Bookkeeping {
  // Filled by dtdkitvalidityID; a second insertion of the same text is what reveals a duplicate
  // ID.
  std::unordered_set<std::string> declaredIds;
  // A vector rather than a set, so two references to the same missing ID give two warnings, in
  // document order.
  std::vector<std::pair<std::string, std::string>> idReferences; // (name, element name)
  // Read again by dtdkitvalidityAttributeDefaultLegal, so a notation counts for a default only
  // once its declaration has been recorded here.
  std::unordered_set<std::string> declaredNotations;
  std::unordered_set<std::string> declaredElementTypes;
};

// Owned by this module: created on first use by book() and deleted by dtdkitconstraintsDestroy. It
// is plain process-wide state without a lock, so two validations must not overlap.
Bookkeeping* gBook = nullptr;

// Creates the bookkeeping on demand, so checks work even when dtdkitconstraintsInit was not
// called. The result can be NULL after the out-of-memory report, and each caller has to test it
// before use.
Bookkeeping* book()
{
  if (gBook == nullptr) {
    gBook = new (std::nothrow) Bookkeeping;
    if (gBook == nullptr)
      dtdkitinternalError("Out of Memory", kSource, __LINE__);
  }
  return gBook;
}

void outOfMemory(int line)
{
  dtdkitinternalError("Out of Memory", kSource, line);
}

// The message of `format`, fully formatted whatever the length of its arguments; NULL
// after an "Out of Memory" report.
char* formatMessage(const char* format, va_list args)
{
  va_list copy;
  // The measuring call below uses up the argument list it is given, so it gets a copy and `args`
  // stays fresh for the second, real formatting.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0)
    return nullptr;
  // vsnprintf returns the length without the terminator, hence the extra byte: a 40-character
  // message needs 41. The caller frees the buffer.
  char* text = (char*)malloc((size_t)n + 1);
  if (text == nullptr) {
    outOfMemory(__LINE__);
    return nullptr;
  }
  vsnprintf(text, (size_t)n + 1, format, args);
  return text;
}

bool validityOn()
{
  return (dtdkitUserOptions & 1) != 0;
}

// A validity warning; `gated` ones print only under bit 1.
void warn(bool gated, const char* format, ...) __attribute__((format(printf, 2, 3)));
// With `gated` false the message prints whatever the options say; the declaration checks use this
// for findings that are reported without bit 1.
void warn(bool gated, const char* format, ...)
{
  // Tested before formatting, so a validation with warnings off does not allocate a message for
  // each finding.
  if (gated && !validityOn())
    return;
  va_list args;
  va_start(args, format);
  char* message = formatMessage(format, args);
  va_end(args);
  if (message == nullptr)
    return;
  dtdkitvalidityWarning(message);
  free(message);
}

// The attribute lets the compiler check the arguments against the format; the numbers are the
// positions, from 1, of the format and of the first variable argument.
void wellFormedFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
void wellFormedFailure(const char* format, ...)
{
  // The reporter called below tests the same bit again, because it can also be called directly;
  // testing it here first spares the formatting. Callers return 0 whether or not anything was
  // printed.
  if ((dtdkitUserOptions & 2) == 0)
    return;
  va_list args;
  va_start(args, format);
  char* message = formatMessage(format, args);
  va_end(args);
  if (message == nullptr)
    return;
  dtdkitwellFormedConstraintFailure(message);
  free(message);
}

void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Has no option test, unlike the two helpers above, so these messages are always passed on.
void fatal(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  char* message = formatMessage(format, args);
  va_end(args);
  if (message == nullptr)
    return;
  dtdkitfatalError(message);
  free(message);
}

// Takes an unsigned char because the comparisons with 0xC0 and above would fail for a plain char
// that is signed and holds a negative value. From 0xC0 upwards only 0xD7 and 0xF7 are refused.
bool isLetter(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || c >= 0xF8;
}
bool isNameStart(unsigned char c)
{
  return isLetter(c) || c == '_' || c == ':';
}
bool isNameChar(unsigned char c)
{
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 0xB7;
}
bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The tokens of an IDREFS, ENTITIES or NMTOKENS value: cut at runs of white space,
// from the first byte to the first empty token (so a leading blank gives none).
template <class F> void forEachToken(const char* value, F f)
{
  // Each token is copied out because it is not terminated inside `value`. The pointer given to `f`
  // is valid only during that call, so a callback that keeps the text must copy it, as
  // recordReference does.
  std::string token;
  const char* p = value;
  for (;;) {
    const char* start = p;
    while (*p != '\0' && !isBlank(*p))
      ++p;
    // Also the normal way out: for "a b " the blanks after b are skipped, p stands on the
    // terminator, and the next token is empty.
    if (p == start)
      return;
    token.assign(start, (size_t)(p - start));
    f(token.c_str());
    while (isBlank(*p))
      ++p;
  }
}

const char* textOf(dtdkitOBJECT* s)
{
  return dtdkitTextOf(s);
}

// Gives an empty string for a record that is not an Element, so the result can go straight into
// strcmp or a message.
const char* elementName(dtdkitOBJECT* element)
{
  return dtdkitIsKind(element, dtdkitKindElement) ? textOf(element->field[0].record) : "";
}

// The entry of `map` whose String key has the text `name`, or NULL: what dtdkitget
// finds for a String key, without building one.
dtdkitOBJECT* findEntry(dtdkitOBJECT* map, const char* name)
{
  dtdkitOBJECT* found = nullptr;
  // The callback's result steers the walk: true goes on to the next entry, false stops it. The
  // search is linear, and the first matching entry wins.
  dtdkitForEach(dtdkitEntries(map), [&](dtdkitOBJECT* entry) {
    if (!dtdkitIsKind(entry, dtdkitKindMapEntry))
      return true;
    dtdkitOBJECT* key = entry->field[0].record;
    if (dtdkitIsKind(key, dtdkitKindString) && strcmp(textOf(key), name) == 0) {
      found = entry;
      return false;
    }
    return true;
  });
  return found;
}

bool hasKey(dtdkitOBJECT* map, const char* name)
{
  return findEntry(map, name) != nullptr;
}

// The type record of the definition of attribute `name`, or NULL.
dtdkitOBJECT* definitionType(dtdkitOBJECT* definitions, const char* name)
{
  dtdkitOBJECT* entry = findEntry(definitions, name);
  if (entry == nullptr)
    return nullptr;
  // A definition is Pair(type, default), so its head is the type; a value of another shape gives
  // NULL, like an undeclared attribute.
  dtdkitOBJECT* def = entry->field[1].record;
  return dtdkitIsKind(def, dtdkitKindPair) ? dtdkitHead(def) : nullptr;
}

// Whether the List of Strings `list` holds one with the text `value`.
bool listHoldsText(dtdkitOBJECT* list, const char* value)
{
  bool found = false;
  dtdkitForEach(list, [&](dtdkitOBJECT* item) {
    if (dtdkitIsKind(item, dtdkitKindString) && strcmp(textOf(item), value) == 0) {
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

// Counts the attributes of `element` whose definition has a type of `kind`.
int countAttributesOfType(dtdkitOBJECT* element, dtdkitOBJECT* definitions, int kind)
{
  int count = 0;
  if (!dtdkitIsKind(element, dtdkitKindElement))
    return 0;
  // Counts the attributes written on this element, not those its definitions offer, so an ID
  // attribute that the element leaves out does not add to the result.
  dtdkitForEach(element->field[1].record, [&](dtdkitOBJECT* attribute) {
    if (dtdkitIsKind(attribute, dtdkitKindAttribute) &&
        dtdkitIsKind(definitionType(definitions, textOf(attribute->field[0].record)), kind))
      ++count;
    return true;
  });
  return count;
}

// Empty text counts as white space too, since the loop then stops at once on the terminator.
bool isWhiteSpaceOnly(const char* text)
{
  while (isBlank(*text))
    ++text;
  return *text == '\0';
}

// The greedy content-model matcher: the position after the items that `model` matches
// from `pos` in `items`, or -1. Repetitions take all they can and give nothing back; a
// choice commits to its first alternative that consumes anything.
long dtdkitvalidityChildren(const std::vector<dtdkitOBJECT*>& items, long pos, dtdkitOBJECT* model)
{
  // Signed on purpose, so that positions can be compared with each other and with the -1 that
  // means no match.
  const long n = (long)items.size();
  // A missing model becomes -1, which no case takes, so it ends in the default branch with the
  // report about an invalid DTD.
  switch (model == nullptr ? -1 : model->kind) {
  case dtdkitKindString:
    if (pos < n && dtdkitIsKind(items[pos], dtdkitKindElement) &&
        strcmp(elementName(items[pos]), textOf(model)) == 0)
      return pos + 1;
    return -1;
  case dtdkitKindPCData:
    return pos < n && dtdkitIsKind(items[pos], dtdkitKindCharData) ? pos + 1 : -1;
  case dtdkitKindChildrenSeq: {
    // Each particle starts where the one before ended, and a -1 stops the walk and becomes the
    // result. For (a, b*) over the items a b b, a moves the position from 0 to 1 and b* from 1 to
    // 3, so the sequence returns 3.
    long at = pos;
    dtdkitForEach(model->field[0].record, [&](dtdkitOBJECT* particle) {
      at = dtdkitvalidityChildren(items, at, particle);
      return at >= 0;
    });
    return at;
  }
  case dtdkitKindChildrenAlt: {
    long result = -1;
    dtdkitForEach(model->field[0].record, [&](dtdkitOBJECT* particle) {
      // Every alternative is tried from the same `pos`. For (a | b) over the single item b, a
      // gives -1 and b gives 1, so the choice returns 1.
      long end = dtdkitvalidityChildren(items, pos, particle);
      if (end >= 0 && end != pos) {
        result = end;
        return false;
      }
      return true;
    });
    return result;
  }
  case dtdkitKindChildrenOpt: {
    long end = dtdkitvalidityChildren(items, pos, model->field[0].record);
    // A failed match turns into a match of nothing: the position stays and the enclosing sequence
    // goes on from there.
    return end >= 0 ? end : pos;
  }
  case dtdkitKindChildrenPlus:
  case dtdkitKindChildrenStar: {
    long at = pos;
    // One or more is handled as one compulsory match followed by the loop for zero or more; only
    // the first match may fail the whole particle.
    if (model->kind == dtdkitKindChildrenPlus) {
      at = dtdkitvalidityChildren(items, pos, model->field[0].record);
      if (at < 0)
        return -1;
    }
    for (;;) {
      long end = dtdkitvalidityChildren(items, at, model->field[0].record);
      // A match that consumes nothing also ends the loop. Without that test, a repeated particle
      // that can be empty, such as (a?)*, would repeat forever at the same position.
      if (end < 0 || end == at)
        return at;
      at = end;
    }
  }
  default:
    dtdkitfatalError("Invalid dtd in dtdkitvalidityChildren.");
    return -1;
  }
}

} // namespace

/* ---------------------------------------------------------------- reporters */

void dtdkitvalidityWarning(const char* message)
{
  fprintf(stderr, "Validity Warning: %s\n", message);
}

void dtdkitcompatibilityError(const char* message)
{
  fprintf(stderr, "Compatibility Error: %s\n", message);
}

void dtdkitwellFormedConstraintFailure(const char* message)
{
  // This reporter applies bit 2 itself, so outside callers need not test the option first.
  if (dtdkitUserOptions & 2)
    dtdkitfatalError(message);
}

/* ---------------------------------------------------------------- forms */

int dtdkitnameForm(const char* text)
{
  // An empty string is refused here as well, because its terminator is not a name start; the loop
  // below can thus begin at the second byte without reading past the end. "a1" passes and "1a"
  // does not.
  if (text == nullptr || !isNameStart((unsigned char)text[0]))
    return 0;
  for (const char* p = text + 1; *p != '\0'; ++p)
    if (!isNameChar((unsigned char)*p))
      return 0;
  return 1;
}

int dtdkitNmTokenForm(const char* text)
{
  // The empty string needs its own test, since the loop would accept it. There is no rule for the
  // first character here: "1a" is a name token although it is not a name.
  if (text == nullptr || text[0] == '\0')
    return 0;
  for (const char* p = text; *p != '\0'; ++p)
    if (!isNameChar((unsigned char)*p))
      return 0;
  return 1;
}

/* ---------------------------------------------------------------- bookkeeping */

void dtdkitconstraintsInit(void)
{
  // Gets or creates the record and empties all of it, so IDs, references and declarations of an
  // earlier document cannot show up as duplicates or unresolved references in the next one.
  Bookkeeping* b = book();
  if (b == nullptr)
    return;
  b->declaredIds.clear();
  b->idReferences.clear();
  b->declaredNotations.clear();
  b->declaredElementTypes.clear();
}

// Lets element names be declared again without a warning while IDs, references and notations stay
// recorded. It uses gBook directly, as creating a record merely to empty it would be pointless.
void dtdkitconstraintsForgetElementTypes()
{
  if (gBook != nullptr)
    gBook->declaredElementTypes.clear();
}

void dtdkitconstraintsDestroy(void)
{
  delete gBook;
  // Resetting the pointer lets a later book() start afresh and makes a second call harmless, since
  // deleting NULL does nothing.
  gBook = nullptr;
}

namespace {

// Inserts into one of the sets; false when it was there already. Memory exhaustion is
// reported and counts as a new entry.
bool recordName(std::unordered_set<std::string>& set, const char* name)
{
  try {
    // The second member of insert's result is true only when the text was not there before, so
    // lookup and insertion are one step.
    return set.insert(name).second;
  } catch (const std::bad_alloc&) {
    outOfMemory(__LINE__);
    return true;
  }
}

// Only stores the reference; whether it resolves is left to dtdkitvalidityIDReferences, because
// the matching ID may stand later in the document. Both texts are copied, as a name from
// forEachToken is gone after its callback.
void recordReference(const char* name, dtdkitOBJECT* element)
{
  Bookkeeping* b = book();
  if (b == nullptr)
    return;
  try {
    b->idReferences.emplace_back(name, elementName(element));
  } catch (const std::bad_alloc&) {
    outOfMemory(__LINE__);
  }
}

} // namespace

/* ---------------------------------------------------------------- well-formedness */

int dtdkitwellFormednessElementTypeMatch(const char* startName, const char* endName)
{
  // A missing name on either side counts as a mismatch. The result is 0 even when bit 2 is off and
  // nothing is printed, so the caller can still fail the parse.
  if (startName != nullptr && endName != nullptr && strcmp(startName, endName) == 0)
    return 1;
  wellFormedFailure(
      "The name in the element %s's end-tag does not match the element type in the start tag.",
      startName ? startName : "");
  return 0;
}

int dtdkitwellFormednessUniqueAttSpec(const char* elementName, dtdkitOBJECT* attributes)
{
  // The first attribute whose name appeared before it; a hash set keeps a tag with very
  // many attributes linear.
  const char* repeated = nullptr;
  try {
    // The first 16 names are compared pair by pair, which needs no hashing for ordinary tags. When
    // the sixteenth is stored they are all copied into the set, and from the seventeenth on the
    // set alone finds repeats.
    std::vector<const char*> names;
    // Holds views, not copies, of names that belong to the attribute records, so the List must
    // stay unchanged during the walk.
    std::unordered_set<std::string_view> seen;
    dtdkitForEach(attributes, [&](dtdkitOBJECT* attribute) {
      if (!dtdkitIsKind(attribute, dtdkitKindAttribute))
        return true;
      const char* name = textOf(attribute->field[0].record);
      if (names.size() < 16) {
        for (const char* earlier : names)
          if (strcmp(earlier, name) == 0)
            repeated = name;
        names.push_back(name);
        if (names.size() == 16)
          seen.insert(names.begin(), names.end());
      } else if (!seen.insert(name).second) {
        repeated = name;
      }
      return repeated == nullptr;
    });
  } catch (const std::bad_alloc&) {
    // The search ends here, and the tag passes unless a repeat had been found before memory ran
    // out.
    outOfMemory(__LINE__);
  }
  if (repeated == nullptr)
    return 1;
  wellFormedFailure("Attribute '%s' appears more than once in the element '%s' dtd", repeated,
                    elementName ? elementName : "");
  return 0;
}

int dtdkitwellFormednessNoLessThanInAttributeValues(dtdkitOBJECT* attribute)
{
  if (!dtdkitIsKind(attribute, dtdkitKindAttribute))
    return 1;
  if (strchr(textOf(attribute->field[1].record), '<') == nullptr)
    return 1;
  wellFormedFailure("The attribute '%s' contains a < character.",
                    textOf(attribute->field[0].record));
  return 0;
}

int dtdkitwellFormednessEntityDeclared(const char* name)
{
  // GERTable starts with the five predefined entities, so a reference such as amp passes without
  // any declaration. A NULL name fails.
  if (name != nullptr && hasKey(GERTable, name))
    return 1;
  wellFormedFailure("The entity '%s' must be declared.", name ? name : "");
  return 0;
}

int dtdkitwellFormednessNoExternalEntityReferences(const char* name)
{
  // The general-entity table holds internal entities only.
  if (name != nullptr && hasKey(GERTable, name))
    return 1;
  wellFormedFailure("The external entity '%s' is refered in an attribute value.", name ? name : "");
  return 0;
}

int dtdkitwellFormednessParsedEntity(const char* name)
{
  // Only the presence of the key in UETable matters, not its value. A NULL name passes here,
  // whereas the two checks above refuse it.
  if (name == nullptr || !hasKey(UETable, name))
    return 1;
  wellFormedFailure("The entity reference '%s' contain the name of an unparsed entity.", name);
  return 0;
}

// Tests nothing: the caller has already found the reference and calls this to report it and get
// the failure result.
int dtdkitwellFormednessInDTD(const char* name)
{
  fatal("The parameter entity '%s' is refered in the DTD ", name ? name : "");
  return 0;
}

/* ---------------------------------------------------------------- declarations */

int dtdkitvalidityIDAttributeDefault(dtdkitOBJECT* attType, dtdkitOBJECT* defaultDecl,
                                     const char* name)
{
  // With bit 1 off the answer is 1 without a look at the default, so here the option changes the
  // result and not just the printing.
  if (!validityOn() || !dtdkitIsKind(attType, dtdkitKindId))
    return 1;
  if (dtdkitIsKind(defaultDecl, dtdkitKindRequired) || dtdkitIsKind(defaultDecl, dtdkitKindImplied))
    return 1;
  warn(true, "The attribute '%s' must have a declared default of #IMPLIED or #REQUIRED ",
       name ? name : "");
  return 0;
}

int dtdkitvalidityAttributeDefaultLegal(dtdkitOBJECT* attDef)
{
  if (!dtdkitIsKind(attDef, dtdkitKindAttDef))
    return 1;
  dtdkitOBJECT* type = attDef->field[1].record;
  dtdkitOBJECT* def = attDef->field[2].record;
  // Only a fixed or a plain default carries a value to test; #REQUIRED and #IMPLIED pass at once.
  if (!dtdkitIsKind(def, dtdkitKindFixed) && !dtdkitIsKind(def, dtdkitKindAttValue))
    return 1;
  const char* value = textOf(def->field[0].record);
  bool legal = true;
  // Shared by the list types, which differ only in the form asked of each token. Once a token has
  // failed, `legal` stays false and later tokens are no longer tested.
  auto everyToken = [&](int (*form)(const char*)) {
    forEachToken(value, [&](const char* token) { legal = legal && form(token); });
  };
  switch (type == nullptr ? -1 : type->kind) {
  case dtdkitKindCData:
    break;
  case dtdkitKindId:
  case dtdkitKindIdRef:
  case dtdkitKindEntity:
    legal = dtdkitnameForm(value);
    break;
  case dtdkitKindNmToken:
    legal = dtdkitNmTokenForm(value);
    break;
  case dtdkitKindIdRefs:
  case dtdkitKindEntities:
    everyToken(dtdkitnameForm);
    break;
  case dtdkitKindNmTokens:
    everyToken(dtdkitNmTokenForm);
    break;
  case dtdkitKindNotationType: {
    // The notations declared so far, not those listed in the type.
    Bookkeeping* b = book();
    // Needs the notation to have gone through dtdkitvalidityUniqueNotationName already. Without
    // bookkeeping the default counts as not legal.
    legal = b != nullptr && b->declaredNotations.count(value) != 0;
    break;
  }
  case dtdkitKindEnumeration:
    legal = listHoldsText(type->field[0].record, value);
    break;
  default:
    // An unknown type record is a fault of the tree, not of the document, so it gets an internal
    // error and the default passes.
    dtdkitinternalError("Invalid attribute type structure.", kSource, __LINE__);
    return 1;
  }
  if (legal)
    return 1;
  warn(false,
       "The declared default value of the attribute'%s' doesn't meet the lexical constraints of "
       "its type",
       textOf(attDef->field[0].record));
  return 0;
}

// Records the name as well as testing it, so it has to run once per declaration: a second call for
// the same one would report it as a duplicate.
int dtdkitvalidityUniqueNotationName(dtdkitOBJECT* name)
{
  Bookkeeping* b = book();
  if (b == nullptr)
    return 1;
  if (recordName(b->declaredNotations, textOf(name)))
    return 1;
  warn(true, "The notation '%s' is declared more than once", textOf(name));
  return 0;
}

// Records and tests in one step, like the notation check, but its warning does not depend on bit
// 1. dtdkitconstraintsForgetElementTypes empties the set it uses.
int dtdkitvalidityUniqueElementTypeDeclaration(dtdkitOBJECT* name)
{
  Bookkeeping* b = book();
  if (b == nullptr)
    return 1;
  if (recordName(b->declaredElementTypes, textOf(name)))
    return 1;
  warn(false, "The element '%s' is declared more than once", textOf(name));
  return 0;
}

int dtdkitvalidityProperDeclarationPENesting(dtdkitOBJECT* peDecl)
{
  if (!dtdkitIsKind(peDecl, dtdkitKindPEDecl))
    return 1;
  dtdkitOBJECT* def = peDecl->field[1].record;
  if (!dtdkitIsKind(def, dtdkitKindEntityValue))
    return 1; // external entities pass
  // Opening brackets minus closing ones in the entity's text. "<!ELEMENT a EMPTY>" ends at 0 and
  // passes; "<!ELEMENT a" ends at 1 and draws the warning.
  long depth = 0;
  for (const char* p = textOf(def->field[0].record); *p != '\0'; ++p) {
    if (*p == '<')
      ++depth;
    if (*p == '>')
      --depth;
  }
  if (depth == 0)
    return 1;
  warn(false, "The entity '%s' is not properly nested with markup declaration",
       textOf(peDecl->field[0].record));
  return 0;
}

/* ---------------------------------------------------------------- documents */

int dtdkitvalidityRootElementType(dtdkitOBJECT* document)
{
  // Each missing level passes: without a prolog or a document type declaration there is no
  // declared name to compare the root with.
  if (!dtdkitIsKind(document, dtdkitKindDocument))
    return 1;
  dtdkitOBJECT* prolog = document->field[0].record;
  if (!dtdkitIsKind(prolog, dtdkitKindProlog))
    return 1;
  dtdkitOBJECT* doctype = prolog->field[2].record;
  if (!dtdkitIsKind(doctype, dtdkitKindDocTypeDecl))
    return 1;
  if (strcmp(textOf(doctype->field[0].record), elementName(document->field[1].record)) == 0)
    return 1;
  warn(true, "The root element does not have the same name as the document name \n");
  return 0;
}

void dtdkitvalidityElementValid(dtdkitOBJECT* element, dtdkitOBJECT* contentModel)
{
  // The children that count: everything but comments and white-space-only text. The
  // vector is kept from call to call (one validation runs at a time).
  static std::vector<dtdkitOBJECT*> items;
  // Required because the vector is static: records of the previous element would otherwise be
  // matched too, and they may have been freed since. Clearing keeps the storage for reuse.
  items.clear();
  if (dtdkitIsKind(element, dtdkitKindElement)) {
    dtdkitOBJECT* content = element->field[2].record;
    if (dtdkitIsKind(content, dtdkitKindContent)) {
      try {
        dtdkitForEach(content->field[0].record, [&](dtdkitOBJECT* item) {
          if (dtdkitIsKind(item, dtdkitKindComment))
            return true;
          if (dtdkitIsKind(item, dtdkitKindCharData) &&
              isWhiteSpaceOnly(textOf(item->field[0].record)))
            return true;
          items.push_back(item);
          return true;
        });
      } catch (const std::bad_alloc&) {
        outOfMemory(__LINE__);
        // A partly filled list would be judged as if children were missing, so the element is left
        // without a verdict.
        return;
      }
    }
  }
  // The model has to arrive as EMPTY, ANY or one of the group records. A bare name or PCData is
  // handled by the matcher only inside a group and is reported as invalid here.
  switch (contentModel == nullptr ? -1 : contentModel->kind) {
  case dtdkitKindEmpty:
    if (!items.empty())
      warn(true, "Element '%s' is not EMPTY as specified.", elementName(element));
    break;
  case dtdkitKindAny:
    break;
  case dtdkitKindChildrenOpt:
  case dtdkitKindChildrenStar:
  case dtdkitKindChildrenPlus:
  case dtdkitKindChildrenAlt:
  case dtdkitKindChildrenSeq:
    // The match must reach the end of the list. For (b, c?) over b c b the matcher returns 2 while
    // there are 3 items, so the left-over b gives the warning; a failed match returns -1, which
    // can never equal a size.
    if (dtdkitvalidityChildren(items, 0, contentModel) != (long)items.size())
      warn(true, "Content of element '%s' does not match the content model.", elementName(element));
    break;
  default:
    dtdkitfatalError("Invalid dtd in dtdkitvalidityElementValid.");
  }
}

// Looks up the attribute's definition and passes the value on to the check for its type. ID and
// IDREF values are also recorded on the way, so calling this twice for one attribute would report
// its ID as already defined.
void dtdkitvalidityAttributeValueType(dtdkitOBJECT* attribute, dtdkitOBJECT* definitions,
                                      dtdkitOBJECT* element)
{
  if (!dtdkitIsKind(attribute, dtdkitKindAttribute))
    return;
  const char* name = textOf(attribute->field[0].record);
  dtdkitOBJECT* entry = findEntry(definitions, name);
  if (entry == nullptr) {
    // An undeclared attribute has no type to check against, so the check ends here; the message
    // does not depend on bit 1.
    fatal("The attribute '%s' is not present in element '%s' dtd", name, elementName(element));
    return;
  }
  dtdkitOBJECT* def = entry->field[1].record;
  dtdkitOBJECT* type = dtdkitIsKind(def, dtdkitKindPair) ? dtdkitHead(def) : nullptr;
  dtdkitOBJECT* value = attribute->field[1].record;
  switch (type == nullptr ? -1 : type->kind) {
  case dtdkitKindCData:
    break;
  case dtdkitKindId:
    dtdkitvalidityID(value, element);
    break;
  case dtdkitKindIdRef:
    dtdkitvalidityIDREF(value, element);
    break;
  case dtdkitKindIdRefs:
    dtdkitvalidityIDREFS(value, element);
    break;
  case dtdkitKindEntity:
    dtdkitvalidityEntityName(value, element);
    break;
  case dtdkitKindEntities:
    dtdkitvalidityEntityNames(value, element);
    break;
  case dtdkitKindNmToken:
    dtdkitvalidityNameToken(value, element);
    break;
  case dtdkitKindNmTokens:
    dtdkitvalidityNameTokens(value, element);
    break;
  case dtdkitKindNotationType:
    // The permitted names travel with the type record, so the value is compared with this
    // attribute's own list, not with the notations recorded in the bookkeeping.
    dtdkitvalidityNotationAttributes(value, type->field[0].record, element);
    break;
  case dtdkitKindEnumeration:
    dtdkitvalidityEnumeration(value, type->field[0].record, element);
    break;
  default:
    dtdkitinternalError("Invalid attribute value type structure.", kSource, __LINE__);
  }
}

void dtdkitvalidityID(dtdkitOBJECT* value, dtdkitOBJECT* element)
{
  const char* id = textOf(value);
  if (!dtdkitnameForm(id))
    warn(true, "ID '%s' from element '%s' is not in Name form.", id, elementName(element));
  // The ID is recorded even when its form is wrong, so references to it still resolve and one
  // mistake does not lead to further warnings.
  Bookkeeping* b = book();
  if (b != nullptr && !recordName(b->declaredIds, id))
    warn(true, "ID '%s' from element '%s' already defined.", id, elementName(element));
}

void dtdkitvalidityIDREF(dtdkitOBJECT* value, dtdkitOBJECT* element)
{
  const char* name = textOf(value);
  if (!dtdkitnameForm(name))
    warn(true, "IDREF '%s' from element '%s' is not in Name form.", name, elementName(element));
  recordReference(name, element);
}

void dtdkitvalidityIDREFS(dtdkitOBJECT* value, dtdkitOBJECT* element)
{
  // Each token is tested and recorded by itself: "x y" leaves two references, each resolved
  // separately at the end.
  forEachToken(textOf(value), [&](const char* token) {
    if (!dtdkitnameForm(token))
      warn(true, "IDREFS '%s' from element '%s' is not in Names form.", token,
           elementName(element));
    recordReference(token, element);
  });
}

void dtdkitvalidityEntityName(dtdkitOBJECT* value, dtdkitOBJECT* element)
{
  const char* name = textOf(value);
  if (!dtdkitnameForm(name))
    warn(true, "ENTITY '%s' from element '%s' is not in Name form.", name, elementName(element));
  // Independent of the form test above, so a malformed name that is also missing from UETable gets
  // both warnings.
  if (!hasKey(UETable, name))
    warn(true, "No unparsed entity referenced by ENTITY '%s' from element '%s'.", name,
         elementName(element));
}

void dtdkitvalidityEntityNames(dtdkitOBJECT* value, dtdkitOBJECT* element)
{
  forEachToken(textOf(value), [&](const char* token) {
    if (!dtdkitnameForm(token))
      warn(true, "ENTITIES '%s' from element '%s' is not in Names form.", token,
           elementName(element));
    if (!hasKey(UETable, token))
      warn(true, "No unparsed entity referenced by ENTITIES '%s' from element '%s'.", token,
           elementName(element));
  });
}

void dtdkitvalidityNameToken(dtdkitOBJECT* value, dtdkitOBJECT* element)
{
  const char* token = textOf(value);
  if (!dtdkitNmTokenForm(token))
    warn(true, "NMTOKEN '%s' from element '%s' is not in NmToken form.", token,
         elementName(element));
}

void dtdkitvalidityNameTokens(dtdkitOBJECT* value, dtdkitOBJECT* element)
{
  forEachToken(textOf(value), [&](const char* token) {
    if (!dtdkitNmTokenForm(token))
      warn(true, "NMTOKENS '%s' from element '%s' is not in NmTokens form.", token,
           elementName(element));
  });
}

void dtdkitvalidityNotationAttributes(dtdkitOBJECT* value, dtdkitOBJECT* names,
                                      dtdkitOBJECT* element)
{
  if (!listHoldsText(names, textOf(value)))
    warn(true, "NOTATION '%s' from element '%s' does not match any declared notation.",
         textOf(value), elementName(element));
}

void dtdkitvalidityEnumeration(dtdkitOBJECT* value, dtdkitOBJECT* tokens, dtdkitOBJECT* element)
{
  if (!listHoldsText(tokens, textOf(value)))
    warn(true, "ENUMERATION '%s' from element '%s' does not match any declared name token.",
         textOf(value), elementName(element));
}

void dtdkitvalidityRequiredAttribute(dtdkitOBJECT* missing, dtdkitOBJECT* element)
{
  dtdkitForEach(missing, [&](dtdkitOBJECT* name) {
    warn(true, "Attribute '%s' should be defined for element '%s'.", textOf(name),
         elementName(element));
    return true;
  });
  // Has to come after the loop, which still reads the names in the list.
  dtdkitclearlight(missing, 1);
}

void dtdkitvalidityOneIDperElementType(dtdkitOBJECT* element, dtdkitOBJECT* definitions)
{
  // Warns once for each ID beyond the first: three ID attributes give two warnings, while one or
  // none gives nothing.
  for (int n = countAttributesOfType(element, definitions, dtdkitKindId); n > 1; --n)
    warn(false, "The element '%s' has more than one ID.", elementName(element));
}

void dtdkitvalidityOneNotationPerElementType(dtdkitOBJECT* element, dtdkitOBJECT* definitions)
{
  for (int n = countAttributesOfType(element, definitions, dtdkitKindNotationType); n > 1; --n)
    warn(false, "Element '%s'has more than one notation attribute specified", elementName(element));
}

void dtdkitvalidityNoNotationonEmptyElement(dtdkitOBJECT* element, dtdkitOBJECT* definitions)
{
  // Starts from one attribute, not two, since a single notation attribute is already a finding
  // here. Whether the element is declared empty is not tested, so the caller must have established
  // that.
  for (int n = countAttributesOfType(element, definitions, dtdkitKindNotationType); n > 0; --n)
    warn(false, "Element '%s' is empty and containt a notation attribute", elementName(element));
}

void dtdkitvalidityFixedAttributeDefault(dtdkitOBJECT* value, dtdkitOBJECT* fixed,
                                         dtdkitOBJECT* element)
{
  // Any record other than a fixed default gives an empty expected text, so every non-empty value
  // would then draw the warning. The comparison is byte for byte, without trimming white space.
  const char* expected = dtdkitIsKind(fixed, dtdkitKindFixed) ? textOf(fixed->field[0].record) : "";
  if (strcmp(textOf(value), expected) != 0)
    warn(true, "Fixed attribute '%s' from element '%s' does not match it's default value '%s'.",
         textOf(value), elementName(element), expected);
}

// Must run after all attributes have been checked, since an ID may follow its references. It
// leaves the record as it was, so a second call reports the same findings again.
int dtdkitvalidityIDReferences(void)
{
  Bookkeeping* b = book();
  if (b == nullptr)
    return 1;
  int resolved = 1;
  for (const auto& reference : b->idReferences) {
    if (b->declaredIds.count(reference.first) != 0)
      continue;
    // Set whether or not the warning prints, so the result can be relied on with bit 1 off.
    // References x, y, x with only y declared give two warnings and the result 0.
    resolved = 0;
    warn(true, "No referenced for IDREF '%s' from element '%s'.", reference.first.c_str(),
         reference.second.c_str());
  }
  return resolved;
}

/* ---------------------------------------------------------------- always pass */

int dtdkitvalidityEntityDeclared(const char*)
{
  return 1;
}
// Accepts any name; by the description of dtdkitparse, an entity that refers to itself makes the
// scanner stop and the parse end with 1.
int dtdkitwellFormednessNoRecursion(const char*)
{
  return 1;
}
int dtdkitvalidityNotationDeclared(const char*)
{
  return 1;
}
int dtdkitwellFormednessExternalSubset(dtdkitOBJECT*)
{
  return 1;
}
int dtdkitvalidityStandaloneDocumentDeclaration(dtdkitOBJECT*)
{
  return 1;
}
int dtdkitwellFormednessPEsinInternalSubset(dtdkitOBJECT*)
{
  return 1;
}
int dtdkitwellFormednessPEBetweenDeclarations(dtdkitOBJECT*)
{
  return 1;
}
// These do nothing, and their parameters are unnamed so that the compiler does not warn about
// unused ones.
void dtdkitvalidityProperGroupPENesting(dtdkitOBJECT*) {}
void dtdkitvalidityNoDuplicateTypes(dtdkitOBJECT*) {}
void dtdkitvalidityLegalCharacter(int) {}
