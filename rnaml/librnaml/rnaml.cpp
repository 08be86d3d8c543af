// The root record, the prolog of written documents and the library's start-up.
#include "record.h"
#include "rnaml/dtd.h"

#include "dtdkit/validator.h"

#include <stdlib.h>

// Defines the root record kind, wraps a root record in a complete XML document and registers the
// compiled-in DTD with dtdkit. rnamltoXMLDocument builds the prolog first, then the element tree,
// and joins them with a trailing list. A constructor that succeeds takes over its arguments, so
// each failure path frees just the parts that no holder has taken yet.
RNAML_DEFINE_KIND(Rnaml)

#ifndef RNAML_DTD_HOST
#define RNAML_DTD_HOST "localhost"
#endif

extern "C" {

const char rnamlDTDURL[] = "http://" RNAML_DTD_HOST "/rnaml/current/rnaml.dtd";

// Passes on a heap copy, since the string object keeps the buffer it is given; without an object
// to hold it, the copy is freed here.
static dtdkitOBJECT* newString(const char* text)
{
  char* copy = strdup(text);
  if (copy == nullptr)
    return nullptr;
  dtdkitOBJECT* s = dtdkitnewString(copy);
  if (s == nullptr)
    free(copy);
  return s;
}

dtdkitOBJECT* rnamlbuildProlog(void)
{
  dtdkitOBJECT* xmlDecl = dtdkitbuildXMLDecl();
  dtdkitOBJECT* before = dtdkitnewList();
  dtdkitOBJECT* name = newString("rnaml");
  dtdkitOBJECT* url = newString(rnamlDTDURL);
  dtdkitOBJECT* id = url != nullptr ? dtdkitnewSystemExternalID(url) : nullptr;
  dtdkitOBJECT* declarations = dtdkitnewList();
  dtdkitOBJECT* doctype = name != nullptr && id != nullptr && declarations != nullptr
                              ? dtdkitnewDocTypeDecl(name, id, declarations)
                              : nullptr;
  dtdkitOBJECT* after = dtdkitnewList();
  dtdkitOBJECT* pair =
      doctype != nullptr && after != nullptr ? dtdkitnewPair(doctype, after) : nullptr;
  dtdkitOBJECT* prolog = xmlDecl != nullptr && before != nullptr && pair != nullptr
                             ? dtdkitnewProlog(xmlDecl, before, pair)
                             : nullptr;
  if (prolog != nullptr)
    return prolog;
  /* Each part is freed once: by its holder when it was taken, else on its own. */
  if (pair != nullptr) {
    dtdkitdelete(pair);
  } else if (doctype != nullptr) {
    // The doctype already holds name, id and declarations, so they must not be freed again.
    dtdkitdelete(doctype);
    dtdkitdelete(after);
  } else {
    dtdkitdelete(name);
    // Once made, id holds url.
    if (id != nullptr)
      dtdkitdelete(id);
    else
      dtdkitdelete(url);
    dtdkitdelete(declarations);
    dtdkitdelete(after);
  }
  dtdkitdelete(xmlDecl);
  dtdkitdelete(before);
  return nullptr;
}

dtdkitOBJECT* rnamltoXMLDocument(rnamlOBJECT* root)
{
  if (!rnamlisRnaml(root))
    return nullptr;
  dtdkitOBJECT* prolog = rnamlbuildProlog();
  if (prolog == nullptr)
    return nullptr;
  dtdkitOBJECT* element = rnamltoXMLRnaml(root);
  dtdkitOBJECT* trailing = element != nullptr ? dtdkitnewList() : nullptr;
  dtdkitOBJECT* document =
      trailing != nullptr ? dtdkitnewDocument(prolog, element, trailing) : nullptr;
  // A failed element or list also leads here, because document then stays null.
  if (document == nullptr) {
    dtdkitdelete(prolog);
    dtdkitdelete(element);
    dtdkitdelete(trailing);
  }
  return document;
}

void rnamlinit(void)
{
  dtdkitinit();
  dtdkitOBJECT* name = newString("rnaml");
  if (name == nullptr)
    return;
  // An existing entry is kept, so a repeated call builds no second table and just frees its key.
  if (dtdkitgetStaticDTD(name) != nullptr) {
    dtdkitdelete(name);
    return;
  }
  dtdkitOBJECT* uem = buildrnaml_1_1UEM();
  dtdkitOBJECT* ger = buildrnaml_1_1GERTable();
  dtdkitOBJECT* structure = buildrnaml_1_1Ast();
  // Here name stays with the table and is not freed.
  dtdkitputStaticDTDTable(name, newString("1.1"), structure, ger, uem);
}

} // extern "C"
