// The progress line of a database build.
#include "tesseldb/BuildProgress.h"

#include "molbase/Messagestream.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {
// A steady clock is unaffected by changes to the system time, so elapsed times cannot run
// backwards.
double Now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

BuildProgress::BuildProgress(std::size_t files)
    : BuildProgress(files, std::cerr, files > 1 && ::isatty(STDERR_FILENO) == 1, Now)
{
}

// mStart calls mClock, so mClock must stay declared before it in the class.
BuildProgress::BuildProgress(std::size_t files, std::ostream& os, bool shown, Clock clock)
    : mFiles(files), mOs(os), mShown(shown && files > 1), mClock(std::move(clock)), mStart(mClock())
{
}

BuildProgress::~BuildProgress()
{
  clear();
}

void BuildProgress::clear()
{
  if (mDrawn)
    mOs << "\r\033[K" << std::flush;
  mDrawn = false;
}

void BuildProgress::Begin()
{
  clear();
}

void BuildProgress::Done(std::size_t confos, std::size_t transfos)
{
  ++mDone;
  if (!mShown)
    return;
  gOut->flush(); // the file's messages come first
  double elapsed = mClock() - mStart;
  mOs << "\r[" << mDone << "/" << mFiles << " files] " << confos << " confos, " << transfos
      << " transfos";
  // Assumes the remaining files take the average time so far: 2 of 6 files in 10 s gives 10 / 2 *
  // 4 = 20 s.
  if (mDone < mFiles)
    mOs << ", about " << Duration(elapsed / mDone * (mFiles - mDone)) << " left";
  // Erases the tail of a longer previous line.
  mOs << "\033[K" << std::flush;
  mDrawn = true;
}

std::string BuildProgress::Duration(double seconds)
{
  // Rounding comes before the unit is chosen, so 59.6 gives "1 min 00 s", not "60 s". From an hour
  // up, leftover seconds are dropped: 7659 gives "2 h 07 min".
  long s = seconds > 0 ? std::lround(seconds) : 0;
  char text[32];
  if (s < 60)
    std::snprintf(text, sizeof text, "%ld s", s);
  else if (s < 3600)
    std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, s % 3600 / 60);
  return text;
}
