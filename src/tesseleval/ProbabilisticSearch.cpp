// The multi-process probabilistic search: children, their messages, readers and the parent loop.
#include "tesseleval/ProbabilisticSearch.h"

#include "tesseleval/OutputObject.h"
#include "tesseleval/PdbRemarks.h"
#include "tesseleval/SearchReport.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/ConstraintCounters.h"
#include "tesselgen/ModelFilterStrategy.h"
#include "tesselscript/CEvalException.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/StringSink.h"
#include "molbase/sockstream.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How often the parent's wait looks at a pending interrupt.
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);
// A child that has not sent its end record this long after its interrupt is killed.
constexpr auto kStopGrace = std::chrono::seconds(20);

unsigned long gLastReceived = 0;

// Where a class's calls sit in a ConstraintCounters table (its failures follow): the shared
// reports only read such tables, so the slot is found by reading a table of indices.
int CallsSlot(ConstraintClass c)
{
  ConstraintCounters probe;
  for (int k = 0; k < kConstraintCounterCount; ++k)
    probe[k] = static_cast<unsigned int>(k);
  return static_cast<int>(ConstraintCalls(probe, c));
}

// A child's stream, read through a buffer (a model is thousands of small values) and within a
// byte budget per message, so that a broken child cannot make its reader read without end.
class ChildStreamBuf : public sockstreambuf {
public:
  explicit ChildStreamBuf(int fd) : sockstreambuf(fd) {}
  void StartMessage() { mBudget = kMaxMessageBytes; }

protected:
  int sys_read(char* buffer, int n) override
  {
    if (n > mBudget)
      throw CSocketException("Corrupt message from child: longer than ")
          << kMaxMessageBytes << " bytes.";
    mBudget -= n;
    int got = 0;
    while (got < n) {
      if (mBegin == mEnd) {
        ssize_t r = 0;
        do
          r = ::read(descriptor(), mData, sizeof mData);
        while (r < 0 && errno == EINTR);
        if (r < 0)
          return -1;
        if (r == 0) {
          errno = 0;
          break;
        }
        mBegin = 0;
        mEnd = static_cast<int>(r);
      }
      int take = std::min(n - got, mEnd - mBegin);
      std::memcpy(buffer + got, mData + mBegin, static_cast<std::size_t>(take));
      mBegin += take;
      got += take;
    }
    return got;
  }

private:
  char mData[1 << 16];
  int mBegin = 0;
  int mEnd = 0;
  long mBudget = kMaxMessageBytes;
};

void CheckMessage(const iBinstream& is)
{
  if (is.fail())
    throw CSocketException("Truncated or corrupt message from child.");
}

// The residues of a model message: exactly the count of the search's placed residues.
void ReadResidues(iBinstream& is, Model& model, std::size_t expected)
{
  int n = 0;
  is >> n;
  CheckMessage(is);
  if (n < 0 || static_cast<std::size_t>(n) != expected)
    throw CSocketException("Corrupt message from child: ")
        << n << " residues instead of " << static_cast<unsigned long>(expected) << ".";
  for (int i = 0; i < n; ++i) {
    // Owned here until the model takes it: a short read throws.
    std::unique_ptr<AbstractResidue> r(model.getResidueFM()->createResidue());
    is >> *r;
    CheckMessage(is);
    model.push_back(r.release());
  }
}

// Sends all bytes, retrying after signals; the child's socket sends never raise SIGPIPE.
void SendAll(int fd, const std::string& bytes)
{
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      throw CSocketException("Warning: incomplete write (")
          << static_cast<unsigned long>(done) << "/" << static_cast<unsigned long>(bytes.size())
          << " bytes):\n\t" << std::strerror(errno);
    done += static_cast<std::size_t>(r);
  }
}

// Takes the lock back on every way out of a stretch run without it.
struct Relock {
  explicit Relock(std::unique_lock<std::mutex>& lock) : mLock(lock) {}
  Relock(const Relock&) = delete;
  Relock& operator=(const Relock&) = delete;
  ~Relock() { mLock.lock(); }
  std::unique_lock<std::mutex>& mLock;
};

