// Residues as the leak checker sees them while the process lives on.
#include "ResidueTestUtil.h"

#include "molbase/CResidue.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define RESIDUE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RESIDUE_LSAN 1
#endif
#endif
#ifdef RESIDUE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A fuzzing process checks for leaks after every input, while the process lives on: residues
// made and dropped must leave nothing the checker takes for a leak.
TEST(ResidueLeaks, ResiduesMadeAndDroppedLeaveNoLeakBehind)
{
#ifndef RESIDUE_LSAN
  GTEST_SKIP() << "needs the leak checker of the sanitised build";
#else
  std::string text;
  for (int n = 1; n <= 50; ++n)
    for (const char* name : {" C1'", " O2'", " N9 ", " C8 ", " C4 "})
      text += atomLine(name, "  G", 'A', n, float(n), 1.f, 2.f) + "\n";
  for (int round = 0; round < 3; ++round) {
    CaptureGOut quiet;
    EXPECT_EQ(readResidues(text).size(), 50u);
  }
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace
