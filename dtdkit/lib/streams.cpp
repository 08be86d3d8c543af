// File, gzip and print streams over stdio and zlib; failures are reported through errno.
#include "dtdkit/dtdkit.h"

#include "internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

// A stream record holds its handle in field 0 (NULL once closed) and, in field 1, the
// errno of its first failure. stdio keeps its own error flag, but zlib's Z_ERRNO only
// says "look at errno", which later calls overwrite, and a closed handle has no state at
// all; the kept number makes sure a failed write is never reported as success.

namespace {

// These accessors test nothing, so callers check the kind first: field 0 is a FILE in a file
// stream, a gzFile in a gzip stream and another record in a print stream.
FILE* fileOf(const dtdkitOBJECT* s)
{
  return static_cast<FILE*>(s->field[0].handle);
}
gzFile gzOf(const dtdkitOBJECT* s)
{
  return static_cast<gzFile>(s->field[0].handle);
}
dtdkitOBJECT* targetOf(const dtdkitOBJECT* s)
{
  return s->field[0].record;
}
int failureOf(const dtdkitOBJECT* s)
{
  return static_cast<int>(s->field[1].number);
}

// Answer to an argument that cannot be used, such as a record of another kind or a negative
// length. It leaves the record alone, since s may not be a stream at all, so only errno carries
// the reason. Pointer functions write wrongKind(0), nullptr: the comma keeps the errno side effect
// and drops the int.
int wrongKind(int result)
{
  errno = EINVAL;
  return result;
}

// The first failure wins: with ENOSPC already in field 1, a later EBADF changes nothing. An err of
// 0 becomes EIO, because a stored 0 would read as no failure.
void noteFailure(dtdkitOBJECT* s, int err)
{
  if (s->field[1].number == 0)
    s->field[1].number = err != 0 ? err : EIO;
}

// The result of an operation tried on a closed stream.
int closedStream(dtdkitOBJECT* s, int result)
{
  // An earlier number survives this call while errno still becomes EBADF. A write after a failed
  // close therefore says EBADF through errno, and the error getter still gives the cause of the
  // failed close.
  noteFailure(s, EBADF);
  errno = EBADF;
  return result;
}

// Field 1 is not set here, so dtdkitAllocRecord has to deliver it as 0; any other value would make
// noteFailure ignore the first real failure.
dtdkitOBJECT* newStream(int kind, void* handle)
{
  dtdkitOBJECT* s = dtdkitAllocRecord(kind);
  if (s == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  s->field[0].handle = handle;
  return s;
}

// Frees a record whose file could not be opened, keeping the opener's errno.
dtdkitOBJECT* discard(dtdkitOBJECT* s)
{
  int err = errno;
  dtdkitFreeRecord(s);
  errno = err;
  return nullptr;
}

// The record is allocated before the file is opened. If memory runs out, no FILE is left to clean
// up, and mode "w" has not yet emptied an existing file. A null path is refused with EINVAL before
// fopen sees it.
dtdkitOBJECT* openFile(int kind, const char* path, const char* mode)
{
  if (path == nullptr)
    return wrongKind(0), nullptr;
  dtdkitOBJECT* s = newStream(kind, nullptr);
  if (s == nullptr)
    return nullptr;
  s->field[0].handle = fopen(path, mode);
  return s->field[0].handle != nullptr ? s : discard(s);
}

// fdopen does not close fd when it fails, so after a NULL result the descriptor is still the
// caller's. After success it belongs to the FILE, and closeFile closes both.
dtdkitOBJECT* openFD(int kind, int fd, const char* mode)
{
  dtdkitOBJECT* s = newStream(kind, nullptr);
  if (s == nullptr)
    return nullptr;
  s->field[0].handle = fdopen(fd, mode);
  return s->field[0].handle != nullptr ? s : discard(s);
}

// zlib accepts any descriptor but -1 and fails only later; a bad one is refused here.
dtdkitOBJECT* openGzip(int kind, int fd, const char* mode)
{
  dtdkitOBJECT* s = newStream(kind, nullptr);
  if (s == nullptr)
    return nullptr;
  // F_GETFD only reads the descriptor's flags, so it serves as a test without side effects. A
  // descriptor that is not open fails with EBADF, which discard hands on to the caller.
  if (fcntl(fd, F_GETFD) == -1)
    return discard(s);
  // gzdopen can return NULL without setting errno. Clearing it first separates a fresh error
  // number from a stale one, and a 0 that remains is reported as ENOMEM.
  errno = 0;
  s->field[0].handle = gzdopen(fd, mode);
  if (s->field[0].handle != nullptr)
    return s;
  if (errno == 0)
    errno = ENOMEM;
  return discard(s);
}

// Turns a file stream into a gzip stream on the same descriptor. On success fileStream is freed
// and must not be used again; on NULL it is still the caller's to close and delete. Bytes already
// in the FILE's buffer are not carried over, so convert before the first read or write.
dtdkitOBJECT* toGzip(dtdkitOBJECT* fileStream, int fileKind, int gzipKind, const char* mode)
{
  if (!dtdkitIsKind(fileStream, fileKind))
    return wrongKind(0), nullptr;
  if (fileOf(fileStream) == nullptr)
    return closedStream(fileStream, 0), nullptr;
  int fd = fileno(fileOf(fileStream));
  if (fd == -1)
    return nullptr;
  dtdkitOBJECT* s = openGzip(gzipKind, fd, mode);
  if (s == nullptr)
    return nullptr;
  // The descriptor now belongs to the gzip stream; the FILE is left unclosed on purpose.
  dtdkitFreeRecord(fileStream);
  return s;
}

// The error number of a gzip handle, Z_ERRNO turned into the errno it stands for.
int gzipError(dtdkitOBJECT* s)
{
  // After closeGzip there is no handle for gzerror to look at, so the kept number is the only
  // answer left.
  if (gzOf(s) == nullptr)
    return failureOf(s);
  int number = 0;
  gzerror(gzOf(s), &number);
  // If errno has gone back to 0 since the failure, the kept number stands in for it, and after
  // that EIO, so a handle in the Z_ERRNO state never yields 0.
  if (number == Z_ERRNO) {
    number = errno;
    if (number == 0)
      number = failureOf(s) != 0 ? failureOf(s) : EIO;
  }
  // Other zlib codes pass through unchanged, so a caller may get a negative code such as
  // Z_DATA_ERROR (-3) or a positive errno. When zlib reports no error, a failure kept earlier is
  // still returned.
  return number != 0 ? number : failureOf(s);
}

// Looks for the text in the same order as gzipError looks for the number. A message that comes
// from gzerror belongs to the handle, so it has to be used or copied before the stream is closed.
const char* gzipErrorString(dtdkitOBJECT* s)
{
  if (gzOf(s) == nullptr)
    return failureOf(s) != 0 ? strerror(failureOf(s)) : "";
  int number = 0;
  const char* message = gzerror(gzOf(s), &number);
  if (number == Z_ERRNO)
    return strerror(errno != 0 ? errno : gzipError(s));
  if (number == 0 && failureOf(s) != 0)
    return strerror(failureOf(s));
  return message;
}

// Compare the result with 0 rather than with errno names: ferror gives just a non-zero flag, while
// failureOf gives a real error number. The kept number answers for a closed handle and for a FILE
// whose flag is not set.
int fileError(const dtdkitOBJECT* s)
{
  int e = fileOf(s) != nullptr ? ferror(fileOf(s)) : 0;
  return e != 0 ? e : failureOf(s);
}

const char* fileErrorString(const dtdkitOBJECT* s)
{
  // The FILE remembers that it failed but not why, so the text is taken from the current errno.
  // Ask right after the failed call, before another library call changes errno.
  if (fileOf(s) != nullptr && ferror(fileOf(s)))
    return strerror(errno);
  return failureOf(s) != 0 ? strerror(failureOf(s)) : "";
}

// A second close returns 0 and records nothing, but the number noted by a failed first close stays
// readable.
int closeFile(dtdkitOBJECT* s)
{
  if (fileOf(s) == nullptr)
    return 0;
  int r = fclose(fileOf(s));
  // fclose gives up the FILE even when it fails, so the handle is cleared in both cases; using it
  // again would be undefined behaviour.
  s->field[0].handle = nullptr;
  // Buffered output is written during fclose, so a full disk may show up only here. Noting it
  // keeps the failure visible once the FILE is gone.
  if (r != 0)
    noteFailure(s, errno);
  return r;
}

int closeGzip(dtdkitOBJECT* s)
{
  if (gzOf(s) == nullptr)
    return 0;
  int r = gzclose(gzOf(s));
  s->field[0].handle = nullptr;
  // Only Z_ERRNO refers to errno. Another code, such as Z_BUF_ERROR after reading stopped inside a
  // gzip stream, is kept as EIO, while the caller still receives the zlib code itself.
  if (r != Z_OK)
    noteFailure(s, r == Z_ERRNO ? errno : EIO);
  return r;
}

} // namespace

// ------------------------------------------------------------------ constructors

dtdkitINPUTSTREAM* dtdkitnewFileInputStreamFILE(FILE* file)
{
  // The stream takes over the FILE, and closing the stream closes it. A null file is not refused:
  // the record then behaves like a closed stream, and reads give -1 with EBADF.
  return newStream(dtdkitKindFileInputStream, file);
}

dtdkitOUTPUTSTREAM* dtdkitnewFileOutputStreamFILE(FILE* file)
{
  return newStream(dtdkitKindFileOutputStream, file);
}

dtdkitINPUTSTREAM* dtdkitnewFileInputStreamString(const char* path)
{
  return openFile(dtdkitKindFileInputStream, path, "r");
}

dtdkitOUTPUTSTREAM* dtdkitnewFileOutputStreamString(const char* path)
{
  // Mode "w" empties an existing file as soon as it is opened, before anything is written.
  return openFile(dtdkitKindFileOutputStream, path, "w");
}

dtdkitINPUTSTREAM* dtdkitnewFileInputStreamFD(int fd)
{
  return openFD(dtdkitKindFileInputStream, fd, "r");
}

dtdkitOUTPUTSTREAM* dtdkitnewFileOutputStreamFD(int fd)
{
  return openFD(dtdkitKindFileOutputStream, fd, "w");
}

dtdkitINPUTSTREAM* dtdkitnewGZIPInputStreamFD(int fd)
{
  // zlib passes input without a gzip header through as plain bytes, so an uncompressed file can be
  // read here as well.
  return openGzip(dtdkitKindGZIPInputStream, fd, "rb");
}

dtdkitOUTPUTSTREAM* dtdkitnewGZIPOutputStreamFD(int fd)
{
  return openGzip(dtdkitKindGZIPOutputStream, fd, "wb");
}

dtdkitINPUTSTREAM* dtdkitnewGZIPInputStream(dtdkitINPUTSTREAM* fileStream)
{
  return toGzip(fileStream, dtdkitKindFileInputStream, dtdkitKindGZIPInputStream, "rb");
}

dtdkitOUTPUTSTREAM* dtdkitnewGZIPOutputStream(dtdkitOUTPUTSTREAM* fileStream)
{
  return toGzip(fileStream, dtdkitKindFileOutputStream, dtdkitKindGZIPOutputStream, "wb");
}

// The new stream refers to out instead of copying it, and dtdkitdeletePrintStream deletes both. If
// NULL is returned, out is untouched and still belongs to the caller.
dtdkitOUTPUTSTREAM* dtdkitnewPrintStream(dtdkitOUTPUTSTREAM* out)
{
  if (!dtdkitisOutputStream(out))
    return wrongKind(0), nullptr;
  // The target is stored through handle and read back through record in targetOf, so these two
  // members of a field must share their storage.
  return newStream(dtdkitKindPrintStream, out);
}

// ------------------------------------------------------------------ kind tests

int dtdkitisFileInputStream(dtdkitOBJECT* s)
{
  return dtdkitIsKind(s, dtdkitKindFileInputStream);
}
int dtdkitisGZIPInputStream(dtdkitOBJECT* s)
{
  return dtdkitIsKind(s, dtdkitKindGZIPInputStream);
}
int dtdkitisFileOutputStream(dtdkitOBJECT* s)
{
  return dtdkitIsKind(s, dtdkitKindFileOutputStream);
}
int dtdkitisGZIPOutputStream(dtdkitOBJECT* s)
{
  return dtdkitIsKind(s, dtdkitKindGZIPOutputStream);
}
int dtdkitisPrintStream(dtdkitOBJECT* s)
{
  return dtdkitIsKind(s, dtdkitKindPrintStream);
}
int dtdkitisInputStream(dtdkitOBJECT* s)
{
  return dtdkitisFileInputStream(s) || dtdkitisGZIPInputStream(s);
}
// Since print streams count as output, one may wrap another. Calls then pass from target to target
// until they reach a file or gzip stream.
int dtdkitisOutputStream(dtdkitOBJECT* s)
{
  return dtdkitisFileOutputStream(s) || dtdkitisGZIPOutputStream(s) || dtdkitisPrintStream(s);
}

// ------------------------------------------------------------------ file input

void dtdkitdeleteFileInputStream(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisFileInputStream(s)) {
    errno = EINVAL;
    return;
  }
  // Only the record goes; toGzip relies on dtdkitFreeRecord leaving the FILE open. Close the
  // stream first, or the FILE stays open with no stream left to close it through.
  dtdkitFreeRecord(s);
}

// The descriptor is only lent. Closing it directly would take it away from the FILE that still
// uses it.
int dtdkitgetFileInputStreamFD(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisFileInputStream(s))
    return wrongKind(-1);
  if (fileOf(s) == nullptr)
    return closedStream(s, -1);
  return fileno(fileOf(s));
}

// Gives -1 for a wrong kind and 1 for a closed stream, otherwise feof. feof turns true only after
// a read has run into the end: with a 3-byte file read by character, it is still 0 after the third
// read and non-zero after the fourth.
int dtdkitgetFileInputStreamEOS(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisFileInputStream(s))
    return wrongKind(-1);
  // A closed stream counts as ended so that a loop reading up to the end stops. The query also
  // notes EBADF in the record.
  if (fileOf(s) == nullptr)
    return closedStream(s, 1);
  return feof(fileOf(s));
}

// Bytes come back as 0 to 255, so the result must be held in an int. End of file and failure both
// give -1; the EOS and error functions tell them apart.
int dtdkitreadFileInputStreamChar(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisFileInputStream(s))
    return wrongKind(-1);
  if (fileOf(s) == nullptr)
    return closedStream(s, -1);
  return fgetc(fileOf(s));
}

int dtdkitreadFileInputStream(dtdkitINPUTSTREAM* s, void* buffer, int n)
{
  // n is tested before the cast to size_t, where -1 would become the largest possible size and let
  // fread run past the buffer.
  if (!dtdkitisFileInputStream(s) || n < 0)
    return wrongKind(-1);
  if (fileOf(s) == nullptr)
    return closedStream(s, -1);
  size_t count = fread(buffer, 1, static_cast<size_t>(n), fileOf(s));
  // Bytes already read take precedence over an error. If 100 are asked for and 40 arrive before a
  // failure, the caller gets 40, and -1 comes from a later call that reads nothing. Without an
  // error, 0 means the end or an n of 0.
  if (count > 0)
    return static_cast<int>(count);
  return ferror(fileOf(s)) ? -1 : 0;
}

