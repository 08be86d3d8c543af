// Test helpers for the RNAML record library: owned records, a fixture over fresh dtdkit
// tables, printing and unmarshalling from texts.
#ifndef TESTS_RNAML_HELPERS_H
#define TESTS_RNAML_HELPERS_H

#include "../dtdkit/helpers.h"

#include "rnaml/dtd.h"
#include "rnaml/marshaller.h"
#include "rnaml/rnaml.h"
#include "rnaml/unmarshaller.h"

#include "dtdkit/constraints.h"
#include "dtdkit/parser.h"
#include "dtdkit/validator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct RnamlDeleter {
  void operator()(rnamlOBJECT* r) const { rnamldelete(r); }
};
using Rec = std::unique_ptr<rnamlOBJECT, RnamlDeleter>;

// Every test starts from fresh process-wide dtdkit tables and reporting bits.
class RnamlTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    dtdkitUserOptions = 0;
    dtdkitinit();
  }
  void TearDown() override
  {
    dtdkitsetCharDataContentHandler(nullptr);
    dtdkitsetDocumentContentHandler(nullptr, nullptr);
    dtdkitsetElementContentHandler(nullptr, nullptr);
    dtdkitdestroy();
    dtdkitUserOptions = 0;
  }
};

// Standard error written while `f` runs.
template <class F> std::string stderrOf(F f)
{
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// How many lines of `err` are internal-error reports ":source:line: message".
inline int countReports(const std::string& err, const std::string& source,
                        const std::string& message)
{
  int count = 0;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    std::string line =
        err.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string head = ":" + source + ":", tail = ": " + message;
    if (line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
        line.find_first_not_of("0123456789", head.size()) == line.size() - tail.size())
      ++count;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return count;
}

// The element tree of a record, printed compact; "<null>" when there is none.
inline std::string xmlOf(rnamlOBJECT* record)
{
  dtdkitOBJECT* tree = rnamltoXML(record);
  if (tree == nullptr)
    return "<null>";
  std::string text = compact(tree);
  dtdkitdelete(tree);
  return text;
}

// What one unmarshalling of a text gave: the root (owned) and standard error.
struct Read {
  Rec root;
  std::string err;
};

inline Read unmarshalText(const std::string& text, bool validating = false)
{
  Read r;
  Rec u(rnamlnewUnmarshaller());
  rnamlsetUnmarshallerValidating(u.get(), validating);
  FILE* f = text.empty() ? fopen("/dev/null", "r")
                         : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  r.err = stderrOf([&] { r.root.reset(rnamlunmarshallUnmarshaller(u.get(), f)); });
  fclose(f);
  return r;
}

// The document of a root as the marshaller prints it.
inline std::string marshalText(rnamlOBJECT* root, bool formatted, bool validating = false,
                               std::string* err = nullptr)
{
  Rec m(rnamlnewMarshaller());
  rnamlsetMarshallerFormatted(m.get(), formatted);
  rnamlsetMarshallerValidating(m.get(), validating);
  Printed p;
  std::string e = stderrOf([&] { rnamlmarshallMarshallerStream(m.get(), root, p.stream()); });
  if (err != nullptr)
    *err = e;
  return p.str();
}

#endif
