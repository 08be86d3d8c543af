// Time of building the database from structures of 200 to 5,000 nucleotides, and the number of
// residue pairs annotated by a relation against the number of all pairs; then 30 real files
// added one by one with the default cut-offs, the time of each.
#include "Measures.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"

#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
// The catalogued nucleotides of the tRNA 1EHZ (chain A, ATOM records), by residue.
std::vector<std::vector<std::string>> TrnaResidues()
{
  std::vector<std::vector<std::string>> residues;
  std::ifstream in(TEST_DATA_DIR "/pdb/1EHZ.pdb");
  std::string line;
  int current = -1;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "ATOM  ") != 0 || line[21] != 'A')
      continue;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    int number = std::atoi(line.substr(22, 4).c_str());
    if (number != current)
      residues.emplace_back();
    current = number;
    residues.back().push_back(line);
  }
  return residues;
}

// A structure of n nucleotides: copies of the tRNA's nucleotides, each copy on a cube lattice
// of 100 Å (beyond the molecule's extent) and numbered 100 further, so that copies touch no
// other. Returns the file name in the current directory.
std::string WriteCopies(int n)
{
  static const std::vector<std::vector<std::string>> trna = TrnaResidues();
  const int perCopy = int(trna.size());
  const int copies = (n + perCopy - 1) / perCopy;
  const int side = int(std::ceil(std::cbrt(double(copies))));
  std::string name = "copies" + std::to_string(n) + ".pdb";
  std::ofstream out(name);
  int written = 0;
  for (int c = 0; c < copies && written < n; ++c) {
    double dx = 100.0 * (c % side), dy = 100.0 * (c / side % side),
           dz = 100.0 * (c / (side * side));
    for (const std::vector<std::string>& residue : trna) {
      if (written == n)
        break;
      for (const std::string& line : residue) {
        char head[32], xyz[32];
        int number = std::atoi(line.substr(22, 4).c_str()) + 100 * c;
        std::snprintf(head, sizeof head, "%4d", number);
        std::snprintf(
            xyz, sizeof xyz, "%8.3f%8.3f%8.3f", std::atof(line.substr(30, 8).c_str()) + dx,
            std::atof(line.substr(38, 8).c_str()) + dy, std::atof(line.substr(46, 8).c_str()) + dz);
        out << line.substr(0, 22) << head << line.substr(26, 4) << xyz << line.substr(54) << "\n";
      }
      ++written;
    }
  }
  return name;
}

// The libraries started once, in a scratch directory that the PDB directories name.
bool Start(benchmark::State& state)
{
  static int started = 0;
  if (started == 0) {
    MolBaseInit();
    NexusInit();
    gOut->setThreshold(1); // no progress marks
    char pattern[] = "/tmp/tesselbenchXXXXXX";
    started = mkdtemp(pattern) && chdir(pattern) == 0 ? 1 : -1;
    SetPdbDirectories("./");
  }
  if (started < 0)
    state.SkipWithError("no scratch directory");
  return started > 0;
}

void BM_AddPdbFile(benchmark::State& state)
{
  if (!Start(state))
    return;
  const int n = int(state.range(0));
  const float cutoff = float(state.range(1)) / 10;
  std::string file = WriteCopies(n);
  CDatabase::BuildCounts counts;
  std::size_t confos = 0, transfos = 0;
  for (auto _ : state) {
    CDatabase db;
    db.AddPdbFile(file.c_str(), cutoff, cutoff, &counts);
    confos = db.confos.size();
    transfos = db.transfos.size();
  }
  std::remove(file.c_str());
  state.counters["nucleotides"] = n;
  state.counters["relations"] = double(counts.relations);
  state.counters["relations_per_nt"] = double(counts.relations) / n;
  state.counters["all_pairs"] = double(n) * (n - 1) / 2;
  state.counters["confos"] = double(confos);
  state.counters["transfos"] = double(transfos);
  state.counters["us_per_nt"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// Cut-offs 0 (every label kept), then the add_pdb default of 0.5, whose duplicate tests walk
// the labels already stored.
BENCHMARK(BM_AddPdbFile)
    ->ArgNames({"nt", "cutoff_x10"})
    ->Args({200, 0})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({5000, 0})
    ->Args({200, 5})
    ->Args({1000, 5})
    ->Args({5000, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {
// The bundled structures in turn, every coordinate shaken by up to 0.3 A (seeded), so that
// each file is new but near the ones before.
std::string WriteShaken(const std::string& source, unsigned seed)
{
  return bench::WriteShakenCopy(TEST_DATA_DIR "/pdb/" + source,
                                "shaken" + std::to_string(seed) + ".pdb", seed);
}

void BM_ThirtyFilesOneByOne(benchmark::State& state)
{
  if (!Start(state))
    return;
  const char* const sources[] = {"1EHZ.pdb", "1RAW.pdb", "1L3D.pdb", "1exd_B_oldnames.pdb"};
  std::vector<std::string> files;
  for (unsigned k = 0; k < 30; ++k)
    files.push_back(WriteShaken(sources[k % 4], k + 1));
  // The database is built three times; each file's time is the least of its three (the machine
  // is shared, and one slow moment would otherwise decide the ratio).
  std::vector<double> seconds(files.size(), 1e30);
  std::size_t confos = 0, transfos = 0;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      CDatabase db;
      for (std::size_t k = 0; k < files.size(); ++k) {
        const auto start = std::chrono::steady_clock::now();
        db.AddPdbFile(files[k].c_str(), 0.5f, 0.5f);
        seconds[k] = std::min(
            seconds[k],
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      confos = db.confos.size();
      transfos = db.transfos.size();
    }
  }
  for (const std::string& f : files)
    std::remove(f.c_str());
  // Files of one source cost alike: the first round of four against the last full one.
  double first = 0, last = 0;
  for (int k = 0; k < 4; ++k) {
    first += seconds[std::size_t(k)];
    last += seconds[std::size_t(24 + k)];
  }
  state.counters["first4_s"] = first;
  state.counters["files25to28_s"] = last;
  state.counters["ratio"] = last / first;
  state.counters["confos"] = double(confos);
  state.counters["transfos"] = double(transfos);
  std::printf("30 files one by one (cut-offs 0.5, least of three builds):");
  for (double s : seconds)
    std::printf(" %.3f", s);
  std::printf(" s\nfiles 1-4: %.3f s, files 25-28 (the same sources): %.3f s, ratio %.2f\n", first,
              last, last / first);
}
} // namespace

BENCHMARK(BM_ThirtyFilesOneByOne)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
