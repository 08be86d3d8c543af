// The PDB reader and writer: lines, fixed columns, atom records, the other records and the file
// forms.
#include "molbase/Pdbstream.h"

#include "molbase/CException.h"
#include "molbase/MolBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const char* const kSource = "lib/Pdbstream";

// Read-ahead of the reader: large enough that a file costs few buffer calls.
constexpr unsigned kChunkSize = 1 << 16;

// Exact over six characters: a shorter line holds its NUL among them and differs. line must
// offer six readable characters (the reader's line buffer does).
bool recordIs(const char* line, const char* name)
{
  return std::memcmp(line, name, 6) == 0;
}

// The white space of the C locale, as strtod and strtol skip it.
bool isBlank(char c)
{
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A column as strtol reads it in base 10 (the columns are too narrow to overflow).
long parseInteger(const char* text)
{
  const char* p = text;
  while (isBlank(*p))
    ++p;
  bool negative = false;
  if (*p == '-' || *p == '+')
    negative = *p++ == '-';
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    value = value * 10 + (*p - '0');
  return negative ? -value : value;
}

// A column of decimal digits as strtod reads it, without its cost: the common form (sign,
// digits, point, digits) is exact integer arithmetic and one correctly rounded division, the
// same double as strtod's. Null for anything else (exponents, hexadecimal, inf, nan, long
// mantissas, no digits), which strtod itself must read; else where the number stops.
const char* quickDecimal(const char* p, const char* end, double& value)
{
  static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  while (p < end && isBlank(*p))
    ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+'))
    negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
    mantissa = mantissa * 10 + unsigned(*p - '0');
  if (p < end && *p == '.')
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++decimals)
      mantissa = mantissa * 10 + unsigned(*p - '0');
  if (digits == 0 || digits > 15)
    return nullptr;
  if (p < end && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X'))
    return nullptr;
  value = double(mantissa) / kPow10[decimals];
  if (negative)
    value = -value;
  return p;
}

bool onlyBlanks(const char* p, const char* end)
{
  while (p < end && isBlank(*p))
    ++p;
  return p == end;
}

// Four characters of a field as one key.
std::uint32_t packed(const char* text, unsigned n)
{
  std::uint32_t key = 0;
  for (unsigned i = 0; i < n; ++i)
    key = key << 8 | static_cast<unsigned char>(text[i]);
  return key;
}

// The writer's fields, byte for byte as printf writes them, without its cost (it made most of
// the time of writing a model). Each returns the end of what it wrote.

// "%<width>d".
char* putInteger(char* p, int value, int width)
{
  char digits[12];
  int n = 0;
  unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    digits[n++] = '-';
  for (int i = n; i < width; ++i)
    *p++ = ' ';
  while (n > 0)
    *p++ = digits[--n];
  return p;
}

// "%8.3f" of a float. A float times 1000 is exact in a double (24 + 7 significant bits), so
// rounding that product to an integer in the current rounding mode is the rounding printf
// does, halves to even included; the sign is the value's, as for "-0.000". Null for what is
// left to printf (nan, inf, and numbers beyond 64-bit integers).
char* putCoordinate(char* p, float value)
{
  const double scaled = std::nearbyint(double(value) * 1000.0);
  if (!(std::fabs(scaled) < 1e18))
    return nullptr;
  std::uint64_t units = std::uint64_t(std::fabs(scaled));
  char digits[24];
  int n = 0;
  for (int i = 0; i < 3; ++i, units /= 10)
    digits[n++] = char('0' + units % 10);
  digits[n++] = '.';
  do {
    digits[n++] = char('0' + units % 10);
    units /= 10;
  } while (units != 0);
  if (std::signbit(value))
    digits[n++] = '-';
  for (int i = n; i < 8; ++i)
    *p++ = ' ';
  while (n > 0)
    *p++ = digits[--n];
  return p;
}

char* putText(char* p, const char* text, std::size_t length)
{
  std::memcpy(p, text, length);
  return p + length;
}

// An ATOM record as "ATOM  %5d %s%c%s %c%4d%c   %8.3f%8.3f%8.3f%26s\n" writes it (a NUL
// character included); its length, or -1 for a record left to printf.
int formatAtom(char* line, int serial, const char* atomName, char altLoc, const char* residueName,
               char chain, int residueNumber, char insertion, const CAtom& atom)
{
  const std::size_t atomLength = std::strlen(atomName);
  const std::size_t residueLength = std::strlen(residueName);
  // Far below the caller's buffer: the numbers take at most 11 and 24 characters each.
  if (atomLength + residueLength > 256)
    return -1;
  char* p = putText(line, "ATOM  ", 6);
  p = putInteger(p, serial, 5);
  *p++ = ' ';
  p = putText(p, atomName, atomLength);
  *p++ = altLoc;
  p = putText(p, residueName, residueLength);
  *p++ = ' ';
  *p++ = chain;
  p = putInteger(p, residueNumber, 4);
  *p++ = insertion;
  p = putText(p, "   ", 3);
  for (float value : {atom.x, atom.y, atom.z})
    if ((p = putCoordinate(p, value)) == nullptr)
      return -1;
  std::memset(p, ' ', 26);
  p += 26;
  *p++ = '\n';
  return int(p - line);
}
} // namespace

