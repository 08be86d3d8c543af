// Captures what gOut shows at a given threshold for the length of a test scope.
#ifndef TESSEL_TESTS_MESSAGECAPTURE_H
#define TESSEL_TESTS_MESSAGECAPTURE_H

#include "molbase/Messagestream.h"

#include <sstream>
#include <string>

class MessageCapture {
public:
  explicit MessageCapture(unsigned int threshold = 3) : mStream(&mBuf), mSaved(gOut)
  {
    mStream.setThreshold(threshold);
    gOut = &mStream;
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  ~MessageCapture() { gOut = mSaved; }

  std::string Text() const { return mBuf.str(); }
  void Reset() { mBuf.str(""); }

private:
  std::stringbuf mBuf;
  Messagestream mStream;
  Messagestream* mSaved;
};

#endif
