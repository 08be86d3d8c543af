// Exception messages: pieces appended with printf-style conversions, nothing between them.
#include "molbase/CException.h"

#include <cstdio>

namespace {
// The format must match T. snprintf returns the full length even when it had to cut the text, so
// the count is limited to the 63 characters that are really in the buffer.
template <class T> void appendFormatted(std::string& s, const char* fmt, T v)
{
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, fmt, v);
  if (n > 0) s.append(buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}
} // namespace

// The text must not be null.
CException& CException::operator<<(const char* text)
{
  mMessage += text;
  return *this;
}

CException& CException::operator<<(int value)
{
  appendFormatted(mMessage, "%d", value);
  return *this;
}

CException& CException::operator<<(unsigned int value)
{
  appendFormatted(mMessage, "%u", value);
  return *this;
}

CException& CException::operator<<(long value)
{
  appendFormatted(mMessage, "%ld", value);
  return *this;
}

CException& CException::operator<<(unsigned long value)
{
  appendFormatted(mMessage, "%lu", value);
  return *this;
}

// Gives six decimals: 0.5 becomes "0.500000".
CException& CException::operator<<(float value)
{
  appendFormatted(mMessage, "%f", static_cast<double>(value));
  return *this;
}

CException& CException::operator<<(char c)
{
  // A null character inside the message would end it early for anyone reading it as a C string.
  if (c != '\0') mMessage += c;
  return *this;
}

void CException::output(std::ostream& os) const { os << mMessage; }

// Ends with an empty line and flushes the stream.
void CIntLibException::output(std::ostream& os) const
{
  os << mFile << ":" << mLine << ": " << mMessage << std::endl << std::endl;
}

// Unlike the form above, no line end is added, so the caller can continue the line.
void CFatalSocketException::output(std::ostream& os) const
{
  os << mFile << ":" << mLine << ": " << mMessage;
}

std::ostream& operator<<(std::ostream& os, const CException& e)
{
  e.output(os);
  return os;
}
