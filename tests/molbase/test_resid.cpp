// Residue identifiers and identifier sets: parsing with its messages, order, text and binary forms.
#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CResId.h"
#include "molbase/CResIdSet.h"
#include "molbase/Messagestream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Routes gOut into a string for the life of the object.
class CaptureGOut {
public:
  CaptureGOut() : mStream(mSink.rdbuf()), mSaved(gOut) { gOut = &mStream; }
  // Puts back the stream that was current at construction, so nested captures must end in reverse
  // order, as local objects do.
  ~CaptureGOut() { gOut = mSaved; }
  // Returns the text collected since the last call and empties the sink, so each table row sees
  // only its own messages.
  std::string take()
  {
    std::string s = mSink.str();
    mSink.str("");
    return s;
  }

private:
  // Must stay declared before mStream, which is constructed on this object's buffer.
  std::ostringstream mSink;
  oMessagestream mStream;
  Messagestream* mSaved;
};

std::string text(const CResIdSet& s)
{
  std::ostringstream os;
  os << s;
  return os.str();
}

// Lists each member on its own, where the output operator would join neighbours into ranges and
// hide what the set holds.
std::string ids(const CResIdSet& s)
{
  std::string r;
  for (const CResId& id : s)
    r += (r.empty() ? "" : " ") + std::string(id);
  return r;
}

} // namespace

// What was parsed before the fault stays. "A12x" keeps chain A but gets number -1, and "12.BC"
// keeps 12 and loses only the insertion code. A number has at most four digits, so "12345" is
// malformed. A digit as chain needs quotes, since "112" would be read as a plain number.
TEST(ResId, ParseTableWithMessages)
{
  struct Row {
    const char* text;
    int number;
    char chain, insertion;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"12", 12, ' ', ' ', ""},
      {"A12", 12, 'A', ' ', ""},
      {"a7", 7, 'a', ' ', ""},
      {"'1'12.B", 12, '1', 'B', ""},
      {"A12.B", 12, 'A', 'B', ""},
      {"0012", 12, ' ', ' ', ""},
      {"9999", 9999, ' ', ' ', ""},
      {"12345", -1, ' ', ' ', "Malformed residue number in residue id ' '12345\n"},
      {"A", -1, 'A', ' ', "Malformed residue number in residue id 'A'\n"},
      {"'A'", -1, ' ', ' ', "Malformed residue id 'A'\n"},
      {"'AB5", -1, ' ', ' ', "Malformed residue id 'AB5\n"},
      {"A12x", -1, 'A', ' ', "Malformed residue number in residue id 'A'12x\n"},
      {"A12x.B", -1, 'A', ' ', "Malformed residue number in residue id 'A'12x.B\n"},
      {"A12x.", -1, 'A', ' ', "Malformed residue number in residue id 'A'12x\n"},
      {"-5", -1, ' ', ' ', "Malformed residue number in residue id ' '-5\n"},
      {"12.", 12, ' ', ' ', "Malformed insertion code in residue id 12.\n"},
      {"12.BC", 12, ' ', ' ', "Malformed insertion code in residue id 12.BC\n"},
      {"'1'5.xy", 5, '1', ' ', "Malformed insertion code in residue id '1'5.xy\n"},
      {"", -1, ' ', ' ', "Malformed residue number in residue id ' '\n"},
  };
  CaptureGOut capture;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    CResId id(r.text);
    EXPECT_EQ(id.GetResNo(), r.number);
    EXPECT_EQ(id.GetChainId(), r.chain);
    EXPECT_EQ(id.GetInsertionCode(), r.insertion);
    EXPECT_EQ(capture.take(), r.message);
  }
}

TEST(ResId, MessagesAreLevelTwo)
{
  // The same malformed text is parsed at both thresholds, so only the threshold can account for
  // the difference.
  CaptureGOut capture;
  gOut->setThreshold(1);
  CResId quiet("12345");
  EXPECT_EQ(capture.take(), "");
  gOut->setThreshold(2);
  CResId loud("12345");
  EXPECT_NE(capture.take(), "");
}

