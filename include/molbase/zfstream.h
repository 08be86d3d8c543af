// Gzip file streams: a stream buffer over zlib's gzip file interface and the binary streams on it.
#ifndef MOLBASE_ZFSTREAM_H
#define MOLBASE_ZFSTREAM_H

#include "molbase/Binstream.h"

#include <ios>
#include <streambuf>

struct gzFile_s;

// Reads gzip or plain files (zlib passes non-gzip content through) and writes gzip files.
// Open for input or for output, never both; seeking is not supported. Modes are the library's
// numbers (binmode) or a std::ios_base::openmode.
class zfstreambuf : public std::streambuf {
public:
  zfstreambuf() = default;
  zfstreambuf(const zfstreambuf&) = delete;
  zfstreambuf& operator=(const zfstreambuf&) = delete;
  // Closes, compressing what the put area still holds.
  ~zfstreambuf() override;

  // Returns this, or null when already open, when mode asks for at-end or append, for input
  // and output together, or neither, or when the file cannot be opened. A new output file is
  // created with permissions 0664 (before the umask). level: zlib's 0 to 9, ignored on input.
  zfstreambuf* open(const char* name, int mode, int level);
  zfstreambuf* open(const char* name, std::ios_base::openmode mode, int level)
  {
    return open(name, binmode::fromOpenMode(mode), level);
  }
  // Flushes and closes; null when zlib reports an error. A closed buffer returns this.
  zfstreambuf* close();
  bool is_open() const { return mOpen; }

protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  int sync() override;

private:
  static constexpr int kPutBack = 4;
  static constexpr int kReadArea = 1024;
  static constexpr int kSize = kPutBack + kReadArea;

  // 4 chars of put-back room, then the read area. Writing uses the first kSize - 1 chars as
  // the put area, so the char handed to overflow always fits behind a full one.
  char mBuffer[kSize];
  gzFile_s* mFile = nullptr;
  bool mOpen = false;
  int mMode = 0;
};

// The stream base that owns one zfstreambuf; the gzip streams of the library derive from it.
class zfstreambase : virtual public std::ios {
public:
  zfstreambase() { init(&mBuf); }
  ~zfstreambase() override;

  // Clears the state, then opens; a failure sets the bad state.
  void open(const char* name, int mode, int level);
  void open(const char* name, std::ios_base::openmode mode, int level)
  {
    open(name, binmode::fromOpenMode(mode), level);
  }
  // A failing close sets the bad state; a stream that is not open is left as it is.
  void close();
  zfstreambuf* rdbuf() const { return const_cast<zfstreambuf*>(&mBuf); }

private:
  zfstreambuf mBuf;
};

// Binary input from a gzip or plain file.
class izfBinstream : public zfstreambase, public iBinstream {
public:
  izfBinstream() : iBinstream(zfstreambase::rdbuf()) {}
  izfBinstream(const char* name, int mode = binmode::in) : izfBinstream() { open(name, mode); }
  ~izfBinstream() override = default;

  void open(const char* name, int mode = binmode::in) { zfstreambase::open(name, mode, 1); }
  void open(const char* name, std::ios_base::openmode mode) { zfstreambase::open(name, mode, 1); }
  void close() override { zfstreambase::close(); }
  zfstreambuf* rdbuf() const { return zfstreambase::rdbuf(); }
};

// Binary output to a gzip file. The level comes before the mode here.
class ozfBinstream : public zfstreambase, public oBinstream {
public:
  ozfBinstream() : oBinstream(zfstreambase::rdbuf()) {}
  ozfBinstream(const char* name, int level = 1, int mode = binmode::out) : ozfBinstream()
  {
    open(name, level, mode);
  }
  ~ozfBinstream() override = default;

  void open(const char* name, int level = 1, int mode = binmode::out)
  {
    zfstreambase::open(name, mode, level);
  }
  void open(const char* name, int level, std::ios_base::openmode mode)
  {
    zfstreambase::open(name, mode, level);
  }
  void close() override { zfstreambase::close(); }
  zfstreambuf* rdbuf() const { return zfstreambase::rdbuf(); }
};

#endif
