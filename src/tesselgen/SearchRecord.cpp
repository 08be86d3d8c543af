// Checked readers of the binary records of the search.
#include "tesselgen/SearchRecord.h"

#include "molbase/CException.h"

// Turns stream failures into exceptions: each reader extracts its value first and then calls
// CheckRecord, so no value is returned from a failed stream.
void CheckRecord(const iBinstream& is, const char* what)
{
  if (is.fail())
    throw CLibException("Truncated or corrupt ") << what << " record.";
}

int ReadInt(iBinstream& is, const char* what)
{
  int v = 0;
  is >> v;
  CheckRecord(is, what);
  return v;
}

float ReadFloat(iBinstream& is, const char* what)
{
  float v = 0;
  is >> v;
  CheckRecord(is, what);
  return v;
}

int ReadCount(iBinstream& is, const char* what)
{
  int n = ReadInt(is, what);
  // Zero passes, so an empty list is a valid record.
  if (n < 0)
    throw CLibException("Corrupt ") << what << " record: negative count " << n << ".";
  return n;
}

bool ReadFlag(iBinstream& is, const char* what)
{
  char c = 0;
  is >> c;
  CheckRecord(is, what);
  return c != 0;
}

char* ReadText(iBinstream& is, const char* what)
{
  char* text = nullptr;
  is >> &text;
  if (is.fail()) {
    // Whatever the extraction allocated is freed first, because CheckRecord throws here and the
    // caller never receives the pointer.
    delete[] text;
    CheckRecord(is, what);
  }
  return text;
}
