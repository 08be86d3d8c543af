// Binary encoding: byte layouts, read-back, truncated and hostile input, the plain-file form.
#include "molbase/Binstream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the binary streams byte for byte, in memory first and then through real files. encode
// runs a write and returns its bytes, while hex and unhex turn bytes into readable text and back,
// so that the tables can state each layout plainly. The reading tests go from correct input to
// truncated input and impossible lengths, each time checking both the stream state and what was
// left in the target. The file tests run in a fixture that gives each of them its own temporary
// directory.
std::string hex(const std::string& bytes)
{
  std::string s;
  // Room for a blank, two digits and the NUL.
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", c);
    s += b;
  }
  return s;
}

// Reads blank-separated hex numbers until the text ends; each must fit in one byte. An empty text
// gives no bytes, which the truncation cases use.
std::string unhex(const std::string& h)
{
  std::string s;
  std::istringstream in(h);
  unsigned v;
  while (in >> std::hex >> v)
    s += static_cast<char>(v);
  return s;
}

std::string encode(const std::function<void(oBinstream&)>& write)
{
  std::stringbuf sb;
  oBinstream out(&sb);
  write(out);
  EXPECT_TRUE(out.good());
  return sb.str();
}

// One table row: a value is written by write, compared with bytes, then read by readsBack from a
// fresh stream.
struct Layout {
  const char* what;
  std::function<void(oBinstream&)> write;
  std::function<bool(iBinstream&)> readsBack; // reads the value and checks it
  const char* bytes;
};

template <class T> std::function<bool(iBinstream&)> expect(T want)
{
  // Captures by value because the returned function is called long after want has gone.
  return [want](iBinstream& in) {
    T got{};
    in >> got;
    // The state is tested as well as the value, since a failed read leaves got at zero, which
    // could equal the wanted value.
    return !in.fail() && got == want;
  };
}

} // namespace

TEST(Binstream, LayoutsWrittenAndReadBack)
{
  const std::vector<Layout> table = {
      {"int 1", [](oBinstream& o) { o << 1; }, expect(1), "00 00 00 01"},
      {"int -2", [](oBinstream& o) { o << -2; }, expect(-2), "FF FF FF FE"},
      {"int max", [](oBinstream& o) { o << 0x7FFFFFFF; }, expect(0x7FFFFFFF), "7F FF FF FF"},
      {"float 1.0", [](oBinstream& o) { o << 1.0f; }, expect(1.0f), "3F 80 00 00"},
      {"float -2.5", [](oBinstream& o) { o << -2.5f; }, expect(-2.5f), "C0 20 00 00"},
      {"short 258", [](oBinstream& o) { o << short(258); }, expect(short(258)), "01 02"},
      {"short -1", [](oBinstream& o) { o << short(-1); }, expect(short(-1)), "FF FF"},
      {"char A", [](oBinstream& o) { o << 'A'; }, expect('A'), "00 41"},
      {"char E9", [](oBinstream& o) { o << '\xE9'; }, expect('\xE9'), "FF E9"},
      {"long -3", [](oBinstream& o) { o << -3L; }, expect(-3L), "FF FF FF FD"},
      {"long 258", [](oBinstream& o) { o << 258L; }, expect(258L), "00 00 01 02"},
      {"text abc", [](oBinstream& o) { o << "abc"; },
       [](iBinstream& i) {
         char buf[8];
         i >> buf;
         return !i.fail() && std::string(buf) == "abc";
       },
       "00 03 61 62 63"},
      {"empty text", [](oBinstream& o) { o << ""; },
       [](iBinstream& i) {
         char* s = nullptr;
         // Reading through the address of a pointer allocates the text with new[], even when it is
         // empty, and the caller must delete[] it.
         i >> &s;
         bool ok = !i.fail() && s != nullptr && s[0] == '\0';
         delete[] s;
         return ok;
       },
       "00 00"},
  };
  for (const Layout& row : table) {
    SCOPED_TRACE(row.what);
    std::string bytes = encode(row.write);
    EXPECT_EQ(hex(bytes), row.bytes);
    std::stringbuf sb(bytes);
    iBinstream in(&sb);
    EXPECT_TRUE(row.readsBack(in));
    char extra;
    in >> extra; // nothing was left behind
    EXPECT_TRUE(in.fail());
  }
}

TEST(Binstream, LongKeepsLow32BitsAndSignExtends)
{
  // An 8-byte long goes out as its low 4 bytes; reading sign-extends them.
  long big = static_cast<long>(0x123456789LL);
  // 0x123456789 needs 33 bits; the leading 1 is dropped and 23 45 67 89 remains.
  EXPECT_EQ(hex(encode([&](oBinstream& o) { o << big; })), "23 45 67 89");
  std::stringbuf sb(unhex("80 00 00 00"));
  iBinstream in(&sb);
  long v = 0;
  in >> v;
  // The top bit of 80 00 00 00 is taken as the sign, so the result is negative and not 2147483648.
  EXPECT_EQ(v, -2147483648L);
}