int dtdkitcloseFileInputStream(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisFileInputStream(s))
    return wrongKind(-1);
  return closeFile(s);
}

int dtdkitgetFileInputStreamError(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisFileInputStream(s))
    return wrongKind(-1);
  return fileError(s);
}

const char* dtdkitgetFileInputStreamErrorString(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisFileInputStream(s))
    return wrongKind(0), strerror(EINVAL);
  return fileErrorString(s);
}

// ------------------------------------------------------------------ gzip input

void dtdkitdeleteGZIPInputStream(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisGZIPInputStream(s)) {
    errno = EINVAL;
    return;
  }
  dtdkitFreeRecord(s);
}

// Unlike the file version, this answers 1 for a record of the wrong kind as well, so a loop
// waiting for the end stops there too.
int dtdkitgetGZIPInputStreamEOS(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisGZIPInputStream(s))
    return wrongKind(1);
  if (gzOf(s) == nullptr)
    return closedStream(s, 1);
  return gzeof(gzOf(s));
}

int dtdkitreadGZIPInputStreamChar(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisGZIPInputStream(s))
    return wrongKind(-1);
  if (gzOf(s) == nullptr)
    return closedStream(s, -1);
  return gzgetc(gzOf(s));
}

// gzread already returns a count, 0 at the end and -1 on failure, so its result needs no mapping.
// The test for a negative n matters here too, since the cast would turn -1 into 4294967295 with a
// 32-bit unsigned.
int dtdkitreadGZIPInputStream(dtdkitINPUTSTREAM* s, void* buffer, int n)
{
  if (!dtdkitisGZIPInputStream(s) || n < 0)
    return wrongKind(-1);
  if (gzOf(s) == nullptr)
    return closedStream(s, -1);
  return gzread(gzOf(s), buffer, static_cast<unsigned>(n));
}