// ---- reader ---------------------------------------------------------------

iPdbstream::iPdbstream(std::streambuf* sb) : std::istream(sb) {}

iPdbstream::~iPdbstream() = default;

void iPdbstream::open()
{
  mKept.reset();
  mCurrentType = nullptr;
  mLineType = nullptr;
  mTER = mENDMDL = mEND = false;
  mLine[0] = '\0';
  mLength = 0;
  mLineNumber = 0;
  mAtomRecords = 0;
  mMmCif = false;
}

bool iPdbstream::refill()
{
  std::streambuf* sb = rdbuf();
  if (!sb)
    return false;
  if (!mChunk)
    mChunk.reset(new char[kChunkSize]);
  // Ask for what the buffer holds (at least one char, so that it refills): a connection is
  // never waited on for more than it has sent.
  std::streamsize want = sb->in_avail();
  if (want < 0)
    return false;
  want = std::clamp<std::streamsize>(want, 1, kChunkSize);
  const std::streamsize got = sb->sgetn(mChunk.get(), want);
  mChunkPos = 0;
  mChunkEnd = got > 0 ? unsigned(got) : 0;
  return mChunkEnd > 0;
}

iPdbstream& iPdbstream::getline(char* buffer, unsigned int size)
{
  if (size == 0)
    return *this;
  if (!good()) {
    setstate(std::ios_base::failbit);
    buffer[0] = '\0';
    return *this;
  }
  // What was read ahead belongs to the buffer it came from, not to one given since.
  if (rdbuf() != mChunkSource) {
    dropReadAhead();
    mChunkSource = rdbuf();
  }
  unsigned n = 0;
  bool readSomething = false;
  for (;;) {
    if (mChunkPos == mChunkEnd && !refill()) {
      // A line cut by the end of the input is a line; the next read meets the end.
      if (!readSomething)
        setstate(std::ios_base::eofbit | std::ios_base::failbit);
      break;
    }
    readSomething = true;
    const char* from = mChunk.get() + mChunkPos;
    const unsigned room = size - 1 - n;
    const unsigned span = std::min(room, mChunkEnd - mChunkPos);
    const void* lf = std::memchr(from, '\n', span);
    unsigned k = lf ? unsigned(static_cast<const char*>(lf) - from) : span;
    if (const void* cr = std::memchr(from, '\r', k))
      k = unsigned(static_cast<const char*>(cr) - from);
    std::memcpy(buffer + n, from, k);
    n += k;
    mChunkPos += k;
    if (k < span) { // at a terminator
      ++mChunkPos;
      break;
    }
    if (n == size - 1) { // full: the rest of the line is the next line
      // A terminator right here still belongs to this line.
      if ((mChunkPos < mChunkEnd || refill()) &&
          (mChunk[mChunkPos] == '\n' || mChunk[mChunkPos] == '\r'))
        ++mChunkPos;
      break;
    }
  }
  buffer[n] = '\0';
  mCount = n;
  return *this;
}

