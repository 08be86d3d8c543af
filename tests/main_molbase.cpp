// Test main for everything that stands on molbase: starts the library once.
#include "molbase/MolBase.h"

#include <gtest/gtest.h>

namespace {
class MolBaseEnvironment : public ::testing::Environment {
public:
  void SetUp() override { MolBaseInit(); }
};
} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new MolBaseEnvironment);
  return RUN_ALL_TESTS();
}