int dtdkitcloseGZIPInputStream(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisGZIPInputStream(s))
    return wrongKind(-1);
  return closeGzip(s);
}

int dtdkitgetGZIPInputStreamError(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisGZIPInputStream(s))
    return wrongKind(EINVAL);
  // Reaching the end of the input is reported as no error, whatever gzerror or field 1 holds. The
  // test needs an open handle; after a close, gzipError returns the kept number.
  if (gzOf(s) != nullptr && gzeof(gzOf(s)))
    return 0;
  return gzipError(s);
}

const char* dtdkitgetGZIPInputStreamErrorString(dtdkitINPUTSTREAM* s)
{
  if (!dtdkitisGZIPInputStream(s))
    return wrongKind(0), strerror(EINVAL);
  return gzipErrorString(s);
}

// ------------------------------------------------------------------ input dispatch

void dtdkitdeleteInputStream(dtdkitINPUTSTREAM* s)
{
  if (dtdkitisFileInputStream(s))
    dtdkitdeleteFileInputStream(s);
  else if (dtdkitisGZIPInputStream(s))
    dtdkitdeleteGZIPInputStream(s);
  else
    errno = EINVAL;
}

// The function for the matching kind tests the kind again, because it can also be called directly.
// The -1 below is reached only when s is neither kind of input stream.
int dtdkitgetInputStreamEOS(dtdkitINPUTSTREAM* s)
{
  if (dtdkitisFileInputStream(s))
    return dtdkitgetFileInputStreamEOS(s);
  if (dtdkitisGZIPInputStream(s))
    return dtdkitgetGZIPInputStreamEOS(s);
  return wrongKind(-1);
}

