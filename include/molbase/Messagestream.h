// The levelled diagnostic stream gOut: a piece is written only while level <= threshold.
#ifndef MOLBASE_MESSAGESTREAM_H
#define MOLBASE_MESSAGESTREAM_H

#include <ostream>
#include <streambuf>

// Forwards to a target buffer, unbuffered, and drops every byte while the owning
// stream's level exceeds its threshold; so even code that writes to the stream as a
// plain ostream& is filtered, piece by piece, with the values at that moment.
class MessageFilterBuf : public std::streambuf {
public:
  MessageFilterBuf(std::streambuf* target, const unsigned int* level, const unsigned int* threshold)
      : mTarget(target), mLevel(level), mThreshold(threshold)
  {
  }

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

private:
  friend class Messagestream;
  bool open() const { return *mLevel <= *mThreshold; }
  // A line of progress marks is open: the next other text starts on a line of its own.
  void endMarks(const char* next);
  std::streambuf* mTarget;
  const unsigned int* mLevel;
  const unsigned int* mThreshold;
  bool mMarksOpen = false;
  bool mMarking = false;
};

class Messagestream : public std::ostream {
public:
  explicit Messagestream(std::streambuf* target);
  ~Messagestream() override;

  Messagestream& setLevel(unsigned int level)
  {
    mLevel = level;
    return *this;
  }
  void setThreshold(unsigned int threshold) { mThreshold = threshold; }
  unsigned int getLevel() const { return mLevel; }
  unsigned int getThreshold() const { return mThreshold; }
  bool isShown() const { return mLevel <= mThreshold; }
  // Writes progress marks at the current level, flushed, on a line that stays open: the next
  // text of this stream, at any level, begins a new line unless it begins with one.
  Messagestream& mark(const char* marks);
  // Ends an open line of marks; for a message about to go to the same target by another
  // stream (an error on std::cerr).
  void endMarks() { mFilter.endMarks(nullptr); }

private:
  unsigned int mThreshold = 2;
  unsigned int mLevel = 2;
  MessageFilterBuf mFilter;
};

class oMessagestream : public Messagestream {
public:
  explicit oMessagestream(std::streambuf* target) : Messagestream(target) {}
};

// Chains keep the Messagestream type, so `gOut->setLevel(3) << a << b << std::endl`
// stays on the message stream throughout.
template <class T> Messagestream& operator<<(Messagestream& s, const T& v)
{
  if (s.isShown())
    static_cast<std::ostream&>(s) << v;
  return s;
}

inline Messagestream& operator<<(Messagestream& s, std::ostream& (*manip)(std::ostream&))
{
  if (s.isShown())
    manip(s);
  return s;
}

inline Messagestream& operator<<(Messagestream& s, std::ios_base& (*manip)(std::ios_base&))
{
  if (s.isShown())
    manip(s);
  return s;
}

extern oMessagestream out;
// Each thread's own message stream: &out on every thread until the thread names another one
// (a thread that collects its messages to print them later, say).
extern thread_local Messagestream* gOut;

#endif
