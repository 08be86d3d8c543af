// A few threads that share out the items of one loop at a time.
#ifndef TESSEL_WORKERPOOL_H
#define TESSEL_WORKERPOOL_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads of the diversity sort: 0 (the default) means one per core of the machine.
void SetSortThreads(unsigned int count);
unsigned int GetSortThreads();
// The count that 0 stands for made explicit: at least 1.
unsigned int SortThreadCount();

class WorkerPool {
public:
  // threads counts the calling thread; 1 runs every loop in the caller.
  explicit WorkerPool(unsigned int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned int size() const { return static_cast<unsigned int>(mThreads.size()) + 1; }
  // Calls body(i, thread) for every i in [0, count), thread in [0, size()), and returns when all
  // are done. An exception of a body is passed on once the loop is over: that of the lowest i.
  void Run(std::size_t count, const std::function<void(std::size_t, unsigned int)>& body);

private:
  void work(unsigned int thread);
  void drain(unsigned int thread);

  std::vector<std::thread> mThreads;
  std::mutex mMutex;
  std::condition_variable mStart, mDone;
  const std::function<void(std::size_t, unsigned int)>* mBody = nullptr;
  std::size_t mCount = 0;
  std::atomic<std::size_t> mNext{0};
  unsigned long mGeneration = 0;
  unsigned int mBusy = 0;
  bool mStop = false;
  std::exception_ptr mError;
  std::size_t mErrorIndex = 0;
};

#endif