int dtdkitreadInputStreamChar(dtdkitINPUTSTREAM* s)
{
  if (dtdkitisFileInputStream(s))
    return dtdkitreadFileInputStreamChar(s);
  if (dtdkitisGZIPInputStream(s))
    return dtdkitreadGZIPInputStreamChar(s);
  return wrongKind(-1);
}

// n is passed on untested, since both targets refuse a negative value themselves.
int dtdkitreadInputStream(dtdkitINPUTSTREAM* s, void* buffer, int n)
{
  if (dtdkitisFileInputStream(s))
    return dtdkitreadFileInputStream(s, buffer, n);
  if (dtdkitisGZIPInputStream(s))
    return dtdkitreadGZIPInputStream(s, buffer, n);
  return wrongKind(-1);
}

int dtdkitcloseInputStream(dtdkitINPUTSTREAM* s)
{
  if (dtdkitisFileInputStream(s))
    return dtdkitcloseFileInputStream(s);
  if (dtdkitisGZIPInputStream(s))
    return dtdkitcloseGZIPInputStream(s);
  return wrongKind(-1);
}

int dtdkitgetInputStreamError(dtdkitINPUTSTREAM* s)
{
  if (dtdkitisFileInputStream(s))
    return dtdkitgetFileInputStreamError(s);
  if (dtdkitisGZIPInputStream(s))
    return dtdkitgetGZIPInputStreamError(s);
  return wrongKind(-1);
}

const char* dtdkitgetInputStreamErrorString(dtdkitINPUTSTREAM* s)
{
  if (dtdkitisFileInputStream(s))
    return dtdkitgetFileInputStreamErrorString(s);
  if (dtdkitisGZIPInputStream(s))
    return dtdkitgetGZIPInputStreamErrorString(s);
  return wrongKind(0), strerror(EINVAL);
}

// ------------------------------------------------------------------ file output

void dtdkitdeleteFileOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisFileOutputStream(s)) {
    errno = EINVAL;
    return;
  }
  // Bytes still in stdio's buffer reach the file at a flush or a close, not here, so an output
  // stream has to be closed before it is deleted.
  dtdkitFreeRecord(s);
}

int dtdkitgetFileOutputStreamFD(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisFileOutputStream(s))
    return wrongKind(-1);
  if (fileOf(s) == nullptr)
    return closedStream(s, -1);
  return fileno(fileOf(s));
}

int dtdkitgetFileOutputStreamEOS(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisFileOutputStream(s))
    return wrongKind(-1);
  if (fileOf(s) == nullptr)
    return closedStream(s, 1);
  return feof(fileOf(s));
}

// Writes usually stop in stdio's buffer, so the failure of an earlier write may first appear in
// this call. It hands the data to the system but does not force it onto the disk.
int dtdkitflushFileOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisFileOutputStream(s))
    return wrongKind(-1);
  if (fileOf(s) == nullptr)
    return closedStream(s, -1);
  int r = fflush(fileOf(s));
  if (r != 0)
    noteFailure(s, errno);
  return r;
}

// fputc writes c as an unsigned char and returns that value, so success gives 0 to 255 and cannot
// be mistaken for EOF.
int dtdkitwriteFileOutputStreamChar(dtdkitOUTPUTSTREAM* s, int c)
{
  if (!dtdkitisFileOutputStream(s))
    return wrongKind(-1);
  if (fileOf(s) == nullptr)
    return closedStream(s, -1);
  int r = fputc(c, fileOf(s));
  if (r == EOF)
    noteFailure(s, errno);
  return r;
}

