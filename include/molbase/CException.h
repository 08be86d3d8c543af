// The exception family of the library and the programs: messages grown with operator<<.
#ifndef MOLBASE_CEXCEPTION_H
#define MOLBASE_CEXCEPTION_H

#include <ostream>
#include <string>

// Builds error messages piece by piece and sorts errors into types that a handler can tell apart.
// The base class holds the text, and its inserters add to that text and return the same object, so
// a message can be completed inside the throw expression. Derived classes add the kind of error
// and, for some, the file and line of the throw. Handlers for a fatal library, internal or
// connection error must stand before those for its parent class, which would otherwise catch it
// first.
class CException {
public:
  CException() = default;
  // The text must not be null, since it initialises a std::string directly.
  explicit CException(const char* text) : mMessage(text) {}
  virtual ~CException() = default;
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;

  CException& operator<<(const char* text);
  CException& operator<<(int value);
  CException& operator<<(unsigned int value);
  CException& operator<<(long value);
  CException& operator<<(unsigned long value);
  CException& operator<<(float value);
  CException& operator<<(char c);

  // The pointer refers to the exception's own string, so it is valid only until the message grows
  // or the exception is destroyed.
  const char* GetMessage() const { return mMessage.c_str(); }
  // Virtual, so a handler holding a CException reference still reaches the overrides of the
  // classes that carry a file and line.
  virtual void output(std::ostream& os) const;

protected:
  std::string mMessage;
};

std::ostream& operator<<(std::ostream& os, const CException& e);

// Each thrower keeps its static type through the chain: `throw CLibException("x") << 3;`
// must still throw a CLibException, so the derived classes re-expose operator<< with
// their own return type.
#define MOLBASE_EXCEPTION_CHAIN(Class)                                          \
  template <class T> Class& operator<<(const T& v)                              \
  {                                                                             \
    CException::operator<<(v);                                                  \
    return *this;                                                               \
  }

class CLibException : public CException {
public:
  CLibException() = default;
  explicit CLibException(const char* text) : CException(text) {}
  // The template hides the base inserters and forwards to them: for "abc", T is char[4], which
  // decays to the const char* overload. A double matches no overload best and does not compile.
  MOLBASE_EXCEPTION_CHAIN(CLibException)
};

class CFatalLibException : public CLibException {
public:
  CFatalLibException() = default;
  explicit CFatalLibException(const char* text) : CLibException(text) {}
  MOLBASE_EXCEPTION_CHAIN(CFatalLibException)
};

// Internal errors carry the source file and line of the throw.
class CIntLibException : public CException {
public:
  CIntLibException() = default;
  // A null file is stored as an empty name, but the text must not be null.
  CIntLibException(const char* text, const char* file, int line)
    : CException(text), mFile(file ? file : ""), mLine(line) {}
  const char* GetFileName() const { return mFile.c_str(); }
  int GetLine() const { return mLine; }
  void output(std::ostream& os) const override;
  MOLBASE_EXCEPTION_CHAIN(CIntLibException)

protected:
  std::string mFile;
  int mLine = 0;
};

class CFatalIntLibException : public CIntLibException {
public:
  CFatalIntLibException() = default;
  CFatalIntLibException(const char* text, const char* file, int line)
    : CIntLibException(text, file, line) {}
  MOLBASE_EXCEPTION_CHAIN(CFatalIntLibException)
};

class CSocketException : public CException {
public:
  CSocketException() = default;
  explicit CSocketException(const char* text) : CException(text) {}
  MOLBASE_EXCEPTION_CHAIN(CSocketException)
};

class CConnectionException : public CSocketException {
public:
  CConnectionException() = default;
  explicit CConnectionException(const char* text) : CSocketException(text) {}
  MOLBASE_EXCEPTION_CHAIN(CConnectionException)
};

// Not a CSocketException: handlers for socket trouble do not catch it.
class CFatalSocketException : public CException {
public:
  CFatalSocketException() = default;
  CFatalSocketException(const char* text, const char* file, int line)
    : CException(text), mFile(file ? file : ""), mLine(line) {}
  const char* GetFileName() const { return mFile.c_str(); }
  int GetLine() const { return mLine; }
  void output(std::ostream& os) const override;
  MOLBASE_EXCEPTION_CHAIN(CFatalSocketException)

protected:
  std::string mFile;
  int mLine = 0;
};

// Derives directly from CException, so handlers for library or socket errors let it pass.
class CInterruptException : public CException {
public:
  CInterruptException() = default;
  explicit CInterruptException(const char* text) : CException(text) {}
  MOLBASE_EXCEPTION_CHAIN(CInterruptException)
};

#endif
