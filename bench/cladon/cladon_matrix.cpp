// cladon's all-pairs RMSD matrix over 100 and 300 structures of the 36-nucleotide aptamer 1RAW
// and over 132 structures of the tRNA 1EHZ (about 1,300 atoms each), on 1 and 8 threads: pairs
// per second, and the speed-up of 8 threads over 1; then the whole command (cladon -R) on 132,
// 500 and 1,000 tRNA structures with -j 1 and -j 8; last, what 8 threads of plain arithmetic
// give on this machine against one.
#include "Ceiling.h"
#include "cladon/CRmsEngine.h"
#include "cladon/Flags.h"

#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The ATOM lines of each model of a file (one model when it has no MODEL records).
std::vector<std::vector<std::string>> Models(const std::string& path)
{
  std::vector<std::vector<std::string>> models;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "MODEL") == 0)
      models.emplace_back();
    else if (line.compare(0, 6, "ATOM  ") == 0) {
      if (models.empty())
        models.emplace_back();
      models.back().push_back(line);
    }
  }
  return models;
}

const std::string kAptamer = TEST_DATA_DIR "/pdb/1RAW.pdb";
const std::string kTrna = TEST_DATA_DIR "/pdb/1EHZ.pdb";

// n structures in a scratch directory: the models in turn, each moved rigidly at random and
// its atoms shaken by up to 0.5 A, so that every pair differs.
class Structures {
public:
  Structures(int n, const std::string& source)
  {
    std::string pattern = (fs::temp_directory_path() / "bench-cladon-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      std::abort();
    mDir = pattern;
    const std::vector<std::vector<std::string>> models = Models(source);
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

// The tRNA structures are counted from 1,000 so that one map holds both kinds.
const int kTrnaSet = 1000;

Structures& StructuresOf(int set)
{
  static std::map<int, std::unique_ptr<Structures>> structures;
  auto& s = structures[set];
  if (!s)
    s = set >= kTrnaSet ? std::make_unique<Structures>(set - kTrnaSet, kTrna)
                        : std::make_unique<Structures>(set, kAptamer);
  return *s;
}

// One loaded engine per structure set.
cladon::CRmsEngine& EngineOf(int n)
{
  static std::map<int, std::unique_ptr<cladon::CRmsEngine>> engines;
  auto& engine = engines[n];
  if (!engine) {
    engine = std::make_unique<cladon::CRmsEngine>();
    for (const std::string& f : StructuresOf(n).files())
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
    cladon::__root_only = 1; // the matrix alone: nothing to place for a file or the window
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
    ->Args({kTrnaSet + 132, 1})
    ->Args({kTrnaSet + 132, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Seconds of the whole program on the files, -R (root only) with the threads given.
double WholeCommand(const std::vector<std::string>& files, int threads)
{
  std::vector<std::string> args = {CLADON_PROGRAM, "-R", "-j", std::to_string(threads)};
  args.insert(args.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout))
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status))
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  gOut->setThreshold(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (int set : {100, 300, kTrnaSet + 132}) {
    const int n = set >= kTrnaSet ? set - kTrnaSet : set;
    auto one = gSecondsPerMatrix.find({set, 1}), eight = gSecondsPerMatrix.find({set, 8});
    if (one != gSecondsPerMatrix.end() && eight != gSecondsPerMatrix.end())
      std::printf("%d %s structures (%d pairs): matrix %.0f pairs/s on 1 thread, %.0f on 8 "
                  "(%.0f per thread), speed-up %.2f\n",
                  n, set >= kTrnaSet ? "tRNA" : "aptamer", n * (n - 1) / 2,
                  n * (n - 1) / 2 / one->second, n * (n - 1) / 2 / eight->second,
                  n * (n - 1) / 2 / eight->second / 8, one->second / eight->second);
  }
  // The whole command, -j 1 and -j 8 in turn, five times each: the machine is shared, so the
  // least of each is the figure and the medians show the spread.
  for (int n : {132, 500, 1000}) {
    const std::vector<std::string>& files = StructuresOf(kTrnaSet + n).files();
    std::vector<double> one, eight;
    for (int run = 0; run < 5; ++run) {
      one.push_back(WholeCommand(files, 1));
      eight.push_back(WholeCommand(files, 8));
    }
    std::sort(one.begin(), one.end());
    std::sort(eight.begin(), eight.end());
    if (one.front() < 0 || eight.front() < 0) {
      std::printf("cladon -R on %d tRNA structures failed\n", n);
      continue;
    }
    std::printf("cladon -R on %d tRNA structures: %.3f s with -j 1, %.3f s with -j 8 (least of 5; "
                "medians %.3f and %.3f), speed-up %.2f (of the medians %.2f)\n",
                n, one.front(), eight.front(), one[2], eight[2], one.front() / eight.front(),
                one[2] / eight[2]);
  }
  const bench::Ceiling c = bench::MeasureCeiling(8, 5);
  std::printf("this machine, a vector arithmetic loop on 1 and 8 threads: %.3f s and %.3f s (least "
              "of 5; medians %.3f and %.3f), 8 threads give %.2f times one (of the medians %.2f)\n",
              c.one.front(), c.many.front(), c.one[2], c.many[2], c.best(8), c.median(8));
  benchmark::Shutdown();
  return 0;
}
