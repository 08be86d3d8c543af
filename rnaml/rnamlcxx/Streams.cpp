// The wrapper streams over dtdkit's file, gzip and print stream records.
#include "rnamlcxx/Streams.h"

#include <errno.h>
#include <string.h>

namespace rnaml {

namespace {

// The record a constructor got, and the errno of its failure when it got none.
template <class R> R* made(R* record, int& openError)
{
  // errno is read before anything else can change it. With no record and errno at ENOENT,
  // openError becomes ENOENT; with errno still 0 it becomes EINVAL, so a failure never looks like
  // success. When there is a record, openError is left alone.
  int cause = errno;
  if (record == nullptr)
    openError = cause != 0 ? cause : EINVAL;
  return record;
}

// The error text of a stream: dtdkit's, or for a stream that holds no record the cause of
// its failure.
const char* errorText(const void* record, int openError, const char* dtdkitText)
{
  // The dtdkit text is used whenever a record exists, and also when there is none but no cause was
  // noted, as after a null argument.
  return record == nullptr && openError != 0 ? strerror(openError) : dtdkitText;
}

} // namespace

// ------------------------------------------------------------------ file input

FileInputStream::FileInputStream(FILE* file)
{
  // errno keeps old values across successful calls, so it is cleared first; otherwise made could
  // report the cause of some earlier failure.
  errno = 0;
  mStream = made(dtdkitnewFileInputStreamFILE(file), mOpenError);
}

FileInputStream::FileInputStream(const char* path)
{
  errno = 0;
  mStream = made(dtdkitnewFileInputStreamString(path), mOpenError);
}

FileInputStream::FileInputStream(int descriptor)
{
  errno = 0;
  mStream = made(dtdkitnewFileInputStreamFD(descriptor), mOpenError);
}

FileInputStream::~FileInputStream()
{
  // A constructor that got no record leaves mStream null, and then there is nothing to delete.
  if (mStream != nullptr)
    dtdkitdeleteFileInputStream(mStream);
}

int FileInputStream::getFD() const
{
  return dtdkitgetFileInputStreamFD(mStream);
}

bool FileInputStream::getEOS() const
{
  return dtdkitgetFileInputStreamEOS(mStream) != 0;
}

bool FileInputStream::getError() const
{
  return dtdkitgetFileInputStreamError(mStream) != 0;
}

const char* FileInputStream::getErrorString() const
{
  return errorText(mStream, mOpenError, dtdkitgetFileInputStreamErrorString(mStream));
}

int FileInputStream::read()
{
  return dtdkitreadFileInputStreamChar(mStream);
}

int FileInputStream::read(void* buffer, int length)
{
  return dtdkitreadFileInputStream(mStream, buffer, length);
}

bool FileInputStream::close()
{
  return dtdkitcloseFileInputStream(mStream) != 0;
}

// ------------------------------------------------------------------ gzip input

GZIPInputStream::GZIPInputStream(int descriptor)
{
  errno = 0;
  mStream = made(dtdkitnewGZIPInputStreamFD(descriptor), mOpenError);
}

// Takes over the file stream only on success, and then deletes it. On failure the caller still
// owns it: RnamlReader deletes the gzip wrapper and goes on reading plain text from the same file
// stream. A null argument leaves this stream without a record.
GZIPInputStream::GZIPInputStream(FileInputStream* file) : mStream(nullptr)
{
  if (file == nullptr)
    return;
  errno = 0;
  // If the file stream itself never opened, the cause noted here is only a consequence of that.
  // The file's own error then replaces it below, so a missing path is still reported as ENOENT.
  mStream = made(dtdkitnewGZIPInputStreamFD(file->getFD()), mOpenError);
  if (mStream != nullptr)
    delete file;
  else if (file->getCStructure() == nullptr && openErrorOf(*file) != 0)
    mOpenError = openErrorOf(*file);
}

GZIPInputStream::~GZIPInputStream()
{
  if (mStream != nullptr)
    dtdkitdeleteGZIPInputStream(mStream);
}

bool GZIPInputStream::getEOS() const
{
  return dtdkitgetGZIPInputStreamEOS(mStream) != 0;
}

bool GZIPInputStream::getError() const
{
  return dtdkitgetGZIPInputStreamError(mStream) != 0;
}

const char* GZIPInputStream::getErrorString() const
{
  return errorText(mStream, mOpenError, dtdkitgetGZIPInputStreamErrorString(mStream));
}

int GZIPInputStream::read()
{
  return dtdkitreadGZIPInputStreamChar(mStream);
}

int GZIPInputStream::read(void* buffer, int length)
{
  return dtdkitreadGZIPInputStream(mStream, buffer, length);
}

bool GZIPInputStream::close()
{
  return dtdkitcloseGZIPInputStream(mStream) != 0;
}

// ------------------------------------------------------------------ output

OutputStream::OutputStream(dtdkitOUTPUTSTREAM* stream) : mStream(stream) {}

// Also runs for the derived streams. The pointer is null when opening failed or when another
// stream took the record over and cleared it here.
OutputStream::~OutputStream()
{
  if (mStream != nullptr)
    dtdkitdeleteOutputStream(mStream);
}

bool OutputStream::getEOS() const
{
  return dtdkitgetOutputStreamEOS(mStream) != 0;
}

bool OutputStream::getError() const
{
  return dtdkitgetOutputStreamError(mStream) != 0;
}

const char* OutputStream::getErrorString() const
{
  return errorText(mStream, mOpenError, dtdkitgetOutputStreamErrorString(mStream));
}

bool OutputStream::flush()
{
  return dtdkitflushOutputStream(mStream) != 0;
}

int OutputStream::write(int byte)
{
  return dtdkitwriteOutputStreamChar(mStream, byte);
}

int OutputStream::write(const void* data, int length)
{
  return dtdkitwriteOutputStream(mStream, data, length);
}

// True stands for a nonzero result, which RnamlWriter's destructor logs as an error.
bool OutputStream::close()
{
  return dtdkitcloseOutputStream(mStream) != 0;
}

// The base is built with null first, because mOpenError is its member and has to exist before made
// can write to it. The record is put in afterwards.
FileOutputStream::FileOutputStream(FILE* file) : OutputStream(nullptr)
{
  errno = 0;
  setCStructure(made(dtdkitnewFileOutputStreamFILE(file), mOpenError));
}

FileOutputStream::FileOutputStream(const char* path) : OutputStream(nullptr)
{
  errno = 0;
  setCStructure(made(dtdkitnewFileOutputStreamString(path), mOpenError));
}

FileOutputStream::FileOutputStream(int descriptor) : OutputStream(nullptr)
{
  errno = 0;
  setCStructure(made(dtdkitnewFileOutputStreamFD(descriptor), mOpenError));
}

int FileOutputStream::getFD() const
{
  return dtdkitgetFileOutputStreamFD(getCStructure());
}

// Unlike the gzip input stream, this one takes the file stream in every case, so the caller must
// not use or delete it after the call. Only a null argument returns early.
GZIPOutputStream::GZIPOutputStream(FileOutputStream* file) : OutputStream(nullptr)
{
  if (file == nullptr)
    return;
  errno = 0;
  dtdkitOUTPUTSTREAM* gzip = made(dtdkitnewGZIPOutputStream(file->getCStructure()), mOpenError);
  if (gzip != nullptr) {
    // dtdkit freed the file stream's record; the descriptor is the gzip stream's now.
    setCStructure(gzip);
    // Clearing the pointer keeps the delete below from freeing the same record a second time.
    file->setCStructure(nullptr);
  } else if (file->getCStructure() == nullptr) {
    // The file stream never opened, so its own cause tells more than the one just noted for the
    // gzip stream.
    if (openErrorOf(*file) != 0)
      mOpenError = openErrorOf(*file);
  } else {
    // Nobody could reach the file any more: it is closed, not left open.
    file->close();
  }
  delete file;
}

GZIPOutputStream::GZIPOutputStream(int descriptor) : OutputStream(nullptr)
{
  errno = 0;
  setCStructure(made(dtdkitnewGZIPOutputStreamFD(descriptor), mOpenError));
}

// The derived destructor runs before the base one, so the gzip stream is closed while its record
// still exists; OutputStream's destructor deletes the record afterwards.
GZIPOutputStream::~GZIPOutputStream()
{
  if (dtdkitisGZIPOutputStream(getCStructure()))
    dtdkitcloseGZIPOutputStream(getCStructure());
}

// Takes over the given stream whether or not the print stream can be made. On failure a record
// still held by that stream is deleted along with it.
PrintStream::PrintStream(OutputStream* out) : OutputStream(nullptr)
{
  if (out == nullptr)
    return;
  errno = 0;
  dtdkitOUTPUTSTREAM* print = made(dtdkitnewPrintStream(out->getCStructure()), mOpenError);
  if (print != nullptr) {
    setCStructure(print);
    // The record now belongs to the print stream, so the wrapper must let go of it before it is
    // deleted.
    out->setCStructure(nullptr);
  } else if (out->getCStructure() == nullptr && openErrorOf(*out) != 0) {
    // The first failure is passed on: if a path failed with ENOENT and the print stream then
    // failed with EINVAL, getErrorString reports ENOENT.
    mOpenError = openErrorOf(*out);
  }
  delete out;
}

void PrintStream::print(char c)
{
  // Where char is signed, the byte 0xE9 would arrive as -23; the cast makes it 233.
  dtdkitprintPrintStreamChar(getCStructure(), static_cast<unsigned char>(c));
}

// A null text prints nothing.
void PrintStream::print(const char* text)
{
  if (text != nullptr)
    dtdkitprintPrintStreamString(getCStructure(), text);
}

void PrintStream::print(float value)
{
  dtdkitprintPrintStreamFloat(getCStructure(), value);
}

void PrintStream::print(double value)
{
  dtdkitprintPrintStreamDouble(getCStructure(), value);
}

void PrintStream::print(int value)
{
  dtdkitprintPrintStreamInt(getCStructure(), value);
}

void PrintStream::print(unsigned int value)
{
  dtdkitprintPrintStreamUnsignedInt(getCStructure(), value);
}

void PrintStream::print(long value)
{
  dtdkitprintPrintStreamLong(getCStructure(), value);
}

void PrintStream::println()
{
  dtdkitprintPrintStreamLn(getCStructure());
}

} // namespace rnaml
