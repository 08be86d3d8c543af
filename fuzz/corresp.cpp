// The correspondence file "corresp.leap" as ffimport reads it: identifier pairs into the map
// from the LEaP-side identifier to the one before export.
#include "FuzzSupport.h"

#include "../ffexport/leapfiles.h"

#include "molbase/CException.h"
#include "molbase/CResId.h"

#include <iostream>
#include <map>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  // (never destroyed: standard error is flushed at exit, after every static goes)
  std::cerr.rdbuf(new fuzz::NullBuffer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzz::InputBuffer text(data, size);
  std::istream in(&text);
  try {
    std::map<CResId, CResId> map;
    leap::readCorrespondence(in, map, "ffimport");
    std::ostringstream sink;
    for (const auto& entry : map)
      sink << entry.first << " " << entry.second << "\n";
  } catch (const CException&) {
  }
  return 0;
}
