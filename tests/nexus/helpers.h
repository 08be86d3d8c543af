// Test helpers for the binary encoding: hex dumps, encoding into a string, decoding from one.
#ifndef TESTS_NEXUS_HELPERS_H
#define TESTS_NEXUS_HELPERS_H

#include "molbase/Binstream.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace testbin {

// "00 00 00 3B": upper-case bytes joined by blanks.
inline std::string hex(const std::string& bytes)
{
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", c);
    s += b;
  }
  return s;
}

inline std::string unhex(const std::string& h)
{
  std::string s;
  std::istringstream in(h);
  unsigned v;
  while (in >> std::hex >> v)
    s += static_cast<char>(v);
  return s;
}

// The bytes that write puts on a binary stream.
template <class F> std::string encode(F write)
{
  std::stringbuf sb;
  oBinstream out(&sb);
  write(out);
  return sb.str();
}

// A binary input stream over a copy of bytes.
class Reader {
public:
  explicit Reader(const std::string& bytes) : mBuf(bytes), mIn(&mBuf) {}
  iBinstream& in() { return mIn; }
  // Bytes not read yet.
  std::streamsize left() { return mBuf.in_avail(); }

private:
  std::stringbuf mBuf;
  iBinstream mIn;
};

} // namespace testbin

#endif
