// The version text of the library and the date of PDB headers.
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

TEST(MolBase, VersionGoesToStandardOutputWhateverTheThreshold)
{
  // The threshold belongs to the shared gOut, so it is saved here and put back before the checks.
  unsigned threshold = gOut->getThreshold();
  gOut->setThreshold(0);
  // Capturing has to begin before the call, or the text would go to the real output.
  testing::internal::CaptureStdout();
  std::ostream& os = MolBase_version();
  std::string text = testing::internal::GetCapturedStdout();
  gOut->setThreshold(threshold);
  EXPECT_EQ(&os, &std::cout);
  EXPECT_EQ(text.substr(0, 12), "molbase 1.3\n");
  // Two further lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(text.back(), '\n');
}

TEST(MolBase, CurrentTimeIsADate)
{
  // Ten characters and the closing null fit in 16. The form is four digits, two and two, parted by
  // slashes at indexes 4 and 7.
  char buffer[16];
  EXPECT_EQ(get_current_time(buffer), buffer);
  std::string date = buffer;
  ASSERT_EQ(date.size(), 10u);
  for (std::size_t i = 0; i < date.size(); ++i)
    EXPECT_TRUE(i == 4 || i == 7 ? date[i] == '/' : bool(std::isdigit((unsigned char)date[i])))
        << date;
}
