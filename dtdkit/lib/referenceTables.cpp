// The general, parameter and unparsed entity tables and the character-reference byte.
#include "dtdkit/referenceTables.h"

#include <stdlib.h>
#include <string.h>

static const char* const kSource = "lib/referenceTables";

dtdkitOBJECT* GERTable = nullptr;
dtdkitOBJECT* PERTable = nullptr;
dtdkitOBJECT* UETable = nullptr;

namespace {

// A String record holding a copy of `text`, or NULL (reported by the record code).
dtdkitOBJECT* newStringCopy(const char* text)
{
  char* copy = strdup(text);
  if (copy == nullptr) {
    dtdkitinternalError("Out of Memory", kSource, __LINE__);
    return nullptr;
  }
  dtdkitOBJECT* s = dtdkitnewString(copy);
  if (s == nullptr)
    free(copy);
  return s;
}

void putEntity(dtdkitOBJECT* table, const char* name, const char* text)
{
  if (name == nullptr || text == nullptr)
    return;
  dtdkitOBJECT* value = newStringCopy(text);
  if (value == nullptr)
    return;
  dtdkitputReferenceTable(table, name, value);
  // A table that is missing (no dtdkitinit) leaves the value with us.
  if (!(table != nullptr && table->kind == dtdkitKindMap))
    dtdkitdelete(value);
}

} // namespace

dtdkitOBJECT* dtdkitnewGEReferenceTable(void)
{
  dtdkitOBJECT* table = dtdkitnewReferenceTable();
  if (table == nullptr) {
    dtdkitinternalError("Out of Memory", kSource, __LINE__);
    return nullptr;
  }
  // amp and lt expand to character references, so that the expansion, scanned again,
  // gives the character without starting markup.
  static const char* const predefined[][2] = {
      {"amp", "&#38;"}, {"lt", "&#60;"}, {"gt", ">"}, {"apos", "'"}, {"quot", "\""}};
  for (const auto& entity : predefined)
    putEntity(table, entity[0], entity[1]);
  return table;
}

dtdkitOBJECT* dtdkitnewPEReferenceTable(void)
{
  dtdkitOBJECT* table = dtdkitnewReferenceTable();
  if (table == nullptr)
    dtdkitinternalError("Out of Memory", kSource, __LINE__);
  return table;
}

const char* dtdkitgetGEntity(const char* name)
{
  return name == nullptr ? "" : dtdkitgetReferenceTable(GERTable, name);
}

const char* dtdkitgetPEntity(const char* name)
{
  return name == nullptr ? "" : dtdkitgetReferenceTable(PERTable, name);
}

void dtdkitputGEntity(const char* name, const char* text)
{
  putEntity(GERTable, name, text);
}

void dtdkitputPEntity(const char* name, const char* text)
{
  putEntity(PERTable, name, text);
}

int dtdkitgetCharacterReferenceTable(int code)
{
  return (signed char)(code & 0xFF);
}
