// The fragment database file (its binary records, as they are once gunzipped).
#include "FuzzSupport.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "tesseldb/CDatabase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  try {
    fuzz::InputBuffer bytes(data, size);
    iBinstream in(&bytes);
    CDatabase db;
    in >> db;
  } catch (const CException&) {
  }
  return 0;
}
