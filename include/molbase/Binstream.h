// The portable binary encoding: big-endian primitives over text streams, and its plain-file form.
#ifndef MOLBASE_BINSTREAM_H
#define MOLBASE_BINSTREAM_H

#include <cstddef>
#include <fstream>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>

// The library's own open-mode numbers. Callers and stored settings use these values, which
// differ from the host library's std::ios_base bits; every file stream translates them. The
// file streams also accept a std::ios_base::openmode, so both spellings are safe.
namespace binmode {
constexpr int in = 1;
constexpr int out = 2;
constexpr int ate = 4;
constexpr int app = 8;

std::ios_base::openmode toOpenMode(int mode);
int fromOpenMode(std::ios_base::openmode mode);
} // namespace binmode

// Longest text the encoding can carry: its length travels as a signed 16-bit value.
constexpr std::size_t kBinTextMax = 32767;

template <class P>
constexpr bool isCharPointer =
    std::is_pointer_v<std::remove_reference_t<P>> &&
    (std::is_same_v<std::remove_pointer_t<std::remove_reference_t<P>>, char> ||
     std::is_same_v<std::remove_pointer_t<std::remove_reference_t<P>>, signed char> ||
     std::is_same_v<std::remove_pointer_t<std::remove_reference_t<P>>, unsigned char>);

// Binary input. Every primitive reads its fixed number of bytes straight from the buffer; a
// short read sets eof and fail and leaves the destination untouched, so a caller that tests
// the stream never sees a half-read value. Exceptions of the buffer (socket errors) propagate.
class iBinstream : public std::istream {
public:
  explicit iBinstream(std::streambuf* sb) : std::istream(sb) {}
  ~iBinstream() override = default;

  virtual void close() {}

  iBinstream& operator>>(char& c);
  iBinstream& operator>>(short& v);
  iBinstream& operator>>(int& v);
  iBinstream& operator>>(long& v);
  iBinstream& operator>>(float& v);

  // A text into a fixed array: a stored length of N or more (or a negative one) fails the
  // read instead of overrunning the array, which then holds an empty text.
  template <std::size_t N> iBinstream& operator>>(char (&buffer)[N])
  {
    static_assert(N > 0, "a text needs room for its NUL");
    return readText(buffer, N);
  }
  // A text through a bare pointer carries no bound: use readText(buffer, size) instead.
  template <class P>
  std::enable_if_t<isCharPointer<P>, iBinstream&> operator>>(P&& buffer) = delete;
  // A text into a new array owned by the caller (release with delete[]). On failure the caller
  // still gets an array, holding the empty text.
  iBinstream& operator>>(char** text);
  // A text into buffer of `size` bytes: fails, leaving an empty text, when the stored length
  // is negative or does not leave room for the NUL.
  iBinstream& readText(char* buffer, std::size_t size);

  iBinstream& operator>>(std::ios& (*manip)(std::ios&));
  iBinstream& operator>>(std::ios_base& (*manip)(std::ios_base&));
  iBinstream& operator>>(std::istream& (*manip)(std::istream&));

  // These would fall through to the text extractors of the base stream.
  iBinstream& operator>>(signed char&) = delete;
  iBinstream& operator>>(unsigned char&) = delete;
  iBinstream& operator>>(std::string&) = delete;

  // Reads exactly n bytes; false (with eof and fail set) when fewer are there.
  bool readBytes(char* data, std::size_t n);
};

// Binary output. Every primitive writes its bytes straight to the buffer; a buffer that takes
// fewer sets the bad state.
class oBinstream : public std::ostream {
public:
  explicit oBinstream(std::streambuf* sb) : std::ostream(sb) {}
  ~oBinstream() override = default;

  virtual void close() {}

  oBinstream& operator<<(char c);
  oBinstream& operator<<(short v);
  oBinstream& operator<<(int v);
  oBinstream& operator<<(long v);
  oBinstream& operator<<(float v);
  // A NUL-terminated text: its length as a short, then its bytes. A text too long for the
  // length field writes nothing and sets the fail state rather than a wrong length.
  oBinstream& operator<<(const char* text);

  oBinstream& operator<<(std::ios& (*manip)(std::ios&));
  oBinstream& operator<<(std::ios_base& (*manip)(std::ios_base&));
  oBinstream& operator<<(std::ostream& (*manip)(std::ostream&));

  // These would fall through to the text inserters of the base stream.
  oBinstream& operator<<(bool) = delete;
  oBinstream& operator<<(signed char) = delete;
  oBinstream& operator<<(unsigned char) = delete;
  oBinstream& operator<<(const std::string&) = delete;

  bool writeBytes(const char* data, std::size_t n);
};

// Both sides on one buffer and one stream state.
class Binstream : public iBinstream, public oBinstream {
public:
  explicit Binstream(std::streambuf* sb) : iBinstream(sb), oBinstream(sb) {}
  ~Binstream() override = default;

  void close() override {}

  using iBinstream::operator>>;
  using oBinstream::operator<<;
};

// A plain file opened for output as every output file of the library is: a new file gets
// permissions 0664 (before the umask). Mode in the library's numbers (binmode); null when the
// file cannot be opened or the mode asks for no output.
std::unique_ptr<std::filebuf> openOutputFile(const char* name, int mode);

// Binary output to a plain file. A new file is created with permissions 0664 (before the
// umask). Constructed closed; the destructor flushes and closes.
class ofBinstream : public oBinstream {
public:
  ofBinstream();
  ofBinstream(const char* name, int mode = binmode::out);
  ~ofBinstream() override;

  // Mode in the library's numbers (binmode) or as a std::ios_base::openmode. A failure sets
  // the bad state.
  void open(const char* name, int mode = binmode::out);
  void open(const char* name, std::ios_base::openmode mode)
  {
    open(name, binmode::fromOpenMode(mode));
  }
  bool is_open() const;
  // A failing close sets the fail state.
  void close() override;

private:
  // Kept after close (closed), so that the stream keeps a buffer and its state.
  std::unique_ptr<std::filebuf> mFile;
};

#endif
