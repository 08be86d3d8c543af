// What ffexport and ffimport share: the correspondence file, bounded word reading, checked
// output files and the common messages.
#include "leapfiles.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace leap {

namespace {
bool isBlank(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

WordRead readWord(std::istream& is, char* buf, unsigned* line)
{
  buf[0] = '\0';
  std::streambuf* sb = is.rdbuf();
  if (!is.good() || sb == nullptr) {
    is.setstate(std::ios::failbit);
    return WordRead::End;
  }
  typedef std::char_traits<char> traits;
  int c = sb->sgetc();
  while (c != traits::eof() && isBlank(c)) {
    if (c == '\n' && line != nullptr)
      ++*line;
    c = sb->snextc();
  }
  unsigned n = 0;
  while (c != traits::eof() && !isBlank(c)) {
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
}

WordRead readWordPair(std::istream& is, char* first, char* second)
{
  WordRead r = readWord(is, first);
  if (r != WordRead::Ok)
    return r;
  return readWord(is, second);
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
  mFile = nullptr;
  return ok;
}

StagedOutput::StagedOutput(const char* target) : mTarget(target)
{
  struct stat st;
  if (::stat(target, &st) == 0 && !S_ISREG(st.st_mode))
    return;
  mTemp.reset(new TemporaryFile(target));
  mReady = mTemp->IsOpen();
}

void writeCorrespLine(OutputFile& file, const CResId& before, const CResId& after)
{
  file.print("%s   %s\n", static_cast<const char*>(before), static_cast<const char*>(after));
}

bool readCorrespondence(std::istream& is, std::map<CResId, CResId>& map)
{
  char before[kWordSize];
  char after[kWordSize];
  for (;;) {
    switch (readWordPair(is, before, after)) {
    case WordRead::Ok:
      map[CResId(after)] = CResId(before);
      break;
    case WordRead::End:
      return true;
    case WordRead::TooLong:
      return false;
    }
  }
}

} // namespace leap
