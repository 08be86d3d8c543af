// A database of many entries: the shared structures and shaken copies of them, added in one
// call until the database holds about 100,000 transform labels (cut-offs 0: every label kept);
// then broad queries answered cold (selection and diversity sort, the cache saved) and warm
// (the cache loaded, the sets taken from it). Each phase runs in a child process of its own, so
// that its peak memory is its own.
//
//   bench_database_scale [transfos [threads]]     defaults 100000 and 8
#include "Measures.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CQuery.h"
#include "tesseldb/CSetCache.h"
#include "tesseldb/LabelSet.h"
#include "tesseldb/WorkerPool.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {
const char* const kSources[] = {"1EHZ.pdb",   "1L3D.pdb",   "1RAW.pdb",           "1efw_D.pdb",
                                "1h3e_B.pdb", "1h4s_T.pdb", "1exd_B_oldnames.pdb"};

std::string SourceDir()
{
  struct stat st;
  std::string shared = SHARED_DATA_DIR;
  return ::stat((shared + "/1h4s_T.pdb").c_str(), &st) == 0 ? shared : TEST_DATA_DIR "/pdb";
}

// A copy of the structure with every coordinate shaken by up to 0.3 Å (seeded): new labels
// near the ones before. The first copy of each source is the structure itself.
std::string WriteCopy(const std::string& source, unsigned copy)
{
  return bench::WriteShakenCopy(SourceDir() + "/" + source,
                                "copy" + std::to_string(copy) + "_" + source, copy, copy >= 7);
}

void Start()
{
  MolBaseInit();
  NexusInit();
  gOut->setThreshold(1);
  SetDatabaseFile("db.gz");
  SetCacheDir("./");
  SetPdbDirectories("./");
}

int InChild(const std::function<int()>& phase)
{
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 1;
    try {
      rc = phase();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    } catch (const CException& e) {
      std::cerr << e << std::endl;
    }
    std::fflush(stdout);
    _exit(rc);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0)
    return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

struct Query {
  const char* name;
  CTfoQ query;
};

std::vector<Query> Queries()
{
  std::vector<Query> queries(2);
  queries[0].name = "{ }     (every transform)";
  queries[1].name = "{ stack }";
  queries[1].query.AddProperty(p_stack);
  return queries;
}

// One answer per query: the set cache's, sorted for its first n labels.
int Answer(bool warm, unsigned int n)
{
  Start();
  auto start = std::chrono::steady_clock::now();
  CDatabase db;
  db.Load();
  double load = bench::Seconds(start);
  CSetCache cache;
  double cacheLoad = 0;
  if (warm) {
    start = std::chrono::steady_clock::now();
    cache.LoadCache();
    cacheLoad = bench::Seconds(start);
  }
  std::printf("%s: database of %zu transfos loaded in %.2f s", warm ? "warm" : "cold",
              db.transfos.size(), load);
  if (warm)
    std::printf(", cache loaded in %.2f s", cacheLoad);
  std::printf("\n");
  for (Query& q : Queries()) {
    start = std::chrono::steady_clock::now();
    CTfoLSet& set = cache.GetTfoSet(db, q.query, true, n, 1.0f);
    double seconds = bench::Seconds(start);
    std::printf("  %-28s %7zu labels, %5u sorted  %8.2f s  peak %7.1f MiB\n", q.name, set.size(),
                set.GetSortedCount(), seconds, bench::PeakMiB());
  }
  if (!warm) {
    start = std::chrono::steady_clock::now();
    cache.SaveCache();
    struct stat st;
    ::stat(cache.GetName(), &st);
    std::printf("  cache saved in %.2f s (%ld bytes)\n", bench::Seconds(start), long(st.st_size));
  }
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  const long wanted = argc > 1 ? std::atol(argv[1]) : 100000;
  const unsigned int threads = argc > 2 ? unsigned(std::atoi(argv[2])) : 8;
  char pattern[] = "/tmp/tesselscaleXXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) {
    std::perror("scratch directory");
    return 1;
  }
  SetSortThreads(threads);

  // How many labels one round of copies gives, then as many rounds as the target needs.
  long perRound = 0;
  int status = InChild([&] {
    Start();
    CDatabase db;
    for (unsigned k = 0; k < 7; ++k)
      db.AddPdbFile(WriteCopy(kSources[k], 7 + k).c_str(), 0, 0);
    std::FILE* f = std::fopen("per_round", "w");
    std::fprintf(f, "%zu\n", db.transfos.size());
    std::fclose(f);
    return 0;
  });
  std::FILE* f = std::fopen("per_round", "r");
  if (status != 0 || !f || std::fscanf(f, "%ld", &perRound) != 1 || perRound <= 0) {
    std::fprintf(stderr, "the first copies give no labels\n");
    return 1;
  }
  std::fclose(f);
  std::vector<std::string> files;
  for (unsigned copy = 0; long(files.size() / 7) * perRound < wanted; ++copy)
    files.push_back(WriteCopy(kSources[copy % 7], copy));
  std::printf("%zu files from %s, sort on %u threads\n", files.size(), SourceDir().c_str(),
              threads);

  status = InChild([&] {
    Start();
    auto start = std::chrono::steady_clock::now();
    CDatabase db;
    db.Load();
    AddPdbFilesAndSave(db, files, 0, 0);
    struct stat st;
    ::stat("db.gz", &st);
    std::printf("build: %zu files in one call, %zu confos, %zu transfos, %.1f s (save included),"
                " %ld bytes, peak %.1f MiB\n",
                files.size(), db.confos.size(), db.transfos.size(), bench::Seconds(start),
                long(st.st_size), bench::PeakMiB());
    return 0;
  });
  for (const std::string& file : files)
    std::remove(file.c_str());
  status |= InChild([] { return Answer(false, 1000); });
  status |= InChild([] { return Answer(true, 1000); });
  return status;
}
