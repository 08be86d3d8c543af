// TslMessage: the message-only exception shape shared by the script front end and the
// evaluator (CLexerException, CParserException, CEvalException), and CMsgString, its text.
#ifndef TESSEL_TSLMESSAGE_H
#define TESSEL_TSLMESSAGE_H

#include <cstdio>
#include <ostream>
#include <string>

// The message text of evaluation errors, grown by appends that chain: a character, a number
// in decimal ("%d", "%u"; "%ld", "%lu" for longs), a float as "%f", or a text.
class CMsgString {
public:
  explicit CMsgString(const char* text = "") : mText(text ? text : "") {}
  explicit CMsgString(const std::string& text) : mText(text) {}

  CMsgString& operator<<(const char* text)
  {
    mText += text ? text : "";
    return *this;
  }
  CMsgString& operator<<(const std::string& text)
  {
    mText += text;
    return *this;
  }
  CMsgString& operator<<(char c)
  {
    mText += c;
    return *this;
  }
  CMsgString& operator<<(int value) { return appendFormatted("%d", value); }
  CMsgString& operator<<(unsigned int value) { return appendFormatted("%u", value); }
  CMsgString& operator<<(long value) { return appendFormatted("%ld", value); }
  CMsgString& operator<<(unsigned long value) { return appendFormatted("%lu", value); }
  CMsgString& operator<<(float value) { return appendFormatted("%f", static_cast<double>(value)); }

  const char* c_str() const { return mText.c_str(); }

private:
  template <class T> CMsgString& appendFormatted(const char* format, T value)
  {
    // Wide enough for any int or long, and for "%f" of every float up to FLT_MAX.
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n > 0)
      mText.append(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
    return *this;
  }

  std::string mText;
};

inline std::ostream& operator<<(std::ostream& os, const CMsgString& text)
{
  return os << text.c_str();
}

// A message grown with operator<<, written alone by the output operator. Each Tag makes a
// class of its own with no base, so that none of them is caught as another one or as a
// member of the core library's CException family.
template <class Tag> class TslMessage {
public:
  explicit TslMessage(const char* text = "") : mMessage(text) {}
  explicit TslMessage(const std::string& text) : mMessage(text) {}

  template <class T> TslMessage& operator<<(const T& value)
  {
    mMessage << value;
    return *this;
  }

  const char* GetMessage() const { return mMessage.c_str(); }

private:
  CMsgString mMessage;
};

template <class Tag> std::ostream& operator<<(std::ostream& os, const TslMessage<Tag>& e)
{
  return os << e.GetMessage();
}

#endif
