// The binary encoding's primitives and the plain-file output stream.
#include "molbase/Binstream.h"

#include <memory>

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace binmode {

// Translates bit by bit; bits other than these four are dropped. Binary mode is not set here, so
// openOutputFile adds it.
std::ios_base::openmode toOpenMode(int mode)
{
  std::ios_base::openmode m{};
  if (mode & in)
    m |= std::ios_base::in;
  if (mode & out)
    m |= std::ios_base::out;
  if (mode & ate)
    m |= std::ios_base::ate;
  if (mode & app)
    m |= std::ios_base::app;
  return m;
}

// The reverse of toOpenMode. Flags with no counterpart here, such as binary and trunc, are lost.
int fromOpenMode(std::ios_base::openmode mode)
{
  int m = 0;
  if (mode & std::ios_base::in)
    m |= in;
  if (mode & std::ios_base::out)
    m |= out;
  if (mode & std::ios_base::ate)
    m |= ate;
  if (mode & std::ios_base::app)
    m |= app;
  return m;
}

} // namespace binmode

namespace {

// Fills from the last byte backwards, taking the low byte first: 0x0102 with n = 2 gives 01 02.
// Bits above the n bytes are dropped.
void putBE(unsigned char* b, std::uint32_t v, int n)
{
  for (int i = n - 1; i >= 0; --i, v >>= 8)
    b[i] = static_cast<unsigned char>(v & 0xFF);
}

// The result is not sign-extended: FF FE with n = 2 is 65534. Readers of signed values cast to the
// matching width first, which turns it into -2.
std::uint32_t getBE(const unsigned char* b, int n)
{
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i)
    v = (v << 8) | b[i];
  return v;
}

} // namespace

// ---- input ----------------------------------------------------------------

bool iBinstream::readBytes(char* data, std::size_t n)
{
  // A stream that has only reached its end is not good either, so failbit is added to make the
  // read count as failed.
  if (!good()) {
    setstate(std::ios_base::failbit);
    return false;
  }
  std::streambuf* sb = rdbuf();
  if (sb == nullptr) {
    setstate(std::ios_base::badbit);
    return false;
  }
  // Goes straight to the buffer, so no white space is skipped and each byte arrives as it is.
  std::streamsize got = sb->sgetn(data, static_cast<std::streamsize>(n));
  if (got != static_cast<std::streamsize>(n)) {
    // After a short read, data may be partly overwritten. Callers therefore use it only when the
    // result is true.
    setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return false;
  }
  return true;
}

iBinstream& iBinstream::operator>>(char& c)
{
  unsigned char b[2];
  // The first byte is the sign extension; only the second carries the char.
  if (readBytes(reinterpret_cast<char*>(b), 2))
    c = static_cast<char>(b[1]);
  return *this;
}

// The value is left unchanged when the read fails, as in the other numeric readers.
iBinstream& iBinstream::operator>>(short& v)
{
  unsigned char b[2];
  if (readBytes(reinterpret_cast<char*>(b), 2))
    v = static_cast<short>(static_cast<std::int16_t>(getBE(b, 2)));
  return *this;
}

iBinstream& iBinstream::operator>>(int& v)
{
  unsigned char b[4];
  if (readBytes(reinterpret_cast<char*>(b), 4))
    v = static_cast<int>(static_cast<std::int32_t>(getBE(b, 4)));
  return *this;
}

iBinstream& iBinstream::operator>>(long& v)
{
  // 4 bytes on the wire whatever the host's long: sign-extended here.
  unsigned char b[4];
  if (readBytes(reinterpret_cast<char*>(b), 4))
    v = static_cast<long>(static_cast<std::int32_t>(getBE(b, 4)));
  return *this;
}

iBinstream& iBinstream::operator>>(float& v)
{
  static_assert(sizeof(float) == 4, "the encoding carries IEEE single floats");
  unsigned char b[4];
  if (readBytes(reinterpret_cast<char*>(b), 4)) {
    // The bytes are put in host order as an integer and then copied bit for bit: 3F 80 00 00
    // becomes 1.0.
    std::uint32_t bits = getBE(b, 4);
    std::memcpy(&v, &bits, 4);
  }
  return *this;
}

