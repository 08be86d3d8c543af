// Hostile and broken input: each parse fails or succeeds cleanly, and the next parse in
// the same process starts afresh.
#include "parse_helpers.h"
#include "testdtd.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const char* kValid = "<?xml version=\"1.0\"?>\n<r a=\"1\"><s>t&amp;u</s><s/></r>\n";
const char* kValidTree = "<r a=\"1\"><s>t&#38;u\n</s><s/>\n</r>";

class DtdkitRobustness : public DtdkitParse {
protected:
  // A valid document parsed after whatever came before gives its whole tree.
  void expectCleanParse()
  {
    Parsed p = parseText(kValid);
    EXPECT_EQ(p.result, 0) << p.err;
    ASSERT_NE(p.tree, nullptr);
    EXPECT_EQ(compact(dtdkitgetDocumentElement(p.tree.get())), kValidTree);
  }
};

std::string billionLaughs(const std::string& use)
{
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    std::string previous = i == 1 ? "lol" : "lol" + std::to_string(i - 1);
    doc += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k)
      doc += "&" + previous + ";";
    doc += "\">\n";
  }
  return doc + "]>\n" + use + "\n";
}

TEST_F(DtdkitRobustness, EndTagClosedBySlashFailsAndTheNextParseIsClean)
{
  dtdkitUserOptions = 4;
  Parsed p = parseText("<a></a/>");
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.tree, nullptr);
  EXPECT_EQ(p.err, "dtdkit:1:start-condition stack underflow\n");
  expectCleanParse();
}

// Text pushed back before the scanner has read anything is scanned first, then the
// input; "<>" is a tag opening and its close, two tokens without values.
TEST_F(DtdkitRobustness, TextPushedBeforeAnyScanComesFirst)
{
  FILE* empty = fopen("/dev/null", "r");
  ASSERT_NE(empty, nullptr);
  dtdkitin = dtdkitnewFileInputStreamFILE(empty);
  dtdkitUnputString("<>");
  int tokens = 0;
  while (tokens < 10 && dtdkitlex() != 0)
    ++tokens;
  EXPECT_EQ(tokens, 2);
  dtdkitdeleteInputStream(dtdkitin);
  dtdkitin = nullptr;
  fclose(empty);
  expectCleanParse();
}

TEST_F(DtdkitRobustness, ExponentialEntitiesAreRefused)
{
  dtdkitUserOptions = 2;
  for (const char* use : {"<lolz>&lol9;</lolz>", "<lolz a=\"&lol9;\"/>"}) {
    Parsed p = parseText(billionLaughs(use));
    EXPECT_EQ(p.result, 1) << use;
    EXPECT_EQ(p.tree, nullptr);
    EXPECT_EQ(p.err, "Entity expansion exceeds the size limit.\n") << use;
    expectCleanParse();
  }
}

TEST_F(DtdkitRobustness, RecursiveEntitiesAreRefused)
{
  dtdkitUserOptions = 2;
  for (const char* doc :
       {"<!DOCTYPE a [<!ENTITY a \"&a;\">]><a>&a;</a>",
        "<!DOCTYPE a [<!ENTITY a \"<b x='&b;'/>\"><!ENTITY b \"&a;\">]><a>&a;</a>",
        "<!DOCTYPE a [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><a x=\"&a;\"/>",
        // character references keep "%" literal in the values, for the DTD to expand
        "<!DOCTYPE a [<!ENTITY % p \"&#37;q;\"><!ENTITY % q \"&#37;p;\"> %p;]><a/>"}) {
    Parsed p = parseText(doc);
    EXPECT_EQ(p.result, 1) << doc;
    EXPECT_EQ(p.tree, nullptr);
    EXPECT_NE(p.err.find("refers to itself"), std::string::npos) << doc << ": " << p.err;
    expectCleanParse();
  }
}

// An entity text longer than the scanner's buffer expands whole.
TEST_F(DtdkitRobustness, LongEntityTextsExpand)
{
  std::string text(100000, 'x');
  Parsed p = parseText("<!DOCTYPE a [<!ENTITY e \"<b>" + text + "</b>\">]><a>&e;&e;</a>");
  ASSERT_EQ(p.result, 0) << p.err;
  EXPECT_EQ(compact(dtdkitgetDocumentElement(p.tree.get())),
            "<a><b>" + text + "\n</b><b>" + text + "\n</b>\n</a>");
}

TEST_F(DtdkitRobustness, DeepNestingOverflowsTheParserStack)
{
  dtdkitUserOptions = 4;
  std::string doc;
  for (int i = 0; i < 6000; ++i)
    doc += "<a>";
  Parsed p = parseText(doc);
  EXPECT_EQ(p.result, 2);
  EXPECT_EQ(p.tree, nullptr);
  EXPECT_EQ(p.err, "dtdkit:1:parser stack overflow\n");
  expectCleanParse();
}

TEST_F(DtdkitRobustness, ReadErrorsFailTheParse)
{
  dtdkitUserOptions = 4;
  FILE* directory = fopen("/", "r"); // opens, but every read fails
  ASSERT_NE(directory, nullptr);
  dtdkitin = dtdkitnewFileInputStreamFILE(directory);
  std::string err = stderrOf([] { EXPECT_EQ(dtdkitparse(), 1); });
  EXPECT_EQ(dtdkitast, nullptr);
  EXPECT_EQ(err, "dtdkit:1:input in flex scanner failed\n");
  dtdkitdeleteInputStream(dtdkitin);
  fclose(directory);
  expectCleanParse();
}

// An endless stream (say /dev/zero) of one byte after a head, up to a bound that a parse
// reading on would reach; counts what was read.
struct EndlessInput {
  std::string head;
  char fill;
  std::size_t bound;
  std::size_t read = 0;

