// XML node records: constructors, accessors, element building and String operations.
#include "helpers.h"

#include <gtest/gtest.h>

#include <functional>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Builds node records directly through the library's C functions and checks their fields, their
// printed form and who must free them. Records the test keeps are held in Owned, while those
// handed to a parent are passed bare because the parent then frees them. Wrong-kind calls are made
// with standard error captured, and the helper here counts line ends, since one report is one
// line. One test also sets the global EAITable and must put it back to null before it ends.
int reportLines(const std::string& err)
{
  int n = 0;
  for (char c : err)
    n += c == '\n';
  return n;
}

} // namespace

// The kinds are written as plain numbers, not as the library's constants, so that renumbering a
// constant fails here.
TEST(DtdkitRecords, KindNumbersAreFixed)
{
  const struct {
    // A function rather than a record, so each record is made inside the loop and released before
    // the next.
    std::function<dtdkitOBJECT*()> make;
    int kind;
  } cases[] = {
      {[] { return dtdkitnewPair(nullptr, nullptr); }, 0},
      {[] { return dtdkitnewDocument(nullptr, nullptr, nullptr); }, 1},
      {[] { return dtdkitnewElementWithName("e"); }, 3},
      {[] { return dtdkitnewList(); }, 4},
      {[] { return dtdkitbuildXMLDecl(); }, 9},
      {[] { return dtdkitnewEmpty(); }, 15},
      {[] { return dtdkitnewString(nullptr); }, 23},
      {[] { return dtdkitnewNmTokens(); }, 32},
      {[] { return dtdkitnewChar('c'); }, 39},
      {[] { return dtdkitnewPublicID(nullptr); }, 49},
      {[] { return dtdkitnewMap(); }, 51},
      {[] { return dtdkitnewMapEntry(nullptr, nullptr); }, 53},
  };
  for (const auto& c : cases) {
    Owned x(c.make());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->kind, c.kind);
  }
  // Iterators need a container, so they stand apart from the table. The same call gives kind 50
  // for a list and 52 for a map. Each container is declared first and so outlives its iterator.
  Owned list(dtdkitnewList());
  Owned it(dtdkitnewIterator(list.get()));
  EXPECT_EQ(it->kind, 50);
  Owned map(dtdkitnewMap());
  Owned mit(dtdkitnewIterator(map.get()));
  EXPECT_EQ(mit->kind, 52);
}

TEST(DtdkitRecords, GettersOnWrongKindReportAndGiveTheirFailureValue)
{
  Owned s(S("x"));
  const struct {
    const char* what;
    // Pointer getters are reduced to "is not null" so that all fit one number type; for them an
    // expected 0 means a null pointer. The three IsExtern getters that fail with 0 can't be told
    // from a plain "no" by their value, only by the report.
    std::function<long()> get;
    long expected;
  } cases[] = {
      {"XMLDeclStandalone(null)", [] { return dtdkitgetXMLDeclStandalone(nullptr); }, -1},
      {"ElementDeclisExtern(null)", [] { return dtdkitgetElementDeclisExtern(nullptr); }, -1},
      {"CharCr(String)", [&] { return dtdkitgetCharCr(s.get()); }, -1},
      {"AttlistDeclIsExtern(null)", [] { return dtdkitgetAttlistDeclIsExtern(nullptr); }, 0},
      {"GEDeclIsExtern(String)", [&] { return dtdkitgetGEDeclIsExtern(s.get()); }, 0},
      {"NotationDeclIsExtern(null)", [] { return dtdkitgetNotationDeclIsExtern(nullptr); }, 0},
      {"ElementName(String)", [&] { return (long)(dtdkitgetElementName(s.get()) != nullptr); }, 0},
      {"StringStr(null)", [] { return (long)(dtdkitgetStringStr(nullptr) != nullptr); }, 0},
      {"PairHead(String)", [&] { return (long)(dtdkitgetPairHead(s.get()) != nullptr); }, 0},
  };
  for (const auto& c : cases) {
    // Captured anew for each case, which ties the single expected line to one getter.
    CaptureStderr();
    EXPECT_EQ(c.get(), c.expected) << c.what;
    std::string err = GetCapturedStderr();
    EXPECT_EQ(reportLines(err), 1) << c.what << ": " << err;
    // 12 is the length of ":lib/dtdkit:".
    EXPECT_EQ(err.substr(0, 12), ":lib/dtdkit:") << c.what;
  }
}

