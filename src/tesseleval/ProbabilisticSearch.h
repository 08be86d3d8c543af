// The multi-process probabilistic search behind exploreLV: children drawing structures at
// random, their messages to the parent, and the parent's reader threads and hand-off.
#ifndef TESSEL_PROBABILISTICSEARCH_H
#define TESSEL_PROBABILISTICSEARCH_H

#include "tesselgen/CResHolder.h"

#include "molbase/Model.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFragGen;
class iBinstream;
class ModelFilterStrategy;
class ModelScreen;
class OutputObject;
class ScreenedModel;
class oBinstream;

// Messages from a child to the parent, big-endian over a local stream socket:
//   model: int32 n (never -1), n strings (the header lines), the model (int32 residue count,
//          then the residues);
//   end:   int32 -1, then the 14 int32 values of a SearchStatsRecord.
constexpr int kEndOfChild = -1;
// Bounds of what a reader accepts from a child before it calls the stream corrupt: no tree has
// this many header lines, and no model message comes near this size.
constexpr int kMaxHeaderLines = 65536;
constexpr long kMaxMessageBytes = 64L << 20;

// A child's statistics at its end: failures then calls of the angle, distance, clash, cycle,
// relation and torsion constraint classes, the child's wall-clock seconds, the root's node
// count. A child whose stream ended without one counts as all zeros.
struct SearchStatsRecord {
  static constexpr int kSize = 14;
  static constexpr int kSeconds = 12;
  static constexpr int kNodeCount = 13;
  long values[kSize] = {};

  // The class-wide counters of this process, seconds and the root's node count.
  static SearchStatsRecord Current(const CFragGen& root, long seconds);
  void Add(const SearchStatsRecord& other);
};
// Every value as 4 bytes.
oBinstream& operator<<(oBinstream& os, const SearchStatsRecord& record);
iBinstream& operator>>(iBinstream& is, SearchStatsRecord& record);

// One model as it crossed from a child: its header lines (owned, delete[]) and its residues.
struct ModelMessage {
  ModelMessage() = default;
  ModelMessage(const ModelMessage&) = delete;
  ModelMessage& operator=(const ModelMessage&) = delete;
  ~ModelMessage();

  std::vector<char*> lines;
  Model model;
  // Its comparison with the filter's screen, made by the reader; null when not screened.
  std::unique_ptr<ScreenedModel> screened;
};

// Sends a message whole over the descriptor; CSocketException when the parent is gone.
void SendModelMessage(int fd, const std::vector<char*>& lines, const ResidueSet& residues);
void SendEndOfChild(int fd, const SearchStatsRecord& record);

// What the parent's main thread and the reader threads share, all of it under mutex: the slot
// holds one hand-off at a time, a model or (a null message) a child's end notice.
struct HandOff {
  explicit HandOff(int jobs) : pids(static_cast<std::size_t>(jobs), 0) {}

  std::mutex mutex;
  // Signalled by a reader that filled the slot or whose child's stream ended.
  std::condition_variable filled;
  // Broadcast by the parent when it emptied the slot or started stopping.
  std::condition_variable emptied;
  std::unique_ptr<ModelMessage> slot;
  bool slotFull = false;
  // The parent takes nothing more; the readers discard what they still receive.
  bool stopping = false;
  // The running children; an entry becomes 0 once its stream ended, before the child is
  // reaped, so a pid read as non-zero under the mutex may still be signalled.
  std::vector<pid_t> pids;
  // What the readers compare each model with before they hand it over, so that the models the
  // filter would refuse never reach the parent's thread: read and replaced atomically (not
  // under the mutex); null when the readers screen nothing.
  std::shared_ptr<const ModelScreen> screen;
  // The models the readers received, handed over or refused.
  std::atomic<unsigned long> received{0};
};

// The argument of one reader: the shared state, the parent's end of the child's socket pair
// (taken over), the child's pid entry, and the number of residues every model must have.
struct ReaderArg {
  HandOff* handOff;
  int fd;
  pid_t* pid;
  std::size_t residueCount;
};

// Receives one child's messages and hands each model over, waiting for an empty slot. When the
// stream ends, breaks a bound or turns out corrupt, writes "Socket exception in thread." at
// level 5 and the error at level 2, and the record is all zeros. In every case it then closes
// the socket, hands over an end notice, kills the child unless it sent its end record, reaps
// it, and returns the record (owned by the caller). Blocks SIGINT, SIGTERM, SIGALRM and
// SIGCHLD in its thread.
SearchStatsRecord* childReaderThread(ReaderArg arg);

// One run of the search over a prepared tree (constraints distributed, Init done, consistent).
struct ProbabilisticRun {
  CFragGen* root = nullptr;
  ResidueSet residues;
  // Owned by the caller; may be null.
  ModelFilterStrategy* filter = nullptr;
  OutputObject* output = nullptr;
  const std::vector<std::string>* remarks = nullptr;
  int jobs = 1;
  // Seconds; 0 for none.
  int timeLimit = 0;
  // Models given to the output (set by the search).
  unsigned int written = 0;
};

// Forks the children, runs the parent loop until the time limit, the last child's end or an
// interrupt, prints the end lines and the children's totals, and leaves every child reaped.
// afterStart, when given, runs once the children are started (it may set run.output).
// Throws CEvalException when a socket pair or a child cannot be made (after killing and
// reaping the children started); any exception of the loop passes on after the children are
// stopped. Returns the summed records.
SearchStatsRecord RunProbabilisticSearch(ProbabilisticRun& run,
                                         const std::function<void()>& afterStart = {});

// The models that the parent of the last search of this process received, refused ones
// included: what the search drew, for a benchmark.
unsigned long LastSearchReceived();

// The end report of the totals: real duration (at level 3), the node count and the six
// constraint reports (at level 2).
void ReportProbabilisticTotals(const SearchStatsRecord& totals);

#endif
