// The message stream on standard error's buffer, untied, threshold 2.
#include "molbase/Messagestream.h"

#include <iostream>

MessageFilterBuf::int_type MessageFilterBuf::overflow(int_type c)
{
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (!open()) return c;
  return mTarget->sputc(traits_type::to_char_type(c));
}

std::streamsize MessageFilterBuf::xsputn(const char* s, std::streamsize n)
{
  if (!open()) return n;
  return mTarget->sputn(s, n);
}

int MessageFilterBuf::sync()
{
  if (!open()) return 0;
  return mTarget->pubsync();
}

Messagestream::Messagestream(std::streambuf* target)
  : std::ostream(nullptr), mFilter(target, &mLevel, &mThreshold)
{
  rdbuf(&mFilter);
}

Messagestream::~Messagestream() = default;

// std::cerr's buffer exists before any user static: the iostream Init object of
// <iostream> is constructed first in this translation unit.
oMessagestream out(std::cerr.rdbuf());
thread_local Messagestream* gOut = &out;