TEST(DtdkitRecords, SetterOnWrongKindStoresNothing)
{
  Owned s(S("keep"));
  Owned other(S("other"));
  CaptureStderr();
  // Nothing is stored, so the second String still belongs to this test and is freed by its own
  // holder.
  dtdkitsetElementName(s.get(), other.get());
  dtdkitsetXMLDeclStandalone(s.get(), 1);
  EXPECT_EQ(reportLines(GetCapturedStderr()), 2);
  EXPECT_EQ(textOf(s.get()), "keep");
}

TEST(DtdkitRecords, SetterLeavesThePreviousFieldToItsHolder)
{
  dtdkitOBJECT* oldName = S("old");
  Owned e(dtdkitnewElement(oldName, dtdkitnewList(), dtdkitnewContent(dtdkitnewList())));
  // The setter replaces the pointer without freeing the old name. A caller with no other pointer
  // to that name would leak it, so fetch it before setting.
  dtdkitsetElementName(e.get(), S("new"));
  EXPECT_EQ(textOf(dtdkitgetElementName(e.get())), "new");
  EXPECT_EQ(textOf(oldName), "old"); // still allocated: this test owns it now
  dtdkitdelete(oldName);
}

TEST(DtdkitRecords, StringAndCharConstructors)
{
  Owned empty(dtdkitnewString(nullptr));
  ASSERT_NE(dtdkitgetStringStr(empty.get()), nullptr);
  EXPECT_STREQ(dtdkitgetStringStr(empty.get()), "");

  const struct {
    int in;
    // Only the low byte is kept and it reads back signed: 200 - 256 = -56, 321 - 256 = 65. An
    // input of -1 comes back as -1, the same value the getter gives for a wrong kind.
    int out;
  } chars[] = {{200, -56}, {65, 65}, {321, 65}, {0x80, -128}, {-1, -1}};
  for (const auto& c : chars) {
    Owned ch(dtdkitnewChar(c.in));
    EXPECT_EQ(dtdkitgetCharCr(ch.get()), c.out) << c.in;
  }
}

TEST(DtdkitRecords, BuildXMLDecl)
{
  Owned d(dtdkitbuildXMLDecl());
  EXPECT_EQ(textOf(dtdkitgetXMLDeclVersion(d.get())), "1.0");
  EXPECT_EQ(dtdkitgetXMLDeclEncoding(d.get()), nullptr);
  // -1 stands for no standalone value here, and is also what the getter returns for a null record;
  // only the report tells them apart.
  EXPECT_EQ(dtdkitgetXMLDeclStandalone(d.get()), -1);
}

TEST(DtdkitRecords, PrologTakesTheDoctypePair)
{
  Owned plain(dtdkitnewProlog(dtdkitbuildXMLDecl(), dtdkitnewList(), nullptr));
  EXPECT_EQ(dtdkitgetPrologDtdDecl(plain.get()), nullptr);
  // Without a Pair the second list is still created, empty, so callers can iterate it without a
  // null check.
  ASSERT_NE(dtdkitgetPrologMisc2(plain.get()), nullptr);
  EXPECT_TRUE(dtdkitisEmpty(dtdkitgetPrologMisc2(plain.get())));

  dtdkitOBJECT* doctype = dtdkitnewDocTypeDecl(S("rnaml"), nullptr, dtdkitnewList());
  dtdkitOBJECT* misc2 = dtdkitnewList();
  // The Pair itself is freed by the prolog; the leak checker would see it otherwise.
  Owned prolog(dtdkitnewProlog(nullptr, dtdkitnewList(), dtdkitnewPair(doctype, misc2)));
  // The same pointers come back: both parts move from the Pair into the prolog without being
  // copied.
  EXPECT_EQ(dtdkitgetPrologDtdDecl(prolog.get()), doctype);
  EXPECT_EQ(dtdkitgetPrologMisc2(prolog.get()), misc2);

  Owned notAPair(S("x"));
  CaptureStderr();
  // A third argument of another kind is reported once and left to its holder. Unlike the null case
  // above, the second list is then null too.
  Owned bad(dtdkitnewProlog(nullptr, nullptr, notAPair.get()));
  EXPECT_EQ(reportLines(GetCapturedStderr()), 1);
  EXPECT_EQ(dtdkitgetPrologDtdDecl(bad.get()), nullptr);
  EXPECT_EQ(dtdkitgetPrologMisc2(bad.get()), nullptr);
  EXPECT_EQ(textOf(notAPair.get()), "x");
}

