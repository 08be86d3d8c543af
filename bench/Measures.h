// What the benchmarks of one run share: peak memory, seconds since a start, and PDB files made
// new but near the bundled ones.
#ifndef BENCH_MEASURES_H
#define BENCH_MEASURES_H

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// The peak resident memory of this process so far, in MiB.
inline double PeakMiB()
{
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

inline double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Copies the PDB file source to name, every atom coordinate shaken by up to 0.3 Å (seeded
// with seed) when shake is set: new labels near the ones before. Returns name.
inline std::string WriteShakenCopy(const std::string& source, const std::string& name,
                                   unsigned seed, bool shake = true)
{
  std::ifstream in(source);
  std::ofstream out(name);
  std::srand(seed);
  std::string line;
  while (std::getline(in, line)) {
    if (shake && (line.compare(0, 6, "ATOM  ") == 0 || line.compare(0, 6, "HETATM") == 0) &&
        line.size() >= 54) {
      char xyz[32];
      double p[3];
      for (int k = 0; k < 3; ++k)
        p[k] = std::atof(line.substr(30 + 8 * k, 8).c_str()) +
               0.3 * (2.0 * std::rand() / RAND_MAX - 1.0);
      std::snprintf(xyz, sizeof xyz, "%8.3f%8.3f%8.3f", p[0], p[1], p[2]);
      line.replace(30, 24, xyz);
    }
    out << line << "\n";
  }
  return name;
}

} // namespace bench

#endif
