// Test helpers for dtdkit: owned records, String shorthands and captured writer output.
#ifndef TESTS_DTDKIT_HELPERS_H
#define TESTS_DTDKIT_HELPERS_H

#include "dtdkit/dtdkit.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

struct RecordDeleter {
  void operator()(dtdkitOBJECT* x) const { dtdkitdelete(x); }
};
using Owned = std::unique_ptr<dtdkitOBJECT, RecordDeleter>;

// A new String record holding a copy of `text`.
inline dtdkitOBJECT* S(const char* text)
{
  return dtdkitnewString(strdup(text));
}

inline std::string textOf(dtdkitOBJECT* string)
{
  const char* t = dtdkitgetStringStr(string);
  return t ? t : "<null>";
}

// The texts of a List of Strings (or the keys of a Map), in iteration order.
inline std::vector<std::string> textsOf(dtdkitOBJECT* list)
{
  std::vector<std::string> out;
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  while (dtdkithasNext(it)) {
    dtdkitOBJECT* x = dtdkitnext(it);
    if (x != nullptr && x->kind == dtdkitKindString)
      out.push_back(textOf(x));
    else if (x != nullptr && x->kind == dtdkitKindMapEntry)
      out.push_back(textOf(dtdkitgetKey(x)));
    else
      out.push_back("?");
  }
  dtdkitdelete(it);
  return out;
}

// A print stream over a memory FILE; str() gives what was written so far.
class Printed {
public:
  Printed()
  {
    mFile = open_memstream(&mBuffer, &mLength);
    mStream = dtdkitnewPrintStream(dtdkitnewFileOutputStreamFILE(mFile));
  }
  ~Printed()
  {
    dtdkitdeletePrintStream(mStream);
    fclose(mFile);
    free(mBuffer);
  }
  Printed(const Printed&) = delete;
  Printed& operator=(const Printed&) = delete;

  dtdkitOUTPUTSTREAM* stream() { return mStream; }
  std::string str()
  {
    fflush(mFile);
    return std::string(mBuffer, mLength);
  }

private:
  char* mBuffer = nullptr;
  size_t mLength = 0;
  FILE* mFile;
  dtdkitOUTPUTSTREAM* mStream;
};

inline std::string compact(dtdkitOBJECT* x)
{
  Printed p;
  dtdkitprintObject(p.stream(), x);
  return p.str();
}

inline std::string pretty(dtdkitOBJECT* x)
{
  Printed p;
  dtdkitprettyPrintObject(p.stream(), x);
  return p.str();
}

#endif