TEST(DtdkitRecords, AttributesMoveToTheEndWhenSetAgain)
{
  Owned e(dtdkitnewElementWithName("e"));
  dtdkitaddAttribute(e.get(), "a", "1", 0);
  dtdkitaddAttribute(e.get(), "b", "2", 0);
  // Setting a name again removes the old attribute and appends the new one, so a, b becomes b, a.
  dtdkitaddAttribute(e.get(), "a", "3", 0);
  EXPECT_EQ(compact(e.get()), "<e b=\"2\" a=\"3\"/>");
  Owned a(S("a"));
  EXPECT_EQ(textOf(dtdkitgetElementAttributeByName(e.get(), a.get())), "3");
}

TEST(DtdkitRecords, DuplicateAttributesPlacedByHand)
{
  Owned e(dtdkitnewElementWithName("e"));
  // This is the element's own list, not a copy, so entries added to it bypass the duplicate
  // handling of dtdkitaddAttribute.
  dtdkitOBJECT* attributes = dtdkitgetElementAttributes(e.get());
  dtdkitaddLast(attributes, dtdkitnewAttribute(S("x"), S("1")));
  // The lookup and the replacement must both step over null entries and records of other kinds.
  dtdkitaddLast(attributes, nullptr);
  dtdkitaddLast(attributes, S("not an attribute"));
  dtdkitaddLast(attributes, dtdkitnewAttribute(S("x"), S("2")));
  Owned x(S("x"));
  EXPECT_EQ(textOf(dtdkitgetElementAttributeByName(e.get(), x.get())), "2");
  // The replacement takes out the first one only.
  dtdkitaddAttribute(e.get(), "x", "3", 0);
  // Four entries, less x="1", plus x="3", is four again. x="2" remains, but the lookup takes the
  // last match and gives 3.
  EXPECT_EQ(dtdkitsize(attributes), 4);
  EXPECT_EQ(textOf(dtdkitgetElementAttributeByName(e.get(), x.get())), "3");
  Owned y(S("y"));
  EXPECT_EQ(dtdkitgetElementAttributeByName(e.get(), y.get()), nullptr);
  // Unlike the field getters, this lookup returns null for a wrong kind without reporting.
  CaptureStderr();
  EXPECT_EQ(dtdkitgetElementAttributeByName(x.get(), x.get()), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(DtdkitRecords, IdentifyingAttributeMovesItsTableEntry)
{
  // The table is global and registration happens only while it exists, so it must be set before
  // the attributes are.
  EAITable = dtdkitnewEAIDTable();
  Owned e(dtdkitnewElementWithName("molecule"));
  dtdkitaddAttribute(e.get(), "id", "m1", 1); // a first setting registers nothing
  EXPECT_EQ(dtdkitsize(EAITable), 0);

  dtdkitaddAttribute(e.get(), "id", "m2", 1);
  ASSERT_EQ(dtdkitsize(EAITable), 1);
  Owned key(S("m2"));
  dtdkitOBJECT* copy = dtdkitget(EAITable, key.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, e.get());
  EXPECT_EQ(compact(copy), "<molecule id=\"m1\"/>"); // taken before the change

  // The entry for m2 is replaced, not joined, so m3 is the only key left.
  dtdkitaddAttribute(e.get(), "id", "m3", 1);
  EXPECT_EQ(textsOf(EAITable), (std::vector<std::string>{"m3"}));
  dtdkitclearEAIDTable();
  EXPECT_TRUE(dtdkitisEmpty(EAITable));
  // Clearing empties the table but leaves it allocated, hence the separate delete. The pointer
  // must then become null, because the next dtdkitaddAttribute would otherwise use freed memory.
  dtdkitdelete(EAITable);
  EAITable = nullptr;

  // Without a table nothing is copied, so nothing can leak.
  dtdkitaddAttribute(e.get(), "id", "m4", 1);
  EXPECT_EQ(compact(e.get()), "<molecule id=\"m4\"/>");
}

TEST(DtdkitRecords, CharacterDataJoinsUntilAnElementIntervenes)
{
  Owned e(dtdkitnewElementWithName("e"));
  dtdkitaddContentPCData(e.get(), "AB");
  dtdkitaddContentPCData(e.get(), "CD");
  dtdkitOBJECT* content = dtdkitgetContentList(dtdkitgetElementContent(e.get()));
  // The second text is appended to the last record, which is still character data, so the list
  // doesn't grow.
  ASSERT_EQ(dtdkitsize(content), 1);
  EXPECT_EQ(textOf(dtdkitgetCharDataString(dtdkitgetListLast(content))), "ABCD");

  dtdkitaddContentElement(e.get(), dtdkitnewElementWithName("b"));
  dtdkitaddContentPCData(e.get(), "EF");
  // ABCD, b and EF: the element is now last, so EF needs a record of its own.
  EXPECT_EQ(dtdkitsize(content), 3);
  EXPECT_EQ(compact(e.get()), "<e>ABCD<b/>EF\n</e>");

  Owned s(S("x"));
  CaptureStderr();
  dtdkitaddContentPCData(s.get(), "x");
  dtdkitaddContentElement(s.get(), nullptr);
  EXPECT_EQ(reportLines(GetCapturedStderr()), 2);
}

TEST(DtdkitRecords, SpecificContentIteratesTheWholeContent)
{
  Owned e(dtdkitnewElementWithName("e"));
  dtdkitaddContentPCData(e.get(), "text");
  dtdkitaddContentElement(e.get(), dtdkitnewElementWithName("b"));
  // Null means no such element is present. Otherwise the caller gets a new iterator to free, and
  // must pick out the wanted elements itself, since the name doesn't filter what it returns.
  EXPECT_EQ(dtdkitgetSpecificContent(e.get(), "c"), nullptr);
  Owned it(dtdkitgetSpecificContent(e.get(), "b"));
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(dtdkitnext(it.get())->kind, dtdkitKindCharData); // from the start
  EXPECT_EQ(dtdkitnext(it.get())->kind, dtdkitKindElement);
}

TEST(DtdkitRecords, StringGrowth)
{
  Owned s(S("AB"));
  // The String grows in place and the same pointer comes back, so the result must not get a second
  // owner.
  EXPECT_EQ(dtdkitconcatString(s.get(), "CD"), s.get());
  EXPECT_EQ(textOf(s.get()), "ABCD");
  // A null text returns null but leaves the String intact; assigning the result over the only
  // pointer would leak it.
  EXPECT_EQ(dtdkitconcatString(s.get(), nullptr), nullptr);
  EXPECT_EQ(textOf(s.get()), "ABCD");
  // A zero character adds nothing yet still counts as success.
  EXPECT_EQ(dtdkitconcatChar(s.get(), 0), s.get());
  EXPECT_EQ(textOf(s.get()), "ABCD");

  Owned empty(dtdkitnewString(nullptr));
  EXPECT_EQ(textOf(dtdkitconcatChar(empty.get(), 'x')), "x");

  Owned list(dtdkitnewList());
  // Wrong kinds and null give null silently here, whereas dtdkittrimString reports a null
  // argument.
  CaptureStderr();
  EXPECT_EQ(dtdkitconcatString(list.get(), "x"), nullptr);
  EXPECT_EQ(dtdkitconcatChar(nullptr, 'x'), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(DtdkitRecords, TrimLeadingWhiteSpace)
{
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"\t\n  ab", "ab"}, {"  \r\n ", ""}, {"", ""}, {"ab", "ab"}};
  for (const auto& c : cases) {
    Owned s(S(c.in));
    // The result is a new String even when there is nothing to trim, so it needs its own holder,
    // and the source keeps its blanks.
    Owned t(dtdkittrimString(s.get()));
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t.get(), s.get());
    EXPECT_EQ(textOf(t.get()), c.out);
    EXPECT_EQ(textOf(s.get()), c.in);
  }
  CaptureStderr();
  EXPECT_EQ(dtdkittrimString(nullptr), nullptr);
  EXPECT_EQ(reportLines(GetCapturedStderr()), 1);
}
