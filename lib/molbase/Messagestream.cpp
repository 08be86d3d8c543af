// The message stream on standard error's buffer, untied, threshold 2.
#include "molbase/Messagestream.h"

#include <iostream>

void MessageFilterBuf::endMarks(const char* next)
{
  if (!mMarksOpen || mMarking)
    return;
  mMarksOpen = false;
  if (next == nullptr || *next != '\n')
    mTarget->sputc('\n');
}

MessageFilterBuf::int_type MessageFilterBuf::overflow(int_type c)
{
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  if (!open())
    return c;
  const char ch = traits_type::to_char_type(c);
  endMarks(&ch);
  return mTarget->sputc(ch);
}

std::streamsize MessageFilterBuf::xsputn(const char* s, std::streamsize n)
{
  if (!open())
    return n;
  if (n > 0)
    endMarks(s);
  return mTarget->sputn(s, n);
}

Messagestream& Messagestream::mark(const char* marks)
{
  if (!isShown())
    return *this;
  mFilter.mMarking = true;
  static_cast<std::ostream&>(*this) << marks;
  flush();
  mFilter.mMarking = false;
  mFilter.mMarksOpen = true;
  return *this;
}

int MessageFilterBuf::sync()
{
  if (!open())
    return 0;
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
