// exploreLV on 1, 2, 4 and 8 jobs for a fixed time, on three problems: the README's stem-loop of
// tRNA-Phe (17 nucleotides, clash constraints and the closure of its loop, as at commit 27b0ad9
// in bench/data/), the same with its loop left open (far more models apart by 1 A), and a single
// strand of 24 nucleotides (clash and adjacency constraints). Through the README's filter
// rmsd (1.0) and written as PDB files by the parent, or without the filter, written or only
// counted, prints the structures the parent received per second (what the children drew, the
// filter's input) and the models accepted per second, each with its speed-up over one job; and
// beside it what 8 threads of plain arithmetic give on this machine against one, the ceiling of
// any speed-up. Usage: bench_explorelv [seconds per run, default 5].
#include "Ceiling.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseleval/CEvalVisitor.h"
#include "tesseleval/ProbabilisticSearch.h"
#include "tesselscript/CRepl.h"

#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

void RunScript(CEvalVisitor& eval, const fs::path& file)
{
  FILE* script = std::fopen(file.c_str(), "r");
  if (script == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", file.c_str());
    std::exit(1);
  }
  CRepl shell(script);
  shell.run(eval);
}

// Runs the search script with the messages (level 2) sent to a file; the models it accepted,
// from its " structures explored." line.
long Run(CEvalVisitor& eval, const fs::path& script, const fs::path& messages)
{
  std::fflush(stderr);
  int saved = dup(2);
  int file = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, 2);
  close(file);
  gOut->setThreshold(2);
  RunScript(eval, script);
  gOut->setThreshold(1);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(messages);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = text.find(" structures explored.");
  if (at == std::string::npos)
    return -1;
  std::size_t begin = text.rfind('\n', at);
  return std::atol(text.c_str() + (begin == std::string::npos ? 0 : begin + 1));
}

// The models written by one run: m1.pdb ... mN.pdb, numbered without a gap.
long Written(const fs::path& out)
{
  long n = 0;
  while (fs::exists(out / ("m" + std::to_string(n + 1) + ".pdb")))
    ++n;
  return n;
}

} // namespace

int main(int argc, char** argv)
{
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  MolBaseInit();
  NexusInit();
  gOut->setThreshold(1);

  std::string pattern = (fs::temp_directory_path() / "bench-explorelv-XXXXXX").string();
  if (mkdtemp(&pattern[0]) == nullptr)
    return 1;
  const fs::path dir = pattern;
  SetDatabaseFile((dir / "db.gz").c_str());
  SetCacheDir(dir.c_str());
  SetPdbDirectories((std::string(EXAMPLES_DIR) + ":" + TEST_DATA_DIR + "/pdb").c_str());
  gLocalDatabase = true;
  {
    CEvalVisitor build;
    RunScript(build, fs::path(BENCH_DATA_DIR) / "hairpin-db.tsl");
  }

  const fs::path demo = dir / "demo.tsl";
  std::ofstream(demo) << "source (\"" << BENCH_DATA_DIR << "/hairpin.tsl\")\n"
                      << "distance ( A38:O3' A39:P 0.0 4.0 )\nres_clash (hairpin 3.0)\n";
  const fs::path open = dir / "open.tsl";
  std::ofstream(open) << "source (\"" << BENCH_DATA_DIR << "/hairpin.tsl\")\n"
                      << "res_clash (hairpin 3.0)\n";
  const fs::path strand = dir / "strand.tsl";
  std::ofstream(strand) << "sequence ( r A1 GCGGAUUUAGCUCAGUUGGGAGAG )\n"
                           "residue ( A1 A24 { } 2 )\n"
                           "connect ( A1 A24 { } 3 )\n"
                           "strand = backtrack ( (A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 A11 A12 A13 "
                           "A14 A15 A16 A17 A18 A19 A20 A21 A22 A23 A24) )\n"
                           "adjacency (strand 1.0 2.5)\nres_clash (strand 3.0)\n";
  const struct {
    const char* title;
    fs::path script;
    const char* root;
  } problems[] = {{"README: stem-loop of 17 nucleotides, loop closed", demo, "hairpin"},
                  {"the same stem-loop, loop left open", open, "hairpin"},
                  {"larger: single strand of 24 nucleotides", strand, "strand"}};

  std::printf("exploreLV, %d s per run: structures received and models accepted per second, "
              "written as PDB files by the parent or only counted, on %ld processors\n",
              seconds, sysconf(_SC_NPROCESSORS_ONLN));
  for (const auto& problem : problems) {
    std::printf("%s\n%-8s %5s %10s %11s %9s %8s %10s %9s\n", problem.title, "output", "jobs",
                "received", "received/s", "speed-up", "models", "models/s", "speed-up");
    CEvalVisitor eval;
    RunScript(eval, problem.script);
    const struct {
      const char* name;
      bool written;
      const char* filter;
    } outputs[] = {{"rmsd+pdb", true, "rmsd (1.0) "},
                   {"rmsd", false, "rmsd (1.0) "},
                   {"pdb", true, ""},
                   {"counted", false, ""}};
    for (const auto& output : outputs) {
      const bool written = output.written;
      double single = 0, singleReceived = 0;
      for (int jobs : {1, 2, 4, 8}) {
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directory(out);
        const fs::path script = dir / "run.tsl";
        std::ofstream(script) << "exploreLV (" << problem.root << " " << output.filter
                              << (written ? "file_pdb (\"" + (out / "m%d.pdb").string() + "\") "
                                          : std::string())
                              << "time_limit (" << seconds << " sec))\n";
        gJobCount = jobs;
        auto start = std::chrono::steady_clock::now();
        long models = Run(eval, script, dir / "messages");
        double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (written && Written(out) != models)
          std::printf("  %ld files for %ld models\n", Written(out), models);
        const unsigned long received = LastSearchReceived();
        double rate = models / took, receivedRate = received / took;
        if (jobs == 1) {
          single = rate;
          singleReceived = receivedRate;
        }
        std::printf("%-8s %5d %10lu %11.1f %8.2fx %8ld %10.1f %8.2fx\n", output.name, jobs,
                    received, receivedRate,
                    singleReceived > 0 ? receivedRate / singleReceived : 0.0, models, rate,
                    single > 0 ? rate / single : 0.0);
        std::fflush(stdout);
      }
    }
  }
  const bench::Ceiling c = bench::MeasureCeiling(8, 3);
  std::printf(
      "this machine, a vector arithmetic loop on 1 and 8 threads: 8 threads give %.2f times "
      "one (least of 3; of the medians %.2f)\n",
      c.best(8), c.median(8));
  fs::remove_all(dir);
  return 0;
}