  static ssize_t next(void* cookie, char* buf, size_t size)
  {
    EndlessInput& in = *static_cast<EndlessInput*>(cookie);
    size_t n = 0;
    for (; n < size && in.read < in.bound; ++n, ++in.read)
      buf[n] = in.read < in.head.size() ? in.head[in.read] : in.fill;
    return ssize_t(n);
  }
};

TEST_F(DtdkitRobustness, TheFirstByteThatNoDocumentCanHoldEndsTheReading)
{
  const std::size_t kBound = 8u << 20, kEarly = 64u << 10;
  const struct {
    const char* head;
    char fill;
  } cases[] = {
      {"", '\0'},                        // /dev/zero itself
      {"<r>", '\0'},                     // NULs inside the root
      {"<?xml version=\"1.0\"?>", '\0'}, // and after the declaration
      {"<r>", '\x01'},                   // a restricted byte in content
      {"<r/>", 'x'},                     // text after the root element
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.head) + " then byte " + std::to_string(int(c.fill)));
    EndlessInput input{c.head, c.fill, kBound};
    cookie_io_functions_t io = {&EndlessInput::next, nullptr, nullptr, nullptr};
    FILE* f = fopencookie(&input, "r", io);
    ASSERT_NE(f, nullptr);
    dtdkitin = dtdkitnewFileInputStreamFILE(f);
    stderrOf([] { EXPECT_EQ(dtdkitparse(), 1); });
    EXPECT_EQ(dtdkitast, nullptr);
    EXPECT_LT(input.read, kEarly);
    dtdkitdeleteInputStream(dtdkitin);
    dtdkitin = nullptr;
    fclose(f);
  }
  expectCleanParse();
}

TEST_F(DtdkitRobustness, UnfinishedDocumentsLeaveNothingBehind)
{
  for (const char* doc : {"<a><b>", "<a x=\"", "<!DOCTYPE a [<!ENTITY e \"", "<a><![CDATA[x",
                          "<a><!-- x", "<?pi x", "<a>&#", "<!DOCTYPE a [<!ELEMENT a (b|"}) {
    Parsed p = parseText(doc);
    EXPECT_EQ(p.result, 1) << doc;
    expectCleanParse();
  }
}

// Content handlers that look at everything they are given, as a client would.
size_t gSeen = 0;
void seeText(const char* text, int, int length)
{
  gSeen += strlen(text) + (size_t)length;
}
void seeStart(const char*, const char*, const char* name, dtdkitOBJECT* attributes)
{
  gSeen += strlen(name) + (size_t)dtdkitsize(attributes);
}
void seeEnd(const char*, const char*, const char* name)
{
  gSeen += strlen(name);
}

// Random damage to a document that uses most of the grammar: every parse ends with a
// result, a tree exactly when it succeeds, and the validator copes with every tree.
TEST_F(DtdkitRobustness, RandomMutationsFailOrSucceedCleanly)
{
  testdtd::registerDTD();
  dtdkitsetCharDataContentHandler(seeText);
  dtdkitsetElementContentHandler(seeStart, seeEnd);
  const std::string base =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!-- lead -->\n<!DOCTYPE test SYSTEM \"test.dtd\" [\n"
      "  <!ENTITY e \"x&#38;y\">\n  <!ENTITY f \"&e;<em>&e;</em>\">\n"
      "  <!ENTITY % p \"<!ENTITY g 'G'>\">\n  %p;\n"
      "  <!ELEMENT test (head?, item*)>\n  <!ATTLIST item id ID #REQUIRED kind (a|b) 'a'>\n"
      "  <!NOTATION n PUBLIC \"pub\" \"sys\">\n  <?pi in dtd?>\n]>\n"
      "<test version=\"1.0\"><head>h &co; &amp; &#65;&#x42;</head>\n"
      "  <item id=\"i1\" kind=\"b\" refs=\"i1 i2\"><name>n&e;</name><value unit=\"nm\">1</value>"
      "<note>a<em>b</em><br/><![CDATA[<x>]]></note></item>\n"
      "  <item id=\"i2\" ref=\"i1\"><name a='&quot;'>m</name><?pi data?><!-- c --></item>\n"
      "</test>\n<!-- tail -->\n";
  {
    Parsed intact = parseText(base);
    ASSERT_EQ(intact.result, 0) << intact.err;
  }
  const char special[] = "<>&;#%\"'/!?[]-=x \n\r\t\x01\x80\xff";
  std::mt19937 random(20240611);
  int results[3] = {0, 0, 0};
  for (int round = 0; round < 1000; ++round) {
    std::string doc = base;
    int edits = 1 + (int)(random() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = random() % doc.size();
      size_t length = 1 + random() % 12;
      switch (random() % 4) {
      case 0:
        doc.erase(at, length);
        break;
      case 1:
        doc.insert(at, 1, special[random() % (sizeof special - 1)]);
        break;
      case 2:
        doc.insert(at, doc.substr(random() % doc.size(), length));
        break;
      default:
        doc[at] = (char)(random() % 256);
      }
      if (doc.empty())
        doc = "<";
    }
    Parsed p = parseText(doc);
    ASSERT_GE(p.result, 0);
    ASSERT_LE(p.result, 2);
    ++results[p.result];
    EXPECT_EQ(p.tree != nullptr, p.result == 0) << doc;
    if (p.tree != nullptr) {
      dtdkitUserOptions = 7;
      stderrOf([&] { dtdkitvalidate(p.tree.get()); });
      dtdkitUserOptions = 0;
    }
  }
  printf("mutations: %d parsed, %d syntax errors, %d well-formedness failures\n", results[0],
         results[1], results[2]);
  EXPECT_GT(gSeen, 0u);
  expectCleanParse();
}

} // namespace
