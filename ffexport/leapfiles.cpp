// What ffexport and ffimport share: the correspondence file, bounded word reading, checked
// output files and the common messages.
#include "leapfiles.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace leap {

namespace {
// The set is spelled out rather than left to isspace, so the locale cannot change where a word
// ends.
bool isBlank(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

WordRead readWord(std::istream& is, char* buf, unsigned* line)
{
  buf[0] = '\0';
  std::streambuf* sb = is.rdbuf();
  // A last word that ran into the end of the file left eofbit set, so the next call stops here
  // with buf empty.
  if (!is.good() || sb == nullptr) {
    is.setstate(std::ios::failbit);
    return WordRead::End;
  }
  typedef std::char_traits<char> traits;
  // The buffer is read directly, so what the file buffer throws on a read error (a
  // directory, a failing disk) comes here rather than to the stream.
  try {
    // Cleared so that the handler below can tell a reason left by the failed read from an older
    // one; if none was left, it reports EIO.
    errno = 0;
    int c = sb->sgetc();
    while (c != traits::eof() && isBlank(c)) {
      if (c == '\n' && line != nullptr)
        ++*line;
      c = sb->snextc();
    }
    unsigned n = 0;
    while (c != traits::eof() && !isBlank(c)) {
      if (c == '\0') {
        buf[n] = '\0';
        is.setstate(std::ios::failbit);
        return WordRead::Nul;
      }
      // Tested before storing: 255 characters still fit, with the terminator in buf[255], and a
      // 256th gives TooLong.
      if (n == kWordSize - 1) {
        buf[n] = '\0';
        return WordRead::TooLong;
      }
      buf[n++] = traits::to_char_type(c);
      c = sb->snextc();
    }
    buf[n] = '\0';
    if (c == traits::eof())
      is.setstate(std::ios::eofbit);
    if (n == 0) {
      is.setstate(std::ios::failbit);
      return WordRead::End;
    }
    return WordRead::Ok;
  } catch (const std::exception&) {
    if (errno == 0)
      errno = EIO;
    buf[0] = '\0';
    is.setstate(std::ios::badbit);
    return WordRead::Error;
  }
}

bool PairReader::next()
{
  // A refusal is final: after TooLong, another read would take the rest of the same word for a new
  // one.
  if (mStatus != WordRead::Ok)
    return false;
  mStatus = readWord(mIs, mFirst, &mLine);
  mFirstLine = mLine;
  if (mStatus == WordRead::Ok) {
    mStatus = readWord(mIs, mSecond, &mLine);
    mSecondLine = mLine;
    // A word without its partner is a damaged or unfinished list, not its end.
    mLone = mStatus == WordRead::End;
  }
  // Copied at once, since later library calls may change errno before report() uses it.
  if (mStatus == WordRead::Error)
    mError = errno;
  return mStatus == WordRead::Ok;
}

void PairReader::report(const char* program) const
{
  // Tested first because a lone word leaves mStatus at End, which no branch below covers; a normal
  // end prints nothing.
  if (mLone)
    std::cerr << program << ": Lone word \"" << mFirst << "\" at the end of \"" << mName
              << "\" (line " << mFirstLine << "): its words go in pairs" << std::endl;
  else if (mStatus == WordRead::TooLong)
    std::cerr << program << ": Word longer than " << kWordSize - 1 << " characters in \"" << mName
              << "\"" << std::endl;
  else if (mStatus == WordRead::Nul)
    std::cerr << program << ": NUL byte in a word of \"" << mName << "\" (line " << mLine << ")"
              << std::endl;
  else if (mStatus == WordRead::Error)
    std::cerr << program << ": Can't read file \"" << mName << "\": " << std::strerror(mError)
              << std::endl;
}

void printUnreadable(const char* source, const izfPdbstream& in)
{
  std::cerr << "ffexport"
            << "-"
            << "4.0"
            << ":" << source << ": ffexport: File " << in.GetName()
            << (in.IsDirectory() ? " is a directory, not a PDB file." : " not found.") << std::endl;
}

void printCantWrite(const char* program, const char* name, int error)
{
  std::cerr << program << ": Can't write file \"" << name << "\"";
  if (error != 0)
    std::cerr << ": " << std::strerror(error);
  std::cerr << std::endl;
}

OutputFile::~OutputFile()
{
  if (mFile)
    std::fclose(mFile);
}

bool OutputFile::open(const char* name)
{
  mError = 0;
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0664);
  if (fd < 0) {
    mError = errno;
    return false;
  }
  mFile = ::fdopen(fd, "w");
  if (mFile == nullptr) {
    mError = errno;
    ::close(fd);
    return false;
  }
  return true;
}

void OutputFile::print(const char* format, ...)
{
  if (mFile == nullptr)
    return;
  va_list args;
  va_start(args, format);
  errno = 0;
  // Only the first failure is kept, and EIO stands in for a missing reason, so mError is nonzero
  // after a failed write.
  if (std::vfprintf(mFile, format, args) < 0 && mError == 0)
    mError = errno ? errno : EIO;
  va_end(args);
}

bool OutputFile::close()
{
  if (mFile == nullptr)
    return false;
  bool ok = mError == 0;
  errno = 0;
  // Output that vfprintf accepted may still sit in the buffer, so a full disk can first show up
  // here or in fclose.
  if (std::fflush(mFile) != 0 || std::ferror(mFile)) {
    if (mError == 0)
      mError = errno ? errno : EIO;
    ok = false;
  }
  if (std::fclose(mFile) != 0) {
    if (mError == 0)
      mError = errno ? errno : EIO;
    ok = false;
  }
  // The stream is gone even when fclose fails; null keeps the destructor from closing it twice.
  mFile = nullptr;
  return ok;
}

void writeCorrespLine(OutputFile& file, const CResId& before, const CResId& after)
{
  file.print("%s   %s\n", static_cast<const char*>(before), static_cast<const char*>(after));
}

bool readCorrespondence(std::istream& is, std::map<CResId, CResId>& map, const char* program)
{
  PairReader pairs(is, kCorrespFile);
  // A line "x   y" gives map[y] = x, the reverse of the written order.
  while (pairs.next())
    map[CResId(pairs.second())] = CResId(pairs.first());
  if (pairs.refused()) {
    pairs.report(program);
    return false;
  }
  return true;
}

} // namespace leap
