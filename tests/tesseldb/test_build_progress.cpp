// The progress line of a build from many files: what it shows, when, and that it makes way for
// the messages of each file.
#include "tesseldb/BuildProgress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// Each Done writes the line, and the next Begin wipes it with a carriage return and an erase to
// the end of the line. The first Begin has nothing to wipe, so it writes nothing.
TEST(BuildProgress, LineAfterEachFileClearedBeforeTheNext)
{
  double now = 100;
  std::ostringstream os;
  {
    // The clock captures now by reference, so the test moves time by changing it.
    BuildProgress progress(3, os, true, [&] { return now; });
    progress.Begin();
    now += 10;
    progress.Done(5, 40);
    std::string first = os.str();
    EXPECT_EQ(first, "\r[1/3 files] 5 confos, 40 transfos, about 20 s left\033[K");
    progress.Begin();
    EXPECT_EQ(os.str(), first + "\r\033[K");
    os.str("");
    // Two files have now taken 10 + 170 = 180 s, a mean of 90 s, and one is left: 1 min 30 s.
    now += 170;
    progress.Done(9, 70);
    EXPECT_EQ(os.str(), "\r[2/3 files] 9 confos, 70 transfos, about 1 min 30 s left\033[K");
    os.str("");
    progress.Begin();
    progress.Done(12, 90);
    EXPECT_EQ(os.str(), "\r\033[K\r[3/3 files] 12 confos, 90 transfos\033[K");
    os.str("");
  }
  // The last line goes with the progress.
  EXPECT_EQ(os.str(), "\r\033[K");
}

TEST(BuildProgress, NothingForOneFileOrOffATerminal)
{
  // Zero or one file stays silent even with showing on; four stay silent with it off.
  struct Case {
    std::size_t files;
    bool shown;
  } cases[] = {{1, true}, {0, true}, {4, false}};
  for (const Case& c : cases) {
    std::ostringstream os;
    {
      BuildProgress progress(c.files, os, c.shown, [] { return 0.0; });
      for (std::size_t k = 0; k < 4; ++k) {
        progress.Begin();
        progress.Done(1, 2);
      }
    }
    EXPECT_EQ(os.str(), "") << c.files;
  }
}

TEST(BuildProgress, Durations)
{
  // From an hour on the seconds are dropped: 7625 s is 2 h, 7 min and 5 s. A negative time counts
  // as zero.
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{-3, "0 s"},           {0.4, "0 s"},         {59.4, "59 s"},      {60, "1 min 00 s"},
               {3599, "59 min 59 s"}, {3600, "1 h 00 min"}, {7625, "2 h 07 min"}};
  for (const Case& c : cases)
    EXPECT_EQ(BuildProgress::Duration(c.seconds), c.text) << c.seconds;
}
