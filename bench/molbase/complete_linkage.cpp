// Complete linkage of 1,000 to 10,000 structures, on random matrices and on an RMSD matrix of
// shaken NMR models: seconds and peak memory of the tree, of the least-mean-square members,
// and of SciPy's linkage(method='complete') (and fastcluster's) on the same matrix when
// /usr/bin/python3 has them.
#include "molbase/CompleteLinkage.h"
#include "molbase/MolBase.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double PeakMegabytes()
{
  // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB. It is a high-water mark that does
  // not fall when memory is freed, so the difference of two readings shows only how far the peak
  // rose between them.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Fills only the pairs i < j, n(n-1)/2 values: 499,500 for n = 1,000. Seeding with n gives the
// same matrix each time a size is run.
std::vector<float> RandomMatrix(std::size_t n)
{
  std::mt19937 random{unsigned(n)};
  std::uniform_real_distribution<float> value(0.0f, 20.0f);
  std::vector<float> d(n * (n - 1) / 2);
  for (float& v : d)
    v = value(random);
  return d;
}

// The P, C4' and C1' atoms of the models of 1RAW, each structure one of them moved at random and
// shaken by up to 1 A; the RMSD after superposition of every pair.
std::vector<float> RmsdMatrix(std::size_t n)
{
  std::ifstream in(TEST_DATA_DIR "/pdb/1RAW.pdb");
  std::vector<std::vector<float>> models;
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "MODEL") == 0)
      models.emplace_back();
    // Atoms before the first MODEL record are skipped, having no model to go to, so the input
    // needs MODEL records.
    if (line.compare(0, 6, "ATOM  ") != 0 || models.empty())
      continue;
    // The name keeps its four-column padding, so the names compared below must carry their blanks
    // too.
    const std::string name = line.substr(12, 4);
    if (name == " P  " || name == " C4'" || name == " C1'")
      for (int k = 0; k < 3; ++k)
        models.back().push_back(float(std::atof(line.substr(30 + 8 * k, 8).c_str())));
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<float> shake(-1.0f, 1.0f), shift(-30.0f, 30.0f);
  std::vector<std::vector<float>> structures;
  for (std::size_t s = 0; s < n; ++s) {
    std::vector<float> p = models[s % models.size()];
    const float t[3] = {shift(random), shift(random), shift(random)};
    // i % 3 is the axis: the shift t is common to all atoms of a structure, while the shake is
    // drawn anew for each coordinate.
    for (std::size_t i = 0; i < p.size(); ++i)
      p[i] += t[i % 3] + shake(random);
    structures.push_back(p);
  }
  // The count from the first structure serves every pair, so all models must hold the same chosen
  // atoms in the same order.
  const int atoms = int(structures[0].size() / 3);
  std::vector<float> d(n * (n - 1) / 2);
  std::size_t k = 0;
  // Row by row above the diagonal, for n = 4: 01, 02, 03, 12, 13, 23. This is the condensed order
  // SciPy's linkage expects, so the file can be handed to it unchanged.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      d[k++] =
          molbase_detail::alignedRmsd(structures[i].data(), structures[j].data(), atoms, nullptr);
  return d;
}

// Loading, widening to float64 and importing stay outside the timed span. Each package has its own
// try, so a missing one costs only its own line. z[-1][2] is the height of the last merge, to set
// against our root.
const char* const kPeer = R"(
import resource, sys, time
import numpy
d = numpy.fromfile(sys.argv[1], dtype=numpy.float32).astype(numpy.float64)
try:
    from scipy.cluster.hierarchy import linkage
    start = time.perf_counter()
    z = linkage(d, method='complete')
    print('scipy %.4f %.0f %.9g' % (time.perf_counter() - start,
          resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0, z[-1][2]))
except ImportError:
    pass
try:
    import fastcluster
    start = time.perf_counter()
    z = fastcluster.linkage(d, method='complete')
    print('fastcluster %.4f %.0f %.9g' % (time.perf_counter() - start,
          resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0, z[-1][2]))
except ImportError:
    pass
)";