TEST(Binstream, CharReadsSecondByteOnly)
{
  // Both pairs end in 41, 'A'. The first bytes, 12 and FF, differ and must have no effect.
  std::stringbuf sb(unhex("12 41 FF 41"));
  iBinstream in(&sb);
  char a = 0, b = 0;
  in >> a >> b;
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(a, 'A');
  EXPECT_EQ(b, 'A');
}

TEST(Binstream, RecordMixesPrimitivesWithNothingBetween)
{
  std::string bytes = encode([](oBinstream& o) { o << 7 << 'x' << "hi" << 0.5f << short(-2); });
  // In order: 7 in four bytes, 'x' in two, the length 2 and "hi", 0.5 as 3F 00 00 00, and -2 as FF
  // FE. There is no padding or type mark, so a reader must ask for the same types in the same
  // order.
  EXPECT_EQ(hex(bytes), "00 00 00 07 00 78 00 02 68 69 3F 00 00 00 FF FE");
  std::stringbuf sb(bytes);
  Binstream io(&sb);
  int i = 0;
  char c = 0;
  // Exactly two characters and the NUL; the reader takes its limit from the array size.
  char text[3];
  float f = 0;
  short s = 0;
  io >> i >> c >> text >> f >> s;
  EXPECT_FALSE(io.fail());
  EXPECT_EQ(i, 7);
  EXPECT_EQ(c, 'x');
  EXPECT_STREQ(text, "hi");
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(s, -2);
}

