// The systematic search (explore) on two problems, each searched for a few seconds: the demo's
// stem-loop of tRNA-Phe (17 nucleotides, loop closure and clash constraints) and a strand of 24
// nucleotides (clash and adjacency constraints). Prints models per CPU-hour, nodes (placements)
// per second and the shares of the search, constraint tests and output in the cost of a model,
// estimated from three runs: without constraints, with them, and with PDB output.
#include "tesseldb/CEvalGlobals.h"
#include "tesseleval/CEvalVisitor.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselscript/CRepl.h"

#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

const double kSeconds = 5.0;

double CpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Placements counted by the generators of a tree stopped anywhere: a backtracking generator
// holds the counts of its exhausted levels, the levels their own. A lower bound: a transform
// restarting its subordinate generator does not keep the subordinate's count.
long Nodes(const CFragGen* g)
{
  long n = g->GetNodeCount();
  if (const auto* bt = dynamic_cast<const CBacktrackFG*>(g))
    for (std::size_t i = 0; i < bt->GetLevelCount(); ++i)
      n += Nodes(bt->GetLevel(i));
  return n;
}

// Runs the script text over the evaluator; its messages are thrown away.
void RunScript(CEvalVisitor& eval, const std::string& text, const fs::path& dir)
{
  fs::path file = dir / "script.tsl";
  std::ofstream(file) << text;
  FILE* f = std::fopen(file.c_str(), "r");
  if (f == nullptr)
    throw std::runtime_error("cannot read " + file.string());
  CRepl shell(f);
  shell.run(eval);
}

struct Figures {
  long models = 0;
  long nodes = 0;
  double cpu = 0;
};

// Builds the problem in a new evaluator and explores it for kSeconds of wall time (an interrupt
// then ends the search as SIGINT would). The structures explored are read from the message.
Figures Explore(const std::string& build, const std::string& constraints, const std::string& root,
                bool output, const fs::path& dir)
{
  CEvalVisitor eval;
  RunScript(eval, build + constraints, dir);
  fs::path models = dir / "models";
  fs::remove_all(models);
  fs::create_directory(models);
  std::string statement = "explore (" + root +
                          (output ? " file_pdb (\"" + (models / "m%d.pdb").string() + "\")" : "") +
                          ")\n";
  // The progress and the counts go to the message stream (standard error).
  fflush(stderr);
  int saved = dup(2);
  int log = open((dir / "search.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(log, 2);
  close(log);
  std::atomic<bool> done{false};
  std::thread timer([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSeconds);
    while (!done && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gInterrupted = 1;
  });
  double start = CpuSeconds();
  std::streambuf* out = std::cout.rdbuf();
  std::ostringstream report;
  std::cout.rdbuf(report.rdbuf());
  RunScript(eval, statement, dir);
  std::cout.rdbuf(out);
  Figures f;
  f.cpu = CpuSeconds() - start;
  done = true;
  timer.join();
  gInterrupted = 0;
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(dir / "search.log");
  std::string line;
  while (std::getline(in, line))
    if (line.find(" structures explored.") != std::string::npos)
      f.models = std::atol(line.c_str());
  f.nodes = Nodes(eval.mFGTable->Find(root.c_str()));
  return f;
}

double PerModel(const Figures& f)
{
  return f.models > 0 ? f.cpu / static_cast<double>(f.models) : 0;
}

// The cost of a model split by what each run adds to the one before: the search with its
// placements (no constraint), the constraint tests, the output.
void Measure(const char* title, const std::string& build, const std::string& constraints,
             const std::string& root, const fs::path& dir)
{
  Figures bare = Explore(build, "", root, false, dir);
  Figures tested = Explore(build, constraints, root, false, dir);
  Figures written = Explore(build, constraints, root, true, dir);
  double place = PerModel(bare);
  double tests = std::max(0.0, PerModel(tested) - place);
  double out = std::max(0.0, PerModel(written) - PerModel(tested));
  double total = place + tests + out;
  auto share = [&](double t) { return total > 0 ? 100.0 * t / total : 0.0; };
  auto perHour = [](const Figures& f) { return f.cpu > 0 ? 3600.0 * f.models / f.cpu : 0.0; };
  auto perSecond = [](const Figures& f) { return f.cpu > 0 ? f.nodes / f.cpu : 0.0; };
  std::printf("%s\n", title);
  std::printf("  without constraints: %12.0f models per CPU-hour, %9.0f nodes/s\n", perHour(bare),
              perSecond(bare));
  std::printf("  with constraints:    %12.0f models per CPU-hour, %9.0f nodes/s\n", perHour(tested),
              perSecond(tested));
  std::printf("  with PDB output:     %12.0f models per CPU-hour, %9.0f nodes/s "
              "(%ld models in %.1f CPU s)\n",
              perHour(written), perSecond(written), written.models, written.cpu);
  std::printf("  a written model: search and placement %.0f%%, constraint tests %.0f%%, output "
              "%.0f%% (%.1f us in all)\n",
              share(place), share(tests), share(out), 1e6 * total);
}

} // namespace

int main()
{
  fs::path dir = fs::temp_directory_path() / ("bench_explore-" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("TESSEL_DB", (dir / "db.gz").c_str(), 1);
  setenv("TESSEL_CACHE_DIR", dir.c_str(), 1);
  setenv("TESSEL_PDB_DIR", EXAMPLES_DIR ":" TEST_DATA_DIR "/pdb", 1);
  MolBaseInit();
  NexusInit();
  InitGlobals();
  gOut->setThreshold(2);
  {
    // The database of the demo, saved to TESSEL_DB by the evaluator's end.
    CEvalVisitor eval;
    std::ifstream db(EXAMPLES_DIR "/hairpin-db.tsl");
    std::stringstream text;
    text << db.rdbuf();
    RunScript(eval, text.str(), dir);
  }
  std::ifstream hairpin(EXAMPLES_DIR "/hairpin.tsl");
  std::stringstream hairpinText;
  hairpinText << hairpin.rdbuf();
  std::printf("explore, %.0f s of search per run\n", kSeconds);
  Measure("demo: stem-loop of 17 nucleotides (examples/hairpin.tsl)", hairpinText.str(),
          "distance ( A38:O3' A39:P 0.0 4.0 )\nres_clash (hairpin 3.0)\n", "hairpin", dir);
  const std::string strand = "sequence ( r A1 GCGGAUUUAGCUCAGUUGGGAGAG )\n"
                             "residue ( A1 A24 { } 2 )\n"
                             "connect ( A1 A24 { } 3 )\n"
                             "strand = backtrack ( (A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 A11 A12 A13 "
                             "A14 A15 A16 A17 A18 A19 A20 A21 A22 A23 A24) )\n";
  Measure("larger: single strand of 24 nucleotides", strand,
          "adjacency (strand 1.0 2.5)\nres_clash (strand 3.0)\n", "strand", dir);
  fs::remove_all(dir);
  return 0;
}