// Reads a length and then that many bytes into a caller's buffer, which is a terminated string
// afterwards even on failure, provided size is not 0.
iBinstream& iBinstream::readText(char* buffer, std::size_t size)
{
  if (size > 0)
    buffer[0] = '\0';
  short n = 0;
  *this >> n;
  if (fail())
    return *this;
  // The terminator needs a byte too, so with size 8 the longest accepted text has 7 characters. On
  // refusal the text's bytes remain unread, and failbit stops later reads from taking them for the
  // next value.
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    setstate(std::ios_base::failbit);
    return *this;
  }
  if (readBytes(buffer, static_cast<std::size_t>(n)))
    buffer[n] = '\0';
  else
    buffer[0] = '\0';
  return *this;
}

// Gives the caller a new array to release with delete[]; whatever *text pointed to before is not
// freed. A failed read still hands over an empty string.
iBinstream& iBinstream::operator>>(char** text)
{
  short n = 0;
  *this >> n;
  // A negative length is treated like a failed read, before it can be used as an array size.
  if (fail() || n < 0) {
    setstate(std::ios_base::failbit);
    *text = new char[1]{'\0'};
    return *this;
  }
  // A socket's buffer throws on a short read: the text is not lost then.
  std::unique_ptr<char[]> s(new char[static_cast<std::size_t>(n) + 1]);
  if (readBytes(s.get(), static_cast<std::size_t>(n)))
    s[n] = '\0';
  else
    s[0] = '\0';
  *text = s.release();
  return *this;
}

// Returning the binary stream, not the base class, keeps the next >> in a chain on the binary
// readers. The two overloads below do the same for the other kinds of manipulator.
iBinstream& iBinstream::operator>>(std::ios& (*manip)(std::ios&))
{
  manip(*this);
  return *this;
}

iBinstream& iBinstream::operator>>(std::ios_base& (*manip)(std::ios_base&))
{
  manip(*this);
  return *this;
}

iBinstream& iBinstream::operator>>(std::istream& (*manip)(std::istream&))
{
  manip(*this);
  return *this;
}

// ---- output ---------------------------------------------------------------

bool oBinstream::writeBytes(const char* data, std::size_t n)
{
  std::streambuf* sb = rdbuf();
  if (sb == nullptr) {
    setstate(std::ios_base::badbit);
    return false;
  }
  // Once a write has failed nothing more is sent, so a record is never continued after a gap.
  if (!good()) {
    setstate(std::ios_base::failbit);
    return false;
  }
  if (n == 0)
    return true;
  // A partial write sets badbit, but the bytes already accepted by the buffer are not taken back.
  if (sb->sputn(data, static_cast<std::streamsize>(n)) != static_cast<std::streamsize>(n)) {
    setstate(std::ios_base::badbit);
    return false;
  }
  return true;
}

oBinstream& oBinstream::operator<<(char c)
{
  // The char widened as a signed 8-bit value: 'A' is 00 41, 0xE9 is FF E9.
  std::int16_t wide = static_cast<signed char>(c);
  unsigned char b[2];
  putBE(b, static_cast<std::uint16_t>(wide), 2);
  writeBytes(reinterpret_cast<char*>(b), 2);
  return *this;
}

// The unsigned cast keeps the two's complement bits: -2 is written as FF FE.
oBinstream& oBinstream::operator<<(short v)
{
  unsigned char b[2];
  putBE(b, static_cast<std::uint16_t>(v), 2);
  writeBytes(reinterpret_cast<char*>(b), 2);
  return *this;
}

oBinstream& oBinstream::operator<<(int v)
{
  unsigned char b[4];
  putBE(b, static_cast<std::uint32_t>(v), 4);
  writeBytes(reinterpret_cast<char*>(b), 4);
  return *this;
}

oBinstream& oBinstream::operator<<(long v)
{
  // The low 32 bits, the same bytes as an int.
  unsigned char b[4];
  putBE(b, static_cast<std::uint32_t>(static_cast<unsigned long>(v)), 4);
  writeBytes(reinterpret_cast<char*>(b), 4);
  return *this;
}

oBinstream& oBinstream::operator<<(float v)
{
  // The bits travel through an integer so that putBE can order them: 1.0 is written as 3F 80 00
  // 00.
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  unsigned char b[4];
  putBE(b, bits, 4);
  writeBytes(reinterpret_cast<char*>(b), 4);
  return *this;
}