// Reader messages share gOut with the main thread: written under the hand-off mutex only.
void Log(std::unique_lock<std::mutex>& lock, unsigned int level, const std::string& text)
{
  (void)lock;
  gOut->setLevel(level) << text << std::flush;
}

bool Shown(unsigned int level)
{
  return level <= gOut->getThreshold();
}

// The slot takes one hand-off at a time; after stopping, what comes is dropped.
void HandOverLocked(HandOff& h, std::unique_lock<std::mutex>& lock,
                    std::unique_ptr<ModelMessage> message)
{
  h.emptied.wait(lock, [&h] { return !h.slotFull || h.stopping; });
  if (h.stopping)
    return;
  h.slot = std::move(message);
  h.slotFull = true;
  h.filled.notify_one();
}

void Reap(pid_t pid)
{
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Children that were started before a failure of the start-up: killed in reverse order and
// reaped; nothing else refers to them yet.
void KillStarted(std::vector<pid_t>& pids, std::vector<int>& parentEnds)
{
  for (auto it = pids.rbegin(); it != pids.rend(); ++it)
    if (*it > 0) {
      kill(*it, SIGKILL);
      Reap(*it);
      *it = 0;
    }
  for (int fd : parentEnds)
    close(fd);
  parentEnds.clear();
}

void FlushAll()
{
  std::cout.flush();
  std::cerr.flush();
  gOut->flush();
  std::fflush(nullptr);
}

// The child process: draws and sends until an interrupt; never returns into the script.
[[noreturn]] void RunChild(const ProbabilisticRun& run, int fd, unsigned int seed)
{
  int status = 0;
  // The parent writes the status files; a child never does.
  gCurrentStatusMgr = nullptr;
  // The record tells this child's own work: the counts inherited from the parent would be
  // added once per child.
  const ConstraintCounters zeros = {};
  SetConstraintCounters(zeros);
  try {
    srandom(seed);
    run.root->Reset();
    std::time_t start = std::time(nullptr);
    try {
      for (;;) {
        do
          CStatusMgr::CheckStatus();
        while (!run.root->RandomNext());
        gOut->setLevel(5) << "Child sending model." << std::endl;
        ModelMessage lines;
        GetPdbRemarks(run.root, lines.lines);
        SendModelMessage(fd, lines.lines, run.residues);
      }
    } catch (const CInterruptException&) {
      // In one piece: the other children write on the same stream at the same moment.
      gOut->setLevel(4) << "The search was stop with an interrupt signal on pid " +
                               std::to_string(getpid()) + ".\n"
                        << std::flush;
      SendEndOfChild(fd, SearchStatsRecord::Current(*run.root, std::time(nullptr) - start));
    }
  } catch (const CException& e) {
    gOut->setLevel(2) << "Child process " << getpid() << " ended on an error: " << e << std::endl;
    status = 1;
  } catch (const std::exception& e) {
    gOut->setLevel(2) << "Child process " << getpid() << " ended on an error: " << e.what()
                      << std::endl;
    status = 1;
  } catch (...) {
    gOut->setLevel(2) << "Child process " << getpid() << " ended on an error." << std::endl;
    status = 1;
  }
  close(fd);
  FlushAll();
  _exit(status);
}

} // namespace

SearchStatsRecord SearchStatsRecord::Current(const CFragGen& root, long seconds)
{
  ConstraintCounters counters;
  GetConstraintCounters(counters);
  SearchStatsRecord record;
  for (int k = 0; k < kConstraintClassCount; ++k) {
    ConstraintClass c = ConstraintClassAt(k);
    record.values[2 * k] = ConstraintFailures(counters, c);
    record.values[2 * k + 1] = ConstraintCalls(counters, c);
  }
  record.values[kSeconds] = seconds;
  record.values[kNodeCount] = root.GetNodeCount();
  return record;
}

void SearchStatsRecord::Add(const SearchStatsRecord& other)
{
  for (int k = 0; k < kSize; ++k)
    values[k] += other.values[k];
}

