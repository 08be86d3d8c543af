// The compiled-in DTD table, validator structures and the validation of document trees.
#include "dtdkit/validator.h"

#include "dtdkit/constraints.h"
#include "dtdkit/parser.h"
#include "dtdkit/referenceTables.h"
#include "internal.h"
#include "parse_internal.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Passed along with __LINE__ to dtdkitinternalError, to tell where an internal error arose.
static const char* const kSource = "lib/validator";

// Map from DTD name to a Map from version to Pair(structure, Pair(geTable, ueTable)). While it is
// NULL, dtdkitinit has not run or dtdkitdestroy has.
dtdkitOBJECT* staticDTDTable = nullptr;
// An owned copy set by dtdkitsetReferenceTables. The validation functions below do not read it;
// they use a structure passed in or looked up.
dtdkitOBJECT* validatorStructure = nullptr;
// Goes up whenever the entity tables are created, replaced or destroyed here, so anything derived
// from them can be recognised as outdated.
unsigned dtdkitEntityTablesGeneration = 0;

namespace {

const char* textOf(dtdkitOBJECT* s)
{
  return dtdkitTextOf(s);
}

const char* elementName(dtdkitOBJECT* element)
{
  return dtdkitIsKind(element, dtdkitKindElement) ? textOf(element->field[0].record) : "";
}

// The value of the entry of `map` whose String key has the text `name`, or NULL.
dtdkitOBJECT* lookup(dtdkitOBJECT* map, const char* name)
{
  dtdkitOBJECT* value = nullptr;
  dtdkitForEach(dtdkitEntries(map), [&](dtdkitOBJECT* entry) {
    if (dtdkitIsKind(entry, dtdkitKindMapEntry) &&
        dtdkitIsKind(entry->field[0].record, dtdkitKindString) &&
        strcmp(textOf(entry->field[0].record), name) == 0) {
      // Returning false ends the walk, so the first matching entry wins.
      value = entry->field[1].record;
      return false;
    }
    return true;
  });
  return value;
}

// format must contain exactly one %s and no other conversion.
void fatal(const char* format, const char* name)
{
  std::string message;
  try {
    // The two lengths together are always enough, since the %s itself disappears. For the name
    // foo, the message about a missing element reserves 42 + 3 = 45 characters, snprintf reports
    // 43, and the second resize cuts the rest.
    message.resize(strlen(format) + strlen(name));
    int n = snprintf(&message[0], message.size() + 1, format, name);
    message.resize(n < 0 ? 0 : (size_t)n);
  } catch (const std::bad_alloc&) {
    dtdkitinternalError("Out of Memory", kSource, __LINE__);
    return;
  }
  dtdkitfatalError(message.c_str());
}

// One validation: the structure with an index of its element types, and the last
// element whose attributes were checked, for EAITable.
struct Validation {
  dtdkitOBJECT* structure;
  // The keys point into the String records of the structure, so the structure must stay alive and
  // unchanged as long as this index is used.
  std::unordered_map<std::string_view, dtdkitOBJECT*> types; // name -> Pair(model, defs)
  dtdkitOBJECT* lastElement = nullptr;
  dtdkitOBJECT* lastIdName = nullptr;
  std::vector<dtdkitOBJECT*> required; // reused from element to element

  explicit Validation(dtdkitOBJECT* s) : structure(s)
  {
    // The first entry of a name is the one a lookup in the Map finds.
    dtdkitForEach(dtdkitEntries(s), [&](dtdkitOBJECT* entry) {
      if (dtdkitIsKind(entry, dtdkitKindMapEntry) &&
          dtdkitIsKind(entry->field[0].record, dtdkitKindString))
        types.emplace(textOf(entry->field[0].record), entry->field[1].record);
      return true;
    });
  }