int dtdkitwriteFileOutputStream(dtdkitOUTPUTSTREAM* s, const void* data, int n)
{
  if (!dtdkitisFileOutputStream(s) || n < 0)
    return wrongKind(-1);
  if (fileOf(s) == nullptr)
    return closedStream(s, -1);
  size_t count = fwrite(data, 1, static_cast<size_t>(n), fileOf(s));
  // A short write is noted even though its count is returned: with n of 100 and 60 bytes written,
  // the caller gets 60 and the error getter reports the failure. An n of 0 can never be short and
  // notes nothing.
  if (count < static_cast<size_t>(n))
    noteFailure(s, errno);
  if (count > 0)
    return static_cast<int>(count);
  return ferror(fileOf(s)) ? -1 : 0;
}

int dtdkitcloseFileOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisFileOutputStream(s))
    return wrongKind(-1);
  return closeFile(s);
}

int dtdkitgetFileOutputStreamError(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisFileOutputStream(s))
    return wrongKind(-1);
  return fileError(s);
}

const char* dtdkitgetFileOutputStreamErrorString(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisFileOutputStream(s))
    return wrongKind(0), strerror(EINVAL);
  return fileErrorString(s);
}

// ------------------------------------------------------------------ gzip output

void dtdkitdeleteGZIPOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisGZIPOutputStream(s)) {
    errno = EINVAL;
    return;
  }
  // gzclose writes the last compressed data and the gzip trailer, so a stream deleted without
  // being closed leaves an incomplete file.
  dtdkitFreeRecord(s);
}

int dtdkitgetGZIPOutputStreamEOS(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisGZIPOutputStream(s))
    return wrongKind(1);
  if (gzOf(s) == nullptr)
    return closedStream(s, 1);
  // gzeof is 0 for a handle opened for writing, so an open stream is not at its end.
  return gzeof(gzOf(s));
}

int dtdkitflushGZIPOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisGZIPOutputStream(s))
    return wrongKind(-1);
  if (gzOf(s) == nullptr)
    return closedStream(s, -1);
  // Z_SYNC_FLUSH writes out all pending data in a form a reader can decode up to this point while
  // the gzip stream goes on. Flushing often makes the compression worse.
  int r = gzflush(gzOf(s), Z_SYNC_FLUSH);
  if (r != Z_OK)
    noteFailure(s, r == Z_ERRNO ? errno : EIO);
  return r;
}

int dtdkitwriteGZIPOutputStreamChar(dtdkitOUTPUTSTREAM* s, int c)
{
  if (!dtdkitisGZIPOutputStream(s))
    return wrongKind(-1);
  if (gzOf(s) == nullptr)
    return closedStream(s, -1);
  int r = gzputc(gzOf(s), c);
  // errno may be 0 when zlib fails for a reason of its own, in which case noteFailure keeps EIO.
  if (r == -1)
    noteFailure(s, errno);
  return r;
}

int dtdkitwriteGZIPOutputStream(dtdkitOUTPUTSTREAM* s, const void* data, int n)
{
  if (!dtdkitisGZIPOutputStream(s) || n < 0)
    return wrongKind(-1);
  if (gzOf(s) == nullptr)
    return closedStream(s, -1);
  int r = gzwrite(gzOf(s), data, static_cast<unsigned>(n));
  if (r > 0)
    return r;
  // gzwrite returns 0 both for a failure and for an n of 0. Either way the caller gets -1, but
  // only a write that had bytes to deliver is noted as failed.
  if (n > 0)
    noteFailure(s, errno);
  return -1;
}

int dtdkitcloseGZIPOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisGZIPOutputStream(s))
    return wrongKind(-1);
  return closeGzip(s);
}

// There is no shortcut for the end of the stream as in the input version, so a noted write failure
// is always looked up.
int dtdkitgetGZIPOutputStreamError(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisGZIPOutputStream(s))
    return wrongKind(EINVAL);
  return gzipError(s);
}

const char* dtdkitgetGZIPOutputStreamErrorString(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisGZIPOutputStream(s))
    return wrongKind(0), strerror(EINVAL);
  return gzipErrorString(s);
}

// ------------------------------------------------------------------ print stream

void dtdkitdeletePrintStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisPrintStream(s)) {
    errno = EINVAL;
    return;
  }
  // The target goes first because its pointer is read from the record freed next. The caller must
  // not delete the wrapped stream separately.
  dtdkitdeleteOutputStream(targetOf(s));
  dtdkitFreeRecord(s);
}

