// The worker threads of the diversity sort.
#include "tesseldb/WorkerPool.h"

namespace {
unsigned int gSortThreads = 0;
} // namespace

void SetSortThreads(unsigned int count)
{
  gSortThreads = count;
}

unsigned int GetSortThreads()
{
  return gSortThreads;
}

unsigned int SortThreadCount()
{
  if (gSortThreads > 0)
    return gSortThreads;
  unsigned int cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

WorkerPool::WorkerPool(unsigned int threads)
{
  // Number 0 is the thread that calls Run, so a pool of 4 starts three workers, 1 to 3.
  for (unsigned int t = 1; t < threads; ++t)
    mThreads.emplace_back([this, t] { work(t); });
}

WorkerPool::~WorkerPool()
{
  {
    // Set under the lock so that a worker between its test and its wait cannot miss the stop.
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  mStart.notify_all();
  for (std::thread& t : mThreads)
    t.join();
}

void WorkerPool::drain(unsigned int thread)
{
  // The atomic counter hands out each index once; a thread leaves when it draws one at or past
  // mCount.
  for (std::size_t i; (i = mNext.fetch_add(1)) < mCount;) {
    try {
      (*mBody)(i, thread);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mError || i < mErrorIndex) {
        mError = std::current_exception();
        mErrorIndex = i;
      }
    }
  }
}

void WorkerPool::work(unsigned int thread)
{
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mMutex);
      mStart.wait(lock, [&] { return mStop || mGeneration != seen; });
      if (mStop)
        return;
      // Remembering the generation keeps a worker from entering the same loop twice.
      seen = mGeneration;
    }
    drain(thread);
    std::lock_guard<std::mutex> lock(mMutex);
    if (--mBusy == 0)
      mDone.notify_one();
  }
}

void WorkerPool::Run(std::size_t count, const std::function<void(std::size_t, unsigned int)>& body)
{
  if (count == 0)
    return;
  if (mThreads.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i)
      body(i, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mBody = &body;
    mCount = count;
    mNext = 0;
    mError = nullptr;
    // Counts workers, not items: each must wake and report, even if no item is left for it.
    mBusy = static_cast<unsigned int>(mThreads.size());
    ++mGeneration;
  }
  mStart.notify_all();
  drain(0);
  std::unique_lock<std::mutex> lock(mMutex);
  // The items may be done while a worker is still in drain, so body and the counters must stay as
  // they are until all have reported.
  mDone.wait(lock, [&] { return mBusy == 0; });
  mBody = nullptr;
  if (mError) {
    std::exception_ptr error = mError;
    mError = nullptr;
    std::rethrow_exception(error);
  }
}
