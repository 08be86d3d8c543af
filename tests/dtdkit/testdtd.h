// A small DTD compiled into the tests and the benchmark, registered as "test" "1.0".
#ifndef TESTS_DTDKIT_TESTDTD_H
#define TESTS_DTDKIT_TESTDTD_H

#include "dtdkit/dtdkit.h"
#include "dtdkit/referenceTables.h"
#include "dtdkit/validator.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <utility>

// The structure of this DTD, built from records as a compiled-in DTD is:
//   <!ELEMENT test (head?, item*)>      <!ATTLIST test version CDATA #REQUIRED>
//   <!ELEMENT head (#PCDATA)>
//   <!ELEMENT item (name, value*, note?)>
//   <!ATTLIST item id ID #REQUIRED  ref IDREF #IMPLIED  refs IDREFS #IMPLIED
//                  kind (a|b|c) "a">
//   <!ELEMENT name (#PCDATA)>           <!ELEMENT value (#PCDATA)>
//   <!ATTLIST value unit NMTOKEN #IMPLIED>
//   <!ELEMENT note (#PCDATA|em|br)*>    <!ELEMENT em (#PCDATA)>    <!ELEMENT br EMPTY>
namespace testdtd {

inline dtdkitOBJECT* S(const char* text)
{
  return dtdkitnewString(strdup(text));
}

inline dtdkitOBJECT* list(std::initializer_list<dtdkitOBJECT*> items)
{
  dtdkitOBJECT* l = dtdkitnewList();
  for (dtdkitOBJECT* item : items)
    dtdkitaddLast(l, item);
  return l;
}

inline dtdkitOBJECT* pcdataOnly()
{
  return dtdkitnewChildrenSeq(list({dtdkitnewPCData()}));
}

// name -> Pair(type, default)
inline dtdkitOBJECT* attributes(
    std::initializer_list<std::pair<const char*, std::pair<dtdkitOBJECT*, dtdkitOBJECT*>>> defs)
{
  dtdkitOBJECT* map = dtdkitnewMap();
  for (const auto& d : defs) {
    dtdkitOBJECT* key = S(d.first);
    dtdkitput(map, key, dtdkitnewPair(d.second.first, d.second.second));
    dtdkitdelete(key);
  }
  return map;
}

inline void element(dtdkitOBJECT* structure, const char* name, dtdkitOBJECT* model,
                    dtdkitOBJECT* defs)
{
  dtdkitOBJECT* key = S(name);
  dtdkitput(structure, key, dtdkitnewPair(model, defs ? defs : dtdkitnewMap()));
  dtdkitdelete(key);
}

inline dtdkitOBJECT* structure()
{
  dtdkitOBJECT* s = dtdkitnewMap();
  element(s, "test",
          dtdkitnewChildrenSeq(
              list({dtdkitnewChildrenOpt(S("head")), dtdkitnewChildrenStar(S("item"))})),
          attributes({{"version", {dtdkitnewCData(nullptr), dtdkitnewRequired()}}}));
  element(s, "head", pcdataOnly(), nullptr);
  element(s, "item",
          dtdkitnewChildrenSeq(list(
              {S("name"), dtdkitnewChildrenStar(S("value")), dtdkitnewChildrenOpt(S("note"))})),
          attributes({{"id", {dtdkitnewId(), dtdkitnewRequired()}},
                      {"ref", {dtdkitnewIdRef(), dtdkitnewImplied()}},
                      {"refs", {dtdkitnewIdRefs(), dtdkitnewImplied()}},
                      {"kind",
                       {dtdkitnewEnumeration(list({S("a"), S("b"), S("c")})),
                        dtdkitnewAttValue(S("a"))}}}));
  element(s, "name", pcdataOnly(), nullptr);
  element(s, "value", pcdataOnly(),
          attributes({{"unit", {dtdkitnewNmToken(), dtdkitnewImplied()}}}));
  element(s, "note",
          dtdkitnewChildrenStar(dtdkitnewChildrenAlt(list({dtdkitnewPCData(), S("em"), S("br")}))),
          nullptr);
  element(s, "em", pcdataOnly(), nullptr);
  element(s, "br", dtdkitnewEmpty(), nullptr);
  return s;
}

// Registers the DTD (after dtdkitinit); its general entities are the predefined ones
// and "co", which stands for "Company".
inline void registerDTD()
{
  dtdkitOBJECT* entities = dtdkitnewGEReferenceTable();
  dtdkitputReferenceTable(entities, "co", S("Company"));
  dtdkitputStaticDTDTable(S("test"), S("1.0"), structure(), entities, dtdkitnewReferenceTable());
}

} // namespace testdtd

#endif