int dtdkitgetPrintStreamEOS(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisPrintStream(s))
    return wrongKind(1);
  return dtdkitgetOutputStreamEOS(targetOf(s));
}

// A print stream has no buffer and no failure number of its own; flushing, closing and error
// queries all act on its target.
int dtdkitflushPrintStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisPrintStream(s))
    return wrongKind(-1);
  return dtdkitflushOutputStream(targetOf(s));
}

int dtdkitwritePrintStreamChar(dtdkitOUTPUTSTREAM* s, int c)
{
  if (!dtdkitisPrintStream(s))
    return wrongKind(-1);
  return dtdkitwriteOutputStreamChar(targetOf(s), c);
}

int dtdkitwritePrintStream(dtdkitOUTPUTSTREAM* s, const void* data, int n)
{
  if (!dtdkitisPrintStream(s))
    return wrongKind(-1);
  return dtdkitwriteOutputStream(targetOf(s), data, n);
}

// Closes the target but frees neither record, so the error can still be asked for afterwards and
// dtdkitdeletePrintStream is still needed.
int dtdkitclosePrintStream(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisPrintStream(s))
    return wrongKind(-1);
  return dtdkitcloseOutputStream(targetOf(s));
}

int dtdkitgetPrintStreamError(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisPrintStream(s))
    return wrongKind(EINVAL);
  return dtdkitgetOutputStreamError(targetOf(s));
}

const char* dtdkitgetPrintStreamErrorString(dtdkitOUTPUTSTREAM* s)
{
  if (!dtdkitisPrintStream(s))
    return wrongKind(0), strerror(EINVAL);
  return dtdkitgetOutputStreamErrorString(targetOf(s));
}

// ------------------------------------------------------------------ output dispatch

void dtdkitdeleteOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (dtdkitisFileOutputStream(s))
    dtdkitdeleteFileOutputStream(s);
  else if (dtdkitisGZIPOutputStream(s))
    dtdkitdeleteGZIPOutputStream(s);
  else if (dtdkitisPrintStream(s))
    dtdkitdeletePrintStream(s);
  else
    errno = EINVAL;
}

int dtdkitgetOutputStreamEOS(dtdkitOUTPUTSTREAM* s)
{
  if (dtdkitisFileOutputStream(s))
    return dtdkitgetFileOutputStreamEOS(s);
  if (dtdkitisGZIPOutputStream(s))
    return dtdkitgetGZIPOutputStreamEOS(s);
  if (dtdkitisPrintStream(s))
    return dtdkitgetPrintStreamEOS(s);
  return wrongKind(-1);
}

int dtdkitflushOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (dtdkitisFileOutputStream(s))
    return dtdkitflushFileOutputStream(s);
  if (dtdkitisGZIPOutputStream(s))
    return dtdkitflushGZIPOutputStream(s);
  if (dtdkitisPrintStream(s))
    return dtdkitflushPrintStream(s);
  return wrongKind(-1);
}

int dtdkitwriteOutputStreamChar(dtdkitOUTPUTSTREAM* s, int c)
{
  if (dtdkitisFileOutputStream(s))
    return dtdkitwriteFileOutputStreamChar(s, c);
  if (dtdkitisGZIPOutputStream(s))
    return dtdkitwriteGZIPOutputStreamChar(s, c);
  if (dtdkitisPrintStream(s))
    return dtdkitwritePrintStreamChar(s, c);
  return wrongKind(-1);
}

// The count returned may be smaller than n. A caller that needs everything written has to loop, as
// dtdkitprintPrintStreamString does.
int dtdkitwriteOutputStream(dtdkitOUTPUTSTREAM* s, const void* data, int n)
{
  if (dtdkitisFileOutputStream(s))
    return dtdkitwriteFileOutputStream(s, data, n);
  if (dtdkitisGZIPOutputStream(s))
    return dtdkitwriteGZIPOutputStream(s, data, n);
  if (dtdkitisPrintStream(s))
    return dtdkitwritePrintStream(s, data, n);
  return wrongKind(-1);
}

int dtdkitcloseOutputStream(dtdkitOUTPUTSTREAM* s)
{
  if (dtdkitisFileOutputStream(s))
    return dtdkitcloseFileOutputStream(s);
  if (dtdkitisGZIPOutputStream(s))
    return dtdkitcloseGZIPOutputStream(s);
  if (dtdkitisPrintStream(s))
    return dtdkitclosePrintStream(s);
  return wrongKind(-1);
}

