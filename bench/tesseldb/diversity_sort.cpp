// Time and peak memory of the diversity sort of transform label sets of 1,000 to 20,000 labels.
#include "tesseldb/CLabel.h"
#include "tesseldb/LabelSet.h"

#include "molbase/CTransfo.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>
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

long PeakKiB()
{
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_SortByDiversity(benchmark::State& state)
{
  static bool started = false;
  if (!started) {
    MolBaseInit();
    NexusInit();
    gOut->setThreshold(2); // no progress marks
    started = true;
  }
  int n = static_cast<int>(state.range(0));
  auto labels = MakeLabels(n);
  long before = PeakKiB();
  std::size_t kept = 0;
  for (auto _ : state) {
    CTfoLSet set;
    for (auto& label : labels)
      set.push_back(label.get());
    set.SortByDiversity(static_cast<unsigned int>(n));
    kept = set.size();
    benchmark::DoNotOptimize(set);
  }
  double triangle = static_cast<double>(kept) * (kept - 1) / 2 * sizeof(float);
  state.counters["labels_kept"] = static_cast<double>(kept);
  state.counters["peak_MiB"] = PeakKiB() / 1024.0;
  state.counters["peak_before_MiB"] = before / 1024.0;
  state.counters["triangle_MiB"] = triangle / (1024.0 * 1024.0);
}
} // namespace

// Ascending sizes: the process's peak after each run is that run's peak.
BENCHMARK(BM_SortByDiversity)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
