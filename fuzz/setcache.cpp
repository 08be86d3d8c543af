// The set-cache file (gunzipped) over the small database of the seeds.
#include "FuzzDatabase.h"
#include "FuzzSupport.h"

#include "molbase/CException.h"
#include "tesseldb/CSetCache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  fuzz::SmallDatabase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  try {
    fuzz::InputBuffer bytes(data, size);
    iBinstream in(&bytes);
    CSetCache cache;
    in >> cache;
  } catch (const CException&) {
  }
  return 0;
}
