// Record layout helpers shared by the library's sources (not installed).
#ifndef DTDKIT_INTERNAL_H
#define DTDKIT_INTERNAL_H

#include "dtdkit/dtdkit.h"

inline bool dtdkitIsKind(const dtdkitOBJECT* x, int kind)
{
  return x != nullptr && x->kind == kind;
}

// Number of field words of a kind; -1 for numbers outside the kind table.
int dtdkitFieldCount(int kind);

// A zeroed record of `kind` with its field words, or NULL; reports nothing, so that
// each caller reports under its own source and line (or sets errno for streams).
dtdkitOBJECT* dtdkitAllocRecord(int kind);
// Releases one record made by dtdkitAllocRecord (its fields are the caller's affair).
void dtdkitFreeRecord(dtdkitOBJECT* r);

inline dtdkitOBJECT* dtdkitHead(const dtdkitOBJECT* pair)
{
  return pair->field[0].record;
}
inline dtdkitOBJECT* dtdkitTail(const dtdkitOBJECT* pair)
{
  return pair->field[1].record;
}

// The sentinel Pair of a List (NULL when it is not a List or has no chain).
inline dtdkitOBJECT* dtdkitSentinel(const dtdkitOBJECT* list)
{
  if (!dtdkitIsKind(list, dtdkitKindList))
    return nullptr;
  dtdkitOBJECT* s = list->field[0].record;
  return dtdkitIsKind(s, dtdkitKindPair) ? s : nullptr;
}

// Calls f on each element of a List in order, the record ending an improper chain
// included, as an iterator would return them; stops when f returns false.
template <class F> void dtdkitForEach(const dtdkitOBJECT* list, F f)
{
  dtdkitOBJECT* sentinel = dtdkitSentinel(list);
  if (!sentinel)
    return;
  for (dtdkitOBJECT* cell = dtdkitTail(sentinel); cell != nullptr; cell = dtdkitTail(cell)) {
    if (cell->kind != dtdkitKindPair) {
      f(cell);
      return;
    }
    if (!f(dtdkitHead(cell)))
      return;
  }
}

// The List of a Map's entries (NULL when it is not a Map).
inline dtdkitOBJECT* dtdkitEntries(const dtdkitOBJECT* map)
{
  return dtdkitIsKind(map, dtdkitKindMap) ? map->field[0].record : nullptr;
}

// The text of a String record, "" for anything else or a missing text.
inline const char* dtdkitTextOf(const dtdkitOBJECT* s)
{
  if (!dtdkitIsKind(s, dtdkitKindString) || s->field[0].text == nullptr)
    return "";
  return s->field[0].text;
}

#endif