int iPdbstream::getline()
{
  mTER = mENDMDL = false;
  mCount = 0;
  getline(mLine, kLineMax + 1);
  mLength = mCount;
  ++mLineNumber;
  // No text file holds one: a binary file, or an endless stream of zeros, is refused here
  // rather than read line after line for ever.
  if (std::memchr(mLine, '\0', mLength) != nullptr)
    throw lineError() << "a NUL byte: this is no PDB file";
  if (mLine[0] == 'd' && std::strncmp(mLine, "data_", 5) == 0)
    mMmCif = true;
  if (recordIs(mLine, "TER   "))
    mTER = true;
  else if (recordIs(mLine, "ENDMDL"))
    mENDMDL = true;
  else if (recordIs(mLine, "END   "))
    mEND = true;
  return int(mLength);
}

const char* iPdbstream::column(unsigned first, unsigned last) const
{
  unsigned n = 0;
  for (unsigned c = first; c <= last && n < kFieldMax; ++c, ++n)
    mField[n] = c <= mLength ? mLine[c - 1] : ' ';
  mField[n] = '\0';
  return mField;
}

const char* iPdbstream::GetRecordType() const
{
  return column(1, 6);
}

t_Atom* iPdbstream::GetAtomType() const
{
  const char* column13 = column(13, 16);
  // Lines repeat the same few names: a catalogued answer is remembered by its field. The one
  // name whose type depends on the residue, "O", is not remembered (its catalogued answer is
  // a_O), and misc types are looked up every time, as their registry may change.
  const std::uint32_t key = packed(column13, 4);
  NameMemo& memo = mAtomMemo[(key * 2654435761u) >> 24];
  if (memo.atom && memo.key == key)
    return memo.atom;
  // The name tables normalise the field in place: give them a copy.
  char field[kFieldMax + 1];
  std::memcpy(field, column13, 5);
  t_Atom* type = GetAtomType(field, mLineType);
  if (!type->is_Misc() && type != a_O)
    memo = {key, type};
  return type;
}

char iPdbstream::GetAltLocId() const
{
  return mLength >= 17 ? mLine[16] : ' ';
}

float iPdbstream::coordinate(unsigned first) const
{
  double value;
  if (first + 7 <= mLength && quickDecimal(mLine + first - 1, mLine + first + 7, value))
    return float(value);
  return float(std::strtod(column(first, first + 7), nullptr));
}

// A coordinate read as 0 would place the atom at the origin and pass for data.
float iPdbstream::checkedCoordinate(unsigned first, char axis) const
{
  double value = 0;
  // The common case straight from the line, as coordinate() reads it.
  if (first + 7 <= mLength) {
    const char* stop = quickDecimal(mLine + first - 1, mLine + first + 7, value);
    if (stop != nullptr && onlyBlanks(stop, mLine + first + 7))
      return float(value);
  }
  const char* field = column(first, first + 7);
  const char* fieldEnd = field + std::strlen(field);
  const char* stop = quickDecimal(field, fieldEnd, value);
  // strtod's other forms (hexadecimal, inf, nan) are no coordinates.
  if (stop == nullptr && std::strpbrk(field, "xXiInN") == nullptr) {
    char* end = nullptr;
    value = std::strtod(field, &end);
    stop = end == field ? nullptr : end;
  }
  if (stop == nullptr || !onlyBlanks(stop, fieldEnd)) {
    // mmCIF atom lines begin like PDB records: the format is the error, not the field.
    if (mMmCif)
      throwNoAtomRecords();
    CLibException e = lineError();
    e << "the " << axis << " coordinate (columns " << first << "-" << first + 7 << ") \"" << field
      << "\" is not a number";
    throw e;
  }
  return float(value);
}

CLibException iPdbstream::lineError() const
{
  CLibException e(mName.empty() ? "Line " : "File ");
  if (!mName.empty())
    e << mName.c_str() << ", line ";
  e << mLineNumber << ": ";
  return e;
}

