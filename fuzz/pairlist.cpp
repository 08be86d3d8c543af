// ffexport's base-pair list: pairs of residue identifiers read word by word, each identifier
// parsed, and a refusal worded as the program words it.
#include "FuzzSupport.h"

#include "../ffexport/leapfiles.h"

#include "molbase/CException.h"
#include "molbase/CResId.h"

#include <iostream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  // The refusals are worded on standard error: made, then dropped.
  // (never destroyed: standard error is flushed at exit, after every static goes)
  std::cerr.rdbuf(new fuzz::NullBuffer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzz::InputBuffer text(data, size);
  std::istream in(&text);
  std::ostringstream sink;
  try {
    leap::PairReader pairs(in, "pairs");
    while (pairs.next()) {
      const CResId first(pairs.first());
      const CResId second(pairs.second());
      sink << first << " - " << second << " " << pairs.firstLine() << ":" << pairs.secondLine()
           << "\n";
    }
    if (pairs.refused())
      pairs.report("ffexport");
  } catch (const CException&) {
  }
  return 0;
}