TEST(ResId, TextFormFollowsChanges)
{
  // A letter as chain is written bare, other characters in quotes, and a blank chain not at all.
  // The quotes keep chain 1 with number 5 from reading as 15. The lowest int is written as a
  // difference because C++ has no literal for it.
  struct Row {
    CResId id;
    const char* text;
  };
  const std::vector<Row> rows = {
      {CResId(12), "12"},
      {CResId(12, 'A'), "A12"},
      {CResId(5, '1'), "'1'5"},
      {CResId(), "-1"},
      {CResId(12, 'A', 'B'), "A12.B"},
      {CResId(3, '#', '1'), "'#'3.1"},
      {CResId(-2147483647 - 1, '1', 'Z'), "'1'-2147483648.Z"},
  };
  for (const Row& r : rows)
    EXPECT_STREQ(static_cast<const char*>(r.id), r.text);

  // The text is read after each change, so there is a cached form that could go stale; each setter
  // and the assignment must drop it.
  CResId id(7, 'B');
  EXPECT_STREQ(id, "B7");
  id.SetResNo(8);
  EXPECT_STREQ(id, "B8");
  id.SetChainId(' ');
  EXPECT_STREQ(id, "8");
  id.SetInsertionCode('A');
  EXPECT_STREQ(id, "8.A");
  id = CResId(1, 'C');
  EXPECT_STREQ(id, "C1");
  std::ostringstream os;
  os << id;
  EXPECT_EQ(os.str(), "C1");
}

TEST(ResId, OrderByChainNumberInsertion)
{
  // '\xE9' is negative as a signed char: it sorts before the blank of "no chain".
  const std::vector<CResId> ascending = {CResId(0, '\xE9'), CResId(5),      CResId(12),
                                         CResId(3, '1'),    CResId(1, 'A'), CResId(1, 'A', 'B'),
                                         CResId(0, 'B')};
  // Only neighbours are compared. Writing i + 1 < size() avoids the wrap that size() - 1 would
  // give on an empty list.
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(ascending[i] < ascending[i + 1]) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_FALSE(ascending[i + 1] < ascending[i]);
    EXPECT_TRUE(ascending[i] != ascending[i + 1]);
  }
  EXPECT_TRUE(CResId(1, 'A', 'B') == CResId("A1.B"));
}

TEST(ResId, BinaryForm)
{
  std::stringbuf sb;
  oBinstream out(&sb);
  out << CResId(258, 'A', 'B');
  // 258 is 0x0102, written as four bytes with the highest first. Chain and insertion code take two
  // bytes each, so A is 00 41. The explicit length 8 is needed because the text contains NUL
  // bytes.
  EXPECT_EQ(sb.str(), std::string("\x00\x00\x01\x02\x00\x41\x00\x42", 8));
  iBinstream in(&sb);
  CResId id(1, 'Z');
  // Makes the id build its text before the read, so that a stale text would show afterwards.
  EXPECT_STREQ(id, "Z1");
  in >> id;
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(id, CResId(258, 'A', 'B'));
  EXPECT_STREQ(id, "A258.B"); // the cached text was dropped

  // Five bytes hold the whole number but only half of the chain. The id must stay K4: fields are
  // not taken over until all of them have arrived.
  std::stringbuf cut(std::string("\x00\x00\x01\x02\x00", 5));
  iBinstream short_in(&cut);
  CResId kept(4, 'K');
  short_in >> kept;
  EXPECT_TRUE(short_in.fail());
  EXPECT_EQ(kept, CResId(4, 'K'));
}

// A malformed item is reported but still inserted, with number -1: "A1,Ax" gives A-1, which sorts
// before A1.
TEST(ResIdSet, ParseListsAndRanges)
{
  struct Row {
    const char* list;
    const char* ids;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"A1-A3", "A1 A2 A3", ""},
      {"A1.X-A3", "A1.X A2 A3", ""}, // the first keeps its code, the range has none
      {"A1-A3.Q", "A1 A2 A3", ""},   // the second part's code is not used
      {"A1-A3-A9", "A1 A2 A3", ""},  // past a second '-' is ignored
      {"B3,A1 A2", "A1 A2 B3", ""},
      {"A1, A2", "A1 A2", ""}, // comma then blank: the empty item names nothing
      {"A1,A2,", "A1 A2", ""}, // nor does the one after a trailing comma
      {",, ,", "", ""},
      {"A1,A1,A1-A2", "A1 A2", ""},
      {"A1,Ax", "A-1 A1", "Malformed residue number in residue id 'A'x\n"},
      {"5 7-9", "5 7 8 9", ""},
      {"'1'2-'1'4", "'1'2 '1'3 '1'4", ""},
  };
  CaptureGOut capture;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.list);
    CResIdSet s;
    s._parse_and_insert(r.list);
    EXPECT_EQ(ids(s), r.ids);
    EXPECT_EQ(capture.take(), r.message);
  }
  CResIdSet none;
  // A null list counts as an empty one.
  none._parse_and_insert(nullptr);
  EXPECT_TRUE(none.empty());
}

