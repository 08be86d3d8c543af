// Records to dtdkit element trees: the element and attribute layout of written documents.
#include "record.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace rnamlimpl {

namespace {

// Converts a tree of records into a tree of dtdkit elements, led by the field tables of the record
// kinds and not by code for each kind. recordToXML makes the root with shell, which sets the
// attributes, and then lets fill add the content. A nested record gets its own shell, which is
// placed in the parent at once and put on a work stack to be filled later. Since new elements hang
// in the tree before they are filled, a failure at any step is cleaned up by deleting the root.
void reportInvalid()
{
  dtdkitinternalError("Invalid rnaml structure.", "librnaml/object", __LINE__);
}

/* Appends to an element's content in constant time; character data joins character
 * data that ends the content, as dtdkitaddContentPCData does. */
class Content {
public:
  explicit Content(dtdkitOBJECT* element)
      : mOut(dtdkitgetContentList(dtdkitgetElementContent(element)))
  {
  }
  // Takes over child in either case: one that cannot be appended is freed here. Null counts as a
  // failure, so a constructor's result can be passed in unchecked.
  bool element(dtdkitOBJECT* child)
  {
    if (child == nullptr)
      return false;
    if (!mOut.append(child)) {
      dtdkitdelete(child);
      return false;
    }
    // An element ends the run of text, so text after it starts a new node.
    mLastText = nullptr;
    return true;
  }
  bool text(const char* text)
  {
    // Text "a" followed by "b" becomes one node "ab". mLastText points into a node the content
    // already holds, so it is never freed through this pointer.
    if (mLastText != nullptr)
      return dtdkitconcatString(mLastText, text) != nullptr;
    char* copy = strdup(text);
    dtdkitOBJECT* string = copy != nullptr ? dtdkitnewString(copy) : nullptr;
    if (copy != nullptr && string == nullptr)
      free(copy);
    dtdkitOBJECT* data = string != nullptr ? dtdkitnewCharData(string) : nullptr;
    if (string != nullptr && data == nullptr)
      dtdkitdelete(string);
    if (!element(data))
      return false;
    // Has to come after element(), which clears mLastText for whatever it appends.
    mLastText = string;
    return true;
  }
  /* A child element holding `value` as its text. */
  bool leaf(const char* name, const char* value)
  {
    dtdkitOBJECT* e = dtdkitnewElementWithName(name);
    if (e == nullptr)
      return false;
    dtdkitaddContentPCData(e, value);
    return element(e);
  }

private:
  ListAppender mOut;
  dtdkitOBJECT* mLastText = nullptr;
};

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
  char buffer[128]; /* "%f" of the largest float takes 46 bytes */
  va_list args;
  va_start(args, pattern);
  vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// PcData is accepted separately because it is written as character data and needs no element name.
bool convertible(const rnamlOBJECT* record)
{
  const KindDesc* d = kindOfRecord(record);
  return d != nullptr && (d->element != nullptr || d->kind == rnamlKindPcData);
}

/* The record's element with its attributes and no content yet. */
dtdkitOBJECT* shell(rnamlOBJECT* r, const KindDesc* d)
{
  dtdkitOBJECT* e = dtdkitnewElementWithName(d->element);
  if (e == nullptr)
    return nullptr;
  rnamltoXMLObjectAttributes(r, e);
  for (int i = 0; i < d->fieldCount; ++i) {
    const FieldDesc& f = d->fields[i];
    switch (f.xml) {
    case xfAttr:
    case xfAttrId:
      // The last argument marks the attribute as an ID.
      if (slot<char*>(r, f) != nullptr)
        dtdkitaddAttribute(e, f.xmlName, slot<char*>(r, f), f.xml == xfAttrId);
      break;
    case xfAttrType:
      // The DTD gives "rna" as the default type of a molecule, so that type is left out and any
      // other is written.
      if (strcmp(slot<const char*>(r, f), kTypeRna) != 0)
        dtdkitaddAttribute(e, f.xmlName, slot<const char*>(r, f), 0);
      break;
    case xfAttrCountId:
      if (slot<int>(r, f) != 0)
        dtdkitaddAttribute(e, f.xmlName, format("%d", slot<int>(r, f)).c_str(), 1);
      break;
    case xfAttrTrue:
      // Just a true flag is written; a false one shows by the attribute's absence.
      if (slot<int>(r, f) != 0)
        dtdkitaddAttribute(e, f.xmlName, "true", 0);
      break;
    default:
      break;
    }
  }
  return e;
}

using Work = std::vector<std::pair<rnamlOBJECT*, dtdkitOBJECT*>>;

/* A nested record among the content: a shell queued for its own content, or character
 * data for a PcData record. */
bool nest(Content& out, rnamlOBJECT* child, Work& work)
{
  if (!convertible(child)) {
    reportInvalid();
    return false;
  }
  const KindDesc* d = kindOf(child->kind);
  if (d->kind == rnamlKindPcData) {
    const char* text = RNAML_REC(PcData, child)->Value;
    // A missing Value counts as empty text and not as a failure.
    return out.text(text != nullptr ? text : "");
  }
  dtdkitOBJECT* e = shell(child, d);
  if (!out.element(e))
    return false;
  // Should this throw, e is already in the tree and is freed with the root.
  work.emplace_back(child, e);
  return true;
}

/* The content of one record, in field order. */
bool fill(rnamlOBJECT* r, dtdkitOBJECT* e, Work& work)
{
  const KindDesc* d = kindOf(r->kind);
  Content out(e);
  for (int i = 0; i < d->fieldCount; ++i) {
    const FieldDesc& f = d->fields[i];
    bool ok = true;
    switch (f.xml) {
    case xfElem:
      switch (f.type) {
      case ftText:
        if (slot<char*>(r, f) != nullptr)
          ok = out.leaf(f.xmlName, slot<char*>(r, f));
        break;
      case ftInt:
        // Here -1 means that no value is set, so 0 is written.
        if (slot<int>(r, f) != -1)
          ok = out.leaf(f.xmlName, format("%d", slot<int>(r, f)).c_str());
        break;
      case ftChar:
        if (slot<int>(r, f) != -1)
          ok = out.leaf(f.xmlName, format("%c", slot<int>(r, f)).c_str());
        break;
      default: /* floats */
        // For floats 0 is the mark for no value, so a field set to exactly 0 gives no element.
        if (slot<float>(r, f) != 0.0f)
          ok = out.leaf(f.xmlName, format("%f", slot<float>(r, f)).c_str());
        break;
      }
      break;
    case xfCoord3:
      // The first coordinate writes the next two fields as well, so the three must be neighbours
      // in the table. There is no mark for an unset value: 1, 2.5 and 0 give "1.000000 2.500000
      // 0.000000".
      ok = out.leaf(f.xmlName,
                    format("%f %f %f", slot<float>(r, f), slot<float>(r, d->fields[i + 1]),
                           slot<float>(r, d->fields[i + 2]))
                        .c_str());
      break;
    case xfCoord2:
      ok = out.leaf(f.xmlName,
                    format("%f %f", slot<float>(r, f), slot<float>(r, d->fields[i + 1])).c_str());
      break;
    case xfPages:
      // Pages 12 and 34 become the text "12,34", again from two neighbouring fields.
      ok = out.text(format("%d,%d", slot<int>(r, f), slot<int>(r, d->fields[i + 1])).c_str());
      break;
    case xfOwn:
      switch (f.type) {
      case ftText:
        if (slot<char*>(r, f) != nullptr)
          ok = out.text(slot<char*>(r, f));
        break;
      case ftInt:
        // Unlike an int with its own element, this one is written whatever its value, -1 included.
        ok = out.text(format("%d", slot<int>(r, f)).c_str());
        break;
      case ftHuge:
        ok = out.text(format("%f", slot<float>(r, f)).c_str());
        break;
      case ftIntList: {
        std::string values;
        dtdkitOBJECT* it = dtdkitnewIterator(slot<dtdkitOBJECT*>(r, f));
        while (dtdkithasNext(it)) {
          // The list stores the numbers themselves in its pointers, so they are converted and
          // never dereferenced.
          int v = static_cast<int>(reinterpret_cast<intptr_t>(dtdkitnext(it)));
          // From the second value on the pattern brings its own blank: 1, 2 and 3 give "1 2 3".
          values += format(values.empty() ? "%d" : " %d", v);
        }
        dtdkitdelete(it);
        if (!values.empty())
          ok = out.text(values.c_str());
        break;
      }
      default:
        break;
      }
      break;
    case xfNested:
    case xfRequired:
      if (f.type == ftChild) {
        rnamlOBJECT* child = slot<rnamlOBJECT*>(r, f);
        if (child != nullptr) {
          ok = nest(out, child, work);
        } else if (f.xml == xfRequired) {
          // An absent child is passed over unless the field requires it; then the whole conversion
          // fails.
          reportInvalid();
          ok = false;
        }
      } else {
        dtdkitOBJECT* it = dtdkitnewIterator(slot<dtdkitOBJECT*>(r, f));
        // Stops at the first failure, but still reaches the deletion of the iterator below.
        while (ok && dtdkithasNext(it))
          ok = nest(out, reinterpret_cast<rnamlOBJECT*>(dtdkitnext(it)), work);
        dtdkitdelete(it);
      }
      break;
    default:
      break;
    }
    if (!ok)
      return false;
  }
  return true;
}

} // namespace

