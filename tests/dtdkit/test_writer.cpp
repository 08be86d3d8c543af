// The compact and the indented XML writers, byte for byte.
#include "helpers.h"

#include <gtest/gtest.h>

#include <errno.h>

namespace {

// <?xml version="1.0"?>, DOCTYPE rnaml SYSTEM "rnaml.dtd", and
// rnaml(version=1.1) > molecule(id=m1) > sequence holding ACGU.
dtdkitOBJECT* smallDocument()
{
  // The tree is built from the leaves up: each record is handed to its parent as soon as it is
  // complete, so in the end the document is the one record the tests wrap in Owned.
  dtdkitOBJECT* sequence = dtdkitnewElementWithName("sequence");
  dtdkitaddContentPCData(sequence, "ACGU");
  dtdkitOBJECT* molecule = dtdkitnewElementWithName("molecule");
  dtdkitaddAttribute(molecule, "id", "m1", 0);
  dtdkitaddContentElement(molecule, sequence);
  dtdkitOBJECT* root = dtdkitnewElementWithName("rnaml");
  dtdkitaddAttribute(root, "version", "1.1", 0);
  dtdkitaddContentElement(root, molecule);
  dtdkitOBJECT* doctype =
      dtdkitnewDocTypeDecl(S("rnaml"), dtdkitnewSystemExternalID(S("rnaml.dtd")), dtdkitnewList());
  // The arguments follow the prolog of the XML grammar: the declaration, a list, then the doctype
  // paired with a second list. Both lists are empty here, so nothing is written between or after
  // the two declarations.
  dtdkitOBJECT* prolog = dtdkitnewProlog(dtdkitbuildXMLDecl(), dtdkitnewList(),
                                         dtdkitnewPair(doctype, dtdkitnewList()));
  return dtdkitnewDocument(prolog, root, dtdkitnewList());
}

dtdkitOBJECT* element(const char* name, std::initializer_list<dtdkitOBJECT*> content)
{
  dtdkitOBJECT* e = dtdkitnewElementWithName(name);
  // The items are appended in the order given, and the tests then hold just the returned element.
  for (dtdkitOBJECT* item : content)
    dtdkitaddContentElement(e, item);
  return e;
}

dtdkitOBJECT* text(const char* t)
{
  return dtdkitnewCharData(S(t));
}

} // namespace

// An element that holds text, such as sequence, stays on one line, while molecule and rnaml put
// their children on lines of their own, two blanks deeper per level. The empty line has two
// sources: the XML declaration ends its line, and the indented doctype starts with a line end of
// its own.
TEST(DtdkitWriter, GoldenIndentedDocument)
{
  Owned doc(smallDocument());
  EXPECT_EQ(pretty(doc.get()), "<?xml version=\"1.0\"?>\n"
                               "\n"
                               "<!DOCTYPE rnaml SYSTEM \"rnaml.dtd\">\n"
                               "<rnaml version=\"1.1\">\n"
                               "  <molecule id=\"m1\">\n"
                               "    <sequence>ACGU</sequence>\n"
                               "  </molecule>\n"
                               "</rnaml>\n");
}

// Compact does not mean free of line ends. One stands before each closing tag, so the text gives
// "ACGU\n</sequence>" and the two outer elements follow in the same way. The doctype ends its own
// line, and the document adds the empty line after it and the last line end.
TEST(DtdkitWriter, GoldenCompactDocument)
{
  Owned doc(smallDocument());
  EXPECT_EQ(compact(doc.get()), "<?xml version=\"1.0\"?><!DOCTYPE rnaml SYSTEM \"rnaml.dtd\">\n"
                                "\n"
                                "<rnaml version=\"1.1\"><molecule id=\"m1\"><sequence>ACGU\n"
                                "</sequence>\n"
                                "</molecule>\n"
                                "</rnaml>\n");
}

TEST(DtdkitWriter, FileFormsWriteTheSameBytes)
{
  // Both rounds write the same document, so this also shows that writing leaves the tree as it
  // was: pretty() and compact() run on it after the FILE versions.
  Owned doc(smallDocument());
  for (bool indented : {false, true}) {
    char* buffer = nullptr;
    size_t length = 0;
    FILE* f = open_memstream(&buffer, &length);
    EXPECT_EQ(indented ? dtdkitprettyPrint(f, doc.get()) : dtdkitprint(f, doc.get()), 0);
    // The buffer and length of open_memstream are settled only by a flush or a close, so the
    // stream must be closed before the two are read.
    fclose(f);
    EXPECT_EQ(std::string(buffer, length), indented ? pretty(doc.get()) : compact(doc.get()));
    // open_memstream allocates the buffer with malloc and leaves it to the caller, also after the
    // stream is closed.
    free(buffer);
  }
}

