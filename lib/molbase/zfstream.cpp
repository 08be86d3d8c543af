// The gzip file stream buffer and its stream base.
#include "molbase/zfstream.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Reads or writes a gzip file through zlib behind the standard stream buffer interface, in one
// direction per open. The same array serves as get area when reading, with put-back room in front,
// and as put area when writing. Reading refills it with decompressed data in underflow; writing
// collects characters until overflow or sync passes them to gzwrite. Closing flushes first and
// returns null on failure, which the stream base turns into badbit. Destruction closes too, so
// call close beforehand to learn of a late write error.
zfstreambuf::~zfstreambuf()
{
  close();
}

zfstreambuf* zfstreambuf::open(const char* name, int mode, int level)
{
  bool in = mode & binmode::in, out = mode & binmode::out;
  // in == out rejects both directions at once as well as neither.
  if (mOpen || name == nullptr || (mode & (binmode::ate | binmode::app)) || in == out)
    return nullptr;
  std::string zmode = in ? "rb" : "wb";
  zmode += std::to_string(level);
  // Opened here rather than by gzopen so that a new file gets 0664 and the descriptor is not
  // inherited by the programs that tessel starts.
  int flags = O_CLOEXEC | (in ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC);
  int fd;
  do
    fd = ::open(name, flags, 0664);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return nullptr;
  // On success zlib owns the descriptor and gzclose closes it; on failure it is still ours to
  // close.
  gzFile f = gzdopen(fd, zmode.c_str());
  if (f == nullptr) {
    ::close(fd);
    return nullptr;
  }
  mFile = f;
  mOpen = true;
  mMode = mode;
  setg(mBuffer + kPutBack, mBuffer + kPutBack, mBuffer + kPutBack);
  // One slot is held back so that overflow can store its character even when the area is full.
  if (out)
    setp(mBuffer, mBuffer + kSize - 1);
  else
    setp(nullptr, nullptr);
  return this;
}

zfstreambuf* zfstreambuf::close()
{
  if (!mOpen)
    return this;
  bool ok = sync() == 0;
  mOpen = false;
  // gzclose stands first in the condition so that it runs even after a failed flush.
  ok = gzclose(mFile) == Z_OK && ok;
  mFile = nullptr;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  return ok ? this : nullptr;
}

zfstreambuf::int_type zfstreambuf::overflow(int_type c)
{
  if (!mOpen || !(mMode & binmode::out))
    return traits_type::eof();
  // sync passes eof to flush without adding a character.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  int n = static_cast<int>(pptr() - pbase());
  if (n > 0 && gzwrite(mFile, pbase(), static_cast<unsigned>(n)) != n)
    return traits_type::eof();
  setp(mBuffer, mBuffer + kSize - 1);
  return 0;
}

zfstreambuf::int_type zfstreambuf::underflow()
{
  if (gptr() < egptr())
    return traits_type::to_int_type(*gptr());
  if (!mOpen || !(mMode & binmode::in))
    return traits_type::eof();
  // Keep up to 4 of the characters already read in front of the new ones, for put-back.
  int keep = static_cast<int>(gptr() - eback());
  if (keep > kPutBack)
    keep = kPutBack;
  std::memmove(mBuffer + kPutBack - keep, gptr() - keep, static_cast<size_t>(keep));
  // End of file (0) and a read error (-1) both end the input as eof.
  int got = gzread(mFile, mBuffer + kPutBack, kReadArea);
  if (got <= 0)
    return traits_type::eof();
  setg(mBuffer + kPutBack - keep, mBuffer + kPutBack, mBuffer + kPutBack + got);
  return traits_type::to_int_type(*gptr());
}

int zfstreambuf::sync()
{
  if (pptr() != nullptr && pptr() > pbase() &&
      traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()))
    return -1;
  return 0;
}

zfstreambase::~zfstreambase()
{
  close();
}

void zfstreambase::open(const char* name, int mode, int level)
{
  clear();
  if (mBuf.open(name, mode, level) == nullptr)
    setstate(std::ios_base::badbit);
}

void zfstreambase::close()
{
  if (mBuf.is_open() && mBuf.close() == nullptr)
    setstate(std::ios_base::badbit);
}
