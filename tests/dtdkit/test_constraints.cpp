// Entity tables, value forms, the greedy content-model matcher and structures from DTDs.
#include "parse_helpers.h"

#include "dtdkit/constraints.h"
#include "dtdkit/referenceTables.h"

#include <gtest/gtest.h>

namespace {

using DtdkitEntities = DtdkitParse;

TEST_F(DtdkitEntities, PredefinedAndDeclaredEntities)
{
  EXPECT_STREQ(dtdkitgetGEntity("amp"), "&#38;");
  EXPECT_STREQ(dtdkitgetGEntity("lt"), "&#60;");
  EXPECT_STREQ(dtdkitgetGEntity("gt"), ">");
  EXPECT_STREQ(dtdkitgetGEntity("apos"), "'");
  EXPECT_STREQ(dtdkitgetGEntity("quot"), "\"");
  EXPECT_STREQ(dtdkitgetGEntity("undeclared"), "");
  // Put at the front one after the other, so iteration gives them in reverse.
  EXPECT_EQ(textsOf(GERTable), (std::vector<std::string>{"quot", "apos", "gt", "lt", "amp"}));

  dtdkitputGEntity("e", "first");
  dtdkitputGEntity("e", "second");
  dtdkitputGEntity(nullptr, "none");
  EXPECT_STREQ(dtdkitgetGEntity("e"), "first");
  EXPECT_EQ(dtdkitsize(GERTable), 6);
  dtdkitputPEntity("p", "x");
  EXPECT_STREQ(dtdkitgetPEntity("p"), "x");
  EXPECT_STREQ(dtdkitgetGEntity("p"), "");
}

TEST(DtdkitCharacterReferences, KeepTheLowByteSigned)
{
  EXPECT_EQ(dtdkitgetCharacterReferenceTable(321), 65);
  EXPECT_EQ(dtdkitgetCharacterReferenceTable(200), -56);
  EXPECT_EQ(dtdkitgetCharacterReferenceTable(256), 0);
}

// A client's entities stay; those a document declares are gone when its parse ends.
TEST_F(DtdkitEntities, DocumentEntitiesDoNotOutliveTheirParse)
{
  dtdkitputGEntity("client", "C");
  Parsed first = parseText("<!DOCTYPE a [<!ENTITY e \"one\"><!ENTITY % p \"x\">]><a>&e;</a>");
  ASSERT_EQ(first.result, 0);
  EXPECT_STREQ(dtdkitgetGEntity("e"), "");
  EXPECT_STREQ(dtdkitgetPEntity("p"), "");
  EXPECT_STREQ(dtdkitgetGEntity("client"), "C");
  Parsed second = parseText("<!DOCTYPE a [<!ENTITY e \"two\">]><a>&e;&client;</a>");
  EXPECT_EQ(compact(dtdkitgetDocumentElement(second.tree.get())), "<a>twoC\n</a>");
}

TEST(DtdkitForms, NamesAndNameTokens)
{
  struct {
    const char* text;
    int name, nmtoken;
  } cases[] = {{"", 0, 0},
               {"1a", 0, 1},
               {":a", 1, 1},
               {"_x.y-z", 1, 1},
               {"a b", 0, 0},
               {"\xB7"
                "a",
                0, 1},
               {"a\xB7", 1, 1},
               {"\xE9t\xE9", 1, 1},
               {"a\xD7", 0, 0},
               {"-", 0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(dtdkitnameForm(c.text), c.name) << c.text;
    EXPECT_EQ(dtdkitNmTokenForm(c.text), c.nmtoken) << c.text;
  }
  EXPECT_EQ(dtdkitnameForm(nullptr), 0);
}

// Content models written as DTD text, turned into a structure and matched against an
// element: the matcher is greedy and never backtracks.
struct ModelCase {
  const char* model;
  const char* content;
  bool matches;
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
  *os << c.model << " against " << c.content;
}

const ModelCase kModels[] = {
    {"(a*, a)", "<a/><a/>", false},      // the repetition takes both
    {"(a | (a, b))", "<a/><b/>", false}, // the choice commits to a
    {"((a, b) | a)", "<a/><b/>", true},
    {"(#PCDATA | a)*", "t<a/>t", true},
    {"(#PCDATA | a)*", "", true},
    {"(#PCDATA)", "t<!-- c -->t", false}, // two text items, one left over
    {"(#PCDATA)", "", false},
    {"(#PCDATA)", "<?pi?>", false}, // a PI is no text
    {"(a, b?, a+)", "<a/><a/><a/>", true},
    {"(a?)+", "", true},
    {"(a, b)", "<a/> <!-- c --> <b/>", true}, // blanks and comments do not count
    {"(a, b)", "<a/>x<b/>", false},
    {"EMPTY", " <!-- c --> ", true},
    {"EMPTY", "x", false},
    {"ANY", "x<a/><b/>", true},
};

class DtdkitContentModels : public DtdkitParse, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(DtdkitContentModels, MatchGreedily)
{
  const ModelCase& c = GetParam();
  std::string doc = std::string("<!DOCTYPE r [<!ELEMENT r ") + c.model +
                    "><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><r>" + c.content + "</r>";
  Parsed p = parseText(doc);
  ASSERT_EQ(p.result, 0) << doc;
  dtdkitOBJECT* doctype = dtdkitgetPrologDtdDecl(dtdkitgetDocumentProlog(p.tree.get()));
  Owned structure(dtdkitgenerateValidatorStructure(dtdkitgetDocTypeDeclMarkupDecl(doctype)));
  ASSERT_NE(structure, nullptr);
  dtdkitUserOptions = 1;
  std::string err = stderrOf([&] {
    dtdkitspecializedValidatorElement(dtdkitgetDocumentElement(p.tree.get()), structure.get());
  });
  if (c.matches) {
    EXPECT_EQ(err, "");
  } else if (strcmp(c.model, "EMPTY") == 0) {
    EXPECT_EQ(err, "Validity Warning: Element 'r' is not EMPTY as specified.\n");
  } else {
    EXPECT_EQ(err, "Validity Warning: Content of element 'r' does not match the content model.\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Models, DtdkitContentModels, ::testing::ValuesIn(kModels));

using DtdkitStructures = DtdkitParse;

// The declarations of a document type declaration, from a parse of `subset`.
Owned declarationsOf(const std::string& subset)
{
  Parsed p = parseText("<!DOCTYPE r [" + subset + "]><r/>");
  EXPECT_EQ(p.result, 0) << p.err;
  dtdkitOBJECT* doctype = dtdkitgetPrologDtdDecl(dtdkitgetDocumentProlog(p.tree.get()));
  return Owned(dtdkitclone(dtdkitgetDocTypeDeclMarkupDecl(doctype)));
}

TEST_F(DtdkitStructures, GroupElementsWithTheirAttributes)
{
  Owned decls = declarationsOf("<!ELEMENT r (a)*><!ENTITY e \"x\"><!ATTLIST r x CDATA #IMPLIED>"
                               "<!ELEMENT a EMPTY><!ATTLIST r x ID #REQUIRED y IDREF #IMPLIED>"
                               "<!NOTATION n SYSTEM \"s\"><!-- c -->");
  Owned structure(dtdkitgenerateValidatorStructure(decls.get()));
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(textsOf(structure.get()), (std::vector<std::string>{"a", "r"}));
  Owned r(S("r"));
  dtdkitOBJECT* definitions = dtdkitgetPairTail(dtdkitget(structure.get(), r.get()));
  // The first definition of an attribute wins.
  EXPECT_EQ(compact(definitions), "[(y,IDREF #IMPLIED), (x,CDATA\n #IMPLIED)]");

  // A second structure from the same declarations is complete too.
  Owned again(dtdkitgenerateValidatorStructure(decls.get()));
  EXPECT_TRUE(dtdkitequals(again.get(), structure.get()));

  Owned notations(dtdkitgenerateUnparsedEntityStructure(decls.get()));
  EXPECT_EQ(compact(notations.get()), "[(n,SYSTEM \"s\")]");
}

// A notation declared twice maps to its later identifier; the earlier copy is freed, not
// lost (the leak checker sees it otherwise).
TEST_F(DtdkitStructures, UnparsedEntityStructureOfANotationDeclaredTwice)
{
  Owned decls = declarationsOf("<!NOTATION n SYSTEM \"first\"><!NOTATION m SYSTEM \"m\">"
                               "<!NOTATION n PUBLIC \"second\">");
  Owned notations(dtdkitgenerateUnparsedEntityStructure(decls.get()));
  EXPECT_EQ(compact(notations.get()), "[(m,SYSTEM \"m\"), (n,PUBLIC \"second\")]");
}

TEST_F(DtdkitStructures, ReportDeclarationProblems)
{
  Owned early = declarationsOf("<!ATTLIST r x CDATA #IMPLIED><!ELEMENT r ANY>");
  std::string err;
  err = stderrOf([&] { EXPECT_EQ(dtdkitgenerateValidatorStructure(early.get()), nullptr); });
  EXPECT_EQ(err, "Invalid dtd in groupElementsAndAttributes.\n");

  Owned twice = declarationsOf("<!ELEMENT r ANY><!ELEMENT r EMPTY><!ENTITY % p \"<x\">");
  Owned structure;
  err = stderrOf([&] { structure.reset(dtdkitgenerateValidatorStructure(twice.get())); });
  EXPECT_EQ(err,
            "Validity Warning: The element 'r' is declared more than once\n"
            "Validity Warning: The entity 'p' is not properly nested with markup declaration\n");
  EXPECT_EQ(compact(structure.get()), "[(r,ANY [])]");
}

// A NOTATION default is legal only for a notation declared before it.
TEST_F(DtdkitStructures, NotationDefaultsNeedADeclaredNotation)
{
  Parsed late =
      parseText("<!DOCTYPE r [<!ATTLIST r n NOTATION (x) \"x\"><!NOTATION x SYSTEM \"s\">]><r/>");
  EXPECT_EQ(late.err, "Validity Warning: The declared default value of the attribute'n' doesn't "
                      "meet the lexical constraints of its type\n");
  dtdkitconstraintsInit();
  Parsed early =
      parseText("<!DOCTYPE r [<!NOTATION x SYSTEM \"s\"><!ATTLIST r n NOTATION (x) \"x\">]><r/>");
  EXPECT_EQ(early.err, "");
}

} // namespace

namespace {

// The counts of ID and notation attributes print whatever the bits hold.
TEST_F(DtdkitStructures, IdAndNotationCountsAreNotGated)
{
  Parsed p = parseText("<!DOCTYPE r [<!NOTATION n SYSTEM \"s\"><!ELEMENT r EMPTY>"
                       "<!ATTLIST r a ID #IMPLIED b ID #IMPLIED c NOTATION (n) #IMPLIED"
                       " d NOTATION (n) #IMPLIED>]><r a=\"x\" b=\"y\" c=\"n\" d=\"n\"/>");
  ASSERT_EQ(p.result, 0) << p.err;
  dtdkitOBJECT* doctype = dtdkitgetPrologDtdDecl(dtdkitgetDocumentProlog(p.tree.get()));
  Owned structure(dtdkitgenerateValidatorStructure(dtdkitgetDocTypeDeclMarkupDecl(doctype)));
  std::string err = stderrOf([&] {
    dtdkitspecializedValidatorElement(dtdkitgetDocumentElement(p.tree.get()), structure.get());
  });
  EXPECT_EQ(err, "Validity Warning: The element 'r' has more than one ID.\n"
                 "Validity Warning: Element 'r'has more than one notation attribute specified\n"
                 "Validity Warning: Element 'r' is empty and containt a notation attribute\n"
                 "Validity Warning: Element 'r' is empty and containt a notation attribute\n");
}

} // namespace
