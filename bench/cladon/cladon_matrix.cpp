// cladon's all-pairs RMSD matrix over 100 and 300 structures of the 36-nucleotide aptamer
// 1RAW, on 1 and 8 threads: pairs per second, and the speed-up of 8 threads over 1.
#include "cladon/CRmsEngine.h"
#include "cladon/Flags.h"

#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The ATOM lines of each model of the ensemble.
std::vector<std::vector<std::string>> Models()
{
  std::vector<std::vector<std::string>> models;
  std::ifstream in(TEST_DATA_DIR "/pdb/1RAW.pdb");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "MODEL") == 0)
      models.emplace_back();
    else if (line.compare(0, 6, "ATOM  ") == 0 && !models.empty())
      models.back().push_back(line);
  }
  return models;
}

// n structures in a scratch directory: the models in turn, each moved rigidly at random and
// its atoms shaken by up to 0.5 A, so that every pair differs.
class Structures {
public:
  explicit Structures(int n)
  {
    std::string pattern = (fs::temp_directory_path() / "bench-cladon-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      std::abort();
    mDir = pattern;
    static const std::vector<std::vector<std::string>> models = Models();
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI), shift(-20, 20), shake(-0.5, 0.5);
    for (int s = 0; s < n; ++s) {
      const double a = angle(random), b = angle(random), c = angle(random);
      const double t[3] = {shift(random), shift(random), shift(random)};
      // Rotation about z, then y, then x.
      const double r[3][3] = {{std::cos(a) * std::cos(b),
                               std::cos(a) * std::sin(b) * std::sin(c) - std::sin(a) * std::cos(c),
                               std::cos(a) * std::sin(b) * std::cos(c) + std::sin(a) * std::sin(c)},
                              {std::sin(a) * std::cos(b),
                               std::sin(a) * std::sin(b) * std::sin(c) + std::cos(a) * std::cos(c),
                               std::sin(a) * std::sin(b) * std::cos(c) - std::cos(a) * std::sin(c)},
                              {-std::sin(b), std::cos(b) * std::sin(c), std::cos(b) * std::cos(c)}};
      const std::string name = mDir + "/s" + std::to_string(s) + ".pdb";
      std::ofstream out(name);
      for (std::string line : models[std::size_t(s) % models.size()]) {
        double p[3] = {std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                       std::atof(line.substr(46, 8).c_str())};
        char xyz[32];
        double q[3];
        for (int i = 0; i < 3; ++i)
          q[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i] + shake(random);
        std::snprintf(xyz, sizeof xyz, "%8.3f%8.3f%8.3f", q[0], q[1], q[2]);
        line.replace(30, 24, xyz);
        out << line << "\n";
      }
      out << "END\n";
      mFiles.push_back(name);
    }
  }
  ~Structures()
  {
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  const std::vector<std::string>& files() const { return mFiles; }

private:
  std::string mDir;
  std::vector<std::string> mFiles;
};

// One loaded engine per structure count.
cladon::CRmsEngine& EngineOf(int n)
{
  static std::map<int, std::unique_ptr<Structures>> structures;
  static std::map<int, std::unique_ptr<cladon::CRmsEngine>> engines;
  auto& engine = engines[n];
  if (!engine) {
    structures[n] = std::make_unique<Structures>(n);
    engine = std::make_unique<cladon::CRmsEngine>();
    for (const std::string& f : structures[n]->files())
      engine->AddFrag(f.c_str());
    engine->Initialize();
  }
  return *engine;
}

std::map<std::pair<int, int>, double> gSecondsPerMatrix;

void BM_Matrix(benchmark::State& state)
{
  const int n = int(state.range(0));
  const int threads = int(state.range(1));
  cladon::CRmsEngine& engine = EngineOf(n);
  // The progress bar is not measured.
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  double seconds = 0;
  for (auto _ : state) {
    cladon::__nb_threads = unsigned(threads);
    const auto start = std::chrono::steady_clock::now();
    engine.ComputeMatrix();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sink.str("");
  }
  std::cout.rdbuf(old);
  const double pairs = double(engine.GetPairCount()) * double(state.iterations());
  state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
  gSecondsPerMatrix[{n, threads}] = seconds / double(state.iterations());
}

BENCHMARK(BM_Matrix)
    ->ArgNames({"structures", "threads"})
    ->Args({100, 1})
    ->Args({100, 8})
    ->Args({300, 1})
    ->Args({300, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  gOut->setThreshold(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (int n : {100, 300}) {
    auto one = gSecondsPerMatrix.find({n, 1}), eight = gSecondsPerMatrix.find({n, 8});
    if (one != gSecondsPerMatrix.end() && eight != gSecondsPerMatrix.end())
      std::printf("%d structures (%d pairs): %.0f pairs/s on 1 thread, %.0f on 8, speed-up %.2f\n",
                  n, n * (n - 1) / 2, n * (n - 1) / 2 / one->second,
                  n * (n - 1) / 2 / eight->second, one->second / eight->second);
  }
  benchmark::Shutdown();
  return 0;
}
