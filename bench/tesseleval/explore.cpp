// The systematic search (explore) of the README: the hairpin example searched to its end with
// the closure of its loop, clash constraints and the RMSD filter, as it stood at commit 27b0ad9
// (bench/data/). Runs the program tessel on it (and an older build of tessel given as the
// argument, in the same run, alternately), compares the models the two write, and prints the
// nodes per second and models per CPU-hour of both; then the valid-model search of the same
// tree (a real O3'-P link and no heavy atoms closer than 2.2 A) by this build. Then, in this
// process, where the time of a node goes: the same search for a few seconds with a part of it
// doubled, and with the filter and PDB output. Usage: bench_explore [old tessel program [rounds,
// default 3; 0 runs no program]]
#include "tesseldb/CEvalGlobals.h"
#include "tesseleval/CEvalVisitor.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselscript/CRepl.h"

#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const double kSeconds = 5.0;

std::string ReadFile(const fs::path& file)
{
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- the programs --------------------------------------------------------

struct Run {
  bool ok = false;
  double cpu = 0; // user and system seconds of the program
  std::string out, err;
};

// Runs the program with the arguments in the folder, its output and errors to files there.
Run RunProgram(const std::string& program, std::vector<std::string> args, const fs::path& dir)
{
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr))
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run r;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
    return r;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// The number written before the text, or after it with after set; -1 when absent.
long NumberNear(const std::string& text, const std::string& key, bool after)
{
  const std::size_t at = text.find(key);
  if (at == std::string::npos)
    return -1;
  if (after)
    return std::atol(text.c_str() + at + key.size());
  std::size_t begin = text.find_last_not_of("0123456789", at - 1);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return std::atol(text.c_str() + begin);
}

// The model files model1.pdb ... of a folder, numbered without a gap.
std::vector<fs::path> Models(const fs::path& dir)
{
  std::vector<fs::path> models;
  for (int n = 1; fs::exists(dir / ("model" + std::to_string(n) + ".pdb")); ++n)
    models.push_back(dir / ("model" + std::to_string(n) + ".pdb"));
  return models;
}

// The file without its creation date, the only line that may differ between two runs.
std::string Undated(const fs::path& file)
{
  std::istringstream in(ReadFile(file));
  std::string line, text;
  while (std::getline(in, line))
    if (line.find("CREATION DATE") == std::string::npos)
      text += line + "\n";
  return text;
}

struct Search {
  std::string name;
  long nodes = -1, models = -1;
  double cpu = 0; // the least of the rounds
  fs::path dir;   // of the first round
};

// A search of bench/data/ by each program, the programs in turn in every round; the first is
// this build's.
std::vector<Search> RunSearches(const char* script, const std::vector<std::string>& programs,
                                int rounds, const fs::path& dir)
{
  std::vector<Search> searches(programs.size());
  for (int round = 0; round < rounds; ++round)
    for (std::size_t p = 0; p < programs.size(); ++p) {
      Search& s = searches[p];
      s.name = p == 0 ? "this build" : "old build";
      const fs::path run =
          dir / (std::string(script) + "-" + std::to_string(p) + "-" + std::to_string(round));
      fs::create_directories(run);
      fs::copy_file(BENCH_DATA_DIR "/hairpin.tsl", run / "hairpin.tsl");
      fs::copy_file(fs::path(BENCH_DATA_DIR) / script, run / script);
      const Run r = RunProgram(programs[p], {"-v", "3", script}, run);
      if (!r.ok) {
        std::printf("%s (%s) failed:\n%s\n", s.name.c_str(), programs[p].c_str(), r.err.c_str());
        std::exit(1);
      }
      if (round == 0) {
        s.dir = run;
        s.cpu = r.cpu;
        s.nodes = NumberNear(r.out, "hairpin: Node count= ", true);
        s.models = NumberNear(r.out + r.err, " structures generated", false);
      }
      s.cpu = std::min(s.cpu, r.cpu);
    }
  return searches;
}

void PrintSearches(const std::vector<Search>& searches)
{
  std::printf("  %-11s %10s %7s %8s %12s %16s\n", "", "nodes", "models", "CPU s", "nodes/s",
              "models/CPU-hour");
  for (const Search& s : searches)
    std::printf("  %-11s %10ld %7ld %8.2f %12.0f %16.0f\n", s.name.c_str(), s.nodes, s.models,
                s.cpu, s.nodes / s.cpu, 3600.0 * double(s.models) / s.cpu);
}

// The README search by this build and the old one, and their models compared.
void CompareBuilds(const std::vector<std::string>& programs, int rounds, const fs::path& dir)
{
  const std::vector<Search> searches = RunSearches("hairpin-search.tsl", programs, rounds, dir);
  std::printf("README search (hairpin of 17 nucleotides searched to its end, commit 27b0ad9), "
              "one process, least CPU time of %d rounds\n",
              rounds);
  PrintSearches(searches);
  if (searches.size() < 2)
    return;
  const Search &now = searches[0], &old = searches[1];
  std::printf("  this build / old build: %.2f times the nodes per second\n",
              (now.nodes / now.cpu) / (old.nodes / old.cpu));
  const std::vector<fs::path> a = Models(now.dir), b = Models(old.dir);
  std::size_t same = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    same += Undated(a[i]) == Undated(b[i]);
  std::printf("  models: %zu and %zu files, %zu identical apart from the date%s\n", a.size(),
              b.size(), same, same == a.size() && a.size() == b.size() ? "" : "  << DIFFER");
}

// ---- where the time goes, in this process --------------------------------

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

