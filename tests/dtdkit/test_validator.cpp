// Validation against a compiled-in DTD, the static DTD table and the binding of documents.
#include "parse_helpers.h"
#include "testdtd.h"

#include "dtdkit/referenceTables.h"

#include <gtest/gtest.h>

namespace {

// Validates parsed documents against the DTD that testdtd registers and compares the text printed
// to stderr. SetUp registers the DTD, a parse binds the document to it at the root element, and
// validate() then runs the validator on the finished tree with the chosen option bits. The table
// of cases feeds one parameterised test, so a new finding needs only a new row. The tests after it
// look at global state instead: the entity table, EAITable, the static DTD table and the validator
// structure, which parsing, validating and registering change.
class DtdkitValidator : public DtdkitParse {
protected:
  void SetUp() override
  {
    DtdkitParse::SetUp();
    testdtd::registerDTD();
  }

  // The messages of validating `document` (which must parse) under `options`.
  std::string validate(const std::string& document, int options)
  {
    // Parsing comes before the options are set and outside the capture, so its messages stay in
    // p.err and only the validator's own output is returned.
    Parsed p = parseText(document);
    EXPECT_EQ(p.result, 0) << p.err;
    // The placeholder matches no expected text. An empty string would let a document that failed
    // to parse pass for one without findings.
    if (p.tree == nullptr)
      return "<no tree>";
    dtdkitUserOptions = options;
    std::string err = stderrOf([&] { dtdkitvalidate(p.tree.get()); });
    dtdkitUserOptions = 0;
    return err;
  }
};

// Names the document type "test", which the validator compares with the root element and under
// which testdtd's DTD is registered.
const std::string kProlog = "<!DOCTYPE test SYSTEM \"test.dtd\">";

// The version attribute selects the registered DTD, so the body is checked against version 1.0. A
// root with an unregistered version is not examined at all, as the last row of the table shows.
std::string inTest(const std::string& body)
{
  return kProlog + "<test version=\"1.0\">" + body + "</test>";
}

struct Case {
  const char* name;
  int options;
  std::string document;
  // The complete stderr output, line ends included; an empty string means that nothing may be
  // printed.
  const char* err;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of Case. It makes a
// failure show the name of the row instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.name;
}

// Option bit 1 turns on the "Validity Warning" messages; undeclared elements and attributes are
// reported even with 0. In the IDREFS row "i1 nope  nada " the double and the trailing blank
// produce no empty tokens, so just nope and nada are reported. The rows are built at start-up
// through inTest, which reads kProlog, so kProlog must stay defined above them.
const Case kCases[] = {
    {"valid document", 1,
     inTest("<head>h &co;</head><item id=\"i1\" kind=\"b\"><name>n</name><value unit=\"nm\">1"
            "</value><note>t <em>e</em><br/></note></item>\n<item id=\"i2\" ref=\"i1\" "
            "refs=\"i1 i2\"><name>m</name></item>"),
     ""},
    {"content model mismatch", 1, inTest("<item id=\"i1\"><value>1</value><name>n</name></item>"),
     "Validity Warning: Content of element 'item' does not match the content model.\n"},
    {"content model mismatch, silent", 0,
     inTest("<item id=\"i1\"><value>1</value><name>n</name></item>"), ""},
    {"dangling IDREF", 1, inTest("<item id=\"i1\" ref=\"nope\"><name>n</name></item>"),
     "Validity Warning: No referenced for IDREF 'nope' from element 'item'.\n"},
    {"dangling IDREF, silent", 0, inTest("<item id=\"i1\" ref=\"nope\"><name>n</name></item>"), ""},
    {"IDREF to a later ID", 1,
     inTest(
         "<item id=\"i1\" ref=\"i2\"><name>n</name></item><item id=\"i2\"><name>m</name></item>"),
     ""},
    {"IDREFS tokens in order", 1,
     inTest("<item id=\"i1\" refs=\"i1 nope  nada \"><name>n</name></item>"),
     "Validity Warning: No referenced for IDREF 'nope' from element 'item'.\n"
     "Validity Warning: No referenced for IDREF 'nada' from element 'item'.\n"},
    {"IDREFS beginning with a blank has no tokens", 1,
     inTest("<item id=\"i1\" refs=\" nope\"><name>n</name></item>"), ""},
    {"missing required attribute", 1, inTest("<item><name>n</name></item>"),
     "Validity Warning: Attribute 'id' should be defined for element 'item'.\n"},
    {"duplicate ID", 1,
     inTest("<item id=\"i1\"><name>n</name></item><item id=\"i1\"><name>m</name></item>"),
     "Validity Warning: ID 'i1' from element 'item' already defined.\n"},
    {"ID not a name", 1, inTest("<item id=\"1x\"><name>n</name></item>"),
     "Validity Warning: ID '1x' from element 'item' is not in Name form.\n"},
    {"enumeration", 1, inTest("<item id=\"i1\" kind=\"z\"><name>n</name></item>"),
     "Validity Warning: ENUMERATION 'z' from element 'item' does not match any declared name "
     "token.\n"},
    {"name token", 1, inTest("<item id=\"i1\"><name>n</name><value unit=\"a b\">1</value></item>"),
     "Validity Warning: NMTOKEN 'a b' from element 'value' is not in NmToken form.\n"},
    {"undeclared attribute, whatever the bits", 0,
     inTest("<item id=\"i1\" x=\"1\"><name>n</name></item>"),
     "The attribute 'x' is not present in element 'item' dtd\n"},
    {"undeclared element, its subtree skipped", 0,
     inTest("<item id=\"i1\"><name>n</name><foo><bar/></foo></item>"),
     "The element 'foo' is not present in the dtd\n"},
    {"EMPTY element with content", 1,
     inTest("<item id=\"i1\"><name>n</name><note><br>x</br></note></item>"),
     "Validity Warning: Element 'br' is not EMPTY as specified.\n"},
    {"EMPTY element with blanks and comments", 1,
     inTest("<item id=\"i1\"><name>n</name><note><br> <!-- c -->\n</br></note></item>"), ""},
    {"text split by a comment against (#PCDATA)", 1, inTest("<head>a<!-- c -->b</head>"),
     "Validity Warning: Content of element 'head' does not match the content model.\n"},
    {"empty element against (#PCDATA)", 1, inTest("<head/>"),
     "Validity Warning: Content of element 'head' does not match the content model.\n"},
    {"CDATA section is no #PCDATA", 1, inTest("<head><![CDATA[x]]></head>"),
     "Validity Warning: Content of element 'head' does not match the content model.\n"},
    {"root type differs from the document type", 1,
     "<!DOCTYPE other SYSTEM \"o.dtd\"><test version=\"1.0\"><item "
     "id=\"i1\"><name>n</name></item></test>",
     "Validity Warning: The root element does not have the same name as the document name \n\n"},
    {"unregistered version: nothing examined", 1,
     kProlog + "<test version=\"2.0\"><item><bad/></item></test>", ""},
};

class DtdkitValidatorCases : public DtdkitValidator, public ::testing::WithParamInterface<Case> {};

TEST_P(DtdkitValidatorCases, PrintsExactlyTheFindings)
{
  const Case& c = GetParam();
  // Compares for equality and not for a substring, so an extra, repeated or reordered message
  // fails as well as a missing one.
  EXPECT_EQ(validate(c.document, c.options), c.err);
}

// GoogleTest accepts only letters, digits and underscores here and wants each name once. "content
// model mismatch, silent" becomes "content_model_mismatch__silent"; two rows that differ only in
// punctuation would collide.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    name += isalnum((unsigned char)*p) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Documents, DtdkitValidatorCases, ::testing::ValuesIn(kCases), caseName);

// Binding at the root installs the DTD's entities: those of the internal subset are
// gone from then on, the DTD's own are known.
TEST_F(DtdkitValidator, BindingReplacesTheGeneralEntities)
{
  // Cuts the closing ">" off the prolog to make room for an internal subset. Since binding happens
  // when the root starts, mine is already gone when the head refers to it, and only the text of co
  // remains.
  Parsed p =
      parseText(kProlog.substr(0, kProlog.size() - 1) +
                " [<!ENTITY mine \"M\">]><test version=\"1.0\"><head>&mine;&co;</head></test>");
  ASSERT_EQ(p.result, 0) << p.err;
  EXPECT_EQ(compact(dtdkitgetDocumentElement(p.tree.get())),
            "<test version=\"1.0\"><head>Company\n</head>\n</test>");
  // An unknown entity yields an empty string here, not a null pointer.
  EXPECT_STREQ(dtdkitgetGEntity("mine"), "");
  EXPECT_STREQ(dtdkitgetGEntity("co"), "Company");
}

// EAITable ends up with a copy of the last element validated, under the name of its
// type's ID attribute.
TEST_F(DtdkitValidator, LeavesTheLastIdentifiedElementInEAITable)
{
  // The tree is released when validate() returns, so what is read from EAITable below cannot
  // depend on it.
  std::string err = validate(inTest("<item id=\"i1\"><name>n</name></item><item id=\"i9\"/>"), 0);
  EXPECT_EQ(err, "");
  // Both items are stored under the same key "id", so the second replaced the first and a single
  // entry is left.
  ASSERT_EQ(dtdkitsize(EAITable), 1);
  // The iterator is freed at the end of this statement, while the entry is still used after it: it
  // belongs to the table.
  dtdkitOBJECT* entry = dtdkitnext(Owned(dtdkitnewIterator(EAITable)).get());
  EXPECT_EQ(textOf(dtdkitgetKey(entry)), "id");
  EXPECT_EQ(compact(dtdkitgetValue(entry)), "<item id=\"i9\"/>");
}

TEST_F(DtdkitValidator, RegisteringTheSameVersionAgainWarnsAndReplaces)
{
  std::string err = stderrOf([] {
    dtdkitputStaticDTDTable(testdtd::S("test"), testdtd::S("1.0"), dtdkitnewMap(),
                            dtdkitnewGEReferenceTable(), dtdkitnewReferenceTable());
  });
  EXPECT_EQ(err, "Warning: Static DTD table already contains an entry for test version 1.0.\n");
  Owned replaced(dtdkitgetValidatorStructure("test", "1.0"));
  // The registered structure was replaced by the empty map passed above, so size 0 proves that the
  // new entry won and the warning did not stop the registration.
  EXPECT_EQ(dtdkitsize(replaced.get()), 0);

  dtdkitputStaticDTDTable(testdtd::S("test"), testdtd::S("2.0"), testdtd::structure(),
                          dtdkitnewGEReferenceTable(), dtdkitnewReferenceTable());
  Owned name(testdtd::S("test"));
  // Another version is added beside the first, so the type now has entries for 1.0 and 2.0. Asking
  // for a structure without a version finds neither of them.
  EXPECT_EQ(dtdkitsize(dtdkitgetStaticDTD(name.get())), 2);
  EXPECT_EQ(dtdkitgetValidatorStructure("test", nullptr), nullptr);
}

TEST_F(DtdkitValidator, InitTwiceKeepsTheTables)
{
  dtdkitOBJECT* table = staticDTDTable;
  dtdkitinit();
  // Compares the pointers: a second init that built a new table would lose the DTDs registered in
  // SetUp.
  EXPECT_EQ(staticDTDTable, table);
  Owned name(testdtd::S("test"));
  EXPECT_NE(dtdkitgetStaticDTD(name.get()), nullptr);
}

TEST_F(DtdkitValidator, ReferenceTablesWithoutEntityTablesKeepTheEntities)
{
  dtdkitOBJECT* entities = GERTable;
  // An entry whose second part is a plain name where the entity tables would be. Its first part,
  // the empty map, must still become the validator structure, while GERTable keeps pointing at the
  // same object.
  Owned entry(dtdkitnewPair(dtdkitnewMap(), testdtd::S("no tables")));
  dtdkitsetReferenceTables(entry.get());
  EXPECT_EQ(GERTable, entities);
  EXPECT_EQ(dtdkitsize(validatorStructure), 0);
}

} // namespace
