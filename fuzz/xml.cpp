// An XML document parsed by dtdkit, then validated against the DTD it names among the
// registered ones (RNAML's).
#include "FuzzSupport.h"

#include "dtdkit/dtdkit.h"
#include "dtdkit/parser.h"
#include "dtdkit/validator.h"
#include "rnaml/rnaml.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  dtdkitinit();
  rnamlinit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (!file)
    return 0;
  dtdkitin = dtdkitnewFileInputStreamFILE(file);
  if (dtdkitin) {
    dtdkitparse();
    dtdkitOBJECT* tree = dtdkitast;
    dtdkitast = nullptr;
    if (tree) {
      dtdkitvalidate(tree);
      dtdkitdelete(tree);
    }
    dtdkitdeleteInputStream(dtdkitin);
    dtdkitin = nullptr;
  }
  std::fclose(file);
  return 0;
}
