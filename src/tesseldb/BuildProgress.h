// The progress line of a database build from many PDB files: files done, labels, time left.
#ifndef TESSEL_BUILDPROGRESS_H
#define TESSEL_BUILDPROGRESS_H

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

// One line, rewritten after each file and cleared before the next file's messages, so that it
// never mixes with them. Shown only for more than one file and only on a terminal.
class BuildProgress {
public:
  using Clock = std::function<double()>; // seconds from any fixed origin

  // On standard error, where the messages go too, when it is a terminal.
  explicit BuildProgress(std::size_t files);
  // On os when shown; clock gives the time (tests).
  BuildProgress(std::size_t files, std::ostream& os, bool shown, Clock clock);
  ~BuildProgress();
  BuildProgress(const BuildProgress&) = delete;
  BuildProgress& operator=(const BuildProgress&) = delete;

  // Before a file: takes the line away.
  void Begin();
  // After a file: the line with the database's label counts.
  void Done(std::size_t confos, std::size_t transfos);

  // "42 s", "3 min 05 s", "2 h 07 min".
  static std::string Duration(double seconds);

private:
  void clear();

  std::size_t mFiles;
  std::size_t mDone = 0;
  std::ostream& mOs;
  bool mShown;
  bool mDrawn = false;
  Clock mClock;
  double mStart;
};

#endif
