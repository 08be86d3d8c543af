// What N threads of plain arithmetic give on this machine against one: the ceiling of any
// speed-up measured beside it.
#ifndef BENCH_CEILING_H
#define BENCH_CEILING_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace bench {

// Seconds for the threads to run the same vectorisable arithmetic each (no memory traffic, no
// locks): N threads of it against one is what this machine gives any work that scales
// perfectly. Virtual processors that share a core or a clock budget give less than N.
inline double ArithmeticSeconds(unsigned threads)
{
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  std::vector<float> sinks(threads);
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&sinks, t] {
      float a[64];
      for (int i = 0; i < 64; ++i)
        a[i] = float(i);
      for (long round = 0; round < 40000000; ++round) {
        for (int i = 0; i < 64; ++i)
          a[i] = a[i] * 0.9999999f + 1e-7f;
        benchmark::DoNotOptimize(a);
      }
      sinks[t] = a[0] + a[63];
    });
  for (std::thread& w : workers)
    w.join();
  benchmark::DoNotOptimize(sinks.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The arithmetic on 1 and on N threads, runs times each: the sorted seconds of each.
struct Ceiling {
  std::vector<double> one, many;
  // N times the work in the time of N threads against one, from the least and the medians.
  double best(unsigned n) const { return n * one.front() / many.front(); }
  double median(unsigned n) const { return n * one[one.size() / 2] / many[many.size() / 2]; }
};

inline Ceiling MeasureCeiling(unsigned threads, int runs)
{
  Ceiling c;
  for (int run = 0; run < runs; ++run) {
    c.one.push_back(ArithmeticSeconds(1));
    c.many.push_back(ArithmeticSeconds(threads));
  }
  std::sort(c.one.begin(), c.one.end());
  std::sort(c.many.begin(), c.many.end());
  return c;
}

} // namespace bench

#endif
