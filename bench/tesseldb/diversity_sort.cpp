// The diversity sort of transform label sets: the linear-memory order against the triangle it
// replaced, side by side in one run (time, peak memory, the two orders compared), and the large
// set on several threads. Each case runs in a child process of its own, so that its peak
// memory is its own.
//
//   bench_diversity_sort            20,000 labels n = 1,000 on one core, new and old;
//                                   100,000 labels n = 1,000 on 8 threads, new
//   bench_diversity_sort --full     also 20,000 labels sorted completely, new and old
//   bench_diversity_sort --check    the orders of 1,000, 5,000 and 10,000 labels (n = 100 and
//                                   1,000) and of 20,000 (n = 1,000) on 4 threads
//   bench_diversity_sort SIZE N THREADS [old]   one case
#include "DiversityReference.h"
#include "Measures.h"

#include "tesseldb/CLabel.h"
#include "tesseldb/LabelSet.h"
#include "tesseldb/WorkerPool.h"

#include "molbase/CTransfo.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
// Random rigid transforms: a rotation about a random axis and a translation within 10 Å, so
// that few labels fall within the redundancy distance of one another.
std::vector<std::unique_ptr<CTfoL>> MakeLabels(int n)
{
  std::mt19937 random(42);
  std::uniform_real_distribution<float> unit(-1, 1), angle(0, 3.14159f);
  std::vector<std::unique_ptr<CTfoL>> labels;
  for (int i = 0; i < n; ++i) {
    float ax = unit(random), ay = unit(random), az = unit(random);
    float len = std::sqrt(ax * ax + ay * ay + az * az) + 1e-6f;
    ax /= len;
    ay /= len;
    az /= len;
    float a = angle(random), c = std::cos(a), s = std::sin(a), t = 1 - c;
    float m[12] = {t * ax * ax + c,      t * ax * ay - s * az, t * ax * az + s * ay,
                   10 * unit(random),    t * ax * ay + s * az, t * ay * ay + c,
                   t * ay * az - s * ax, 10 * unit(random),    t * ax * az - s * ay,
                   t * ay * az + s * ax, t * az * az + c,      10 * unit(random)};
    std::unique_ptr<CTfoL> label(new CTfoL);
    label->SetTransfo(
        CTransfo(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]));
    labels.push_back(std::move(label));
  }
  return labels;
}

// One case in this process: prints one line of figures; with old, the triangle too, and
// whether the orders agree.
int RunCase(int size, unsigned int n, unsigned int threads, bool old)
{
  MolBaseInit();
  NexusInit();
  gOut->setThreshold(2); // no progress marks
  SetSortThreads(threads);
  auto labels = MakeLabels(size);
  double before = bench::PeakMiB();

  CTfoLSet set;
  for (auto& label : labels)
    set.push_back(label.get());
  auto start = std::chrono::steady_clock::now();
  set.SortByDiversity(n);
  double seconds = bench::Seconds(start);
  double peak = bench::PeakMiB();
  std::printf("%7d labels  n=%-6u threads=%-2u  new: %8.2f s  peak %7.1f MiB (labels %6.1f MiB)"
              "  kept %zu\n",
              size, n, threads, seconds, peak, before, set.size());
  std::fflush(stdout);
  if (!old)
    return 0;

  std::vector<CLabel*> reference;
  for (auto& label : labels)
    reference.push_back(label.get());
  unsigned int sorted = 0;
  start = std::chrono::steady_clock::now();
  DiversitySortReference(reference, sorted, n,
                         [](const CLabel* a, const CLabel* b) { return a->Distance(*b); });
  double oldSeconds = bench::Seconds(start);
  double oldPeak = bench::PeakMiB();
  bool equal = sorted == set.GetSortedCount() && reference.size() == set.size();
  for (std::size_t i = 0; equal && i < reference.size(); ++i)
    equal = reference[i] == set[i];
  std::printf("%7d labels  n=%-6u threads=1   old: %8.2f s  peak %7.1f MiB"
              "                     ratio old/new %.1f  orders %s\n",
              size, n, oldSeconds, oldPeak, oldSeconds / seconds, equal ? "equal" : "DIFFER");
  std::fflush(stdout);
  return equal ? 0 : 1;
}

int InChild(int size, unsigned int n, unsigned int threads, bool old)
{
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0)
    _exit(RunCase(size, n, threads, old));
  int status = 0;
  if (waitpid(pid, &status, 0) < 0)
    return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc >= 4) {
    int size = std::atoi(argv[1]);
    unsigned int n = static_cast<unsigned int>(std::atoi(argv[2]));
    unsigned int threads = static_cast<unsigned int>(std::atoi(argv[3]));
    bool old = argc >= 5 && std::strcmp(argv[4], "old") == 0;
    return RunCase(size, n, threads, old);
  }
  bool full = argc >= 2 && std::strcmp(argv[1], "--full") == 0;
  int failures = 0;
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
    for (int size : {1000, 5000, 10000})
      for (unsigned int n : {100u, 1000u})
        failures += InChild(size, n, 4, true);
    failures += InChild(20000, 1000, 4, true);
    return failures == 0 ? 0 : 1;
  }
  failures += InChild(20000, 1000, 1, true);
  if (full)
    failures += InChild(20000, 20000, 1, true);
  failures += InChild(100000, 1000, 8, false);
  return failures == 0 ? 0 : 1;
}