oBinstream& operator<<(oBinstream& os, const SearchStatsRecord& record)
{
  for (long v : record.values)
    os << static_cast<int>(static_cast<std::uint32_t>(v));
  return os;
}

iBinstream& operator>>(iBinstream& is, SearchStatsRecord& record)
{
  // The counters wrap as 32-bit counts: read as unsigned, so a sum never goes negative.
  for (long& v : record.values) {
    int w = 0;
    is >> w;
    v = static_cast<long>(static_cast<std::uint32_t>(w));
  }
  return is;
}

ModelMessage::~ModelMessage()
{
  for (char* line : lines)
    delete[] line;
}

void SendModelMessage(int fd, const std::vector<char*>& lines, const ResidueSet& residues)
{
  std::string bytes;
  StringSink sink(bytes);
  oBinstream os(&sink);
  os << static_cast<int>(lines.size());
  for (const char* line : lines)
    os << line;
  os << residues;
  if (os.fail())
    throw CSocketException("Model message could not be made.");
  SendAll(fd, bytes);
}

void SendEndOfChild(int fd, const SearchStatsRecord& record)
{
  std::string bytes;
  StringSink sink(bytes);
  oBinstream os(&sink);
  os << kEndOfChild << record;
  SendAll(fd, bytes);
}

SearchStatsRecord* childReaderThread(ReaderArg arg)
{
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : {SIGINT, SIGTERM, SIGALRM, SIGCHLD})
    sigaddset(&blocked, s);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

  HandOff& h = *arg.handOff;
  auto record = std::make_unique<SearchStatsRecord>();
  bool endRecord = false;
  {
    ChildStreamBuf buf(arg.fd);
    iBinstream is(&buf);
    try {
      for (;;) {
        buf.StartMessage();
        int n = 0;
        is >> n;
        CheckMessage(is);
        if (Shown(5)) {
          std::unique_lock<std::mutex> lock(h.mutex);
          Log(lock, 5, "Thread received " + std::to_string(n) + " from socketstream.\n");
        }
        if (n == kEndOfChild)
          break;
        if (n < 0 || n > kMaxHeaderLines)
          throw CSocketException("Corrupt message from child: ") << n << " header lines.";
        auto message = std::make_unique<ModelMessage>();
        for (int i = 0; i < n; ++i) {
          char* line = nullptr;
          is >> &line;
          message->lines.push_back(line);
          CheckMessage(is);
        }
        ReadResidues(is, message->model, arg.residueCount);
        h.received.fetch_add(1, std::memory_order_relaxed);
        if (std::shared_ptr<const ModelScreen> screen = std::atomic_load(&h.screen)) {
          message->screened = screen->Screen(message->model);
          if (message->screened->Refused())
            continue;
        }
        std::unique_lock<std::mutex> lock(h.mutex);
        HandOverLocked(h, lock, std::move(message));
      }
      if (Shown(5)) {
        std::unique_lock<std::mutex> lock(h.mutex);
        Log(lock, 5, "Thread received killed signal from child.\n");
      }
      SearchStatsRecord received;
      is >> received;
      CheckMessage(is);
      *record = received;
      endRecord = true;
    } catch (const CException& e) {
      std::ostringstream text;
      text << e;
      std::unique_lock<std::mutex> lock(h.mutex);
      Log(lock, 5, "Socket exception in thread.\n");
      Log(lock, 2, text.str() + "\n");
      *record = SearchStatsRecord();
    } catch (const std::bad_alloc&) {
      std::unique_lock<std::mutex> lock(h.mutex);
      Log(lock, 5, "Socket exception in thread.\n");
      Log(lock, 2, "Out of memory reading a message from child.\n");
      *record = SearchStatsRecord();
    }
    buf.close();
  }
  pid_t pid = 0;
  {
    std::unique_lock<std::mutex> lock(h.mutex);
    pid = *arg.pid;
    *arg.pid = 0;
    HandOverLocked(h, lock, nullptr);
    // The parent may be waiting for this entry while it stops the children.
    h.filled.notify_all();
  }
  // The entry is 0 before the child is reaped, so the parent never signals a reused pid.
  if (pid > 0) {
    // A child whose stream broke off may still be drawing.
    if (!endRecord)
      kill(pid, SIGKILL);
    Reap(pid);
  }
  return record.release();
}