void iPdbstream::RequireAtomRecords() const
{
  if (mAtomRecords == 0)
    throwNoAtomRecords();
}

void iPdbstream::throwNoAtomRecords() const
{
  CLibException e(mName.empty() ? "The input" : "File ");
  if (!mName.empty())
    e << mName.c_str();
  e << " holds no PDB ATOM records";
  if (mMmCif)
    e << ": it is an mmCIF file, which is not read; a PDB-format file is needed";
  throw e;
}

float iPdbstream::GetX() const
{
  return coordinate(31);
}

float iPdbstream::GetY() const
{
  return coordinate(39);
}

float iPdbstream::GetZ() const
{
  return coordinate(47);
}

void iPdbstream::getatom(CAtom& atom)
{
  const char* column18 = column(18, 20);
  const std::uint32_t key = packed(column18, 3);
  if (!mResidueMemo || key != mResidueKey) {
    char name[kFieldMax + 1];
    std::memcpy(name, column18, 4);
    mLineType = GetResidueType(name);
    mResidueKey = key;
    mResidueMemo = mLineType->is_Misc() ? nullptr : mLineType;
  } else {
    mLineType = mResidueMemo;
  }
  const int number = int(parseInteger(column(23, 26)));
  const char chain = mLength >= 22 ? mLine[21] : ' ';
  const char insertion = mLength >= 27 ? mLine[26] : ' ';
  mLineId = CResId(number, chain, insertion);
  const float x = checkedCoordinate(31, 'x');
  const float y = checkedCoordinate(39, 'y');
  const float z = checkedCoordinate(47, 'z');
  atom.SetAll(x, y, z, GetAtomType(), GetAltLocId());
  ++mAtomRecords;
}

void iPdbstream::KeepAtom(const CAtom& atom)
{
  mKept = atom;
}

void iPdbstream::DeleteAtom()
{
  mKept.reset();
}

void iPdbstream::NewRes()
{
  if (mENDMDL) {
    mCurrentType = nullptr;
    return;
  }
  mCurrentType = mLineType;
  mCurrentId = mLineId;
}

iPdbstream& operator>>(iPdbstream& in, CAtom& atom)
{
  for (;;) {
    const unsigned length = unsigned(in.getline());
    if (in.fail() || in.IsEND() || in.IsENDMDL() || in.IsTER())
      return in;
    const char* line = in.GetLine();
    if (!recordIs(line, "ATOM  ") && !recordIs(line, "HETATM"))
      continue;
    if (length < 54)
      continue;
    in.getatom(atom);
    return in;
  }
}

// ---- writer ---------------------------------------------------------------

oPdbstream::oPdbstream(std::streambuf* sb) : std::ostream(sb)
{
  open();
}

oPdbstream::~oPdbstream()
{
  delete mFilter;
}

void oPdbstream::open()
{
  mSerial = 1;
  mModel = 1;
  mResidueType = nullptr;
  AtomSet* filter = new no_pse_lp_atom_set;
  delete mFilter;
  mFilter = filter;
}

void oPdbstream::close()
{
  END();
}

void oPdbstream::SetResId(const CResId& id)
{
  mResNo = id.GetResNo();
  mChain = id.GetChainId();
  mInsertion = id.GetInsertionCode();
}

void oPdbstream::record(const char* text, int length)
{
  if (length > 0)
    write(text, length);
}

void oPdbstream::putatom(const CAtom& atom)
{
  if (!mResidueType)
    throw CFatalIntLibException("No current residue type for an ATOM record", kSource, __LINE__);
  if (!(*mFilter)(atom))
    return;
  // Wide numbers widen their fields; nothing is cut. The longest line fits with room to spare.
  char line[512];
  const char* atomName = atom.GetType()->getPDBRep();
  const char* residueName = mResidueType->getPDBRep();
  int n = formatAtom(line, mSerial, atomName, atom.GetAltLoc(), residueName, mChain, mResNo,
                     mInsertion, atom);
  if (n < 0)
    n = std::snprintf(line, sizeof line, "ATOM  %5d %s%c%s %c%4d%c   %8.3f%8.3f%8.3f%26s\n",
                      mSerial, atomName, atom.GetAltLoc(), residueName, mChain, mResNo, mInsertion,
                      atom.x, atom.y, atom.z, "");
  record(line, std::min<int>(n, sizeof line - 1));
  setf(std::ios_base::fixed, std::ios_base::floatfield);
  setf(std::ios_base::right, std::ios_base::adjustfield);
  precision(3);
  atom.SetSerial(mSerial);
  ++mSerial;
}

