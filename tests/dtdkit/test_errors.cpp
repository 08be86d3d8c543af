// Error reporters and the two text utilities of the XML library.
#include "helpers.h"

#include <gtest/gtest.h>

#include <cctype>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Checks what the error reporters write to standard error and what the two text utilities return.
// The reporter tests capture the stream, call the library and compare the captured text, down to
// the line end. The utilities run over tables of input and expected output. Their results are
// allocated for the caller, so the loops release them with free.
TEST(DtdkitErrors, InternalErrorLine)
{
  CaptureStderr();
  dtdkitinternalError("Out of Memory", "lib/dtdkit", 66);
  EXPECT_EQ(GetCapturedStderr(), ":lib/dtdkit:66: Out of Memory\n");
  CaptureStderr();
  dtdkitinternalError("", "lib/constraints", 7);
  EXPECT_EQ(GetCapturedStderr(), ":lib/constraints:7: \n");
}

TEST(DtdkitErrors, FatalErrorReturnsAfterOneLine)
{
  CaptureStderr();
  dtdkitfatalError("Unable to find DTD file.");
  dtdkitfatalError("");
  EXPECT_EQ(GetCapturedStderr(), "Unable to find DTD file.\n\n");
}

TEST(DtdkitErrors, WrongKindReportNamesTheLibrarySource)
{
  Owned s(S("x"));
  CaptureStderr();
  EXPECT_EQ(dtdkitgetElementName(s.get()), nullptr);
  std::string line = GetCapturedStderr();
  // ":lib/dtdkit:", the line number, ": " and the line end.
  const std::string head = ":lib/dtdkit:";
  ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
  // The number itself is skipped, not compared, so the test still holds when the reporting line
  // moves within the library source.
  size_t digits = head.size();
  while (digits < line.size() && isdigit(static_cast<unsigned char>(line[digits])))
    ++digits;
  EXPECT_GT(digits, head.size()) << line;
  EXPECT_EQ(line.substr(digits), ": \n") << line;
}

TEST(DtdkitErrors, EndOfLineNormalisation)
{
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb\rc\r", "a\nb\nc\n"}, {"", ""},         {"no line end", "no line end"},
      {"\r\r\n", "\n\n"},           {"\n\r", "\n\n"}, {"\r\n\r\n", "\n\n"},
      {"x\n\ny", "x\n\ny"},
  };
  // A \r\n pair becomes one \n and so does a lone \r, which is why \r\r\n and \n\r both give two.
  for (const auto& c : cases) {
    char* out = dtdkitEOLNormalisation(c.in);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.out) << "input " << testing::PrintToString(std::string(c.in));
    free(out);
  }
}

TEST(DtdkitErrors, AttributeQuoteReplacement)
{
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"'\"&", "&#39;&#34;&"},
      {"plain & simple", "plain & simple"},
      {"", ""},
      {"a'b'c", "a&#39;b&#39;c"},
      {"\"\"", "&#34;&#34;"},
  };
  // Only the quotes are replaced; an & passes through as it is, even right after a quote.
  for (const auto& c : cases) {
    char* out = dtdkitattributeQuoteReplacement(c.in);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.out);
    free(out);
  }
}
