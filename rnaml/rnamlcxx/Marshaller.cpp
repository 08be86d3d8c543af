// The marshaller and unmarshaller wrappers.
#include "rnamlcxx/Marshaller.h"

#include "rnamlcxx/Classes.h"
#include "rnamlcxx/Streams.h"

#include "rnaml/marshaller.h"
#include "rnaml/unmarshaller.h"

namespace rnaml {

namespace {

// A new document object holding the root record read.
Rnaml* adoptRoot(rnamlOBJECT* root)
{
  // Unmarshalling gave no root, so the caller gets null and no document object is made.
  if (root == nullptr)
    return nullptr;
  Rnaml* document = new Rnaml;
  // The constructor has already given the wrapper a record. Object::setCStructure replaces the
  // pointer without freeing the old record, so that record is kept here and deleted once the
  // wrapper refers to the root instead.
  rnamlOBJECT* fresh = document->getCStructure();
  document->setCStructure(root);
  rnamldelete(fresh);
  return document;
}

} // namespace

Marshaller::Marshaller() : mRecord(rnamlnewMarshaller()) {}

// The clone gives each wrapper a record to delete; a shared pointer would be deleted twice.
Marshaller::Marshaller(const Marshaller& other) : mRecord(rnamlclone(other.mRecord)) {}

Marshaller::~Marshaller()
{
  rnamldelete(mRecord);
}

Marshaller& Marshaller::operator=(const Marshaller& other)
{
  // Without this test, self-assignment would delete the record and then clone it.
  if (this != &other) {
    rnamldelete(mRecord);
    mRecord = rnamlclone(other.mRecord);
  }
  return *this;
}

bool Marshaller::operator==(const Marshaller& other) const
{
  return this == &other || rnamlequals(mRecord, other.mRecord) != 0;
}

Marshaller* Marshaller::clone() const
{
  return new Marshaller(*this);
}

void Marshaller::setValidating(bool validating)
{
  rnamlsetMarshallerValidating(mRecord, validating ? 1 : 0);
}

void Marshaller::setFormatted(bool formatted)
{
  rnamlsetMarshallerFormatted(mRecord, formatted ? 1 : 0);
}

// True stands for a nonzero result of the C call, which RnamlWriter::write takes as failure.
bool Marshaller::marshall(const Rnaml& document, PrintStream& out) const
{
  return rnamlmarshallMarshallerStream(mRecord, document.getCStructure(), out.getCStructure()) != 0;
}

bool Marshaller::marshall(const Rnaml& document, FILE* file) const
{
  return rnamlmarshallMarshaller(mRecord, document.getCStructure(), file) != 0;
}

Unmarshaller::Unmarshaller() : mRecord(rnamlnewUnmarshaller()) {}

Unmarshaller::Unmarshaller(const Unmarshaller& other) : mRecord(rnamlclone(other.mRecord)) {}

Unmarshaller::~Unmarshaller()
{
  rnamldelete(mRecord);
}

Unmarshaller& Unmarshaller::operator=(const Unmarshaller& other)
{
  if (this != &other) {
    rnamldelete(mRecord);
    mRecord = rnamlclone(other.mRecord);
  }
  return *this;
}

bool Unmarshaller::operator==(const Unmarshaller& other) const
{
  return this == &other || rnamlequals(mRecord, other.mRecord) != 0;
}

Unmarshaller* Unmarshaller::clone() const
{
  return new Unmarshaller(*this);
}

void Unmarshaller::setValidating(bool validating)
{
  rnamlsetUnmarshallerValidating(mRecord, validating ? 1 : 0);
}

// The caller owns the document returned, as RnamlReader does, which deletes it in its destructor.
// Null means that no root was read.
Rnaml* Unmarshaller::unmarshall(InputStream& in) const
{
  return adoptRoot(rnamlunmarshallUnmarshallerStream(mRecord, in.getCStructure()));
}

Rnaml* Unmarshaller::unmarshall(FILE* file) const
{
  return adoptRoot(rnamlunmarshallUnmarshaller(mRecord, file));
}

} // namespace rnaml
