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

enum class WordRead { Ok, End, TooLong };

// Reads the next white-space-separated word into buf (kWordSize bytes). End: no word was left
// (buf empty). TooLong: the word has more than kWordSize - 1 characters; buf holds its start
// and the rest of the word is left unread. With line, each line end passed adds one to it, so
// that it ends up as the number of the word's line.
WordRead readWord(std::istream& is, char* buf, unsigned* line = nullptr);

// Reads two words. End when either is missing (a lone last word is dropped), TooLong when
// either is too long.
WordRead readWordPair(std::istream& is, char* first, char* second);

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

// Where an output goes: a regular file (or a new one) is written as a temporary file beside it
// that commit() renames over it, so that a failed run leaves the old file as it was; a device,
// pipe or other special file (say /dev/stdout) is written directly, as it cannot be replaced.
class StagedOutput {
public:
  explicit StagedOutput(const char* target);
  // False (errno tells why) when the temporary file could not be made.
  bool ready() const { return mReady; }
  // The file to open for writing.
  const char* path() const { return mTemp ? mTemp->GetName() : mTarget.c_str(); }
  // False, with errno set, when the rename fails.
  bool commit() { return mTemp ? mTemp->Commit() : true; }

private:
  std::string mTarget;
  std::unique_ptr<TemporaryFile> mTemp;
  bool mReady = true;
};

// One line of the correspondence file: the identifier before export, three blanks, the
// identifier after it.
void writeCorrespLine(OutputFile& file, const CResId& before, const CResId& after);

// Reads the correspondence file's pairs of words into map, keyed by the second word (the
// identifier after export) and giving the first; a later line with the same key replaces the
// earlier one. False when a word is too long (the pairs before it are kept).
bool readCorrespondence(std::istream& is, std::map<CResId, CResId>& map);

} // namespace leap

#endif
