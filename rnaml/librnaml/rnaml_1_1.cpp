// The RNAML 1.1 DTD compiled in: its declarations as one table, built into dtdkit's
// validator structure, general-entity table and unparsed-entity map.
#include "rnaml/dtd.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Keeps the RNAML 1.1 DTD as constant rows and turns them into dtdkit objects or back into
// declaration text. For the validator structure, ModelParser reads each content model,
// attributeType and attributeDefault read the attributes, and every element is entered in a map as
// a pair of model and attribute map. The text builder copies the same rows without parsing them,
// so both results follow from one table. Both go through forEachAttribute, which merges the shared
// attributes with an element's own. Nothing is cached: every call to a builder makes a new result.
struct AttributeDecl {
  const char* name;
  const char* type;         /* CDATA, ID, IDREF, IDREFS or an enumeration "(a | b)" */
  const char* defaultValue; /* #REQUIRED, #IMPLIED or the default value itself */
};

// One row per element. The model is both parsed into nodes and copied unchanged into the DTD text,
// so it has to be valid DTD notation and stay within what ModelParser reads: names, #PCDATA,
// EMPTY, groups, and the marks "?" and "*". A "+" would be read as part of a name.
struct ElementDecl {
  const char* name;
  const char* model; /* in DTD notation */
  // The reference row leaves this false and lists a comment attribute of its own, so it gets none
  // of the three id lists.
  bool common;       /* declares database-ids, analysis-ids, reference-ids and comment */
  // Slots a row does not fill are zeroed, and their null name marks them as empty. The sequence
  // row uses all three; a fourth attribute needs a larger array.
  AttributeDecl attributes[3];
};

// These come before an element's own attributes wherever attributes are listed.
const AttributeDecl kCommon[] = {{"database-ids", "IDREFS", "#IMPLIED"},
                                 {"analysis-ids", "IDREFS", "#IMPLIED"},
                                 {"reference-ids", "IDREFS", "#IMPLIED"},
                                 {"comment", "CDATA", "#IMPLIED"}};

