// The catalogue of kinds and the compiled-in DTD, printed from the library's own tables
// and compared line by line with the listings transcribed separately into tests/data.
#include "helpers.h"

#include <fstream>
#include <vector>

namespace {

// Renders the library's kind table and its compiled-in DTD as text and compares each, line by
// line, with a listing under the test data's catalogue folder. The kinds come from macro
// expansion: the table's tokens are turned into strings and reworded by small helpers. The DTD
// comes from walking the dtdkit tree that buildrnaml_1_1Ast returns, with content models and
// attributes written back in DTD notation. Both tests end in the same positional comparison, so
// the order of the lines counts as much as their text.
std::vector<std::string> listing(const std::string& file)
{
  std::ifstream in(std::string(TEST_DATA_DIR) + "/catalogue/" + file);
  std::vector<std::string> lines;
  // Blank lines are kept as expected entries: a stray one in the listing shifts every later
  // comparison. Only lines beginning with "#" are dropped.
  for (std::string line; std::getline(in, line);)
    if (line.empty() || line[0] != '#')
      lines.push_back(line);
  return lines;
}

void compareLines(const std::vector<std::string>& printed, const std::vector<std::string>& expected)
{
  // A listing that cannot be opened reads as no lines, which would match an empty printout. The
  // assertion leaves only this function, so callers make it their last step.
  ASSERT_FALSE(expected.empty());
  for (size_t i = 0; i < std::max(printed.size(), expected.size()); ++i)
    EXPECT_EQ(i < printed.size() ? printed[i] : "<none>",
              i < expected.size() ? expected[i] : "<none>")
        << "line " << i + 1;
}

// "One(Atom)" -> "Atom", "Two(Url, File)" -> "Url|File", "AnyRecord" -> "any-record".
std::string accepted(std::string a)
{
  // The tokens without parentheses have to return before the slicing below.
  if (a == "AnyRecord")
    return "any-record";
  if (a == "Anything")
    return "anything";
  if (a == "IntValues")
    return "int";
  // Keeps what stands between "(" and the final ")". A bare token that got this far would lose its
  // last letter, so a new one needs its own branch above.
  a = a.substr(a.find('(') + 1);
  a.pop_back();
  size_t comma = a.find(", ");
  if (comma != std::string::npos)
    a.replace(comma, 2, "|");
  return a;
}

std::string xmlForm(const std::string& x, const char* name)
{
  // Child and list fields pass no name, and a std::string cannot be built from a null pointer.
  std::string n = name != nullptr ? name : "";
  if (x == "Attr" || x == "AttrId" || x == "AttrCountId" || x == "AttrTrue" || x == "AttrType")
    return "@" + n;
  if (x == "Elem" || x == "Coord3" || x == "Coord2")
    return "<" + n + ">";
  if (x == "InCoord")
    return "in<coordinates>";
  if (x == "Own" || x == "Pages")
    return "text";
  if (x == "InPages")
    return "in-text";
  if (x == "Nested" || x == "Required")
    return "nested";
  return "none";
}

// Gives "field:type:default:xml"; an Int field f read from the attribute n becomes "f:int:-1:@n".
// A type token absent from the table leaves that part empty, "f::@n", so a new scalar type needs a
// row here.
std::string scalar(const char* field, const std::string& type, const std::string& xml,
                   const char* name, const char* kind)
{
  static const std::pair<const char*, const char*> kTypes[] = {
      {"Int", "int:-1"},     {"Count", "int:0"},           {"Bool", "bool:0"},
      {"Char", "char:-1"},   {"Float", "float:0.0"},       {"Huge", "float:3.4028235e38"},
      {"Text", "text:NULL"}, {"Static", "static-text:rna"}};
  std::string t;
  for (const auto& [token, printed] : kTypes)
    if (type == token)
      t = printed;
  // For the PcData kind the XML token is ignored: its scalars all print as the parent's text.
  std::string x = std::string(kind) == "PcData" ? "parent-text" : xmlForm(xml, name);
  return std::string(field) + ":" + t + ":" + x;
}

// These printers append to the `fields` vector that PRINT_KIND declares around them, so they work
// only inside its block.
#define PRINT_S(K, F, T, X, N) fields.push_back(scalar(#F, #T, #X, N, #K));
#define PRINT_C(K, F, A, X)                                                                        \
  fields.push_back(std::string(#F) + ":child(" + accepted(#A) + "):NULL:" + xmlForm(#X, nullptr));
#define PRINT_L(K, P, S, A, X)                                                                     \
  fields.push_back(std::string(#P "/" #S) + ":list(" + accepted(#A) +                              \
                   "):empty:" + xmlForm(#X, nullptr));
// One line per kind: number, kind, element and fields, parted by tabs, the fields joined by "; ".
// The braces give each kind a new `fields`, while `lines` belongs to the test that expands the
// table. A kind without fields ends in a tab.
#define PRINT_KIND(N, K, E)                                                                        \
  {                                                                                                \
    std::vector<std::string> fields;                                                               \
    RNAML_FIELDS_##K(PRINT_S, PRINT_C, PRINT_L);                                                   \
    const char* element = E;                                                                       \
    std::string line = std::to_string(N) + "\t" #K "\t" +                                          \
                       (element != nullptr     ? element                                           \
                        : N == rnamlKindPcData ? "#pcdata"                                         \
                                               : "-") +                                            \
                       "\t";                                                                       \
    for (size_t i = 0; i < fields.size(); ++i)                                                     \
      line += (i > 0 ? "; " : "") + fields[i];                                                     \
    lines.push_back(line);                                                                         \
  }

TEST(Catalogue, KindsAsTranscribed)
{
  std::vector<std::string> lines;
  RNAML_KINDS(PRINT_KIND)
  compareLines(lines, listing("rnaml_kinds.txt"));
}

// A content model in DTD notation, from its nodes.
std::string model(dtdkitOBJECT* node)
{
  switch (node->kind) {
  case dtdkitKindEmpty:
    return "EMPTY";
  case dtdkitKindPCData:
    return "#PCDATA";
  case dtdkitKindString:
    return textOf(node);
  case dtdkitKindChildrenOpt:
    // Suffixes go after whatever the child prints, so a sequence of a and an optional b comes out
    // as "(a, b?)".
    return model(dtdkitgetChildrenOptChild(node)) + "?";
  case dtdkitKindChildrenStar:
    return model(dtdkitgetChildrenStarChild(node)) + "*";
  case dtdkitKindChildrenSeq:
  case dtdkitKindChildrenAlt: {
    // Sequences and choices differ only in their accessor and separator; both get parentheses,
    // even around a single item.
    bool seq = node->kind == dtdkitKindChildrenSeq;
    dtdkitOBJECT* items =
        seq ? dtdkitgetChildrenSeqChildList(node) : dtdkitgetChildrenAltChildList(node);
    std::string out = "(";
    dtdkitOBJECT* it = dtdkitnewIterator(items);
    for (bool first = true; dtdkithasNext(it); first = false)
      out += (first ? "" : seq ? ", " : " | ") + model(dtdkitnext(it));
    dtdkitdelete(it);
    return out + ")";
  }
  // An unhandled node kind prints as "?" and so shows up in the compared line.
  default:
    return "?";
  }
}

std::string attributeType(dtdkitOBJECT* node)
{
  switch (node->kind) {
  case dtdkitKindCData:
    return "CDATA";
  case dtdkitKindId:
    return "ID";
  case dtdkitKindIdRef:
    return "IDREF";
  case dtdkitKindIdRefs:
    return "IDREFS";
  case dtdkitKindEnumeration: {
    std::string out = "(";
    std::vector<std::string> values = textsOf(dtdkitgetEnumerationNmTokens(node));
    for (size_t i = 0; i < values.size(); ++i)
      out += (i > 0 ? " | " : "") + values[i];
    return out + ")";
  }
  default:
    return "?";
  }
}

std::string attributeDefault(dtdkitOBJECT* node)
{
  if (node->kind == dtdkitKindRequired)
    return "#REQUIRED";
  if (node->kind == dtdkitKindImplied)
    return "#IMPLIED";
  if (node->kind == dtdkitKindAttValue)
    return "\"" + textOf(dtdkitgetAttValueAttribute(node)) + "\"";
  return "?";
}

TEST(Catalogue, DTDAsTranscribed)
{
  Owned structure(buildrnaml_1_1Ast());
  std::vector<std::string> lines;
  dtdkitOBJECT* it = dtdkitnewIterator(structure.get());
  while (dtdkithasNext(it)) {
    dtdkitOBJECT* entry = dtdkitnext(it);
    // Each entry maps an element name to a pair: the content model at the head, the attribute map
    // at the tail. An attribute's definition is again a pair, type then default.
    dtdkitOBJECT* declaration = dtdkitgetValue(entry);
    // The attribute map hands its entries back last entered first.
    std::vector<std::string> attributes;
    dtdkitOBJECT* at = dtdkitnewIterator(dtdkitgetPairTail(declaration));
    while (dtdkithasNext(at)) {
      dtdkitOBJECT* a = dtdkitnext(at);
      dtdkitOBJECT* definition = dtdkitgetValue(a);
      // Inserting at the front turns the map's order back into the order of entry, which the
      // listing follows.
      attributes.insert(attributes.begin(), textOf(dtdkitgetKey(a)) + " " +
                                                attributeType(dtdkitgetPairHead(definition)) + " " +
                                                attributeDefault(dtdkitgetPairTail(definition)));
    }
    dtdkitdelete(at);
    std::string joined;
    for (size_t i = 0; i < attributes.size(); ++i)
      joined += (i > 0 ? "; " : "") + attributes[i];
    // Three columns: element, content model, attributes. An element without attributes, such as
    // base-id, shows "-" in the last.
    lines.push_back(textOf(dtdkitgetKey(entry)) + "\t" + model(dtdkitgetPairHead(declaration)) +
                    "\t" + (joined.empty() ? "-" : joined));
  }
  dtdkitdelete(it);
  compareLines(lines, listing("rnaml_dtd_elements.txt"));
}

} // namespace