// Writes a two-byte length and the characters, without a terminator: "AB" is 00 02 41 42.
oBinstream& oBinstream::operator<<(const char* text)
{
  std::size_t n = std::strlen(text);
  // Text over the limit is refused before anything is written. The limit must fit a positive
  // short, since the readers reject negative lengths.
  if (n > kBinTextMax) {
    setstate(std::ios_base::failbit);
    return *this;
  }
  *this << static_cast<short>(n);
  // If the length could not be written, the stream is no longer good and this writes nothing.
  writeBytes(text, n);
  return *this;
}

oBinstream& oBinstream::operator<<(std::ios& (*manip)(std::ios&))
{
  manip(*this);
  return *this;
}

oBinstream& oBinstream::operator<<(std::ios_base& (*manip)(std::ios_base&))
{
  manip(*this);
  return *this;
}

// std::endl adds a single raw newline byte here, not the two-byte form of a char, since it
// bypasses the operators above.
oBinstream& oBinstream::operator<<(std::ostream& (*manip)(std::ostream&))
{
  manip(*this);
  return *this;
}

// ---- plain file -----------------------------------------------------------

namespace {
using FdFileBuf = __gnu_cxx::stdio_filebuf<char>;
}

// Returns an open buffer owned by the caller, or null when the mode asks for no writing or a
// system call fails.
std::unique_ptr<std::filebuf> openOutputFile(const char* name, int mode)
{
  if (name == nullptr || !(mode & (binmode::out | binmode::app)))
    return nullptr;
  // The file is opened here rather than by std::filebuf so that a new file gets 0664.
  int flags = O_CLOEXEC;
  // Append is tested first and wins over the other modes: the file is created if needed and never
  // truncated. Plain output empties an existing file, while in|out requires that it exists.
  if (mode & binmode::app)
    flags |= O_WRONLY | O_CREAT | O_APPEND;
  else if (mode & binmode::in)
    flags |= O_RDWR; // in|out updates an existing file, as the host library does
  else
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
  int fd;
  // An open interrupted by a signal is tried again; any other error ends the loop.
  do
    fd = ::open(name, flags, 0664);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return nullptr;
  if ((mode & binmode::ate) && ::lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    return nullptr;
  }
  std::ios_base::openmode om = binmode::toOpenMode(mode) | std::ios_base::binary;
  // The descriptor is already at the end if that was asked for, so the buffer is not asked to seek
  // again.
  om &= ~std::ios_base::ate;
  auto fb = std::make_unique<FdFileBuf>(fd, om);
  // Once open, the buffer owns the descriptor and closes it. Only if it did not take the
  // descriptor must it be closed here.
  if (!fb->is_open()) {
    ::close(fd);
    return nullptr;
  }
  return fb;
}

// There is no buffer yet, so writes fail until open() succeeds.
ofBinstream::ofBinstream() : oBinstream(nullptr) {}

ofBinstream::ofBinstream(const char* name, int mode) : oBinstream(nullptr)
{
  open(name, mode);
}

// A failure while the last bytes are flushed here goes unseen; call close() first and check the
// state to notice it.
ofBinstream::~ofBinstream()
{
  close();
}

bool ofBinstream::is_open() const
{
  return mFile && mFile->is_open();
}

// Opening while a file is already open fails with badbit and leaves that file attached.
void ofBinstream::open(const char* name, int mode)
{
  clear();
  std::unique_ptr<std::filebuf> fb;
  if (!is_open())
    fb = openOutputFile(name, mode);
  if (!fb) {
    setstate(std::ios_base::badbit);
    return;
  }
  // Attaching a buffer also resets the stream state to good. It is done before mFile is replaced,
  // so that after a close and reopen the stream does not point to the buffer being destroyed.
  rdbuf(fb.get());
  mFile = std::move(fb);
}

void ofBinstream::close()
{
  if (!is_open())
    return;
  // Closing writes out what is still buffered, so a full disk may show only here. The closed
  // buffer stays attached, and a second close() does nothing.
  if (mFile->close() == nullptr)
    setstate(std::ios_base::failbit);
}