/* In the order of the published DTD. */
const ElementDecl kElements[] = {
    {"rnaml",
     "(molecule | molecule-class | interactions | reference | database-entry | analysis | "
     "revision)*",
     true,
     {{"version", "(1.1)", "#REQUIRED"}}},
    {"molecule",
     "(identity?, sequence*, structure?)",
     true,
     {{"type", "(rna | dna)", "rna"}, {"id", "ID", "#REQUIRED"}}},
    {"identity", "(name, taxonomy?)", true, {}},
    {"name", "(#PCDATA)", false, {}},
    {"sequence",
     "(numbering-system*, seq-data?, seq-annotation?)",
     true,
     {{"circular", "(true | false)", "#IMPLIED"},
      {"length", "CDATA", "#IMPLIED"},
      {"strand", "CDATA", "#IMPLIED"}}},
    {"numbering-system",
     "((numbering-range)* | numbering-table)",
     true,
     {{"used-in-file", "(true | false)", "false"}, {"id", "ID", "#REQUIRED"}}},
    {"numbering-range", "(start, (end | length))", true, {}},
    {"numbering-table", "(#PCDATA)", true, {{"length", "CDATA", "#REQUIRED"}}},
    {"seq-data", "(#PCDATA)", true, {}},
    {"seq-annotation", "(modification | segment)*", true, {}},
    {"modification", "(base-id, modified-type)", true, {}},
    {"modified-type", "(#PCDATA)", false, {}},
    {"segment", "(seg-name?, base-id-5p, (base-id-3p | length))", true, {}},
    {"seg-name", "(#PCDATA)", false, {}},
    {"structure", "(model)*", true, {}},
    {"model",
     "(model-info?, base*, str-annotation?, secondary-structure-display?)",
     true,
     {{"id", "ID", "#IMPLIED"}}},
    {"model-info", "(method?, resolution?, free-energy*)", true, {}},
    {"method", "(#PCDATA)", true, {}},
    {"resolution", "(#PCDATA)", true, {}},
    {"free-energy", "(#PCDATA)", true, {}},
    {"base", "(strand?, position, base-type?, alt-loc?, insertion?, atom*)", true, {}},
    {"base-type", "(#PCDATA)", false, {}},
    {"alt-loc", "(#PCDATA)", false, {}},
    {"insertion", "(#PCDATA)", false, {}},
    {"atom",
     "(atom-type, coordinates?, occupancy?, temp-factor?, seg-id?, element?, charge?)",
     true,
     {{"serial", "CDATA", "#IMPLIED"}}},
    {"atom-type", "(#PCDATA)", false, {}},
    {"coordinates", "(#PCDATA)", false, {}},
    {"occupancy", "(#PCDATA)", false, {}},
    {"temp-factor", "(#PCDATA)", false, {}},
    {"seg-id", "(#PCDATA)", false, {}},
    {"element", "(#PCDATA)", false, {}},
    {"charge", "(#PCDATA)", false, {}},
    {"str-annotation",
     "((base-conformation | base-pair | base-triple | base-stack | helix | pseudoknot | "
     "single-strand | distance-constraint | surface-constraint)*)",
     true,
     {}},
    {"base-conformation", "(base-id, pucker?, glycosyl?, base-torsion-angles?)", true, {}},
    {"pucker", "(#PCDATA)", false, {}},
    {"glycosyl", "(#PCDATA)", false, {}},
    {"base-torsion-angles",
     "(alpha?, beta?, gamma?, delta?, epsilon?, zeta?, chi?, nu0?, nu1?, nu2?, nu3?, nu4?)",
     true,
     {}},
    {"alpha", "(#PCDATA)", false, {}},
    {"beta", "(#PCDATA)", false, {}},
    {"gamma", "(#PCDATA)", false, {}},
    {"delta", "(#PCDATA)", false, {}},
    {"epsilon", "(#PCDATA)", false, {}},
    {"zeta", "(#PCDATA)", false, {}},
    {"chi", "(#PCDATA)", false, {}},
    {"nu0", "(#PCDATA)", false, {}},
    {"nu1", "(#PCDATA)", false, {}},
    {"nu2", "(#PCDATA)", false, {}},
    {"nu3", "(#PCDATA)", false, {}},
    {"nu4", "(#PCDATA)", false, {}},
    {"base-pair",
     "(base-id-5p, base-id-3p, edge-5p?, edge-3p?, bond-orientation?, strand-orientation?)",
     true,
     {}},
    {"base-id-5p", "(base-id)", false, {}},
    {"base-id-3p", "(base-id)", false, {}},
    {"edge-5p", "(#PCDATA)", false, {}},
    {"edge-3p", "(#PCDATA)", false, {}},
    {"bond-orientation", "(#PCDATA)", false, {}},
    {"strand-orientation", "(#PCDATA)", false, {}},
    {"base-triple",
     "((base-pair | base-pair-id), (base-pair | base-pair-id), (base-pair | base-pair-id))",
     true,
     {}},
    {"base-stack", "(base-id, base-id)", true, {}},
    {"helix", "(base-id-5p, base-id-3p, length)", true, {{"id", "ID", "#IMPLIED"}}},
    {"pseudoknot", "(helix-id, helix-id)", true, {}},
    {"helix-id", "EMPTY", true, {{"ref", "IDREF", "#REQUIRED"}}},
    {"single-strand", "(segment)", true, {}},
    {"distance-constraint",
     "(base-id, atom-type, base-id, atom-type, mean, range?, weight?)",
     true,
     {}},
    {"mean", "(#PCDATA)", false, {}},
    {"range", "(#PCDATA)", false, {}},
    {"weight", "(#PCDATA)", false, {}},
    {"surface-constraint", "(base-id, atom-type, surface-value?)", true, {}},
    {"surface-value", "(#PCDATA)", false, {}},
    {"secondary-structure-display", "(ss-base-coord)*", true, {}},
    {"ss-base-coord", "(base-id, coordinates)", true, {}},
    {"molecule-class",
     "(identity?, (molecule | molecule-id | numbering-system | consensus-molecule | "
     "alignment)*)",
     true,
     {}},
    {"consensus-molecule", "(alignment-id, molecule)", true, {}},
    {"alignment", "(ali-sequence*)", true, {{"id", "ID", "#REQUIRED"}}},
    {"ali-sequence", "(molecule-id, seq-data)", true, {}},
    {"interactions", "(str-annotation)*", true, {}},
    {"taxonomy",
     "(domain?, kingdom?, phylum?, class?, order?, family?, genus?, species?, strain?)",
     true,
     {}},
    {"domain", "(#PCDATA)", false, {}},
    {"kingdom", "(#PCDATA)", false, {}},
    {"phylum", "(#PCDATA)", false, {}},
    {"class", "(#PCDATA)", false, {}},
    {"order", "(#PCDATA)", false, {}},
    {"family", "(#PCDATA)", false, {}},
    {"genus", "(#PCDATA)", false, {}},
    {"species", "(#PCDATA)", false, {}},
    {"strain", "(#PCDATA)", false, {}},
    {"reference",
     "(author | title | journal | date | pubmed-id | book-title | editor | volume | issue | "
     "pages | path)*",
     false,
     {{"comment", "CDATA", "#IMPLIED"}, {"id", "ID", "#REQUIRED"}}},
    {"author", "(person)", false, {}},
    {"title", "(#PCDATA)", false, {}},
    {"journal", "(#PCDATA)", false, {}},
    {"pubmed-id", "(#PCDATA)", false, {}},
    {"book-title", "(#PCDATA)", false, {}},
    {"editor", "(#PCDATA)", false, {}},
    {"volume", "(#PCDATA)", false, {}},
    {"issue", "(#PCDATA)", false, {}},
    {"pages", "(#PCDATA)", false, {}},
    {"database-entry", "(database, entry, path?)", true, {{"id", "ID", "#REQUIRED"}}},
    {"database", "(#PCDATA)", false, {}},
    {"entry", "(#PCDATA)", false, {}},
    {"analysis", "(program | date | author | reference)*", true, {{"id", "ID", "#REQUIRED"}}},
    {"revision", "(#PCDATA | date)*", true, {}},
    {"url", "(#PCDATA)", false, {}},
    {"file", "(#PCDATA)", false, {}},
    {"path", "(url | file)", false, {}},
    {"person", "(first-name, last-name, affiliation*)", false, {}},
    {"first-name", "(#PCDATA)", false, {}},
    {"last-name", "(#PCDATA)", false, {}},
    {"affiliation", "(#PCDATA)", false, {}},
    {"program", "(prog-name | prog-version | reference)*", false, {}},
    {"prog-name", "(#PCDATA)", false, {}},
    {"prog-version", "(#PCDATA)", false, {}},
    {"date", "(day?, month?, year)", false, {}},
    {"day", "(#PCDATA)", false, {}},
    {"month", "(#PCDATA)", false, {}},
    {"year", "(#PCDATA)", false, {}},
    {"position", "(#PCDATA)", false, {}},
    {"start", "(#PCDATA)", false, {}},
    {"end", "(#PCDATA)", false, {}},
    {"length", "(#PCDATA)", false, {}},
    {"base-id", "(molecule-id?, model-id?, strand?, position)", false, {}},
    {"molecule-id", "EMPTY", false, {{"ref", "IDREF", "#REQUIRED"}}},
    {"model-id", "EMPTY", false, {{"ref", "IDREF", "#IMPLIED"}}},
    {"strand", "(#PCDATA)", false, {}},
    {"base-pair-id", "EMPTY", false, {{"ref", "IDREF", "#REQUIRED"}}},
    {"alignment-id", "EMPTY", false, {{"ref", "IDREF", "#REQUIRED"}}},
};

