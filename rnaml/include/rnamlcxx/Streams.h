// The input and output streams of namespace rnaml: file, gzip and print streams, each
// holding one dtdkit stream record.
//
// A stream owns its record and frees it when destroyed; destruction never closes a file
// (a gzip output stream excepted, which finishes its compressed data: see below). A
// stream whose record could not be made (a path that cannot be opened, a bad descriptor,
// a refused gzip stream) still exists and answers every operation as dtdkit does for a
// missing stream: getEOS, getError, flush and close true, read and write -1, nothing
// read or written; its getErrorString gives the cause of the failure (the errno of the
// failed open), or the text for an invalid argument when there was none. Results: getEOS
// and getError are true when the end is reached or an error is set; flush and close are
// true when they FAILED. Nothing throws.
#ifndef RNAMLCXX_STREAMS_H
#define RNAMLCXX_STREAMS_H

#include "dtdkit/dtdkit.h"

#include <stdio.h>

namespace rnaml {

class InputStream {
public:
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  virtual ~InputStream() = default;

  virtual dtdkitINPUTSTREAM* getCStructure() const = 0;
  // Replaces the record held; the one held before is neither freed nor closed.
  virtual void setCStructure(dtdkitINPUTSTREAM* stream) = 0;
  virtual bool getEOS() const = 0;
  virtual bool getError() const = 0;
  // Not to be freed.
  virtual const char* getErrorString() const = 0;
  // The next byte (0 to 255), -1 at the end or on an error.
  virtual int read() = 0;
  // Bytes stored, 0 at the end, -1 on an error.
  virtual int read(void* buffer, int length) = 0;
  // True when closing failed (or there was nothing to close); false when already closed.
  virtual bool close() = 0;

protected:
  InputStream() = default;
  static int openErrorOf(const InputStream& s) { return s.mOpenError; }
  // The errno of the failed making of the record; 0 when there was none.
  int mOpenError = 0;
};

class FileInputStream : public InputStream {
public:
  // Over an open file (not tested, not positioned).
  explicit FileInputStream(FILE* file);
  // fopen(path, "r").
  explicit FileInputStream(const char* path);
  // fdopen(descriptor, "r").
  explicit FileInputStream(int descriptor);
  // Frees the record; the file stays open.
  ~FileInputStream() override;

  int getFD() const;
  dtdkitINPUTSTREAM* getCStructure() const override { return mStream; }
  void setCStructure(dtdkitINPUTSTREAM* stream) override { mStream = stream; }
  bool getEOS() const override;
  bool getError() const override;
  const char* getErrorString() const override;
  int read() override;
  int read(void* buffer, int length) override;
  bool close() override;

private:
  dtdkitINPUTSTREAM* mStream;
};

// Reads gzip data decompressed and any other data unchanged.
class GZIPInputStream : public InputStream {
public:
  // gzdopen(descriptor, "rb").
  explicit GZIPInputStream(int descriptor);
  // Takes over the descriptor of the file stream, which is deleted (its FILE neither read
  // further nor closed; close() of this stream closes the descriptor). When no gzip stream
  // can be made on it (the file stream holds no file, say), this stream holds none and the
  // file stream stays the caller's. Null: holds none.
  explicit GZIPInputStream(FileInputStream* file);
  // Frees the record; the descriptor stays open.
  ~GZIPInputStream() override;

  dtdkitINPUTSTREAM* getCStructure() const override { return mStream; }
  void setCStructure(dtdkitINPUTSTREAM* stream) override { mStream = stream; }
  bool getEOS() const override;
  bool getError() const override;
  const char* getErrorString() const override;
  int read() override;
  int read(void* buffer, int length) override;
  bool close() override;

private:
  dtdkitINPUTSTREAM* mStream;
};

// Any dtdkit output stream record: its operations act by the record's kind.
class OutputStream {
public:
  // Adopts the record.
  explicit OutputStream(dtdkitOUTPUTSTREAM* stream);
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  // Frees the record (a print stream's with the record it holds); nothing is closed.
  virtual ~OutputStream();

  virtual bool getEOS() const;
  virtual bool getError() const;
  // Not to be freed.
  virtual const char* getErrorString() const;
  // True on failure. A print stream flushes the stream it holds; a gzip stream makes a
  // zlib sync flush.
  virtual bool flush();
  // The byte written, or -1.
  virtual int write(int byte);
  // The count written, or -1.
  virtual int write(const void* data, int length);
  // True on failure; false when already closed. A print stream closes what it holds.
  virtual bool close();

  dtdkitOUTPUTSTREAM* getCStructure() const { return mStream; }
  // Replaces the record held; the one held before is neither freed nor closed.
  void setCStructure(dtdkitOUTPUTSTREAM* stream) { mStream = stream; }

protected:
  static int openErrorOf(const OutputStream& s) { return s.mOpenError; }
  // The errno of the failed making of the record; 0 when there was none.
  int mOpenError = 0;

private:
  dtdkitOUTPUTSTREAM* mStream;
};

class FileOutputStream : public OutputStream {
public:
  // Over an open file.
  explicit FileOutputStream(FILE* file);
  // fopen(path, "w"): created or truncated.
  explicit FileOutputStream(const char* path);
  // fdopen(descriptor, "w").
  explicit FileOutputStream(int descriptor);
  ~FileOutputStream() override = default;

  int getFD() const;
};

class GZIPOutputStream : public OutputStream {
public:
  // Takes over the file stream's descriptor (gzdopen "wb"); the file stream is deleted in
  // any case (its FILE is not closed when the take-over succeeds, and closed when it
  // fails, this stream then holding none). Null: holds none, nothing deleted.
  explicit GZIPOutputStream(FileOutputStream* file);
  // gzdopen(descriptor, "wb"), zlib's default compression level.
  explicit GZIPOutputStream(int descriptor);
  // Closes a stream still open, so that the compressed data is complete, then frees it.
  ~GZIPOutputStream() override;
};

class PrintStream : public OutputStream {
public:
  // Takes over the stream: the print stream holds the stream's record and frees it with
  // its own; the stream object is deleted. Null: holds none.
  explicit PrintStream(OutputStream* out);
  ~PrintStream() override = default;

  void print(char c);
  // Nothing for null.
  void print(const char* text);
  // "%f" of the value widened to double.
  void print(float value);
  void print(double value);
  void print(int value);
  void print(unsigned int value);
  void print(long value);
  void println();
};

} // namespace rnaml

#endif
