// An RNAML document unmarshalled into its record tree with validation, then marshalled again.
#include "FuzzSupport.h"

#include "rnaml/marshaller.h"
#include "rnaml/rnaml.h"
#include "rnaml/unmarshaller.h"

#include <cstdio>

namespace {
// Turns each input into a record tree and, when one comes back, writes it out to /dev/null and
// deletes it. Both converters are made once at start-up and reused for every input.
rnamlOBJECT* gUnmarshaller = nullptr;
rnamlOBJECT* gMarshaller = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  gUnmarshaller = rnamlnewUnmarshaller();
  rnamlsetUnmarshallerValidating(gUnmarshaller, 1);
  gMarshaller = rnamlnewMarshaller();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  // The stream is opened for reading only, so the const bytes are not written through it.
  FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (!file)
    return 0;
  rnamlOBJECT* root = rnamlunmarshallUnmarshaller(gUnmarshaller, file);
  std::fclose(file);
  if (root) {
    if (FILE* out = std::fopen("/dev/null", "w")) {
      rnamlmarshallMarshaller(gMarshaller, root, out);
      std::fclose(out);
    }
    rnamldelete(root);
  }
  return 0;
}
