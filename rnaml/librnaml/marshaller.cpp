// The marshaller: its settings record and the printing of record trees as documents.
#include "rnaml/marshaller.h"
#include "record.h"

#include "dtdkit/validator.h"

#include <errno.h>

extern "C" {

// Holds the marshaller's settings record and prints record trees through dtdkit. The FILE route
// wraps the file in a print stream and hands over to the stream route, which builds a document
// from the root, validates it if Validating is set, prints it plain or pretty as Formatted says,
// and deletes it. Both routes return 0 on success and -1 on failure, with errno EINVAL for an
// argument of the wrong kind.
RNAML_DEFINE_RECORD_OPS(Marshaller)

rnamlOBJECT* rnamlnewMarshaller(void)
{
  // The second argument is the line number shown if the allocation fails.
  rnamlOBJECT* m = rnamlimpl::newRecord(rnamlKindMarshaller, 63);
  if (m != nullptr)
    rnamlinit();
  return m;
}

int rnamlsetMarshallerValidating(rnamlOBJECT* m, int v)
{
  if (!rnamlisMarshaller(m))
    return 0;
  return RNAML_REC(Marshaller, m)->Validating = v;
}

int rnamlsetMarshallerFormatted(rnamlOBJECT* m, int v)
{
  if (!rnamlisMarshaller(m))
    return 0;
  return RNAML_REC(Marshaller, m)->Formatted = v;
}

int rnamlmarshallMarshallerStream(rnamlOBJECT* m, rnamlOBJECT* root, dtdkitOUTPUTSTREAM* ps)
{
  if (!rnamlisMarshaller(m) || !rnamlisRnaml(root) || !dtdkitisPrintStream(ps)) {
    errno = EINVAL;
    return -1;
  }
  // The document is built for this call only, so it is deleted below whether or not printing
  // succeeded.
  dtdkitOBJECT* document = rnamltoXMLDocument(root);
  if (document == nullptr)
    return -1;
  if (RNAML_REC(Marshaller, m)->Validating)
    dtdkitvalidate(document);
  int result = RNAML_REC(Marshaller, m)->Formatted ? dtdkitprettyPrintObject(ps, document)
                                                   : dtdkitprintObject(ps, document);
  dtdkitdelete(document);
  return result == 0 ? 0 : -1;
}

int rnamlmarshallMarshaller(rnamlOBJECT* m, rnamlOBJECT* root, FILE* file)
{
  if (!rnamlisMarshaller(m) || !rnamlisRnaml(root) || file == nullptr) {
    errno = EINVAL;
    return -1;
  }
  dtdkitOUTPUTSTREAM* out = dtdkitnewFileOutputStreamFILE(file);
  dtdkitOUTPUTSTREAM* ps = out != nullptr ? dtdkitnewPrintStream(out) : nullptr;
  if (ps == nullptr) {
    dtdkitdeleteOutputStream(out);
    return -1;
  }
  int result = rnamlmarshallMarshallerStream(m, root, ps);
  dtdkitdeletePrintStream(ps);
  return result;
}

} // extern "C"