  // EAITable is emptied for every element checked and then holds a copy of it under
  // the name of its type's ID attribute, if it has one; nothing reads it in between,
  // so only the last element's copy is made, once, at the end.
  void finish()
  {
    if (lastElement == nullptr)
      return;
    // The table is cleared even if the last element's type has no ID attribute; a copy from an
    // earlier validation must not remain.
    dtdkitclearEAIDTable();
    if (lastIdName != nullptr) {
      dtdkitOBJECT* copy = dtdkitclone(lastElement);
      if (copy != nullptr) {
        dtdkitputEAIDTable(copy, textOf(lastIdName));
        // The copy passes to the table, but without a table nobody owns it and it has to be freed
        // here.
        if (EAITable == nullptr)
          dtdkitdelete(copy);
      }
    }
  }
};

// Checks one element against its definitions, a Map from attribute name to Pair(type, default).
// Required names are collected first and struck off as the element's attributes are met; what
// remains is missing.
void validateElementAttributes(Validation& v, dtdkitOBJECT* element, dtdkitOBJECT* definitions)
{
  // The required attributes (in the definitions' order) and the last ID definition.
  std::vector<dtdkitOBJECT*>& required = v.required;
  required.clear();
  dtdkitOBJECT* idName = nullptr;
  dtdkitForEach(dtdkitEntries(definitions), [&](dtdkitOBJECT* entry) {
    if (!dtdkitIsKind(entry, dtdkitKindMapEntry))
      return true;
    dtdkitOBJECT* def = entry->field[1].record;
    if (!dtdkitIsKind(def, dtdkitKindPair))
      return true;
    if (dtdkitIsKind(dtdkitTail(def), dtdkitKindRequired))
      required.push_back(entry->field[0].record);
    if (dtdkitIsKind(dtdkitHead(def), dtdkitKindId))
      idName = entry->field[0].record;
    return true;
  });

  // Counts the names still open, so an element that has them all needs no second pass and no list.
  size_t missingCount = required.size();
  dtdkitForEach(element->field[1].record, [&](dtdkitOBJECT* attribute) {
    if (!dtdkitIsKind(attribute, dtdkitKindAttribute)) {
      dtdkitinternalError("Invalid attribute in attribute list.", kSource, __LINE__);
      return true;
    }
    dtdkitvalidityAttributeValueType(attribute, definitions, element);
    const char* name = textOf(attribute->field[0].record);
    for (dtdkitOBJECT*& r : required)
      if (r != nullptr && strcmp(textOf(r), name) == 0) {
        // Clearing the slot makes a repeated attribute count once. With id and src required and
        // src given twice, the count drops from 2 to 1 and only id is reported.
        r = nullptr;
        --missingCount;
      }
    return true;
  });

  if (missingCount > 0) {
    // The names are the definitions' keys: the list only borrows them.
    dtdkitOBJECT* missing = dtdkitnewList();
    for (dtdkitOBJECT* r : required)
      if (r != nullptr)
        dtdkitaddLast(missing, r);
    dtdkitvalidityRequiredAttribute(missing, element);
    dtdkitdeletelight(missing, 1);
  }

  dtdkitvalidityOneIDperElementType(element, definitions);
  dtdkitvalidityOneNotationPerElementType(element, definitions);
  // Overwritten for each element, so after the walk these name the last element checked, as finish
  // expects.
  v.lastElement = element;
  v.lastIdName = idName;
}

// Depth first in document order; an element type missing from the structure is
// reported and its subtree skipped.
void validateElementTree(Validation& v, dtdkitOBJECT* node)
{
  if (!dtdkitIsKind(node, dtdkitKindElement))
    return;
  const char* name = elementName(node);
  auto found = v.types.find(name);
  if (found == v.types.end()) {
    fatal("The element '%s' is not present in the dtd", name);
    return;
  }
  dtdkitOBJECT* type = found->second;
  dtdkitOBJECT* model = dtdkitIsKind(type, dtdkitKindPair) ? dtdkitHead(type) : nullptr;
  dtdkitOBJECT* definitions = dtdkitIsKind(type, dtdkitKindPair) ? dtdkitTail(type) : nullptr;
  // Attributes are checked before content, and the element before its children. If the type is not
  // a Pair, model and definitions are both NULL.
  validateElementAttributes(v, node, definitions);
  dtdkitvalidityElementValid(node, model);
  if (dtdkitIsKind(model, dtdkitKindEmpty))
    dtdkitvalidityNoNotationonEmptyElement(node, definitions);
  dtdkitOBJECT* content = node->field[2].record;
  // Content items that are not elements also go through the recursive call, which returns at once
  // for them.
  if (dtdkitIsKind(content, dtdkitKindContent))
    dtdkitForEach(content->field[0].record, [&](dtdkitOBJECT* item) {
      validateElementTree(v, item);
      return true;
    });
}

// Both records are only borrowed. An allocation failure ends the walk and skips finish, so
// EAITable then keeps its old content.
void validateTree(dtdkitOBJECT* element, dtdkitOBJECT* structure)
{
  try {
    Validation v(structure);
    validateElementTree(v, element);
    v.finish();
  } catch (const std::bad_alloc&) {
    dtdkitinternalError("Out of Memory", kSource, __LINE__);
  }
}

// Takes the first item out of a list and returns it (NULL when empty).
dtdkitOBJECT* takeFirst(dtdkitOBJECT* list)
{
  // The iterator only walks the list. Once removed, the item is no longer part of the list and the
  // caller has to delete it.
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  dtdkitOBJECT* item = nullptr;
  if (dtdkithasNext(it)) {
    item = dtdkitnext(it);
    dtdkitremove(it);
  }
  dtdkitdelete(it);
  return item;
}

// Moves the attribute definitions of every remaining AttlistDecl of `element` into
// `definitions` (the first definition of an attribute wins) and drops those lists.
void groupAttributes(dtdkitOBJECT* declarations, const char* element, dtdkitOBJECT* definitions)
{
  dtdkitOBJECT* it = dtdkitnewIterator(declarations);
  while (dtdkithasNext(it)) {
    dtdkitOBJECT* decl = dtdkitnext(it);
    if (!dtdkitIsKind(decl, dtdkitKindAttlistDecl) ||
        strcmp(textOf(decl->field[0].record), element) != 0)
      continue;
    dtdkitForEach(decl->field[1].record, [&](dtdkitOBJECT* def) {
      if (!dtdkitIsKind(def, dtdkitKindAttDef) ||
          lookup(definitions, textOf(def->field[0].record)) != nullptr)
        return true;
      // On failure the definition keeps its parts, and they are freed with decl.
      dtdkitOBJECT* pair = dtdkitnewPair(def->field[1].record, def->field[2].record);
      if (pair == nullptr)
        return true;
      // The pair owns both parts now; without clearing the fields, deleting decl would free them a
      // second time.
      def->field[1].record = nullptr;
      def->field[2].record = nullptr;
      dtdkitput(definitions, def->field[0].record, pair);
      return true;
    });
    dtdkitremove(it);
    dtdkitdelete(decl);
  }
  dtdkitdelete(it);
}

} // namespace