// Both quotes, the ampersand and both angle brackets become decimal character references, in
// attribute values and in text alike. The apostrophe in v is replaced although the value stands in
// double quotes: a"b'c gives a&#34;b&#39;c.
TEST(DtdkitWriter, EscapingOfTexts)
{
  Owned e(dtdkitnewElementWithName("e"));
  dtdkitaddAttribute(e.get(), "v", "a\"b'c", 0);
  dtdkitaddAttribute(e.get(), "w", "<&>", 0);
  dtdkitaddContentPCData(e.get(), "1 < 2 & \"q\" 'a' > 0");
  EXPECT_EQ(pretty(e.get()), "<e v=\"a&#34;b&#39;c\" w=\"&#60;&#38;&#62;\">"
                             "1 &#60; 2 &#38; &#34;q&#34; &#39;a&#39; &#62; 0</e>\n");
  // Comment text goes through the same replacement as character data, and the compact form ends a
  // comment with a line end.
  Owned comment(dtdkitnewComment(S("a<b")));
  EXPECT_EQ(compact(comment.get()), "<!--a&#60;b-->\n");
}

// A value that holds an apostrophe is put in double quotes, every other one in single quotes. The
// choice does not replace the escaping: it's becomes "it&#39;s", and say "x" stands in single
// quotes with its own quotes still written as &#34;. In the entity value the ampersand of &#60; is
// escaped too, giving &#38;#60;.
TEST(DtdkitWriter, LiteralValuesChooseTheirQuote)
{
  const struct {
    dtdkitOBJECT* record;
    const char* written;
  } cases[] = {
      {dtdkitnewAttValue(S("it's")), "\"it&#39;s\""},
      {dtdkitnewAttValue(S("plain")), "'plain'"},
      {dtdkitnewAttValue(S("say \"x\"")), "'say &#34;x&#34;'"},
      {dtdkitnewFixed(S("1.1")), "#FIXED '1.1'"},
      {dtdkitnewFixed(S("a'b")), "#FIXED \"a&#39;b\""},
      {dtdkitnewEntityValue(S("&#60;")), "'&#38;#60;'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.record), c.written);
    EXPECT_EQ(pretty(c.record), c.written);
    // The table owns its records, so each is deleted here once both writers have read it.
    // EXPECT_EQ does not leave the function, so a mismatch still reaches this line.
    dtdkitdelete(c.record);
  }
}

// Once an element holds text directly, the indented writer breaks no line inside it, since blanks
// added there would become part of the text. That is why b stays between its neighbours here, but
// gets its own line in BlocksStartNewLines.
TEST(DtdkitWriter, CharacterDataKeepsElementsInline)
{
  Owned a(element("a", {text("x<y"), dtdkitnewElementWithName("b"), text("tail")}));
  EXPECT_EQ(pretty(a.get()), "<a>x&#60;y<b/>tail</a>\n");
  EXPECT_EQ(compact(a.get()), "<a>x&#60;y<b/>tail\n</a>");
}

// No text stands directly in a, so its children are indented. The comment starts with its own line
// end after the indentation has been written, which leaves a line of two blanks above it. Element
// c holds text and therefore closes on its own line.
TEST(DtdkitWriter, BlocksStartNewLines)
{
  Owned a(element(
      "a", {dtdkitnewElementWithName("b"), dtdkitnewComment(S("c")), element("c", {text("t")})}));
  EXPECT_EQ(pretty(a.get()), "<a>\n"
                             "  <b/>\n"
                             "  \n"
                             "<!--c-->\n"
                             "  <c>t</c>\n"
                             "</a>\n");
  // An instruction with null data is written as its target alone, without the separating blank.
  // Both show the same line of two blanks as the comment above.
  Owned pi(element("p", {dtdkitnewPI(S("target"), S("data")), dtdkitnewPI(S("bare"), nullptr)}));
  EXPECT_EQ(pretty(pi.get()), "<p>\n  \n<?target data?>\n  \n<?bare?>\n</p>\n");
  EXPECT_EQ(compact(pi.get()), "<p><?target data?><?bare?>\n</p>");
}

// Attributes are not content: an element that has only attributes still takes the short form with
// "/>". There is no closing tag, so the compact form has no line end at all.
TEST(DtdkitWriter, EmptyElements)
{
  Owned e(dtdkitnewElementWithName("e"));
  dtdkitaddAttribute(e.get(), "x", "1", 0);
  EXPECT_EQ(compact(e.get()), "<e x=\"1\"/>");
  EXPECT_EQ(pretty(e.get()), "<e x=\"1\"/>\n");
}

// The standalone argument has three states: 0 writes "no", 1 writes "yes" and -1 leaves the
// attribute out.
TEST(DtdkitWriter, XMLDeclarationStandalone)
{
  const struct {
    int standalone;
    const char* written;
  } cases[] = {
      {0, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"},
      {1, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"},
      {-1, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
  };
  for (const auto& c : cases) {
    Owned d(dtdkitnewXMLDecl(S("1.0"), S("UTF-8"), c.standalone));
    EXPECT_EQ(compact(d.get()), c.written);
    EXPECT_EQ(pretty(d.get()), std::string(c.written) + "\n");
  }
  // The ready-made declaration carries the version only, with neither encoding nor standalone, and
  // smallDocument() relies on this for its first line.
  Owned built(dtdkitbuildXMLDecl());
  EXPECT_EQ(pretty(built.get()), "<?xml version=\"1.0\"?>\n");
}

TEST(DtdkitWriter, DeclarationsAndContentModels)
{
  // Makes a list inside an expression, so that nested content models can stand directly in the
  // table. A sequence is joined with ", " and a choice with " | ", and the occurrence sign follows
  // the part it belongs to: the star around the choice of #PCDATA and c gives (#PCDATA | c)*.
  auto names = [](std::initializer_list<dtdkitOBJECT*> items) {
    dtdkitOBJECT* list = dtdkitnewList();
    for (dtdkitOBJECT* x : items)
      dtdkitaddLast(list, x);
    return list;
  };
  const struct {
    dtdkitOBJECT* record;
    const char* compact;
    const char* pretty;
  } cases[] = {
      {dtdkitnewElementDecl(S("rnaml"),
                            dtdkitnewChildrenSeq(names({S("a"), dtdkitnewChildrenOpt(S("b")),
                                                        dtdkitnewChildrenStar(dtdkitnewChildrenAlt(
                                                            names({dtdkitnewPCData(), S("c")})))})),
                            0),
       "<!ELEMENT rnaml (a, b?, (#PCDATA | c)*) 0>\n",
       "\n<!ELEMENT rnaml (a, b?, (#PCDATA | c)*) 0>\n"},
      {dtdkitnewElementDecl(S("e"), dtdkitnewEmpty(), 1), "<!ELEMENT e EMPTY\n 1>\n",
       "\n<!ELEMENT e EMPTY\n 1>\n"},
      {dtdkitnewAttlistDecl(
           S("e"),
           names({dtdkitnewAttDef(S("id"), dtdkitnewId(), dtdkitnewImplied()),
                  dtdkitnewAttDef(S("k"), dtdkitnewEnumeration(names({S("x"), S("y")})),
                                  dtdkitnewAttValue(S("x")))}),
           0),
       "<!ATTLIST e id ID #IMPLIED k (x | y) 'x'0>",
       "\n<!ATTLIST e id ID #IMPLIED k (x | y) 'x'0>\n"},
      {dtdkitnewGEDecl(S("g"), dtdkitnewEntityValue(S("v")), 0), "<!ENTITY g 'v'0>",
       "\n<!ENTITY g 'v'0>\n"},
      {dtdkitnewPEDecl(S("p"), dtdkitnewSystemExternalID(S("p.ent")), 0),
       "<!ENTITY % p SYSTEM \"p.ent\"0>", "\n<!ENTITY % p SYSTEM \"p.ent\"0>\n"},
      {dtdkitnewNotationDecl(S("n"), dtdkitnewPublicID(S("-//N")), 0),
       "<!NOTATION n PUBLIC \"-//N\" 0", "\n<!NOTATION n PUBLIC \"-//N\" 0\n"},
      {dtdkitnewExternalID(dtdkitnewPublicExternalID(S("-//P"), S("p.dtd")),
                           dtdkitnewNDataDecl(S("gif"))),
       "PUBLIC \"-//P\" \"p.dtd\" NDATA gif", "PUBLIC \"-//P\" \"p.dtd\" NDATA gif"},
      {dtdkitnewNotationType(names({S("a"), S("b")})), "NOTATION (a | b)", "NOTATION (a | b)"},
      {dtdkitnewPEReference(S("pe")), "%pe;\n", "%pe;"},
      {dtdkitnewRequired(), "#REQUIRED\n", "#REQUIRED\n"},
      {dtdkitnewCData(nullptr), "CDATA\n", "CDATA"},
      {dtdkitnewCData(S("<x>")), "<![CDATA[&#60;x&#62;]]>\n", "\n<![CDATA[&#60;x&#62;]]>"},
      {dtdkitnewEntityRef(S("amp")), "&amp;", "&amp;"},
      {dtdkitnewChar('&'), "&", "&"},
      {dtdkitnewAny(), "ANY", "ANY"},
      {dtdkitnewChildrenPlus(S("a")), "a+", "a+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.record), c.compact);
    EXPECT_EQ(pretty(c.record), c.pretty);
    // As with the literal values, the record is freed only after both forms have been written from
    // it.
    dtdkitdelete(c.record);
  }
}

TEST(DtdkitWriter, InternalSubsetIsIndented)
{
  dtdkitOBJECT* markup = dtdkitnewList();
  dtdkitaddLast(markup, dtdkitnewElementDecl(S("a"), dtdkitnewAny(), 0));
  dtdkitaddLast(markup, dtdkitnewPEReference(S("pe")));
  // A null external identifier leaves out the SYSTEM part, so the bracket follows the name
  // directly. The markup list now belongs to the doctype and is freed with it.
  Owned d(dtdkitnewDocTypeDecl(S("a"), nullptr, markup));
  // In the compact form the declaration and the reference each end their own line, just as they do
  // when written alone.
  EXPECT_EQ(compact(d.get()), "<!DOCTYPE a [<!ELEMENT a ANY 0>\n%pe;\n]>\n");
  EXPECT_EQ(pretty(d.get()), "\n<!DOCTYPE a [\n  <!ELEMENT a ANY 0>%pe;]>\n");
}

// Lists, maps and pairs have no XML form, so these are plain readable texts. A pair is written
// without brackets, which makes nested pairs run together: (h, (i, t)) gives "h i t".
TEST(DtdkitWriter, ContainersForInspection)
{
  dtdkitOBJECT* list = dtdkitnewList();
  dtdkitaddLast(list, S("x"));
  dtdkitaddLast(list, S("y"));
  Owned l(list);
  EXPECT_EQ(compact(l.get()), "(x y)");
  EXPECT_EQ(pretty(l.get()), "(x y)\n");

  Owned map(dtdkitnewMap());
  // The map does not take over the key passed to dtdkitput, so the test has to own it. The value
  // is handed over and needs no owner here.
  Owned k(S("k"));
  dtdkitput(map.get(), k.get(), S("v"));
  EXPECT_EQ(compact(map.get()), "[(k,v)]");
  EXPECT_EQ(pretty(map.get()), "[(k,v)]");

  Owned pair(dtdkitnewPair(S("h"), dtdkitnewPair(S("i"), S("t"))));
  EXPECT_EQ(compact(pair.get()), "h i t");
  // The iterator is declared after the list it walks and is therefore destroyed before it. An
  // iterator and a null record both give an empty text.
  Owned it(dtdkitnewIterator(l.get()));
  EXPECT_EQ(compact(it.get()), "");
  EXPECT_EQ(compact(nullptr), "");
}

// A lone string is escaped but gets no line end, whereas an element ends its line even when its
// content is inline.
TEST(DtdkitWriter, PrettyPrintEndsBlocksWithALineEnd)
{
  Owned s(S("a&b"));
  EXPECT_EQ(pretty(s.get()), "a&#38;b");
  Owned e(element("e", {text("t")}));
  EXPECT_EQ(pretty(e.get()), "<e>t</e>\n");
}

// A stream made straight from a FILE is refused by both writers with -1, and the first call is
// also checked for EINVAL.
TEST(DtdkitWriter, ANonPrintStreamWritesNothing)
{
  FILE* f = tmpfile();
  dtdkitOUTPUTSTREAM* fs = dtdkitnewFileOutputStreamFILE(f);
  Owned e(dtdkitnewElementWithName("e"));
  // errno is cleared first, so that the EINVAL checked below must come from the call and not from
  // an earlier failure.
  errno = 0;
  EXPECT_EQ(dtdkitprintObject(fs, e.get()), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(dtdkitprettyPrintObject(fs, e.get()), -1);
  // A position still at 0 shows that not even buffered bytes were put into the stream.
  EXPECT_EQ(ftell(f), 0);
  dtdkitdeleteFileOutputStream(fs);
  fclose(f);
}