// Taken from the table itself, so the check below stops the build when a row is added or dropped
// by accident.
constexpr int kElementCount = sizeof kElements / sizeof kElements[0];
static_assert(kElementCount == 124, "the RNAML 1.1 DTD declares 124 elements");

/* The (general entity, replacement text) pairs, in the order entered. */
const char* const kEntities[][2] = {
    {"quot", "\""}, {"apos", "'"}, {"gt", ">"}, {"lt", "&#60;"}, {"amp", "&#38;"}};

// Takes a length so that a token can be cut out of the middle of a longer text: at the "r" of
// "(rna | dna)" with n = 3 it gives "rna". The extra byte is for the terminator, which the source
// does not have at that place.
dtdkitOBJECT* string(const char* text, size_t n)
{
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy == nullptr)
    return nullptr;
  memcpy(copy, text, n);
  copy[n] = '\0';
  return dtdkitnewString(copy);
}

dtdkitOBJECT* string(const char* text)
{
  return string(text, strlen(text));
}

/* Enters value under a temporary key, which is freed after the map copied it. */
void put(dtdkitOBJECT* map, const char* key, dtdkitOBJECT* value)
{
  dtdkitOBJECT* k = string(key);
  // The value is not freed here: the map holds it from now on. What dtdkitput returns is not
  // needed and is deleted at once.
  dtdkitdelete(dtdkitput(map, k, value));
  dtdkitdelete(k);
}

