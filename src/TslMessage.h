// TslMessage: the message-only exception shape shared by the script front end and the
// evaluator (CLexerException, CParserException, CEvalException).
#ifndef TESSEL_TSLMESSAGE_H
#define TESSEL_TSLMESSAGE_H

#include <cstdio>
#include <ostream>
#include <string>

// A message grown with operator<<, written alone by the output operator. Each Tag makes a
// class of its own with no base, so that none of them is caught as another one or as a
// member of the core library's CException family.
template <class Tag> class TslMessage {
public:
  explicit TslMessage(const char* text = "") : mMessage(text ? text : "") {}
  explicit TslMessage(const std::string& text) : mMessage(text) {}

  TslMessage& operator<<(const char* text)
  {
    mMessage += text ? text : "";
    return *this;
  }
  TslMessage& operator<<(const std::string& text)
  {
    mMessage += text;
    return *this;
  }
  TslMessage& operator<<(char c)
  {
    mMessage += c;
    return *this;
  }
  TslMessage& operator<<(int value) { return appendFormatted("%d", value); }
  TslMessage& operator<<(unsigned int value) { return appendFormatted("%u", value); }
  TslMessage& operator<<(long value) { return appendFormatted("%ld", value); }
  TslMessage& operator<<(unsigned long value) { return appendFormatted("%lu", value); }
  TslMessage& operator<<(float value) { return appendFormatted("%f", static_cast<double>(value)); }

  const char* GetMessage() const { return mMessage.c_str(); }

private:
  template <class T> TslMessage& appendFormatted(const char* format, T value)
  {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n > 0)
      mMessage.append(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
    return *this;
  }

  std::string mMessage;
};

template <class Tag> std::ostream& operator<<(std::ostream& os, const TslMessage<Tag>& e)
{
  return os << e.GetMessage();
}

#endif