TEST(ResIdSet, BadRangeThrowsAfterInsertingFirst)
{
  // A range needs the same chain on both sides and a last number above the first, so even "A2-A2"
  // is refused. Items before the bad range and its first id are already in the set when the
  // exception comes, and they stay there.
  struct Row {
    const char* list;
    const char* kept;
  };
  for (const Row& r :
       {Row{"A3-A1", "A3"}, Row{"A1-B3", "A1"}, Row{"B7,A2-A2", "A2 B7"}, Row{"A1-", "A1"}}) {
    SCOPED_TRACE(r.list);
    CaptureGOut capture;
    CResIdSet s;
    try {
      s._parse_and_insert(r.list);
      FAIL() << "no throw";
    } catch (CIntLibException& e) {
      // The message quotes the whole list, not just the bad range, and has no blank before it.
      EXPECT_EQ(std::string(e.GetMessage()), std::string("Malformed residue id range") + r.list);
      EXPECT_STREQ(e.GetFileName(), "lib/CResIdSet");
    }
    EXPECT_EQ(ids(s), r.kept);
  }
}

// The short text can lose information: A1,A2.B,A3 becomes A1-A3, which parses back with a plain
// A2. A1 and A1.B have the same number, a step of 0, so they form no run; from A1.B to A2 the step
// is 1, so they do.
TEST(ResIdSet, CompressedText)
{
  struct Row {
    const char* list;
    const char* text;
  };
  const std::vector<Row> rows = {
      {"A1,A2,A3,A5,B1", "A1-A3,A5,B1"},
      {"A1,A2", "A1-A2"},
      {"A1,A3", "A1,A3"},
      {"A1", "A1"},
      {"", ""},
      {"A9,B10", "A9,B10"},         // a new chain breaks the run
      {"1-3,A4-A6", "1-3,A4-A6"},   // so does the step from no chain to a chain
      {"A1,A2.B,A3", "A1-A3"},      // insertion codes neither break nor form runs
      {"A1,A1.B,A2", "A1,A1.B-A2"}, // ... only chain and number are compared
  };
  for (const Row& r : rows) {
    CResIdSet s;
    s._parse_and_insert(r.list);
    EXPECT_EQ(text(s), r.text) << r.list;
  }
}

TEST(ResIdSet, BinaryFormAndHostileCount)
{
  // Four bytes of count and eight for each id make the 20 bytes expected; 0x20 is the blank
  // insertion code.
  CResIdSet s;
  s._parse_and_insert("A1-A2");
  std::stringbuf sb;
  oBinstream out(&sb);
  out << s;
  EXPECT_EQ(sb.str(), std::string("\x00\x00\x00\x02"
                                  "\x00\x00\x00\x01\x00\x41\x00\x20"
                                  "\x00\x00\x00\x02\x00\x41\x00\x20",
                                  20));
  iBinstream in(&sb);
  // Starts with a member of its own to show that reading replaces the content and does not add to
  // it.
  CResIdSet back(9, 'Z');
  in >> back;
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(ids(back), "A1 A2");

  // A count far beyond the data stops at the data; a negative count reads nothing.
  std::stringbuf big(std::string("\x7F\xFF\xFF\xFF\x00\x00\x00\x05\x00\x41\x00\x20", 12));
  // The count announces 2147483647 ids but only one follows. A5 is read and kept, and the attempt
  // at a second sets fail().
  iBinstream bigIn(&big);
  CResIdSet got;
  bigIn >> got;
  EXPECT_TRUE(bigIn.fail());
  EXPECT_EQ(ids(got), "A5");
  std::stringbuf neg(std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x05", 8));
  // The count is -1. The set still holds A5 from the read before and must come out empty, with the
  // stream not failed.
  iBinstream negIn(&neg);
  negIn >> got;
  EXPECT_FALSE(negIn.fail());
  EXPECT_TRUE(got.empty());
}

TEST(ResIdSet, CursorWalksInOrder)
{
  CResIdSet s(4, 'B');
  EXPECT_EQ(s.GetResNo(), 4);
  EXPECT_EQ(s.GetChainId(), 'B');
  s.insert(2, 'A');
  // Inserting the same id again changes nothing, so the size stays 2.
  s.insert(2, 'A');
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(s.GetChainId(), 'A'); // the cursor is a position: the new first element
  // The copy returned keeps the old position at A2 while s itself moves on to B4.
  CResIdSet before = s++;
  EXPECT_EQ(before.GetResNo(), 2);
  EXPECT_EQ(s.GetResNo(), 4);
  CResIdSet copy;
  // Assignment takes over the cursor along with the members: the copy also stands at B4, not at
  // its first element.
  copy = s;
  EXPECT_EQ(copy.GetChainId(), 'B');
  // Moves past the last element. The step itself is allowed; asking for a value there throws.
  ++s;
  EXPECT_THROW(s.GetResNo(), CFatalIntLibException);
}