/* Builds the node of a content model written in DTD notation, keeping its groups. */
class ModelParser {
public:
  // Keeps a pointer into the text and moves it forward while parsing, so the text must outlive the
  // parser and one parser reads one model once.
  explicit ModelParser(const char* text) : mText(text) {}

  dtdkitOBJECT* model()
  {
    skip();
    // EMPTY is looked for just here, as it can only be a whole model; inside a group it would be
    // taken for an element name. Every other model in the table opens with a parenthesis, so
    // comparing five characters is enough.
    if (strncmp(mText, "EMPTY", 5) == 0)
      return dtdkitnewEmpty();
    return item();
  }

private:
  // Blanks are the only white space known here; a tab or line break in a model would end up in a
  // name.
  void skip()
  {
    while (*mText == ' ')
      ++mText;
  }

  /* A name, #PCDATA or a group, then its "?" or "*". */
  dtdkitOBJECT* item()
  {
    skip();
    dtdkitOBJECT* node;
    if (*mText == '(') {
      // group() and item() call each other, so the recursion is as deep as the groups are nested.
      // "((numbering-range)* | numbering-table)" gives a choice of two: a star around a sequence
      // of one, and the plain name.
      node = group();
    } else if (strncmp(mText, "#PCDATA", 7) == 0) {
      mText += 7;
      node = dtdkitnewPCData();
    } else {
      const char* start = mText;
      // A name runs up to the next blank, separator, parenthesis or mark, so names may contain "-"
      // and digits, as in base-id-5p.
      while (*mText != '\0' && strchr(" ,|()?*", *mText) == nullptr)
        ++mText;
      // A child element is represented by its name alone, as a string node; its own declaration is
      // found under that name in the structure.
      node = string(start, mText - start);
    }
    // The mark applies to the item just read, whether name or group, and must follow it directly,
    // since no blanks are skipped here. In "(strand?, position)" the option wraps strand and not
    // the group.
    if (*mText == '?') {
      ++mText;
      node = dtdkitnewChildrenOpt(node);
    } else if (*mText == '*') {
      ++mText;
      node = dtdkitnewChildrenStar(node);
    }
    return node;
  }

  /* "(a, b)" a sequence, "(a | b)" a choice, "(a)" a sequence of one. */
  dtdkitOBJECT* group()
  {
    // item() calls this with the text standing at the opening parenthesis.
    ++mText; /* ( */
    dtdkitOBJECT* items = dtdkitnewList();
    // One bar makes the whole group a choice, so a group has to use either commas or bars
    // throughout. Mixed forms need an inner group, as in "(start, (end | length))".
    bool choice = false;
    for (;;) {
      dtdkitaddLast(items, item());
      skip();
      if (*mText == '|')
        choice = true;
      // After the last item neither separator follows, which ends the group. With "(a, b)" the
      // loop runs twice: it steps over the comma after a and stops at the parenthesis after b.
      if (*mText != '|' && *mText != ',')
        break;
      ++mText;
    }
    // Whatever ended the loop is taken for the closing parenthesis, so the models must be
    // balanced.
    ++mText; /* ) */
    return choice ? dtdkitnewChildrenAlt(items) : dtdkitnewChildrenSeq(items);
  }

  const char* mText;
};

// The four keywords are compared as whole strings, so IDREF does not match IDREFS. Any other text
// is split up as an enumeration.
dtdkitOBJECT* attributeType(const char* type)
{
  if (strcmp(type, "CDATA") == 0)
    return dtdkitnewCData(nullptr);
  if (strcmp(type, "ID") == 0)
    return dtdkitnewId();
  if (strcmp(type, "IDREF") == 0)
    return dtdkitnewIdRef();
  if (strcmp(type, "IDREFS") == 0)
    return dtdkitnewIdRefs();
  dtdkitOBJECT* tokens = dtdkitnewList();
  for (const char* p = type; *p != '\0';) {
    // The test for the end is needed: strchr also finds the terminator of its set, so without it
    // this loop would run on past the end of the text.
    while (*p != '\0' && strchr("( |)", *p) != nullptr)
      ++p;
    const char* start = p;
    while (*p != '\0' && strchr("( |)", *p) == nullptr)
      ++p;
    // After the last token just the closing parenthesis is left. It is skipped, start and p meet
    // at the end, and no empty token is added: "(1.1)" gives the single token "1.1".
    if (p > start)
      dtdkitaddLast(tokens, string(start, p - start));
  }
  return dtdkitnewEnumeration(tokens);
}

