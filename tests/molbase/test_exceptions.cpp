// Exception messages and the levelled message stream.
#include "molbase/CException.h"
#include "molbase/Messagestream.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(Exception, PiecesAppendWithNothingBetween)
{
  CException e("A");
  // The float is written with six decimals, so 2.5 and the following 7 read "2.5000007". The null
  // character adds nothing and doesn't cut off the "z" after it.
  e << 1 << 'b' << 2.5f << 7u << -3L << 4UL << '\0' << "z";
  EXPECT_STREQ(e.GetMessage(), "A1b2.5000007-34z");
  EXPECT_STREQ(CException().GetMessage(), "");
}

TEST(Exception, InternalOutputCarriesFileAndLine)
{
  // The three classes share the "file:line: " prefix, but only the two IntLib ones end with a
  // blank line. A null file name prints as empty, leaving ":3: ".
  std::ostringstream a, b, c;
  a << CIntLibException("m", "f", 12);
  b << CFatalSocketException("m", "f", 12);
  c << CFatalIntLibException("m", nullptr, 3);
  EXPECT_EQ(a.str(), "f:12: m\n\n");
  EXPECT_EQ(b.str(), "f:12: m");
  EXPECT_EQ(c.str(), ":3: m\n\n");
  std::ostringstream plain;
  plain << CLibException("just text");
  EXPECT_EQ(plain.str(), "just text");
}

TEST(Exception, ChainKeepsThrownClass)
{
  try {
    // A throw uses the static type of its expression, so operator<< has to return the derived
    // class. If it returned CException&, the object would be sliced and the handler for
    // CFatalIntLibException would miss it.
    throw CFatalIntLibException("Invalid point index ", "lib/CPoint3D", 1) << 5;
  } catch (CLibException&) {
    FAIL() << "CIntLibException family is not a CLibException";
  } catch (CFatalIntLibException& e) {
    EXPECT_STREQ(e.GetMessage(), "Invalid point index 5");
    EXPECT_EQ(e.GetLine(), 1);
  }
  try {
    // The handler order is the check: CSocketException& comes first and would catch the object if
    // the class derived from it.
    throw CFatalSocketException("x", "f", 1);
  } catch (CSocketException&) {
    FAIL() << "CFatalSocketException is not a CSocketException";
  } catch (CException&) {
  }
}

TEST(Exception, BaseHandlerCatchesAllNine)
{
  // Returns false only when nothing is thrown. An exception from outside the CException family
  // would leave the helper and fail the test.
  auto caught = [](auto&& thrower) {
    try {
      thrower();
    } catch (CException&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(caught([] { throw CException("a"); }));
  EXPECT_TRUE(caught([] { throw CLibException("a"); }));
  EXPECT_TRUE(caught([] { throw CFatalLibException("a"); }));
  EXPECT_TRUE(caught([] { throw CIntLibException("a", "f", 1); }));
  EXPECT_TRUE(caught([] { throw CFatalIntLibException("a", "f", 1); }));
  EXPECT_TRUE(caught([] { throw CSocketException("a"); }));
  EXPECT_TRUE(caught([] { throw CConnectionException("a"); }));
  EXPECT_TRUE(caught([] { throw CFatalSocketException("a", "f", 1); }));
  EXPECT_TRUE(caught([] { throw CInterruptException("a"); }));
}

TEST(Exception, CopyAndSelfAssignment)
{
  CIntLibException a("m", "f", 4);
  CIntLibException b;
  b = a;
  // Assigning to itself must keep the message and the file name, which an assignment that released
  // its own text before copying would lose.
  b = b;
  EXPECT_STREQ(b.GetMessage(), "m");
  EXPECT_STREQ(b.GetFileName(), "f");
  EXPECT_EQ(b.GetLine(), 4);
}

TEST(Messagestream, LevelFiltersEveryPieceIncludingLineEnd)
{
  std::ostringstream sink;
  oMessagestream ms(sink.rdbuf());
  // Level 3 is above the starting threshold of 2, so the text is dropped. The line end has to go
  // with it, or hidden messages would leave blank lines.
  ms.setLevel(3) << "hidden" << 5 << std::endl;
  EXPECT_EQ(sink.str(), "");
  ms.setThreshold(3);
  ms.setLevel(3) << "shown" << 5 << std::endl;
  EXPECT_EQ(sink.str(), "shown5\n");
}

TEST(Messagestream, UnselectedChainUsesLastLevel)
{
  std::ostringstream sink;
  oMessagestream ms(sink.rdbuf());
  ms.setLevel(4) << "a";
  // No level is chosen here, so the 4 set before still applies and "b" is hidden as well.
  ms << "b" << std::endl;
  EXPECT_EQ(sink.str(), "");
  ms.setLevel(1) << "c";
  ms << "d";
  EXPECT_EQ(sink.str(), "cd");
}

TEST(Messagestream, PlainOstreamWritersAreFilteredToo)
{
  std::ostringstream sink;
  oMessagestream ms(sink.rdbuf());
  // Through a std::ostream& the overloads of the message stream are out of reach, so the filter
  // has to work for the base class's own writers too.
  std::ostream& os = ms;
  ms.setLevel(3);
  os << "no" << 1;
  ms.setLevel(2);
  os << "yes" << CLibException("!");
  EXPECT_EQ(sink.str(), "yes!");
}

TEST(Messagestream, GlobalStartsAtThresholdTwo)
{
  ASSERT_EQ(gOut, &out);
  EXPECT_EQ(gOut->getThreshold(), 2u);
  // An untied stream doesn't flush another one before it writes.
  EXPECT_EQ(gOut->tie(), nullptr);
}

// Progress marks stay on their line until other text comes, which then starts a line of its
// own; a line end after the marks is not doubled, and hidden marks open no line.
TEST(Messagestream, ProgressMarksEndTheirLineBeforeOtherText)
{
  // The lambdas capture nothing, so they convert to plain function pointers.
  const struct {
    const char* name;
    void (*write)(Messagestream&);
    const char* expected;
  } cases[] = {
      {"message after marks",
       [](Messagestream& ms) {
         ms.setLevel(3).mark("C").mark("(AS)");
         ms.setLevel(2) << "Saving." << std::endl;
       },
       "C(AS)\nSaving.\n"},
      {"line end after marks",
       [](Messagestream& ms) {
         ms.setLevel(3).mark("C");
         ms << std::endl << "next" << std::endl;
       },
       "C\nnext\n"},
      {"ended for another stream",
       [](Messagestream& ms) {
         ms.setLevel(3).mark("nn");
         ms.endMarks();
         // The second call must add nothing, because the first has already ended the line of
         // marks.
         ms.endMarks();
       },
       "nn\n"},
      {"hidden marks",
       [](Messagestream& ms) {
         ms.setLevel(4).mark("C");
         ms.setLevel(2) << "shown";
         ms.endMarks();
       },
       "shown"},
  };
  for (const auto& c : cases) {
    std::ostringstream sink;
    oMessagestream ms(sink.rdbuf());
    // With threshold 3, marks at level 3 are shown and marks at level 4 are hidden, which the
    // cases rely on.
    ms.setThreshold(3);
    c.write(ms);
    EXPECT_EQ(sink.str(), c.expected) << c.name;
  }
}
