// What every fuzz target shares: the library start-up and a stream over the input bytes.
#ifndef TESSEL_FUZZSUPPORT_H
#define TESSEL_FUZZSUPPORT_H

#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace fuzz {

// Drops every byte written to it.
class NullBuffer : public std::streambuf {
protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Once per process, as every program does before anything else. The messages are all made,
// at every level, and then dropped: their code runs, their output would drown the fuzzer's.
inline void StartUp()
{
  static const bool started = [] {
    MolBaseInit();
    NexusInit();
    static NullBuffer nowhere;
    static Messagestream quiet(&nowhere);
    quiet.setThreshold(9);
    gOut = &quiet;
    return true;
  }();
  (void)started;
}

// The input as a read-only buffer that streams read from.
class InputBuffer : public std::stringbuf {
public:
  InputBuffer(const std::uint8_t* data, std::size_t size)
      : std::stringbuf(std::string(reinterpret_cast<const char*>(data), size), std::ios::in)
  {
  }
};

} // namespace fuzz

#endif