TEST(Binstream, TruncatedReadFailsAndLeavesValue)
{
  struct Case {
    const char* what;
    const char* bytes;
    std::function<bool(iBinstream&)> untouched; // reads and checks the sentinel survived
  };
  const std::vector<Case> cases = {
      {"int from 3 bytes", "00 00 01",
       [](iBinstream& i) {
         // A sentinel: the bytes that did arrive must not be stored as part of a number.
         int v = 42;
         i >> v;
         return v == 42;
       }},
      {"float from 2 bytes", "3F 80",
       [](iBinstream& i) {
         float v = 42;
         i >> v;
         return v == 42;
       }},
      {"long from 1 byte", "FF",
       [](iBinstream& i) {
         long v = 42;
         i >> v;
         return v == 42;
       }},
      {"short from nothing", "",
       [](iBinstream& i) {
         short v = 42;
         i >> v;
         return v == 42;
       }},
      {"char from 1 byte", "00",
       [](iBinstream& i) {
         char v = 'z';
         i >> v;
         return v == 'z';
       }},
      {"text shorter than its length", "00 05 61 62",
       [](iBinstream& i) {
         char buf[8] = "zzzzzzz";
         i >> buf;
         // Text differs from numbers here: the target does not keep its old content but becomes an
         // empty string, so it can be used as text after a failure.
         return buf[0] == '\0';
       }},
      {"new text shorter than its length", "00 05 61 62",
       [](iBinstream& i) {
         char* s = nullptr;
         i >> &s;
         // A string is allocated even though the read fails, so the caller still has to free it.
         bool ok = s != nullptr && s[0] == '\0';
         delete[] s;
         return ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::stringbuf sb(unhex(c.bytes));
    iBinstream in(&sb);
    EXPECT_TRUE(c.untouched(in));
    EXPECT_TRUE(in.fail());
    // Running out of bytes also sets eof.
    EXPECT_TRUE(in.eof());
    // Once failed, later reads fail too and deliver nothing.
    int after = 9;
    in >> after;
    EXPECT_EQ(after, 9);
  }
}

TEST(Binstream, TextLengthBeyondBufferOrNegativeFails)
{
  struct Case {
    const char* what;
    const char* bytes;
  };
  // Buffer of 4: room for 3 characters and the NUL.
  for (const Case& c : {Case{"length 4 into 4", "00 04 61 62 63 64"},
                        Case{"length 32767", "7F FF 61"}, Case{"negative length", "FF FF 61 62"}}) {
    SCOPED_TRACE(c.what);
    std::stringbuf sb(unhex(c.bytes));
    iBinstream in(&sb);
    // Filled without a NUL, so that the terminator checked below can only come from the reader.
    char buf[4] = {'z', 'z', 'z', 'z'};
    in >> buf;
    // The length is judged before any character is copied: 4 leaves no room for the NUL, 32767 is
    // far too long, and FF FF is -1.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'z'); // nothing copied
  }
  // The exact fit reads.
  std::stringbuf sb(unhex("00 03 61 62 63"));
  iBinstream in(&sb);
  char buf[64];
  // The limit is passed by hand and counts the NUL, so 4 admits three characters whatever the real
  // size of the buffer.
  in.readText(buf, 4);
  EXPECT_FALSE(in.fail());
  EXPECT_STREQ(buf, "abc");

  // 80 00 is -32768, the lowest length two bytes can hold.
  std::stringbuf neg(unhex("80 00"));
  iBinstream in2(&neg);
  char* s = nullptr;
  in2 >> &s;
  EXPECT_TRUE(in2.fail());
  // Fatal when null, since the next line reads the string.
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  delete[] s;
}

TEST(Binstream, OversizedTextIsNotWritten)
{
  // The length goes out as a signed two-byte number, so 32767 (7F FF) is the longest text it can
  // express.
  std::string longText(kBinTextMax + 1, 'a');
  std::stringbuf sb;
  oBinstream out(&sb);
  out << longText.c_str();
  EXPECT_TRUE(out.fail());
  // Not even the length was written, so a refused text leaves no half record behind.
  EXPECT_EQ(sb.str(), "");

  std::string maxText(kBinTextMax, 'b');
  std::stringbuf sb2;
  oBinstream out2(&sb2);
  out2 << maxText.c_str();
  EXPECT_TRUE(out2.good());
  EXPECT_EQ(hex(sb2.str().substr(0, 3)), "7F FF 62");
  // All the characters plus the two bytes of the length; no NUL is stored.
  EXPECT_EQ(sb2.str().size(), kBinTextMax + 2);
}

TEST(Binstream, OpenModeNumbersTranslate)
{
  EXPECT_EQ(binmode::toOpenMode(binmode::in), std::ios_base::in);
  EXPECT_EQ(binmode::toOpenMode(binmode::out | binmode::app),
            std::ios_base::out | std::ios_base::app);
  EXPECT_EQ(binmode::toOpenMode(binmode::ate), std::ios_base::ate);
  // The library has its own mode numbers, with in and out together giving 3 and app giving 8. They
  // are translated because the values of the standard flags are left to the implementation.
  EXPECT_EQ(binmode::fromOpenMode(std::ios_base::in | std::ios_base::out), 3);
  EXPECT_EQ(binmode::fromOpenMode(std::ios_base::app), 8);
}

class BinFileTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char tmpl[] = "/tmp/binstream-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  // Opened as binary so that the bytes arrive unchanged. A file that cannot be opened gives an
  // empty string.
  std::string slurp(const std::string& path)
  {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string dir;
};

TEST_F(BinFileTest, PlainFileWritesRecordWithMode0664)
{
  std::string path = dir + "/rec.bin";
  // The umask would remove bits from the mode of a new file. With 0 the file shows exactly the
  // mode the stream asked for; the old mask is put back after the file is closed.
  mode_t old = umask(0);
  {
    ofBinstream out;
    out.open(path.c_str(), binmode::out);
    ASSERT_TRUE(out.good());
    out << 1 << "ab";
    out.close();
    EXPECT_TRUE(out.good()); // a successful close keeps the state
  }
  umask(old);
  EXPECT_EQ(hex(slurp(path)), "00 00 00 01 00 02 61 62");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // st_mode also holds the file type, so only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0664u);

  // Appending, with the library's number and with the host's flags; the destructor closes.
  {
    ofBinstream out(path.c_str(), binmode::out | binmode::app);
    out << 'z';
  }
  {
    ofBinstream out;
    out.open(path.c_str(), std::ios_base::out | std::ios_base::app);
    out << short(3);
  }
  // Both appends follow the first eight bytes: 'z' as 00 7A, then the short 3 as 00 03. Truncating
  // at either open would have lost what came before.
  EXPECT_EQ(hex(slurp(path)), "00 00 00 01 00 02 61 62 00 7A 00 03");
}

TEST_F(BinFileTest, PlainFileOpenFailureSetsBad)
{
  ofBinstream out;
  // Creating a file does not create missing directories, so this open has to fail.
  out.open((dir + "/no/such/dir/f").c_str(), binmode::out);
  EXPECT_TRUE(out.bad());
  EXPECT_FALSE(out.is_open());
  out << 5; // harmless on a stream that never opened
  EXPECT_TRUE(out.bad());

  // An open stream refuses a second open and keeps its file.
  std::string path = dir + "/one";
  ofBinstream once;
  once.open(path.c_str());
  once.open((dir + "/two").c_str());
  EXPECT_TRUE(once.bad());
  EXPECT_TRUE(once.is_open());
  // The refusal must come before the file system is touched: the second file may not even have
  // been created.
  EXPECT_NE(access((dir + "/two").c_str(), F_OK), 0);
}
