// What ffexport and ffimport share: the correspondence file, bounded word reading, checked
// output files and the common messages.
#ifndef FFEXPORT_LEAPFILES_H
#define FFEXPORT_LEAPFILES_H

#include "molbase/CResId.h"
#include "molbase/Pdbstream.h"
#include "molbase/TemporaryFile.h"

#include <cstdio>
#include <istream>
#include <map>
#include <memory>
#include <string>

namespace leap {

// Written by ffexport and read by ffimport, always in the current directory.
constexpr const char* kCorrespFile = "corresp.leap";

// Both programs read words into buffers of this size: 255 characters and the terminator.
constexpr unsigned kWordSize = 256;

enum class WordRead { Ok, End, TooLong, Nul, Error };

// Reads the next white-space-separated word into buf (kWordSize bytes). End: no word was left
// (buf empty). TooLong: the word has more than kWordSize - 1 characters; buf holds its start
// and the rest of the word is left unread. Nul: the word holds a NUL byte, which would cut it.
// Error: the stream could not be read (a directory, an I/O error), errno tells why. With line,
// each line end passed adds one to it, so that it ends up as the number of the word's line.
WordRead readWord(std::istream& is, char* buf, unsigned* line = nullptr);

// The words of a file taken two at a time, with the line of each: the pair list of ffexport
// and the correspondence file. A lone last word, a word that is too long or holds a NUL, and a
// read error end the reading as refusals, which report() words.
class PairReader {
public:
  PairReader(std::istream& is, const char* name) : mIs(is), mName(name) {}
  // True when a pair was read; false at the end of the words or at a refusal.
  bool next();
  // Whether the reading ended on a refusal rather than at the end of the words.
  bool refused() const { return mLone || (mStatus != WordRead::End && mStatus != WordRead::Ok); }
  // The refusal on standard error behind the program's name.
  void report(const char* program) const;
  const char* first() const { return mFirst; }
  const char* second() const { return mSecond; }
  unsigned firstLine() const { return mFirstLine; }
  unsigned secondLine() const { return mSecondLine; }

private:
  std::istream& mIs;
  const char* mName;
  char mFirst[kWordSize] = {};
  char mSecond[kWordSize] = {};
  unsigned mLine = 1, mFirstLine = 1, mSecondLine = 1;
  WordRead mStatus = WordRead::Ok;
  bool mLone = false;
  int mError = 0;
};

// Prints the "File ... not found." line of an input that did not open on standard error, or
// "File ... is a directory." for a directory; source is the program's source file as the
// message names it.
void printUnreadable(const char* source, const izfPdbstream& in);

// Prints "<program>: Can't write file "<name>"" and the system's reason on standard error.
void printCantWrite(const char* program, const char* name, int error);

// A text output file created or truncated with permission bits 0664 (before the umask). Every
// write is checked: the first failure is kept and reported by close().
class OutputFile {
public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes without reporting.
  ~OutputFile();

  // False (with the reason in error()) when the file cannot be created.
  bool open(const char* name);
  // printf-style; a failure is kept for close().
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes and closes; false when any write, the flush or the close failed.
  bool close();
  int error() const { return mError; }

private:
  std::FILE* mFile = nullptr;
  int mError = 0;
};

// One line of the correspondence file: the identifier before export, three blanks, the
// identifier after it.
void writeCorrespLine(OutputFile& file, const CResId& before, const CResId& after);

// Reads the correspondence file's pairs of words into map, keyed by the second word (the
// identifier after export) and giving the first; a later line with the same key replaces the
// earlier one. False, after reporting the refusal behind the program's name, when the file is
// refused (the pairs before the refusal are kept).
bool readCorrespondence(std::istream& is, std::map<CResId, CResId>& map, const char* program);

} // namespace leap

#endif
