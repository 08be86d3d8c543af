// A CT file read, summarised and written back.
#include "FuzzSupport.h"

#include "molbase/CException.h"
#include "tesselct/CTFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // Text refused with a CException is a normal outcome; an exception of another type escapes and
  // stops the fuzzer.
  try {
    fuzz::InputBuffer text(data, size);
    std::istream in(&text);
    CTFile ct;
    ct.readCT(in);
    std::ostringstream sink;
    ct.display(sink);
    ct.dump(sink);
    // Positions count from 1, so size() itself is included.
    for (int i = 1; i <= ct.size(); ++i)
      ct.getPairTag(i);
  } catch (const CException&) {
  }
  return 0;
}
