// rnaml::Object: the wrapper of one RNAML record, base of every element class.
#ifndef RNAMLCXX_OBJECT_H
#define RNAMLCXX_OBJECT_H

#include "rnaml/rnaml.h"

#include <vector>

namespace rnaml {

namespace detail {
struct Links;
}

// Holds one record of the record library and mirrors its three id lists.
//
// Ownership. A wrapper either owns its record (made by a constructor, a copy, clone(),
// pack() or Unmarshaller::unmarshall) and deletes it with the whole subtree when
// destroyed or assigned to, or it is attached: its record lies inside a parent record
// (every entry of a mirror, every object a single-child getter returns). An attached
// wrapper frees nothing of its parent, whether it is detached first (setCStructure with
// null) or deleted as it is; assigning to it leaves the parent's record alone and makes
// the wrapper own the copy. Attaching a record with setCStructure never frees the record
// held before. Nothing here throws; accessors of a wrapper without a record (or with one of
// another kind) answer as the record library does for a missing record.
class Object {
public:
  // Takes the record as setCStructure does; a pointer that is no RNAML record is neither
  // kept nor freed, and the object holds none.
  explicit Object(rnamlOBJECT* record);
  // Holds a deep copy of the other's record.
  Object(const Object& other);
  virtual ~Object();
  // Unless assigned to itself: deletes its own record (unless attached) and holds a deep
  // copy of the other's, through the virtual setCStructure.
  Object& operator=(const Object& other);

  // The same object, or deep-equal records (two objects without a record are equal).
  virtual bool operator==(const Object& other) const;
  virtual rnamlOBJECT* getCStructure() const;
  // Forgets the record held (not freed), then holds `record` when it is an RNAML record and
  // rebuilds the id views; the object now owns it. Classes with a list rebuild their
  // mirror.
  virtual void setCStructure(rnamlOBJECT* record);
  // A new element tree of the record, owned by the caller; null (after the record
  // library's "Invalid rnaml structure." report) without a record.
  virtual dtdkitOBJECT* toXML() const;

  // The record's comment, owned by the record; null when none.
  const char* getComment() const;
  // The record keeps a copy; null removes the comment.
  void setComment(const char* comment);

  // Append a copy of the id to the record's list (a null id is ignored), then rebuild that
  // view.
  void addReferenceId(const char* id);
  void addAnalysisId(const char* id);
  void addDatabaseId(const char* id);
  // Views of the id lists: the entries point into the record's strings. They follow the
  // record when a record is attached and after the adders above, not after changes made
  // through the record library directly; changing a view changes no record.
  std::vector<const char*>& getReferenceIds() { return mReferenceIds; }
  std::vector<const char*>& getAnalysisIds() { return mAnalysisIds; }
  std::vector<const char*>& getDatabaseIds() { return mDatabaseIds; }
  // The ids joined by single spaces in a new string the caller frees (free()); "" for an
  // empty list, null without a record.
  char* getReferenceIdsString() const;
  char* getAnalysisIdsString() const;
  char* getDatabaseIdsString() const;

  // Whether the record belongs to a parent record.
  bool isAttached() const { return mAttached; }

  // A new object of the record's own class holding `record` (the mirrors of the whole
  // subtree built), owned by the caller; it owns the record. Null for null (no report);
  // null after the internal report "Invalid Object" for a pointer that is no RNAML record
  // or a record of a kind without a class (the marshaller and unmarshaller settings).
  static Object* pack(rnamlOBJECT* record);

private:
  friend struct detail::Links;

  rnamlOBJECT* mRecord = nullptr;
  std::vector<const char*> mReferenceIds;
  std::vector<const char*> mAnalysisIds;
  std::vector<const char*> mDatabaseIds;
  bool mAttached = false;
};

} // namespace rnaml

#endif