/* ---------------------------------------------------------------- static table */

dtdkitOBJECT* dtdkitnewStaticDTDTable(void)
{
  return dtdkitnewMap();
}

// Takes ownership of all five arguments, whether or not the entry gets stored.
void dtdkitputStaticDTDTable(dtdkitOBJECT* name, dtdkitOBJECT* version, dtdkitOBJECT* structure,
                             dtdkitOBJECT* geTable, dtdkitOBJECT* ueTable)
{
  dtdkitOBJECT* tables = dtdkitnewPair(geTable, ueTable);
  dtdkitOBJECT* entry = tables == nullptr ? nullptr : dtdkitnewPair(structure, tables);
  // What has to be freed depends on how far the pairs got. A complete entry covers everything
  // below it; without one, the structure goes separately, and so do the two tables if even their
  // own pair was not made.
  if (entry == nullptr || staticDTDTable == nullptr) {
    if (staticDTDTable == nullptr)
      dtdkitinternalError("", kSource, __LINE__);
    if (entry != nullptr) {
      dtdkitdelete(entry);
    } else {
      dtdkitdelete(tables);
      if (tables == nullptr)
        dtdkitdelete(geTable), dtdkitdelete(ueTable);
      dtdkitdelete(structure);
    }
    dtdkitdelete(name);
    dtdkitdelete(version);
    return;
  }
  dtdkitOBJECT* versions = dtdkitget(staticDTDTable, name);
  if (versions == nullptr) {
    versions = dtdkitnewMap();
    dtdkitput(versions, version, entry);
    dtdkitput(staticDTDTable, name, versions);
  } else {
    if (dtdkitcontainsKey(versions, version)) {
      fputs("Warning: Static DTD table already contains an entry for ", stderr);
      dtdkitprint(stderr, name);
      fputs(" version ", stderr);
      dtdkitprint(stderr, version);
      fputs(".\n", stderr);
    }
    // dtdkitput hands back the value it displaced, so after the warning the new entry replaces the
    // old one, which is freed.
    dtdkitdelete(dtdkitput(versions, version, entry));
  }
  dtdkitdelete(name);
  dtdkitdelete(version);
}