// generic decides just whether a root that cannot be converted is reported; for a nested record
// nest() reports it in any case.
dtdkitOBJECT* recordToXML(rnamlOBJECT* record, bool generic)
{
  if (!convertible(record)) {
    if (generic)
      reportInvalid();
    return nullptr;
  }
  const KindDesc* d = kindOf(record->kind);
  if (d->kind == rnamlKindPcData) {
    const char* text = RNAML_REC(PcData, record)->Value;
    char* copy = strdup(text != nullptr ? text : "");
    dtdkitOBJECT* string = copy != nullptr ? dtdkitnewString(copy) : nullptr;
    if (copy != nullptr && string == nullptr)
      free(copy);
    dtdkitOBJECT* data = string != nullptr ? dtdkitnewCharData(string) : nullptr;
    if (string != nullptr && data == nullptr)
      dtdkitdelete(string);
    return data;
  }
  dtdkitOBJECT* root = shell(record, d);
  if (root == nullptr)
    return nullptr;
  bool ok = true;
  try {
    /* Elements are placed in their parent's content when made and filled later, so the
     * tree is built without recursion; on a failure the whole tree is freed. */
    Work work{{record, root}};
    while (ok && !work.empty()) {
      // The entry is copied and removed first, because fill may push new ones and move the
      // storage. Taking the last one first does not change the document, since each element's
      // place was fixed when it was made.
      auto [r, e] = work.back();
      work.pop_back();
      ok = fill(r, e, work);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    dtdkitdelete(root);
    return nullptr;
  }
  return root;
}

} // namespace rnamlimpl

extern "C" {

void rnamltoXMLObjectAttributes(rnamlOBJECT* record, dtdkitOBJECT* element)
{
  if (!rnamlisObject(record) || element == nullptr)
    return;
  if (record->comment != nullptr)
    dtdkitaddAttribute(element, "comment", record->comment, 0);
  const std::pair<const char*, dtdkitOBJECT*> lists[] = {{"reference-ids", record->referenceIds},
                                                         {"analysis-ids", record->analysisIds},
                                                         {"database-ids", record->databaseIds}};
  for (const auto& [name, list] : lists) {
    // An empty list gives no attribute, instead of one with an empty value.
    if (dtdkitsize(list) == 0)
      continue;
    char* joined = joinIdList(list);
    if (joined != nullptr) /* without memory the attribute is left out */
      dtdkitaddAttribute(element, name, joined, 0);
    free(joined);
  }
}

dtdkitOBJECT* rnamltoXML(rnamlOBJECT* record)
{
  return rnamlimpl::recordToXML(record, true);
}

} // extern "C"
