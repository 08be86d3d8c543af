// Test main for everything that stands on nexus: starts molbase, then nexus, once.
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <gtest/gtest.h>

namespace {
class NexusEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    MolBaseInit();
    NexusInit();
  }
};
} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new NexusEnvironment);
  return RUN_ALL_TESTS();
}