// For a print stream this answers for the file or gzip stream at the end of the chain. Test
// against 0 only, since errno values, zlib codes, a bare ferror flag and -1 can all come back.
int dtdkitgetOutputStreamError(dtdkitOUTPUTSTREAM* s)
{
  if (dtdkitisFileOutputStream(s))
    return dtdkitgetFileOutputStreamError(s);
  if (dtdkitisGZIPOutputStream(s))
    return dtdkitgetGZIPOutputStreamError(s);
  if (dtdkitisPrintStream(s))
    return dtdkitgetPrintStreamError(s);
  return wrongKind(-1);
}

const char* dtdkitgetOutputStreamErrorString(dtdkitOUTPUTSTREAM* s)
{
  if (dtdkitisFileOutputStream(s))
    return dtdkitgetFileOutputStreamErrorString(s);
  if (dtdkitisGZIPOutputStream(s))
    return dtdkitgetGZIPOutputStreamErrorString(s);
  if (dtdkitisPrintStream(s))
    return dtdkitgetPrintStreamErrorString(s);
  return wrongKind(0), strerror(EINVAL);
}

// ------------------------------------------------------------------ formatted output

namespace {

// The attribute lets the compiler check the calls: the format is parameter 2 and its values start
// at parameter 3.
int printFormatted(dtdkitOUTPUTSTREAM* ps, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

int printFormatted(dtdkitOUTPUTSTREAM* ps, const char* format, ...)
{
  if (!dtdkitisPrintStream(ps))
    return wrongKind(-1);
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0)
    return -1;
  // vsnprintf returns the length it wanted, not what it stored. A result of 1500 is cut to 1023,
  // the characters in front of the terminator. The formats used below stay well under that: the
  // largest double with %f takes about 317 characters.
  if (n >= static_cast<int>(sizeof buffer))
    n = sizeof buffer - 1;
  return dtdkitwriteOutputStream(targetOf(ps), buffer, n);
}

} // namespace

int dtdkitprintPrintStreamChar(dtdkitOUTPUTSTREAM* ps, int c)
{
  if (!dtdkitisPrintStream(ps))
    return wrongKind(-1);
  // The cast brings c into the range 0 to 255: -23 becomes 233, the same byte, so a negative char
  // cannot come back looking like the failure value -1.
  return dtdkitwriteOutputStreamChar(targetOf(ps), static_cast<unsigned char>(c));
}

int dtdkitprintPrintStreamString(dtdkitOUTPUTSTREAM* ps, const char* s)
{
  if (!dtdkitisPrintStream(ps) || s == nullptr)
    return wrongKind(-1);
  size_t n = strlen(s);
  size_t total = 0;
  // Loops because a write may take fewer bytes than offered and can take at most INT_MAX. If 6 of
  // 10 bytes go out, the next round offers the 4 bytes from s + 6. An empty string makes no write
  // call and returns 0.
  while (total < n) {
    size_t left = n - total;
    int r = dtdkitwriteOutputStream(targetOf(ps), s + total, left > INT_MAX ? INT_MAX : int(left));
    // A result of 0 has to end the loop as well, or it would never finish. Parts written before
    // the failure are not reported.
    if (r <= 0)
      return -1;
    total += static_cast<size_t>(r);
  }
  // The whole string is out by now; only the returned count is capped to fit an int.
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

int dtdkitprintPrintStreamInt(dtdkitOUTPUTSTREAM* ps, int x)
{
  return printFormatted(ps, "%d", x);
}

int dtdkitprintPrintStreamUnsignedInt(dtdkitOUTPUTSTREAM* ps, unsigned x)
{
  return printFormatted(ps, "%u", x);
}

int dtdkitprintPrintStreamLong(dtdkitOUTPUTSTREAM* ps, long x)
{
  return printFormatted(ps, "%ld", x);
}

// %f gives six decimals and no exponent: 0.1 prints as 0.100000, and 0.0000001 as 0.000000.
int dtdkitprintPrintStreamDouble(dtdkitOUTPUTSTREAM* ps, double x)
{
  return printFormatted(ps, "%f", x);
}

int dtdkitprintPrintStreamFloat(dtdkitOUTPUTSTREAM* ps, float x)
{
  return dtdkitprintPrintStreamDouble(ps, static_cast<double>(x));
}

// Writes a plain line feed and does not flush.
int dtdkitprintPrintStreamLn(dtdkitOUTPUTSTREAM* ps)
{
  return dtdkitprintPrintStreamChar(ps, '\n');
}
