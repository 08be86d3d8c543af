// The shells of the modelling script: CRepl runs a script file, CIRepl reads statements
// typed after a prompt through the input object CTslInputBuffer.
#ifndef TESSEL_CREPL_H
#define TESSEL_CREPL_H

#include "tesselscript/TslOwn.h"
#include "tesselscript/TslPStruct.h"
#include "tesselscript/TslScanner.h"

#include <cstdio>
#include <string>

class TslVisitor;

// The interactive input object: prints the prompt "tessel> " when it needs a line, reads
// whole lines of any length from gScannerInput and hands them out; the scanner takes what
// is left of the line at once, so that a long line costs no more than a short one.
class CTslInputBuffer : public CTslInput {
public:
  CTslInputBuffer() = default;
  CTslInputBuffer(const CTslInputBuffer&) = delete;
  ~CTslInputBuffer() override;
  int nextChar() override;
  int nextChars(char* buffer, int size) override;
  virtual CTslInputBuffer& operator=(const CTslInputBuffer&) { return *this; }

  // Whether a read met the end of input since the last clearEnd.
  bool metEnd() const { return mMetEnd; }
  void clearEnd() { mMetEnd = false; }

private:
  // Reads the next line when the held one is used up; false at the end of input.
  bool haveLine();

  // The line being handed out; it always ends in an LF.
  std::string mLine;
  size_t mPosition = 0;
  bool mMetEnd = false;
  char* mReadBuffer = nullptr;
  size_t mReadCapacity = 0;
};

class CReplbase {
public:
  CReplbase() = default;
  CReplbase(const CReplbase&) = delete;
  CReplbase& operator=(const CReplbase&) = delete;
  virtual ~CReplbase() = default;
  virtual void run(TslVisitor&) {}
  // Whether the last run failed: a script shell stopped by an error, an interactive one whose
  // input ended inside a statement or that a fatal error stopped.
  bool failed() const { return mFailed; }

protected:
  bool mFailed = false;
};

// Runs one script file: parses it whole, then evaluates its statements in order. Any error
// stops the script; a syntax error anywhere means that no statement of it runs. Shells nest
// (the source statement): each one saves the front end's state and puts it back.
class CRepl : public CReplbase {
public:
  // Takes over script, an open file, and closes it when destroyed.
  explicit CRepl(FILE* script);
  ~CRepl() override;
  void run(TslVisitor& visitor) override;

private:
  TslList<TslPStruct>* savedList;
  bool savedInteractive;
  FILE* savedInput;
  int savedLineNumber;
  FILE* mScript;
};

// Reads statements typed on standard input, one parse and evaluation at a time; reports
// an error and reads on, until quit, a fatal core-library error or the end of input.
class CIRepl : public CReplbase {
public:
  CIRepl();
  ~CIRepl() override;
  void run(TslVisitor& visitor) override;

private:
  CTslInputBuffer* mInput;
};

#endif