dtdkitOBJECT* attributeDefault(const char* value)
{
  if (strcmp(value, "#REQUIRED") == 0)
    return dtdkitnewRequired();
  if (strcmp(value, "#IMPLIED") == 0)
    return dtdkitnewImplied();
  // Anything but the two keywords is the default value itself, such as "rna" for the type of
  // molecule.
  return dtdkitnewAttValue(string(value));
}

void define(dtdkitOBJECT* definitions, const AttributeDecl& a)
{
  // A definition is the pair of type and default, in that order, entered under the attribute's
  // name.
  put(definitions, a.name, dtdkitnewPair(attributeType(a.type), attributeDefault(a.defaultValue)));
}

// Calls f for the shared attributes first, then for the filled slots of the row. That makes four
// calls for base, six for molecule (four shared, then type and id) and one for molecule-id.
template <class F> void forEachAttribute(const ElementDecl& e, F f)
{
  if (e.common)
    for (const AttributeDecl& a : kCommon)
      f(a);
  for (const AttributeDecl& a : e.attributes)
    if (a.name != nullptr)
      f(a);
}

} // namespace

extern "C" {

dtdkitOBJECT* buildrnaml_1_1Ast(void)
{
  dtdkitOBJECT* structure = dtdkitnewMap();
  /* A map hands back the reverse of its insertion order: entered last to first, the
   * structure lists the declarations in their own order, rnaml first. */
  for (int i = kElementCount - 1; i >= 0; --i) {
    const ElementDecl& e = kElements[i];
    dtdkitOBJECT* definitions = dtdkitnewMap();
    // Attributes are entered first to last, unlike the elements, so by the rule above this map
    // lists them in reverse.
    forEachAttribute(e, [&](const AttributeDecl& a) { define(definitions, a); });
    // Each row gets its own parser, because parsing uses up its text position.
    put(structure, e.name, dtdkitnewPair(ModelParser(e.model).model(), definitions));
  }
  return structure;
}

// Maps each entity name to its replacement text. The texts of lt and amp are character references
// and not the bare characters, because XML parses replacement text again and a bare character
// would there be read as the start of markup.
dtdkitOBJECT* buildrnaml_1_1GERTable(void)
{
  dtdkitOBJECT* table = dtdkitnewMap();
  for (const auto& entity : kEntities)
    put(table, entity[0], string(entity[1]));
  return table;
}

// The DTD tables declare no unparsed entities, so the map is empty; dtdkit is still given a map of
// its own.
dtdkitOBJECT* buildrnaml_1_1UEM(void)
{
  return dtdkitnewMap();
}

// Writes the declarations in table order, each element followed by its attribute list; the general
// entities are not written. The caller frees the result with free(), and gets null when memory
// runs out.
char* buildrnaml_1_1Text(void)
{
  std::string text;
  try {
    for (const ElementDecl& e : kElements) {
      text += std::string("<!ELEMENT ") + e.name + " " + e.model + ">\n";
      // Gathered before anything is written, so that an element without attributes, such as name,
      // gets no ATTLIST at all.
      std::string attributes;
      forEachAttribute(e, [&](const AttributeDecl& a) {
        // Keywords are written bare and default values in quotes: the type of molecule ends in
        // "rna" with its quotes, its id in a plain #REQUIRED.
        bool keyword = a.defaultValue[0] == '#';
        attributes += std::string("\n  ") + a.name + " " + a.type + " " + (keyword ? "" : "\"") +
                      a.defaultValue + (keyword ? "" : "\"");
      });
      if (!attributes.empty())
        text += std::string("<!ATTLIST ") + e.name + attributes + ">\n";
    }
  } catch (...) {
    // An exception must not leave through the C interface, so it becomes the same null that a
    // failed strdup gives.
    return nullptr;
  }
  return strdup(text.c_str());
}

} // extern "C"
