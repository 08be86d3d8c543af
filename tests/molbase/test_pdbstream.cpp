// The PDB reader and writer: lines and flags, atom records by column, the written records and
// files.
#include "ResidueTestUtil.h"

#include "molbase/CException.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads the text to its end through iPdbstream and returns the lines as GetLine() gives them.
// eof() is asked after each getline() and before the line is kept, so the read that finds nothing
// adds no empty line. A last line without a line end does not set eof() yet and is kept: "A\nlast"
// gives "A" and "last".
std::vector<std::string> linesOf(const std::string& text)
{
  // The reader holds a pointer to this buffer, so the buffer is declared first and outlives it.
  std::stringbuf buf(text);
  iPdbstream in(&buf);
  std::vector<std::string> lines;
  for (;;) {
    in.getline();
    if (in.eof())
      break;
    lines.push_back(in.GetLine());
  }
  return lines;
}

TEST(PdbReader, LinesEndAtLineFeedsCarriageReturnsAndTheEnd)
{
  // In the CRLF row the carriage return ends "A" and the line feed then ends an empty line, so two
  // text lines become four.
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  // Longer than the 255 characters one line holds: the read gives 255 and then the remaining 45.
  // With exactly 255 characters the line feed is taken along with them, and no empty line follows.
  const std::string x300(300, 'x');
  const Row rows[] = {
      {"line feeds", "ATOM\nTER   \n", {"ATOM", "TER   "}},
      {"CRLF gives an empty line after each", "A\r\nB\r\n", {"A", "", "B", ""}},
      {"carriage returns alone", "A\rB\r", {"A", "B"}},
      {"a last line without a line end is read", "A\nlast", {"A", "last"}},
      {"nothing", "", {}},
      {"empty lines", "\n\n", {"", ""}},
      {"long lines go on as the next line", x300 + "\n", {x300.substr(0, 255), x300.substr(255)}},
      {"a line that fills the room ends there",
       x300.substr(0, 255) + "\ny",
       {x300.substr(0, 255), "y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(linesOf(row.text), row.lines);
  }
}

TEST(PdbReader, FlagsComeFromTheFirstSixCharacters)
{
  // The flags need all six characters, blanks included: "TER" and "END" alone set nothing, and
  // "ENDROOT" fails because its first six are "ENDROO". What follows the sixth character does not
  // matter, as the long TER row shows.
  struct Row {
    const char* line;
    bool ter, endmdl, end;
  };
  const Row rows[] = {
      {"TER   ", true, false, false},   {"TER     123      A A  12", true, false, false},
      {"TER", false, false, false},     {"ENDMDL", false, true, false},
      {"END   ", false, false, true},   {"END", false, false, false},
      {"ENDROOT", false, false, false}, {"ATOM  ", false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // The REMARK line gives the second getline() something harmless to read, so that the checks
    // after it see which flags outlast their own line.
    std::stringbuf buf(std::string(row.line) + "\nREMARK\n");
    iPdbstream in(&buf);
    // getline() returns the length of the line without its line end.
    EXPECT_EQ(in.getline(), int(std::strlen(row.line)));
    EXPECT_EQ(in.IsTER(), row.ter);
    EXPECT_EQ(in.IsENDMDL(), row.endmdl);
    EXPECT_EQ(in.IsEND(), row.end);
    in.getline();
    // TER and ENDMDL last one line; END stays until the next open().
    EXPECT_FALSE(in.IsTER() || in.IsENDMDL());
    EXPECT_EQ(in.IsEND(), row.end);
  }
}

// open() starts a fresh read of the same input: it clears the flags (END among them, the one
// way to read on past an END record) and loses nothing of what follows. A new file or a new
// buffer is read from its own start.
TEST(PdbReader, OpenStartsAfreshWithoutLosingInput)
{
  std::stringbuf buf("ATOM 1\nEND   \nATOM 2\n");
  iPdbstream in(&buf);
  // Two reads bring the stream to the END record, with "ATOM 2" still unread behind it.
  in.getline();
  in.getline();
  ASSERT_TRUE(in.IsEND());
  in.open();
  EXPECT_FALSE(in.IsEND());
  in.getline();
  EXPECT_STREQ(in.GetLine(), "ATOM 2");

  std::stringbuf other("REMARK 1\nREMARK 2\n");
  in.rdbuf(&other);
  in.getline();
  EXPECT_STREQ(in.GetLine(), "REMARK 1");

  TempDir dir;
  const std::string first = dir.path("first.pdb"), second = dir.path("second.pdb");
  // The unnamed ofstream is destroyed at the end of the statement, which flushes and closes the
  // file before the reader opens it.
  std::ofstream(first) << "FIRST 1\nFIRST 2\n";
  std::ofstream(second) << "SECOND 1\n";
  izfPdbstream file(first.c_str());
  // "FIRST 2" is left unread on purpose: it must not turn up after the second file is opened.
  file.getline();
  EXPECT_STREQ(file.GetLine(), "FIRST 1");
  file.close();
  file.open(second.c_str());
  file.getline();
  EXPECT_STREQ(file.GetLine(), "SECOND 1");
}

TEST(PdbReader, GetlineIntoABufferStopsAtItsSize)
{
  std::stringbuf buf("abcdef\ngh");
  iPdbstream in(&buf);
  // Room for three characters and the closing NUL, so "abcdef" takes two reads. The line feed
  // right behind "def" is consumed with that piece; otherwise the third read would give an empty
  // string instead of "gh".
  char small[4];
  in.getline(small, sizeof small);
  EXPECT_STREQ(small, "abc");
  in.getline(small, sizeof small);
  EXPECT_STREQ(small, "def");
  in.getline(small, sizeof small);
  EXPECT_STREQ(small, "gh");
  // Reaching the end while characters were still delivered is not reported; eof() and fail() come
  // with the next read, which delivers none.
  EXPECT_TRUE(in.good());
  in.getline(small, sizeof small);
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(in.eof() && in.fail());
  // Old content is put back so that the empty string expected next can only come from getline()
  // clearing the buffer, even on a stream that has already failed.
  std::strcpy(small, "zz");
  in.getline(small, sizeof small);
  EXPECT_STREQ(small, "");
}

TEST(PdbReader, AtomRecordsAreReadByColumn)
{
  // Columns 13-16 name, 17 alternate location, 18-20 residue, 22 chain, 23-26 number,
  // 27 insertion code, 31-54 coordinates.
  const std::string text =
      "REMARK   1 SOMETHING\n"
      "ATOM      1  C1*   A B  1     1.0 2.0 3.0\n" // 40 characters
      "ANISOU    2  C1'A  A B  12A   5 5 5 5 5 5\n" +
      atomLine("C1'", "  A", 'B', 12, 1.5f, -20.25f, 100.f, 'A', "ATOM  ", 'C') + "\nTER   \n" +
      atomLine(" N9 ", "  A", 'B', 12, 0, 0, 0);
  // Three lines precede the first usable record: a REMARK, an ATOM line that ends before its
  // coordinates do, and an ANISOU line. One extraction passes over all of them, so the values
  // checked below come from the fourth line.
  std::stringbuf buf(text);
  iPdbstream in(&buf);
  CAtom atom;
  in >> atom;
  EXPECT_EQ(atom.GetType(), a_C1p);
  EXPECT_EQ(atom.GetAltLoc(), 'A');
  EXPECT_FLOAT_EQ(atom.x, 1.5f);
  EXPECT_FLOAT_EQ(atom.y, -20.25f);
  EXPECT_FLOAT_EQ(atom.z, 100.f);
  EXPECT_EQ(in.GetLineResidueType(), r_A);
  EXPECT_EQ(in.GetLineResId(), CResId(12, 'B', 'C'));
  EXPECT_EQ(in.GetAltLocId(), 'A');

  // An atom with known values shows that an extraction which meets no atom record leaves its
  // target alone. Unlike a REMARK, a TER line is not passed over: the extraction ends there, so
  // the caller can ask IsTER() before going on.
  CAtom unchanged(7, 8, 9, a_P);
  in >> unchanged; // the TER line
  EXPECT_TRUE(in.IsTER());
  EXPECT_EQ(unchanged.GetType(), a_P);
  EXPECT_FLOAT_EQ(unchanged.x, 7.f);
  in >> atom; // a last line without a line end
  EXPECT_EQ(atom.GetType(), a_N9);
  // The last record was delivered, so the end is not reported yet. The next extraction finds
  // nothing, sets eof() and does not touch its atom.
  EXPECT_FALSE(in.eof());
  in >> unchanged;
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(unchanged.GetType(), a_P);
}

TEST(PdbReader, ShortAndForeignRecordsAreSkipped)
{
  // The z coordinate ends in column 54. A record cut to 54 characters is therefore still complete,
  // while 53 characters lose the last digit of z.
  const std::string full = atomLine(" P  ", "  G", 'A', 3, 1, 2, 3);
  struct Row {
    const char* name;
    std::string line;
    bool read;
  };
  const Row rows[] = {
      {"54 characters", full.substr(0, 54), true},
      {"53 characters", full.substr(0, 53), false},
      {"HETATM", "HETATM" + full.substr(6), true},
      {"ATOM1", "ATOM1 " + full.substr(6), false},
      {"atom in lower case", "atom  " + full.substr(6), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::stringbuf buf(row.line + "\n");
    iPdbstream in(&buf);
    CAtom atom;
    in >> atom;
    EXPECT_EQ(atom.GetType() == a_P, row.read);
    // A record that is read ends the extraction before the end of input is seen. A skipped one
    // makes the extraction search on to the end, so eof() is the exact opposite of the read flag.
    EXPECT_EQ(in.eof(), !row.read);
  }
}

TEST(PdbReader, NumbersReadAsStrtodAndStrtolDo)
{
  // The coordinate fields as strtod reads them, blanks, signs and all.
  const char* fields[] = {"   1.500", " -20.250", "100.0000", "  -0.000", "    +3.5", "    .125",
                          "    -.25", "      7.", "  1.5e02", "    1e-3", "12345678"};
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    // The prefix is 30 characters long, so the three copies fill columns 31-54 with no separator.
    // With "12345678" the digits run together, and only cutting by column gives three numbers.
    const std::string line = "ATOM      1  P     G A   3    " + std::string(field) + field + field;
    std::stringbuf buf(line);
    iPdbstream in(&buf);
    CAtom atom;
    in >> atom;
    const float want = float(std::strtod(field, nullptr));
    // Compared exactly, without a tolerance: the reader must arrive at the same float as strtod
    // followed by the conversion from double.
    EXPECT_EQ(atom.x, want);
    EXPECT_EQ(atom.z, want);
    // -0.0 equals 0.0, so only the sign bit shows whether the minus of "  -0.000" was kept.
    EXPECT_EQ(std::signbit(atom.y), std::signbit(want));
  }
  // The x stands inside the residue number field, columns 23-26. As with strtol, a field that does
  // not start with a number counts as 0, and the record is still read; the coordinate fields are
  // stricter.
  std::stringbuf buf("ATOM      1  P     G A  x3       1.000   1.000   1.000");
  iPdbstream in(&buf);
  CAtom atom;
  in >> atom;
  EXPECT_EQ(in.GetLineResId().GetResNo(), 0);
}

// The fields include text that strtod would take in whole or in part: "0x1A", "-inf" and "nan" are
// numbers to it, and it would read 12.3 from "12.3x4". The reader accepts a field only if all of
// it is a plain decimal number.
TEST(PdbReader, ACoordinateThatIsNoNumberStopsTheRead)
{
  // Read as 0, such a field would put the atom at the origin.
  const char* fields[] = {"     abc", "        ", "  12.3x4", "0x1A    ",
                          "   -inf ", "    nan ", " 1.2 3.4", " abc.def"};
  // Columns count from 1, as in the message. For y, column 39 means offset 38 in the string, and
  // the message names columns 39-46.
  const struct {
    unsigned column;
    char axis;
  } axes[] = {{31, 'x'}, {39, 'y'}, {47, 'z'}};
  for (const char* field : fields)
    for (const auto& axis : axes) {
      SCOPED_TRACE(std::string(field) + " in " + axis.axis);
      std::string line = "ATOM      1  P     G A   3       1.000   1.000   1.000  1.00  0.00";
      line.replace(axis.column - 1, 8, field);
      std::stringbuf buf("REMARK 1\n" + line + "\n");
      iPdbstream in(&buf);
      in.SetName("x.pdb");
      CAtom atom;
      try {
        in >> atom;
        // Reached only when nothing was thrown; the values show what the bad field was taken for.
        ADD_FAILURE() << "read as " << atom.x << " " << atom.y << " " << atom.z;
      } catch (const CLibException& e) {
        EXPECT_EQ(e.GetMessage(), "File x.pdb, line 2: the " + std::string(1, axis.axis) +
                                      " coordinate (columns " + std::to_string(axis.column) + "-" +
                                      std::to_string(axis.column + 7) + ") \"" + field +
                                      "\" is not a number");
      }
      // The type is still that of a fresh atom: a refused record does not leave a half-filled one
      // behind.
      EXPECT_EQ(atom.GetType(), nullptr);
    }
}

// Zeros without end (say /dev/zero), up to a bound that a reader going on would reach.
class Zeros : public std::streambuf {
public:
  explicit Zeros(std::size_t bound) : mBound(bound) {}
  std::size_t read() const { return mRead; }

protected:
  // Hands out the same zero block again and again, counting it in full each time. The 0 returned
  // is the first character, a NUL, which differs from eof(); the end comes only once the bound is
  // reached, so a reader that ignores NUL bytes still finishes.
  int_type underflow() override
  {
    if (mRead >= mBound)
      return traits_type::eof();
    mRead += sizeof mBlock;
    setg(mBlock, mBlock, mBlock + sizeof mBlock);
    return 0;
  }

private:
  char mBlock[4096] = {};
  std::size_t mBound;
  std::size_t mRead = 0;
};

TEST(PdbReader, ANulByteIsNoPdbTextAndEndsTheRead)
{
  // 16 MiB, far more than the 64 KiB allowed below, so that a reader which goes on is told apart
  // from one that stops at once.
  Zeros zeros(16u << 20);
  iPdbstream endless(&zeros);
  endless.SetName("/dev/zero");
  Model m;
  try {
    endless >> m;
    ADD_FAILURE() << "read";
  } catch (const CLibException& e) {
    EXPECT_STREQ(e.GetMessage(), "File /dev/zero, line 1: a NUL byte: this is no PDB file");
  }
  // The count grows by 4096 for each refill, so at most 15 refills pass. The reader must give up
  // near the first NUL byte and not collect the input first.
  EXPECT_LT(zeros.read(), 64u << 10);

  std::stringbuf buf(
      "REMARK 1\nATOM      1  P     G A   3       1.000   1.000   1.000  1.00  0.00\n"
      "REMARK 2 " +
      std::string(1, '\0') + "\n");
  // Here the NUL byte comes in the third line, after a good atom record: atoms already read do not
  // make the input acceptable. No name was set, so the message begins with the line number.
  iPdbstream in(&buf);
  Model partial;
  try {
    in >> partial;
    ADD_FAILURE() << "read";
  } catch (const CLibException& e) {
    EXPECT_STREQ(e.GetMessage(), "Line 3: a NUL byte: this is no PDB file");
  }
}

TEST(PdbReader, AnInputWithoutAtomRecordsIsNamed)
{
  struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"", "File in.pdb holds no PDB ATOM records"},
      {"REMARK 1\nATOM      1  P     G A   3       1.000\n",
       "File in.pdb holds no PDB ATOM records"},
      {"data_1RAW\nloop_\n_atom_site.group_PDB\n",
       "File in.pdb holds no PDB ATOM records: it is an mmCIF file, which is not read; a "
       "PDB-format file is needed"},
      // Its atom lines begin as PDB records do: the format is named, not a field.
      {"data_1RAW\nATOM   1    O \"O5'\" . G A 1 1  ? 11.685 -9.157  10.603 1.00 0.00 1  A 1\n",
       "File in.pdb holds no PDB ATOM records: it is an mmCIF file, which is not read; a "
       "PDB-format file is needed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::stringbuf buf(c.text);
    iPdbstream in(&buf);
    in.SetName("in.pdb");
    Model model;
    // The extraction and the check share one try block, so the message may come from either of
    // them.
    try {
      in >> model;
      in.RequireAtomRecords();
      ADD_FAILURE() << "accepted";
    } catch (const CLibException& e) {
      EXPECT_EQ(e.GetMessage(), c.message);
    }
  }
  std::stringbuf buf("ATOM      1  P     G A   3       1.000   1.000   1.000\n");
  iPdbstream in(&buf);
  CAtom atom;
  in >> atom;
  EXPECT_NO_THROW(in.RequireAtomRecords());
  // A fresh read counts again, and an input without a name says so.
  in.open();
  try {
    in.RequireAtomRecords();
    ADD_FAILURE() << "accepted";
  } catch (const CLibException& e) {
    EXPECT_STREQ(e.GetMessage(), "The input holds no PDB ATOM records");
  }
}

TEST(PdbReader, FileFormNamesADirectory)
{
  izfPdbstream in(TEST_DATA_DIR);
  EXPECT_TRUE(in.fail());
  // fail() is true for a directory and for a missing file alike; IsDirectory() is what tells them
  // apart.
  EXPECT_TRUE(in.IsDirectory());
  EXPECT_EQ(in.GetName(), TEST_DATA_DIR);
  izfPdbstream missing("no-such-file.pdb");
  EXPECT_TRUE(missing.fail());
  EXPECT_FALSE(missing.IsDirectory());
}

// ---- writer ---------------------------------------------------------------

std::vector<std::string> written(const std::string& text)
{
  // Splits with std::getline and not with iPdbstream, so the writer is not judged by the reader,
  // and long records are not cut at 255 characters.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(PdbWriter, RecordsAreWrittenByColumn)
{
  std::ostringstream sink;
  oPdbstream out(sink.rdbuf());
  // Residue type and identifier are state of the stream: they hold for each record that follows
  // until they are set again.
  out.SetResidueType(r_rA);
  out.SetResId(CResId(12, 'A'));
  CAtom c1(1.5f, -20.25f, 100.f, a_C1p);
  out << c1;
  // The pseudo atom, the lone pair and the atom without a type use up no serial number either: H8
  // below gets 2.
  out << CAtom(0, 0, 0, a_PSY) << CAtom(0, 0, 0, a_LP1) << CAtom(); // not written
  // Both small values round to zero at three decimals, but the minus sign stays: 0.000 and -0.000.
  out << CAtom(-1, 0.0004f, -0.0004f, a_H8);
  out.SetResId(CResId(-7, 'B', 'x'));
  // 10000.000 and -1000.000 need nine characters in fields of eight. The fields widen and push the
  // rest of the line to the right; no digit is dropped.
  out.putatom(CAtom(10000, -1000, 2, a_N9));
  // TER takes a serial number of its own, 4, so the next atom is 5. It repeats residue and chain
  // but leaves out the insertion code x.
  out.TER();
  out.putatom(CAtom(0, 0, 0, a_N1));
  // Models are numbered by a counter of their own, which goes on from 1 to 2 although no ENDMDL
  // came between.
  out.MODEL();
  out.MODEL();
  out.ENDMDL();
  // The number is right aligned in three places after a blank, so 3 gets three blanks before it
  // and 1234 widens the field.
  out.putremark(3, "");
  out.putremark(1234, "TEXT");
  out.END();
  const std::vector<std::string> want = {
      "ATOM      1  C1*   A A  12       1.500 -20.250 100.000                          ",
      "ATOM      2  H8    A A  12      -1.000   0.000  -0.000                          ",
      "ATOM      3  N9    A B  -7x   10000.000-1000.000   2.000                          ",
      "TER       4        A B  -7 ",
      "ATOM      5  N1    A B  -7x      0.000   0.000   0.000                          ",
      "MODEL        1",
      "MODEL        2",
      "ENDMDL",
      "REMARK   3 ",
      "REMARK 1234 TEXT",
      "END   ",
  };
  EXPECT_EQ(written(sink.str()), want);
  // Writing a named atom stores the serial number of its record in the atom.
  EXPECT_EQ(c1.GetSerial(), 1);
  EXPECT_EQ(want[0].size(), 80u);
  // The stream is left for fixed numbers with three decimals.
  EXPECT_EQ(out.precision(), 3);
  EXPECT_TRUE(out.flags() & std::ios_base::fixed);
}

TEST(PdbWriter, WideNumbersWidenTheirFields)
{
  std::ostringstream sink;
  oPdbstream out(sink.rdbuf());
  out.SetResidueType(GetMiscResidueType("LONGNAME")); // three characters are kept
  out.SetResId(CResId(123456, 'A'));
  // Writes 99999 records so that the next serial number, 100000, is the first with six digits.
  for (int i = 1; i < 100000; ++i)
    out.putatom(CAtom(0, 0, 0, a_C1p));
  // Drops the records written so far; the serial counter belongs to the stream out and keeps its
  // value.
  sink.str("");
  out.putatom(CAtom(123456.5f, 0, 0, a_C1p));
  EXPECT_EQ(sink.str(), "ATOM  100000  C1* LON A123456    123456.500   0.000   0.000"
                        "                          \n");
}

// ATOM records are formatted by hand for speed: every byte must stay what printf writes, over
// roundings of exact halves (odd sixteenths), negative zero, values that widen the field and
// those too large or not finite, ids at the ends of int, and any bit pattern of a float.
TEST(PdbWriter, AtomRecordsAreTheBytesPrintfWrites)
{
  std::vector<float> values = {0.f,        -0.f,      0.0005f,  -0.0005f,  0.0004999f,  -0.0004f,
                               0.0625f,    -0.0625f,  0.1875f,  2.0625f,   -1023.9375f, 9999.9995f,
                               -999.9995f, 10000.f,   -1000.f,  99999.99f, 1e7f,        -1e9f,
                               9.2e15f,    1e18f,     -1.2e18f, 3.4e38f,   1e-45f,      -1e-45f,
                               INFINITY,   -INFINITY, NAN,      -NAN,      1.f / 3.f,   -2.f / 3.f};
  // A fixed seed, so that a failure can be repeated.
  std::mt19937 random(20261227);
  std::uniform_real_distribution<float> near(-2000.f, 2000.f);
  // Divided by 16 these give exact halves of the third decimal: 1/16 is 0.0625, or 62.5
  // thousandths. The range reaches 25000 on both sides and so passes the widths where the field
  // grows.
  std::uniform_int_distribution<int> sixteenths(-400000, 400000);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(near(random));
    values.push_back(float(sixteenths(random)) / 16.f);
    values.push_back(float(sixteenths(random)) / 2000.f);
    std::uint32_t bits = random();
    float any;
    // Copies the bits, since reading an integer through a float pointer is undefined in C++.
    // Infinities, NaNs and denormal numbers can all come up.
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
  }
  struct Id {
    int number;
    char chain, insertion, altLoc;
  };
  const Id ids[] = {{12, 'A', ' ', ' '},      {-7, 'B', 'x', 'A'},        {0, ' ', ' ', '\0'},
                    {INT_MAX, 'z', 'Z', '9'}, {INT_MIN, '\0', '\0', ' '}, {-999, 'C', ' ', 'B'},
                    {123456, 'A', 'b', ' '}};
  const std::pair<t_Atom*, t_Residue*> names[] = {
      {a_C1p, r_rA}, {a_H8, GetMiscResidueType("LONGNAME")}, {a_N9, r_rG}};

  std::ostringstream sink;
  oPdbstream out(sink.rdbuf());
  int failures = 0;
  // Stops after ten failures, as a fault in the formatting could otherwise print many thousands of
  // lines.
  for (std::size_t i = 0; i < values.size() && failures < 10; ++i) {
    // Seven ids and three names have no common divisor, so the two cycles meet in all 21 pairs.
    const Id& id = ids[i % std::size(ids)];
    const auto& name = names[i % std::size(names)];
    CAtom atom;
    // The list holds 80030 values, which shares no factor with 7 or 13. The y and z indices
    // therefore also run through the whole list, each in another order than x. Changing the number
    // of values can break this.
    atom.SetAll(values[i], values[(i * 7 + 1) % values.size()],
                values[(i * 13 + 2) % values.size()], name.first, id.altLoc);
    out.SetResidueType(name.second);
    out.SetResId(CResId(id.number, id.chain, id.insertion));
    sink.str("");
    // One stream writes all the records, so its serial number runs along with the loop index.
    const int serial = int(i) + 1;
    out.putatom(atom);
    char want[512];
    const int n =
        std::snprintf(want, sizeof want, "ATOM  %5d %s%c%s %c%4d%c   %8.3f%8.3f%8.3f%26s\n", serial,
                      name.first->getPDBRep(), id.altLoc, name.second->getPDBRep(), id.chain,
                      id.number, id.insertion, atom.x, atom.y, atom.z, "");
    // Some ids hold NUL characters, which go into the record as bytes. The length from snprintf
    // keeps the comparison from ending at the first of them.
    if (sink.str() != std::string(want, std::size_t(n))) {
      ADD_FAILURE() << "x " << atom.x << " y " << atom.y << " z " << atom.z << ": \"" << sink.str()
                    << "\" instead of \"" << std::string(want, std::size_t(n)) << "\"";
      ++failures;
    }
  }
}

TEST(PdbWriter, RecordsNeedAResidueType)
{
  std::ostringstream sink;
  oPdbstream out(sink.rdbuf());
  // No residue type was set. The refusal must come before anything is written, so the sink is
  // still empty at the end.
  EXPECT_THROW(out.putatom(CAtom(0, 0, 0, a_P)), CFatalIntLibException);
  EXPECT_THROW(out.TER(), CFatalIntLibException);
  EXPECT_EQ(sink.str(), "");
}

TEST(PdbWriter, HeaderNamesTheAuthorAndTheDate)
{
  // Zeroed and filled to one less than its size: gethostname() need not terminate a name that it
  // cuts short.
  char host[80] = {};
  gethostname(host, sizeof host - 1);
  char date[16];
  get_current_time(date);
  const char* saved = std::getenv("LOGNAME");
  // A copy, because setenv() may overwrite or move the text that getenv() pointed to.
  const std::string keep = saved ? saved : "";
  for (const char* user : {"tester", static_cast<const char*>(nullptr)}) {
    if (user)
      setenv("LOGNAME", user, 1);
    else
      unsetenv("LOGNAME");
    std::ostringstream sink;
    oPdbstream out(sink.rdbuf());
    out.putheader();
    const std::vector<std::string> want = {
        "EXPDTA    THEORETICAL MODEL",
        // Unset, the user is the one a new database records too.
        std::string("AUTHOR    ") + (user ? user : "anonymous") + "@" + host,
        "REMARK 220 ",
        "REMARK 220 EXPERIMENTAL DETAILS",
        "REMARK 220 EXPERIMENT TYPE                : THEORETICAL MODELLING",
        "REMARK 220 ",
        std::string("REMARK 220 CREATION DATE ") + date,
    };
    EXPECT_EQ(written(sink.str()), want);
  }
  // If LOGNAME was unset at the start, the last pass of the loop has already left it so.
  if (saved)
    setenv("LOGNAME", keep.c_str(), 1);
}

TEST(PdbWriter, FileFormsEndWithENDOnlyWhenClosed)
{
  TempDir dir;
  const std::string closed = dir.path("closed.pdb");
  const std::string dropped = dir.path("dropped.pdb");
  const std::string zipped = dir.path("zipped.pdb.gz");
  // With an empty mask the mode of a new file is exactly what the writer asked for, which makes
  // the 0664 check below possible. The mask belongs to the whole process, so the old one is put
  // back after the block.
  const mode_t mask = umask(0);
  {
    ofPdbstream out(closed.c_str());
    ASSERT_TRUE(out.good());
    out.SetResidueType(r_rG);
    out.SetResId(CResId(1, 'A'));
    out << CAtom(1, 2, 3, a_P);
    out.close();
    // This stream is never closed explicitly. Its destructor at the end of the block brings the
    // atom to disk but adds no END record, so a file whose writing was broken off can be
    // recognized.
    ofPdbstream other(dropped.c_str());
    other.SetResidueType(r_rG);
    other.SetResId(CResId(1, 'A'));
    other << CAtom(1, 2, 3, a_P);
    ozfPdbstream z(zipped.c_str());
    ASSERT_TRUE(z.good());
    z.SetResidueType(r_rG);
    z.SetResId(CResId(1, 'A'));
    z << CAtom(1, 2, 3, a_P);
    z.close();
  }
  umask(mask);
  const std::string atom =
      "ATOM      1  P     G A   1       1.000   2.000   3.000" + std::string(26, ' ') + "\n";
  EXPECT_EQ(slurp(closed), atom + "END   \n");
  EXPECT_EQ(slurp(dropped), atom);
  struct stat st;
  ASSERT_EQ(stat(closed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);

  // The gzip reader takes compressed and plain files alike.
  for (const std::string& path : {zipped, closed}) {
    SCOPED_TRACE(path);
    izfPdbstream in(path.c_str());
    ASSERT_TRUE(in.good());
    CAtom a;
    in >> a;
    EXPECT_EQ(a.GetType(), a_P);
    EXPECT_FLOAT_EQ(a.z, 3.f);
    in >> a;
    // The second extraction stops at the END record that close() wrote, in the compressed file
    // too.
    EXPECT_TRUE(in.IsEND());
  }
  izfPdbstream missing(dir.path("missing.pdb").c_str());
  EXPECT_TRUE(missing.bad());
  CAtom a;
  // Extracting from a stream whose file never opened does nothing: the atom keeps its null type.
  missing >> a;
  EXPECT_EQ(a.GetType(), nullptr);
  // The directory does not exist, so the file cannot be created and the stream reports bad().
  ofPdbstream nowhere(dir.path("no/such/dir.pdb").c_str());
  EXPECT_TRUE(nowhere.bad());
}

} // namespace
