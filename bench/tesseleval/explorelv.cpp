// exploreLV on 1, 2, 4 and 8 jobs for a fixed time: models accepted (and written as PDB files by
// the parent) per second, and the speed-up over one job. The problems are the loop of the
// hairpin example alone (7 residues) and the whole hairpin (17 residues), over the example's
// database, and the hairpin whose A38-A39 link must close (O3'-P within a bound). Usage:
// bench_explorelv [seconds per run, default 5] [closure bound in Angstrom, default 4].
#include "tesseldb/CEvalGlobals.h"
#include "tesseleval/CEvalVisitor.h"
#include "tesselgen/CDistCst.h"
#include "tesselscript/CRepl.h"

#include "molbase/AtomType.h"
#include "molbase/CResId.h"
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
  const float closure = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 4.0f;
  bool closureAdded = false;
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
    RunScript(build, fs::path(EXAMPLES_DIR) / "hairpin-db.tsl");
  }
  CEvalVisitor eval;
  RunScript(eval, fs::path(EXAMPLES_DIR) / "hairpin.tsl");

  std::printf("exploreLV, %d s per run: models accepted per second, written as PDB files by the "
              "parent or only counted\n",
              seconds);
  std::printf("%-8s %-8s %5s %10s %10s %9s\n", "problem", "output", "jobs", "models", "models/s",
              "speed-up");
  for (const char* problem : {"loop", "hairpin", "closed"})
    for (bool written : {true, false}) {
      if (std::string(problem) == "closed" && written && closureAdded == false) {
        // The hairpin whose last link, A38 to A39, has to close: most draws fail there.
        eval.mPendingCsts.push_back(new CDistCst(eval.mResHolder.Resolve(CResId("A38")),
                                                 eval.mResHolder.Resolve(CResId("A39")), a_O3p, a_P,
                                                 0.0f, closure));
        closureAdded = true;
      }
      double single = 0;
      for (int jobs : {1, 2, 4, 8}) {
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directory(out);
        const fs::path script = dir / "run.tsl";
        std::ofstream(script) << "exploreLV (" << (closureAdded ? "hairpin" : problem) << " "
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
        double rate = models / took;
        if (jobs == 1)
          single = rate;
        std::printf("%-8s %-8s %5d %10ld %10.1f %8.2fx\n", problem, written ? "pdb" : "counted",
                    jobs, models, rate, single > 0 ? rate / single : 0.0);
        std::fflush(stdout);
      }
    }
  fs::remove_all(dir);
  return 0;
}