void oPdbstream::TER()
{
  if (!mResidueType)
    throw CFatalIntLibException("No current residue type for a TER record", kSource, __LINE__);
  char line[128];
  const int n = std::snprintf(line, sizeof line, "TER   %5d      %s %c%4d \n", mSerial,
                              mResidueType->getPDBRep(), mChain, mResNo);
  record(line, std::min<int>(n, sizeof line - 1));
  ++mSerial;
}

void oPdbstream::MODEL()
{
  char line[32];
  const int n = std::snprintf(line, sizeof line, "MODEL     %4d\n", mModel);
  record(line, n);
  ++mModel;
}

void oPdbstream::ENDMDL()
{
  record("ENDMDL\n", 7);
}

void oPdbstream::END()
{
  record("END   \n", 7);
}

void oPdbstream::putremark(unsigned int number, const char* text)
{
  char head[32];
  const int n = std::snprintf(head, sizeof head, "REMARK %3u ", number);
  record(head, n);
  if (text)
    record(text, int(std::strlen(text)));
  record("\n", 1);
}

void oPdbstream::putheader()
{
  char host[80] = {};
  if (gethostname(host, sizeof host - 1) != 0)
    host[0] = '\0';
  host[sizeof host - 1] = '\0';
  const std::string author = std::string("AUTHOR    ") + get_user_name() + "@" + host + "\n";
  record("EXPDTA    THEORETICAL MODEL\n", 28);
  record(author.data(), int(author.size()));
  putremark(220, "");
  putremark(220, "EXPERIMENTAL DETAILS");
  putremark(220, "EXPERIMENT TYPE                : THEORETICAL MODELLING");
  putremark(220, "");
  char date[16];
  putremark(220, (std::string("CREATION DATE ") + get_current_time(date)).c_str());
}

oPdbstream& operator<<(oPdbstream& out, const CAtom& atom)
{
  if (atom.GetType())
    out.putatom(atom);
  return out;
}

// ---- file forms -----------------------------------------------------------

void izfPdbstream::open(const char* name, int mode)
{
  // A directory opens for reading on some systems and then reads as an empty file.
  struct stat st;
  mDirectory = name != nullptr && ::stat(name, &st) == 0 && S_ISDIR(st.st_mode);
  if (mDirectory) {
    zfstreambase::close();
    clear();
    setstate(std::ios_base::badbit);
  } else {
    zfstreambase::open(name, mode, 1);
  }
  SetName(name);
  dropReadAhead();
  iPdbstream::open();
}

ofPdbstream::~ofPdbstream()
{
  if (mFile) {
    flush();
    mFile->close();
  }
}

void ofPdbstream::open(const char* name, int mode)
{
  clear();
  std::unique_ptr<std::filebuf> fb;
  if (!is_open())
    fb = openOutputFile(name, mode);
  if (!fb) {
    setstate(std::ios_base::badbit);
    return;
  }
  rdbuf(fb.get());
  mFile = std::move(fb);
  oPdbstream::open();
}

void ofPdbstream::close()
{
  if (!is_open())
    return;
  END();
  flush();
  if (mFile->close() == nullptr)
    setstate(std::ios_base::failbit);
}

void ozfPdbstream::open(const char* name, int mode, int level)
{
  zfstreambase::open(name, mode, level);
  oPdbstream::open();
}

void ozfPdbstream::close()
{
  if (!rdbuf()->is_open())
    return;
  END();
  flush();
  zfstreambase::close();
}
