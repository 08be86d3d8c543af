/*
 * Builds one wrapper and checks that an unset position reads -1.
 */
#include "rnamlcxx/Classes.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { rnaml::Base b; EXPECT_EQ(b.getPosition(), -1); }