// The peers' lines: name seconds peak-megabytes root-height.
std::map<std::string, std::vector<double>> RunPeers(const std::string& matrixPath,
                                                    const std::string& outPath)
{
  std::map<std::string, std::vector<double>> peers;
  if (access("/usr/bin/python3", X_OK) != 0)
    return peers;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(outPath.c_str(), "w", stdout))
      _exit(126);
    execl("/usr/bin/python3", "python3", "-c", kPeer, matrixPath.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  // Only a child that did not exit normally is turned away here; if exec fails, the output file is
  // empty and the map stays empty.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return peers;
  std::ifstream in(outPath);
  std::string name;
  double seconds, megabytes, root;
  while (in >> name >> seconds >> megabytes >> root)
    peers[name] = {seconds, megabytes, root};
  return peers;
}

// One case in a process of its own, so that its peak memory is its own.
void RunCase(const char* kind, std::size_t n, const std::string& matrixPath)
{
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const double base = PeakMegabytes();
    const std::vector<float> d = std::string(kind) == "random" ? RandomMatrix(n) : RmsdMatrix(n);
    const double matrixMb = double(d.size() * sizeof(float)) / (1024.0 * 1024.0);
    {
      // The block closes the stream, which writes out its buffer; the child leaves by _exit, which
      // runs no destructors.
      std::ofstream out(matrixPath, std::ios::binary);
      out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size() * sizeof(float)));
    }
    const double withMatrix = PeakMegabytes();
    double start = Now();
    const std::vector<LinkageMerge> merges = CompleteLinkage::Tree(d.data(), n);
    const double treeSeconds = Now() - start;
    const double afterTree = PeakMegabytes();
    start = Now();
    const std::vector<int> lms = LeastMeanSquareMembers(d.data(), n, merges);
    const double lmsSeconds = Now() - start;
    std::printf("%-6s N = %5zu: tree %7.3f s, LMS members %6.3f s; matrix %6.0f MB, peak %6.0f MB "
                "(%.0f MB beyond the matrix for the tree); root at %.9g\n",
                kind, n, treeSeconds, lmsSeconds, matrixMb, PeakMegabytes() - base,
                afterTree - withMatrix, merges.empty() ? 0.0 : double(merges.back().height));
    // _exit does not flush stdio, so the line would be lost without this.
    std::fflush(stdout);
    // The child's memory is not shared with the parent, so the tree's time goes back through a
    // file.
    FILE* times = std::fopen((matrixPath + ".time").c_str(), "w");
    if (times) {
      std::fprintf(times, "%.6f\n", treeSeconds);
      std::fclose(times);
    }
    // One member is expected for each merge, and n structures take n - 1 merges: 999 for 1,000.
    _exit(lms.size() + 1 == n ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Stays 0 when the child left no time file, and the ratio below is then printed as 0. Otherwise
  // a peer's 2.0 s against our 0.5 s prints 4.00.
  double ours = 0;
  std::ifstream(matrixPath + ".time") >> ours;
  for (const auto& peer : RunPeers(matrixPath, matrixPath + ".peer"))
    std::printf("         %-11s %7.3f s, peak %6.0f MB; root at %.9g; ours %.2f times as fast\n",
                peer.first.c_str(), peer.second[0], peer.second[1], peer.second[2],
                ours > 0 ? peer.second[0] / ours : 0.0);
  // Clearing all three files keeps an old time from being read by the next case and leaves the
  // directory empty for rmdir in main.
  std::remove((matrixPath + ".time").c_str());
  std::remove((matrixPath + ".peer").c_str());
  std::remove(matrixPath.c_str());
}

} // namespace

int main(int argc, char** argv)
{
  char dir[] = "/tmp/bench-linkage-XXXXXX";
  if (mkdtemp(dir) == nullptr)
    return 1;
  const std::string matrixPath = std::string(dir) + "/matrix";
  std::vector<std::size_t> sizes = {1000, 2000, 5000, 10000};
  if (argc > 1) {
    // Sizes given as arguments replace the random cases only; the RMSD cases below keep theirs.
    sizes.clear();
    for (int a = 1; a < argc; ++a)
      sizes.push_back(std::size_t(std::atol(argv[a])));
  }
  for (std::size_t n : sizes)
    RunCase("random", n, matrixPath);
  for (std::size_t n : {1000u, 2000u})
    RunCase("rmsd", n, matrixPath);
  rmdir(dir);
  return 0;
}
