// Loading and preparing the input files on worker threads with what doing it file by file
// shows: messages in file order, misc types made in file order, the first failing file's
// error.
#include "cladon/CRmsEngine.h"

#include "cladon/Flags.h"
#include "cladon/ForEach.h"

#include "molbase/Messagestream.h"
#include "molbase/MiscTypeRegistry.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

namespace cladon {

namespace {

// Thrown through the reader of a file after the first failing one, which nothing will use.
struct LoadAbandoned {};

class FileLoader {
public:
  explicit FileLoader(std::vector<CFragHandler>& handlers)
      : mHandlers(handlers), mSlots(handlers.size()), mThreshold(gOut->getThreshold()),
        mLevel(gOut->getLevel())
  {
  }

  // The number of handlers loaded before the first failing one; its error in *error.
  std::size_t Run(unsigned threads, std::exception_ptr* error);

private:
  struct Slot {
    std::string messages;
    unsigned level = 0; // of the message stream once the file was read
    std::exception_ptr error;
    bool read = false;   // by a worker, messages and error set
    bool onMain = false; // left to the calling thread
    bool done = false;   // its misc types are made
  };

  // A worker's gate: a new misc type waits until every earlier file is done.
  class Gate : public MiscTypeGate {
  public:
    explicit Gate(FileLoader& loader) : mLoader(loader) {}
    void Pass() override { mLoader.waitForEarlier(mFile); }
    std::size_t mFile = 0;

  private:
    FileLoader& mLoader;
  };

  void work();
  void waitForEarlier(std::size_t file);
  void markDone(std::size_t file);

  std::vector<CFragHandler>& mHandlers;
  std::vector<Slot> mSlots;
  const unsigned mThreshold, mLevel;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::size_t mNext = 0;     // the next file a worker takes
  std::size_t mDoneUpTo = 0; // files [0, mDoneUpTo) are done
  bool mStop = false;
};

void FileLoader::waitForEarlier(std::size_t file)
{
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait(lock, [&] { return mDoneUpTo >= file || mStop; });
  if (mDoneUpTo < file)
    throw LoadAbandoned();
}

void FileLoader::markDone(std::size_t file)
{
  mSlots[file].done = true;
  while (mDoneUpTo < mSlots.size() && mSlots[mDoneUpTo].done)
    ++mDoneUpTo;
  mChanged.notify_all();
}

void FileLoader::work()
{
  Gate gate(*this);
  MiscTypeGate* savedGate = SetMiscTypeGate(&gate);
  Messagestream* savedOut = gOut;
  for (;;) {
    std::size_t file;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mStop || mNext == mSlots.size())
        break;
      file = mNext++;
    }
    gate.mFile = file;
    std::stringbuf text;
    Messagestream messages(&text);
    messages.setThreshold(mThreshold);
    messages.setLevel(mLevel);
    gOut = &messages;
    std::exception_ptr error;
    bool read = false;
    try {
      read = mHandlers[file].LoadUnlessXml();
    } catch (const LoadAbandoned&) {
      read = true;
    } catch (...) {
      error = std::current_exception();
      read = true;
    }
    gOut = savedOut;

    std::lock_guard<std::mutex> lock(mMutex);
    Slot& slot = mSlots[file];
    if (read) {
      slot.messages = text.str();
      slot.level = messages.getLevel();
      slot.error = error;
      slot.read = true;
      markDone(file);
    } else {
      slot.onMain = true;
      mChanged.notify_all();
    }
  }
  SetMiscTypeGate(savedGate);
}

std::size_t FileLoader::Run(unsigned threads, std::exception_ptr* error)
{
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    try {
      workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break; // those started do the work; with none, this thread does it below
    }
  }
  std::size_t loaded = 0;
  for (; loaded < mSlots.size(); ++loaded) {
    Slot& slot = mSlots[loaded];
    bool here;
    {
      std::unique_lock<std::mutex> lock(mMutex);
      if (workers.empty() && mNext == loaded) {
        ++mNext;
        slot.onMain = true;
      }
      mChanged.wait(lock, [&] { return slot.read || slot.onMain; });
      here = slot.onMain;
    }
    if (here) {
      // Every earlier file is done: this one reads, writes and makes its types as in turn.
      try {
        mHandlers[loaded].Load();
      } catch (...) {
        slot.error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mMutex);
      markDone(loaded);
    } else {
      // Shown as they were kept, whatever the level the stream was left at.
      gOut->setLevel(0);
      static_cast<std::ostream&>(*gOut) << slot.messages;
      gOut->flush();
      gOut->setLevel(slot.level);
    }
    if (slot.error) {
      *error = slot.error;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
    mChanged.notify_all();
  }
  for (std::thread& w : workers)
    w.join();
  return loaded;
}

} // namespace

void CRmsEngine::prepareHandlers()
{
  const std::size_t n = mFrags.size();
  const unsigned threads = ThreadsFor(n);
  if (threads < 2) {
    for (CFragHandler& h : mFrags) {
      h.FilterBoth(mAlignSet, mAlignTypes, mRmsdSet, mRmsdTypes, &mAlignShared, &mRmsdShared);
    }
    for (std::size_t f = 1; f < n; ++f)
      checkPairing(mFrags[0], mFrags[f]);
    for (CFragHandler& h : mFrags)
      settle(h);
    return;
  }
  // The first handler is compared with every other: it is made current here, before the
  // workers read it. Its errors come first in any case.
  CFragHandler& first = mFrags[0];
  first.FilterBoth(mAlignSet, mAlignTypes, mRmsdSet, mRmsdTypes, &mAlignShared, &mRmsdShared);
  settle(first);
  // The errors of each step, per handler: the first step's come first, each in file order.
  std::vector<std::exception_ptr> filtering(n), pairing(n);
  ForEach(1, n, threads, [&](std::size_t f) {
    CFragHandler& h = mFrags[f];
    try {
      h.FilterBoth(mAlignSet, mAlignTypes, mRmsdSet, mRmsdTypes, &mAlignShared, &mRmsdShared);
    } catch (...) {
      filtering[f] = std::current_exception();
      return;
    }
    try {
      checkPairing(first, h);
    } catch (...) {
      pairing[f] = std::current_exception();
      return;
    }
    settle(h);
  });
  for (const std::vector<std::exception_ptr>* errors : {&filtering, &pairing})
    for (const std::exception_ptr& error : *errors)
      if (error)
        std::rethrow_exception(error);
}

void CRmsEngine::AddFrags(const std::vector<std::string>& names)
{
  const unsigned threads = ThreadsFor(names.size());
  if (threads < 2) {
    for (const std::string& name : names)
      AddFrag(name.c_str());
    return;
  }
  // Constructed in file order, so that the indexes are the files' positions.
  const int first = CFragHandler::next_serial_no;
  std::vector<CFragHandler> handlers;
  handlers.reserve(names.size());
  for (const std::string& name : names)
    handlers.emplace_back(name.c_str());

  std::exception_ptr error;
  const std::size_t loaded = FileLoader(handlers).Run(threads, &error);
  mFrags.reserve(mFrags.size() + loaded);
  mFrags.insert(mFrags.end(), std::make_move_iterator(handlers.begin()),
                std::make_move_iterator(handlers.begin() + long(loaded)));
  if (error) {
    // As after loading in turn: the failing file took the last index.
    CFragHandler::next_serial_no = first + int(loaded) + 1;
    std::rethrow_exception(error);
  }
}

} // namespace cladon
