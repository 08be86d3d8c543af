// A stream buffer that appends everything written to a string: for texts made whole in memory
// and then written in one call, without the copies of a std::stringbuf that grows and is read.
#ifndef MOLBASE_STRINGSINK_H
#define MOLBASE_STRINGSINK_H

#include <streambuf>
#include <string>

class StringSink : public std::streambuf {
public:
  explicit StringSink(std::string& text) : mText(text) {}

protected:
  int_type overflow(int_type c) override
  {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      mText.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override
  {
    mText.append(s, static_cast<std::size_t>(n));
    return n;
  }

private:
  std::string& mText;
};

#endif
