// Inside the wrapper library: how wrappers of records held by a parent record are made,
// kept in mirrors and released.
#ifndef RNAMLCXX_LINKS_H
#define RNAMLCXX_LINKS_H

#include "rnamlcxx/Object.h"

#include <stdint.h>

#include <vector>

namespace rnaml {
namespace detail {

struct Links {
  // A new attached wrapper of a record that a parent record holds; null for null and for
  // what pack refuses, and (freeing nothing of the parent) when the record's class is not E.
  template <class E> static E* attached(rnamlOBJECT* record)
  {
    Object* object = Object::pack(record);
    if (object == nullptr)
      return nullptr;
    object->mAttached = true;
    E* wrapper = dynamic_cast<E*>(object);
    if (wrapper == nullptr)
      delete object;
    return wrapper;
  }

  // Detaches and deletes every entry; the records stay with their parent.
  template <class E> static void release(std::vector<E*>& mirror)
  {
    for (E* entry : mirror)
      if (entry != nullptr) {
        entry->setCStructure(nullptr);
        delete entry;
      }
    mirror.clear();
  }
  static void release(std::vector<int>& values) { values.clear(); }

  // One wrapper per element of the record's list (null where pack gives none).
  template <class E> static void build(std::vector<E*>& mirror, dtdkitOBJECT* list)
  {
    dtdkitOBJECT* it = dtdkitnewIterator(list);
    while (dtdkithasNext(it))
      mirror.push_back(attached<E>(reinterpret_cast<rnamlOBJECT*>(dtdkitnext(it))));
    dtdkitdelete(it);
  }
  static void build(std::vector<int>& values, dtdkitOBJECT* list)
  {
    dtdkitOBJECT* it = dtdkitnewIterator(list);
    while (dtdkithasNext(it))
      values.push_back(static_cast<int>(reinterpret_cast<intptr_t>(dtdkitnext(it))));
    dtdkitdelete(it);
  }

  // The list adders: the mirror gets what the record's list took, nothing else.
  template <class E>
  static void add(std::vector<E*>& mirror, E* element, rnamlOBJECT* record,
                  int (*adder)(rnamlOBJECT*, rnamlOBJECT*))
  {
    if (element == nullptr || element->mAttached)
      return;
    mirror.push_back(element);
    if (adder(record, element->getCStructure())) {
      element->mAttached = true;
      return;
    }
    mirror.pop_back();
    delete element;
  }
  static void add(std::vector<int>& values, int value, rnamlOBJECT* record,
                  int (*adder)(rnamlOBJECT*, int))
  {
    values.push_back(value);
    if (!adder(record, value))
      values.pop_back();
  }

  // The single-child setters.
  template <class C>
  static void setChild(rnamlOBJECT* record, C* child, int (*setter)(rnamlOBJECT*, rnamlOBJECT*))
  {
    if (child == nullptr) {
      setter(record, nullptr);
      return;
    }
    if (child->mAttached)
      return;
    if (setter(record, child->getCStructure()))
      child->setCStructure(nullptr);
    delete child;
  }
};

} // namespace detail
} // namespace rnaml

#endif