unsigned long LastSearchReceived()
{
  return gLastReceived;
}

void ReportProbabilisticTotals(const SearchStatsRecord& totals)
{
  ShowSearchDuration(totals.values[SearchStatsRecord::kSeconds]);
  gOut->setLevel(2) << "Node count: " << totals.values[SearchStatsRecord::kNodeCount] << std::endl;
  // The sums are reported as the 32-bit counts they are made of.
  ConstraintCounters counters;
  for (int k = 0; k < kConstraintClassCount; ++k) {
    int slot = CallsSlot(ConstraintClassAt(k));
    counters[slot] = static_cast<unsigned int>(totals.values[2 * k + 1]);
    counters[slot + 1] = static_cast<unsigned int>(totals.values[2 * k]);
  }
  ReportConstraintTotals(counters);
}

SearchStatsRecord RunProbabilisticSearch(ProbabilisticRun& run,
                                         const std::function<void()>& afterStart)
{
  const int jobs = std::max(run.jobs, 1);
  const std::time_t start = std::time(nullptr);
  const Clock::time_point startClock = Clock::now();
  const Clock::time_point deadline = startClock + std::chrono::seconds(run.timeLimit);
  srandom(static_cast<unsigned int>(start));

  HandOff h(jobs);
  // Screened by the readers, unless the filter is to tell each of its answers. The parent
  // compares a model with those cached since its screen was made: a new screen once they are a
  // sixteenth of the rest (making one copies the filter's index).
  std::size_t screened = 0;
  auto rescreen = [&] {
    if (!run.filter || Shown(4))
      return;
    screened = run.filter->GetCache().size();
    std::atomic_store(&h.screen, run.filter->MakeScreen());
  };
  rescreen();
  std::vector<int> parentEnds;
  for (int i = 0; i < jobs; ++i) {
    unsigned int seed = static_cast<unsigned int>(random());
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) {
      int error = errno;
      KillStarted(h.pids, parentEnds);
      throw CEvalException("Sockets could not be allocated: ") << std::strerror(error) << ".";
    }
    // Nothing buffered is printed twice, once by the child too.
    FlushAll();
    pid_t pid = fork();
    if (pid < 0) {
      int error = errno;
      close(pair[0]);
      close(pair[1]);
      KillStarted(h.pids, parentEnds);
      throw CEvalException("Child process could not be created: ") << std::strerror(error) << ".";
    }
    if (pid == 0) {
      // A child ends with a parent that died without stopping it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(pair[0]);
      for (int fd : parentEnds)
        close(fd);
      RunChild(run, pair[1], seed);
    }
    close(pair[1]);
    h.pids[static_cast<std::size_t>(i)] = pid;
    parentEnds.push_back(pair[0]);
  }

  // The readers start with the handled signals blocked, so that these reach the main thread.
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<SearchStatsRecord>> records(static_cast<std::size_t>(jobs));
  {
    sigset_t blocked, old;
    sigemptyset(&blocked);
    for (int s : {SIGINT, SIGTERM, SIGALRM, SIGCHLD})
      sigaddset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    try {
      for (int i = 0; i < jobs; ++i) {
        auto k = static_cast<std::size_t>(i);
        ReaderArg arg{&h, parentEnds[k], &h.pids[k], run.residues.size()};
        threads.emplace_back([arg, &records, k] { records[k].reset(childReaderThread(arg)); });
      }
    } catch (const std::system_error& e) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      {
        std::unique_lock<std::mutex> lock(h.mutex);
        h.stopping = true;
        for (pid_t pid : h.pids)
          if (pid > 0)
            kill(pid, SIGKILL);
        h.emptied.notify_all();
      }
      for (std::thread& t : threads)
        t.join();
      // The children whose readers never started.
      std::vector<pid_t> rest(h.pids.begin() + static_cast<long>(threads.size()), h.pids.end());
      std::vector<int> ends(parentEnds.begin() + static_cast<long>(threads.size()),
                            parentEnds.end());
      KillStarted(rest, ends);
      throw CEvalException("Reader thread could not be created: ") << e.what() << ".";
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  unsigned int explored = 0;
  unsigned int generated = 0;
  int live = jobs;
  bool interrupted = false;
  std::exception_ptr failure;
  std::unique_lock<std::mutex> lock(h.mutex);
  auto timeUp = [&] { return run.timeLimit > 0 && Clock::now() >= deadline; };
  try {
    if (afterStart)
      afterStart();
    for (;;) {
      CStatusMgr::CheckStatus();
      while (!h.slotFull && !gInterrupted && !timeUp()) {
        Clock::time_point until = Clock::now() + kInterruptPoll;
        if (run.timeLimit > 0)
          until = std::min(until, deadline);
        h.filled.wait_until(lock, until);
      }
      if (h.slotFull) {
        std::unique_ptr<ModelMessage> message = std::move(h.slot);
        h.slotFull = false;
        // One reader can fill the slot: waking them all would only make them queue on the
        // mutex that this thread holds.
        h.emptied.notify_one();
        gOut->setLevel(5) << "Received model "
                          << static_cast<const void*>(message ? &message->model : nullptr)
                          << std::endl;
        if (!message) {
          --live;
        } else {
          // Filtered, numbered and written with the slot open, so that a reader fills it
          // meanwhile and the next model is there without a wait. Only this thread numbers.
          bool accepted = false;
          {
            lock.unlock();
            Relock relock(lock);
            if (!run.filter)
              accepted = true;
            else if (message->screened)
              accepted = run.filter->InsertScreened(message->model, *message->screened);
            else
              accepted = run.filter->InsertModel(message->model);
            if (accepted) {
              if (run.filter)
                run.filter->Accepted();
              // A screened model went into the filter's cache whole.
              const Model& model =
                  message->screened ? run.filter->GetCache()[run.filter->GetCache().size() - 1]
                                    : message->model;
              if (run.output) {
                run.output->write(&message->lines, run.remarks, model,
                                  static_cast<int>(explored + 1));
                ++run.written;
              }
              if (run.filter && run.filter->GetCache().size() > screened + screened / 16)
                rescreen();
            }
            message.reset();
          }
          if (accepted) {
            ShowSearchProgress(explored);
            ++explored;
            ++generated;
            ShowSearchMark();
          }
        }
      }
      if (timeUp() || live == 0)
        break;
    }
  } catch (const CInterruptException&) {
    interrupted = true;
  } catch (...) {
    failure = std::current_exception();
  }

  auto showEndLines = [&] {
    gOut->setLevel(2) << "\n\n";
    ShowGeneratedCount(generated, interrupted ? "The search was stop with an interrupt signal."
                                  : live == 0 ? "All children killed."
                                              : "The search stopped normally.");
    gOut->setLevel(2) << "\n";
    ShowExploredCount(explored, 1);
  };
  // After an interrupt the children received it too and are writing their own lines: the
  // parent's end lines wait until every child has ended, so that the two never interleave.
  if (!failure && !interrupted)
    showEndLines();

  h.stopping = true;
  h.slot.reset();
  h.slotFull = false;
  h.emptied.notify_all();
  SearchStatsRecord totals;
  for (int i = 0; i < jobs; ++i) {
    auto k = static_cast<std::size_t>(i);
    gOut->setLevel(5) << "Killing pid " << h.pids[k] << "." << std::endl;
    if (h.pids[k] != 0)
      kill(h.pids[k], SIGINT);
    gOut->setLevel(5) << "Joining thread." << std::endl;
    if (!h.filled.wait_for(lock, kStopGrace, [&] { return h.pids[k] == 0; }))
      kill(h.pids[k], SIGKILL);
    lock.unlock();
    threads[k].join();
    lock.lock();
    totals.Add(*records[k]);
  }
  gLastReceived = h.received;
  lock.unlock();

  if (failure)
    std::rethrow_exception(failure);
  if (interrupted)
    showEndLines();
  ReportProbabilisticTotals(totals);
  return totals;
}