// Runs the script text over the evaluator, in the folder; its messages are thrown away.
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
  long nodes = 0;
  double cpu = 0;
};

// Builds the problem in a new evaluator and explores it for kSeconds of wall time (an interrupt
// then ends the search as SIGINT would).
Figures Explore(const std::string& build, const std::string& constraints, const std::string& search,
                const fs::path& dir)
{
  // The messages of loading, building and searching go to a file (standard error), the reports
  // to a string (standard output).
  std::fflush(stderr);
  int saved = dup(2);
  int log = open((dir / "search.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(log, 2);
  close(log);
  std::streambuf* out = std::cout.rdbuf();
  std::ostringstream report;
  std::cout.rdbuf(report.rdbuf());
  CEvalVisitor eval;
  RunScript(eval, build + constraints, dir);
  fs::path models = dir / "models";
  fs::remove_all(models);
  fs::create_directory(models);
  std::atomic<bool> done{false};
  std::thread timer([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSeconds);
    while (!done && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gInterrupted = 1;
  });
  const fs::path cwd = fs::current_path();
  fs::current_path(models);
  double start = CpuSeconds();
  RunScript(eval, search, dir);
  std::cout.rdbuf(out);
  Figures f;
  f.cpu = CpuSeconds() - start;
  fs::current_path(cwd);
  done = true;
  timer.join();
  gInterrupted = 0;
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  f.nodes = Nodes(eval.mFGTable->Find("hairpin"));
  return f;
}

// The cost of a node of the README search, split by what a second copy of a part adds: the
// copy answers as the first, so the tree is the same and the copy costs what the first costs
// where it passes (nearly every clash test; few closure tests, whose failures are not in the
// figure). The filter and the output do not cut the tree either.
void WhereTheTimeGoes(const fs::path& dir)
{
  const std::string build = "source (\"" BENCH_DATA_DIR "/hairpin.tsl\")\n";
  const std::string closure = "distance ( A38:O3' A39:P 0.0 4.0 )\n";
  const std::string clash = "res_clash (hairpin 3.0)\n";
  const std::string plain = "explore (hairpin)\n";
  const struct {
    const char* what;
    std::string constraints, search;
  } runs[] = {
      {"closure and clash tests", closure + clash, plain},
      {"clash tests twice", closure + clash + clash, plain},
      {"closure twice", closure + closure + clash, plain},
      {"RMSD filter and PDB output", closure + clash,
       "explore (hairpin rmsd (1.0) file_pdb (\"model%d.pdb\"))\n"},
  };
  std::printf("where the time of a node goes (this build, at most %.0f s of search per run, "
              "least of 3)\n",
              kSeconds);
  std::vector<double> ns;
  for (const auto& run : runs) {
    // The least of three: on a shared machine the others only add.
    Figures f;
    double least = 0;
    for (int round = 0; round < 3; ++round) {
      const Figures r = Explore(build, run.constraints, run.search, dir);
      const double perNode = r.nodes > 0 ? 1e9 * r.cpu / double(r.nodes) : 0;
      if (round == 0 || perNode < least)
        f = r, least = perNode;
    }
    ns.push_back(least);
    std::printf("  %-28s %10ld nodes %12.0f nodes/s %8.1f ns/node\n", run.what, f.nodes,
                f.nodes / f.cpu, ns.back());
  }
  const double clashes = std::max(0.0, ns[1] - ns[0]), closures = std::max(0.0, ns[2] - ns[0]);
  const double output = std::max(0.0, ns[3] - ns[0]);
  const double rest = std::max(0.0, ns[0] - clashes - closures), whole = ns[0] + output;
  auto share = [whole](double t) { return whole > 0 ? 100.0 * t / whole : 0.0; };
  std::printf("  a node of the whole search, %.1f ns: generators and placement %.0f%%, closure "
              "tests that pass %.0f%%, clash tests %.0f%%, filter and output %.0f%%\n",
              whole, share(rest), share(closures), share(clashes), share(output));
}

} // namespace

int main(int argc, char** argv)
{
  std::vector<std::string> programs = {TESSEL_PROGRAM};
  if (argc > 1)
    programs.push_back(fs::absolute(argv[1]).string());
  const int rounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;
  std::string pattern = (fs::temp_directory_path() / "bench-explore-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    return 1;
  const fs::path dir = pattern;
  setenv("TESSEL_DB", (dir / "hairpin.db.gz").c_str(), 1);
  setenv("TESSEL_CACHE_DIR", (dir / "cache/").c_str(), 1);
  setenv("TESSEL_PDB_DIR", EXAMPLES_DIR ":" TEST_DATA_DIR "/pdb", 1);
  fs::create_directories(dir / "cache");
  // The database of the example, built by this build's program.
  if (!RunProgram(TESSEL_PROGRAM, {BENCH_DATA_DIR "/hairpin-db.tsl"}, dir).ok) {
    std::printf("building the database failed\n");
    return 1;
  }
  if (rounds > 0) {
    CompareBuilds(programs, rounds, dir);
    // The old build tests other atoms (lone pairs and pseudo-atoms, the link too): this one only.
    std::printf("valid-model search of the same tree (closure 1.3-1.9 A, no two heavy atoms "
                "closer than 2.2 A), this build, least CPU time of %d rounds\n",
                rounds);
    PrintSearches(RunSearches("valid-search.tsl", {TESSEL_PROGRAM}, rounds, dir));
  }
  MolBaseInit();
  NexusInit();
  InitGlobals();
  gOut->setThreshold(2);
  WhereTheTimeGoes(dir);
  fs::remove_all(dir);
  return 0;
}
