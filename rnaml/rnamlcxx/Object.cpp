// rnaml::Object: one record, its id views, copies, assignment and comparison.
#include "rnamlcxx/Object.h"

namespace rnaml {

namespace {

// Rebuilds the view from the start, so repeated calls leave no duplicates. The entries are the
// list's own pointers, not copies of the texts.
void fillView(std::vector<const char*>& view, dtdkitOBJECT* list)
{
  view.clear();
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  while (dtdkithasNext(it))
    view.push_back(reinterpret_cast<const char*>(dtdkitnext(it)));
  dtdkitdelete(it);
}

} // namespace

// The wrapper starts out unattached and so deletes the record later. A pointer that rnamlisObject
// refuses is not kept and not freed.
Object::Object(rnamlOBJECT* record)
{
  Object::setCStructure(record);
}

// The copy owns its clone even when the other wrapper is attached to a parent's record.
Object::Object(const Object& other)
{
  Object::setCStructure(rnamlclone(other.getCStructure()));
}

// An attached record belongs to its parent, which still uses it.
Object::~Object()
{
  if (!mAttached)
    rnamldelete(mRecord);
}

Object& Object::operator=(const Object& other)
{
  if (this == &other)
    return *this;
  // Copied first: the other's record may lie inside this one's.
  rnamlOBJECT* copy = rnamlclone(other.getCStructure());
  // The old record and its ownership are noted first, because setCStructure overwrites both. An
  // attached old record stays with its parent, while this wrapper becomes the owner of the copy.
  rnamlOBJECT* old = mRecord;
  bool owned = !mAttached;
  setCStructure(copy);
  if (owned)
    rnamldelete(old);
  return *this;
}

bool Object::operator==(const Object& other) const
{
  return this == &other || rnamlequals(getCStructure(), other.getCStructure()) != 0;
}

rnamlOBJECT* Object::getCStructure() const
{
  return mRecord;
}

void Object::setCStructure(rnamlOBJECT* record)
{
  // Everything is reset before the check, so a refused or null record leaves an empty, unattached
  // wrapper with no view entries from the former record. The former record is not freed here.
  mRecord = nullptr;
  mAttached = false;
  mReferenceIds.clear();
  mAnalysisIds.clear();
  mDatabaseIds.clear();
  if (!rnamlisObject(record))
    return;
  mRecord = record;
  fillView(mReferenceIds, rnamlgetObjectReferenceIds(record));
  fillView(mAnalysisIds, rnamlgetObjectAnalysisIds(record));
  fillView(mDatabaseIds, rnamlgetObjectDatabaseIds(record));
}

dtdkitOBJECT* Object::toXML() const
{
  return rnamltoXML(getCStructure());
}

const char* Object::getComment() const
{
  return rnamlgetObjectComment(getCStructure());
}

void Object::setComment(const char* comment)
{
  rnamlsetObjectComment(getCStructure(), comment);
}

// The view is read again from the record, so it shows what the list holds after the call, whether
// or not the id was taken.
void Object::addReferenceId(const char* id)
{
  rnamladdObjectReferenceId(getCStructure(), id);
  fillView(mReferenceIds, rnamlgetObjectReferenceIds(getCStructure()));
}

void Object::addAnalysisId(const char* id)
{
  rnamladdObjectAnalysisId(getCStructure(), id);
  fillView(mAnalysisIds, rnamlgetObjectAnalysisIds(getCStructure()));
}

void Object::addDatabaseId(const char* id)
{
  rnamladdObjectDatabaseId(getCStructure(), id);
  fillView(mDatabaseIds, rnamlgetObjectDatabaseIds(getCStructure()));
}

// The joined text is newly made for the caller, who frees it with std::free, as RnamlReader's
// setJoined does.
char* Object::getReferenceIdsString() const
{
  return rnamlgetObjectReferenceIdsString(getCStructure());
}

char* Object::getAnalysisIdsString() const
{
  return rnamlgetObjectAnalysisIdsString(getCStructure());
}

char* Object::getDatabaseIdsString() const
{
  return rnamlgetObjectDatabaseIdsString(getCStructure());
}

} // namespace rnaml