// Returns the Map of versions held by the table itself, not a copy, so the caller must not delete
// it.
dtdkitOBJECT* dtdkitgetStaticDTD(dtdkitOBJECT* name)
{
  if (staticDTDTable == nullptr) {
    dtdkitinternalError("", kSource, __LINE__);
    return nullptr;
  }
  return dtdkitget(staticDTDTable, name);
}

// Installs clones, because entry stays in use by its owner while these globals are deleted at the
// next switch. If the second half is not a Pair, only validatorStructure changes and the
// generation stays as it was.
void dtdkitsetReferenceTables(dtdkitOBJECT* entry)
{
  if (!dtdkitIsKind(entry, dtdkitKindPair))
    return;
  dtdkitdelete(validatorStructure);
  validatorStructure = dtdkitclone(dtdkitHead(entry));
  dtdkitOBJECT* tables = dtdkitTail(entry);
  if (!dtdkitIsKind(tables, dtdkitKindPair))
    return;
  dtdkitdelete(GERTable);
  dtdkitdelete(UETable);
  GERTable = dtdkitclone(dtdkitHead(tables));
  UETable = dtdkitclone(dtdkitTail(tables));
  ++dtdkitEntityTablesGeneration;
}

// The result is a clone that the caller must delete. A NULL name or version gives NULL, which
// dtdkitvalidate relies on for a root without a version attribute.
dtdkitOBJECT* dtdkitgetValidatorStructure(const char* name, const char* version)
{
  if (name == nullptr || version == nullptr || staticDTDTable == nullptr)
    return nullptr;
  dtdkitOBJECT* entry = lookup(lookup(staticDTDTable, name), version);
  return dtdkitIsKind(entry, dtdkitKindPair) ? dtdkitclone(dtdkitHead(entry)) : nullptr;
}

/* ---------------------------------------------------------------- structures from DTDs */

dtdkitOBJECT* dtdkitgenerateValidatorStructure(dtdkitOBJECT* declarations)
{
  // Works on a clone, since takeFirst and groupAttributes empty the list they are given.
  dtdkitOBJECT* remaining = dtdkitclone(declarations);
  dtdkitOBJECT* structure = dtdkitnewMap();
  if (remaining == nullptr || structure == nullptr) {
    dtdkitdelete(remaining);
    dtdkitdelete(structure);
    return nullptr;
  }
  // Redeclarations are looked for within this list only: a structure must not depend on
  // the DTDs turned into structures before it.
  dtdkitconstraintsForgetElementTypes();
  for (dtdkitOBJECT* decl; (decl = takeFirst(remaining)) != nullptr;) {
    switch (decl->kind) {
    case dtdkitKindElementDecl: {
      dtdkitOBJECT* name = decl->field[0].record;
      dtdkitOBJECT* definitions = dtdkitnewMap();
      // Takes out the attribute lists that come later for this element, so the loop does not meet
      // them as declarations of their own.
      groupAttributes(remaining, textOf(name), definitions);
      dtdkitOBJECT* type = dtdkitnewPair(decl->field[1].record, definitions);
      if (type != nullptr) {
        // The model belongs to the type pair now, so it is detached before decl is deleted,
        // whether the pair is stored or dropped as a redeclaration.
        decl->field[1].record = nullptr;
        if (dtdkitvalidityUniqueElementTypeDeclaration(name))
          dtdkitput(structure, name, type);
        else
          dtdkitdelete(type);
      } else {
        dtdkitdelete(definitions);
      }
      break;
    }
    case dtdkitKindPEDecl:
      dtdkitvalidityProperDeclarationPENesting(decl);
      break;
    case dtdkitKindComment:
    case dtdkitKindPI:
    case dtdkitKindGEDecl:
    case dtdkitKindNotationDecl:
      break;
    // Nothing partial is returned: the declaration in hand, the rest of the list and the structure
    // built so far are all freed.
    default:
      dtdkitfatalError("Invalid dtd in groupElementsAndAttributes.");
      dtdkitdelete(decl);
      dtdkitdelete(remaining);
      dtdkitdelete(structure);
      return nullptr;
    }
    dtdkitdelete(decl);
  }
  dtdkitdelete(remaining);
  return structure;
}

