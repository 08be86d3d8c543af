// Independent steps of cladon's preparation run on worker threads.
#ifndef CLADON_FOREACH_H
#define CLADON_FOREACH_H

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace cladon {

// work(i) for every i in [first, last) on up to threads threads, the calling one among them.
// Every step runs even when one fails; then the error of the lowest failing i is raised here,
// as a loop in order would have raised it first.
template <class Work>
void ForEach(std::size_t first, std::size_t last, unsigned threads, const Work& work)
{
  if (last <= first)
    return;
  std::atomic<std::size_t> next{first};
  std::mutex mutex;
  std::size_t failedAt = last;
  std::exception_ptr error;
  auto run = [&] {
    for (std::size_t i; (i = next++) < last;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (i < failedAt) {
          failedAt = i;
          error = std::current_exception();
        }
      }
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads && t < last - first; ++t) {
    try {
      workers.emplace_back(run);
    } catch (const std::system_error&) {
      break; // those started, and this thread, do the work
    }
  }
  run();
  for (std::thread& w : workers)
    w.join();
  if (error)
    std::rethrow_exception(error);
}

} // namespace cladon

#endif
