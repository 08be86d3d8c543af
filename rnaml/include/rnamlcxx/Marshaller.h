// rnaml::Marshaller and rnaml::Unmarshaller: documents written as RNAML text and read
// back, over the record library's marshaller and unmarshaller.
#ifndef RNAMLCXX_MARSHALLER_H
#define RNAMLCXX_MARSHALLER_H

#include "rnaml/rnaml.h"

#include <stdio.h>

namespace rnaml {

class Rnaml;
class InputStream;
class PrintStream;

// Settings (validating, formatted; both off when new) that write a document. Making one
// registers the compiled-in RNAML DTD. A plain value: copied, assigned, compared.
class Marshaller {
public:
  Marshaller();
  Marshaller(const Marshaller& other);
  virtual ~Marshaller();
  Marshaller& operator=(const Marshaller& other);
  // The same object, or equal settings.
  bool operator==(const Marshaller& other) const;
  Marshaller* clone() const;

  void setValidating(bool validating);
  void setFormatted(bool formatted);

  // Prints the document (XML declaration, DOCTYPE, elements), indented when formatted,
  // after validating it when asked (findings reported, never a reason not to print). True
  // when it FAILED: nothing printed (a document without a root record, a stream without a
  // record) or the stream shows an error afterwards. Buffered text may still fail at the
  // stream's flush or close.
  bool marshall(const Rnaml& document, PrintStream& out) const;
  // The same on an open file, which is neither flushed nor closed.
  bool marshall(const Rnaml& document, FILE* file) const;

private:
  rnamlOBJECT* mRecord;
};

// Settings (validating; off when new) that read a document. Making one switches on, for
// the rest of the process, dtdkit's reports of validity and well-formedness failures.
// Unmarshalling uses dtdkit's process-wide parser: one at a time, in one thread.
class Unmarshaller {
public:
  Unmarshaller();
  Unmarshaller(const Unmarshaller& other);
  virtual ~Unmarshaller();
  Unmarshaller& operator=(const Unmarshaller& other);
  bool operator==(const Unmarshaller& other) const;
  Unmarshaller* clone() const;

  void setValidating(bool validating);

  // Reads one whole document from the stream's position: a new document owned by the
  // caller (with the mirrors of its whole tree), or null when the stream holds no record
  // or the text is no RNAML document. Validity findings are reported, never a failure.
  Rnaml* unmarshall(InputStream& in) const;
  // The same from an open file, which stays open where the parser left it.
  Rnaml* unmarshall(FILE* file) const;

private:
  rnamlOBJECT* mRecord;
};

} // namespace rnaml

#endif