// Maps each notation name to a clone of its identifier, leaving the declarations unchanged.
dtdkitOBJECT* dtdkitgenerateUnparsedEntityStructure(dtdkitOBJECT* declarations)
{
  dtdkitOBJECT* map = dtdkitnewMap();
  dtdkitForEach(declarations, [&](dtdkitOBJECT* decl) {
    // A notation declared again replaces the earlier identifier, which is freed.
    if (dtdkitIsKind(decl, dtdkitKindNotationDecl))
      dtdkitdelete(dtdkitput(map, decl->field[0].record, dtdkitclone(decl->field[1].record)));
    return true;
  });
  return map;
}

/* ---------------------------------------------------------------- validation */

int dtdkitvalidate(dtdkitOBJECT* document)
{
  dtdkitconstraintsInit();
  dtdkitvalidityRootElementType(document);
  dtdkitOBJECT* root =
      dtdkitIsKind(document, dtdkitKindDocument) ? document->field[1].record : nullptr;
  if (dtdkitIsKind(root, dtdkitKindElement)) {
    // The last "version" attribute names the version.
    const char* version = nullptr;
    dtdkitForEach(root->field[1].record, [&](dtdkitOBJECT* attribute) {
      if (dtdkitIsKind(attribute, dtdkitKindAttribute) &&
          strcmp(textOf(attribute->field[0].record), "version") == 0)
        version = textOf(attribute->field[1].record);
      return true;
    });
    dtdkitOBJECT* structure = dtdkitgetValidatorStructure(elementName(root), version);
    // Without a structure for this name and version the tree is not walked; the root and ID
    // reference checks run all the same.
    if (structure != nullptr) {
      validateTree(root, structure);
      dtdkitdelete(structure);
    }
  }
  // This comes last because a reference may point to an ID further on in the document.
  return dtdkitvalidityIDReferences();
}

// Validates against the structure given, which stays with the caller. The root check looks at the
// global dtdkitast, not at element.
int dtdkitspecializedValidator(dtdkitOBJECT* element, dtdkitOBJECT* structure)
{
  dtdkitconstraintsInit();
  validateTree(element, structure);
  dtdkitvalidityRootElementType(dtdkitast);
  return dtdkitvalidityIDReferences();
}

// Leaves out the root check, so an element from inside a document can be validated on its own.
int dtdkitspecializedValidatorElement(dtdkitOBJECT* element, dtdkitOBJECT* structure)
{
  dtdkitconstraintsInit();
  validateTree(element, structure);
  return dtdkitvalidityIDReferences();
}

/* ---------------------------------------------------------------- start-up */

void dtdkitinit(void)
{
  // The static table doubles as the flag for being initialised, so repeated calls do nothing.
  if (staticDTDTable != nullptr)
    return;
  staticDTDTable = dtdkitnewStaticDTDTable();
  validatorStructure = dtdkitnewMap();
  GERTable = dtdkitnewGEReferenceTable();
  PERTable = dtdkitnewPEReferenceTable();
  EAITable = dtdkitnewEAIDTable();
  UETable = dtdkitnewReferenceTable();
  ++dtdkitEntityTablesGeneration;
}

void dtdkitdestroy(void)
{
  // Holds the addresses of the globals so that each can be set to NULL after its delete. That
  // prevents a second free and lets dtdkitinit start afresh.
  dtdkitOBJECT** tables[] = {&staticDTDTable, &validatorStructure, &GERTable,
                             &PERTable,       &EAITable,           &UETable};
  for (dtdkitOBJECT** table : tables) {
    dtdkitdelete(*table);
    *table = nullptr;
  }
  ++dtdkitEntityTablesGeneration;
  dtdkitconstraintsDestroy();
  dtdkitScannerRelease();
  dtdkitParserRelease();
}
