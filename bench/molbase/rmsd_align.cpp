// Least-squares superposition of 20, 200, 1,000 and 2,000 atoms, through residue atom iterators
// (gathered at each call) and over coordinates gathered once: pairs per second on one core. Then
// the same coordinates side by side with the peers that /usr/bin/python3 has: gemmi's
// superpose_positions (one pair a call) and a NumPy Kabsch over batches of pairs.
#include "molbase/CResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "molbase/Superposition.h"
#include "molbase/zfstream.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Iterators = std::vector<AbstractResidue::ResidueIterator>;

// Two models of the NMR ensemble 1RAW, each repeated into enough residues for 2,000 atoms, with
// the iterators over their atoms in the same order.
struct Ensemble {
  // The two vectors own the residues whose atoms a and b point at, so they must live as long as
  // the iterators. Holding residues by unique_ptr keeps them at a fixed address while the vectors
  // grow.
  std::vector<std::unique_ptr<CResidue>> first, second;
  Iterators a, b;

  Ensemble()
  {
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb").c_str());
    // Points at the vector being filled: first, then second after one ENDMDL, then null after the
    // next, which ends the loop. Later models of the file are not read.
    std::vector<std::unique_ptr<CResidue>>* model = &first;
    while (!in.eof() && !in.IsEND() && model) {
      auto r = std::make_unique<CResidue>();
      in >> *r;
      if (!r->empty())
        model->push_back(std::move(r));
      // Tested after the residue is stored, so a residue read together with the end of its model
      // still goes to that model.
      if (in.IsENDMDL())
        model = model == &first ? &second : nullptr;
    }
    // Guards the loop below: with one model empty no pass would add a pair and the loop would not
    // end. Since empty residues are not stored, two filled models give at least one pair a pass.
    // On this return a and b stay empty, which the callers detect by size.
    if (first.empty() || second.empty())
      return;
    // The size is tested between whole passes, so the lists may end above 2,000: 600 pairs a pass
    // would give 2,400. Stopping at the shorter of two residues keeps a[i] and b[i] at the same
    // place in both models.
    while (a.size() < 2000)
      for (std::size_t i = 0; i < first.size() && i < second.size(); ++i)
        for (auto p = first[i]->begin(), q = second[i]->begin();
             p != first[i]->end() && q != second[i]->end(); ++p, ++q) {
          a.push_back(p);
          b.push_back(q);
        }
  }
};

const Ensemble& ensemble()
{
  // Built at the first call and shared from then on. The benchmarks call this before their timed
  // loops, so reading the file is not measured.
  static Ensemble e;
  return e;
}

void BM_RmsdWithAlign(benchmark::State& state)
{
  const Ensemble& e = ensemble();
  const std::size_t n = std::size_t(state.range(0));
  if (e.a.size() < n) {
    state.SkipWithError("the ensemble could not be read");
    return;
  }
  CTransfo t;
  // The raw iterators are passed in at each iteration, so the walk from iterators to coordinates
  // is part of the time measured.
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rmsd_with_align(e.a.data(), e.a.data() + n, e.b.data(), e.b.data() + n, &t));
  state.counters["pairs/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // Superpositions times n, which makes the sizes comparable: 1,000 calls on 200 atoms count as
  // 200,000 atom pairs.
  state.counters["atom pairs/s"] =
      benchmark::Counter(double(state.iterations()) * double(n), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RmsdWithAlign)->Arg(20)->Arg(200)->Arg(1000)->Arg(2000);

void BM_AlignedRmsdGathered(benchmark::State& state)
{
  const Ensemble& e = ensemble();
  const std::size_t n = std::size_t(state.range(0));
  if (e.a.size() < n) {
    state.SkipWithError("the ensemble could not be read");
    return;
  }
  // Gathered before the loop, so the time covers the superposition alone; the difference from
  // BM_RmsdWithAlign is the cost of gathering.
  const CGatheredAtoms a(e.a.data(), e.a.data() + n), b(e.b.data(), e.b.data() + n);
  CTransfo t;
  for (auto _ : state)
    benchmark::DoNotOptimize(AlignedRmsd(a, b, &t));
  state.counters["pairs/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["atom pairs/s"] =
      benchmark::Counter(double(state.iterations()) * double(n), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AlignedRmsdGathered)->Arg(20)->Arg(200)->Arg(1000)->Arg(2000);

// Takes the coordinate file and n as arguments and prints a line of name, rate and RMSD per peer;
// without gemmi its line is left out. The Kabsch gets the RMSD from the singular values without
// building a rotation: the last value changes sign when the best fit would be a reflection, and a
// sum slightly below zero from rounding is raised to 0. One call handles 64 pairs, hence the
// factor in its rate.
const char* const kPeer = R"(
import sys, time
import numpy
n = int(sys.argv[2])
xyz = numpy.fromfile(sys.argv[1], dtype=numpy.float32).astype(numpy.float64).reshape(2, n, 3)
def rate(run, pairs_per_call):
    calls, start = 0, time.perf_counter()
    while True:
        run()
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed > 0.5:
            return calls * pairs_per_call / elapsed
try:
    import gemmi
    p = [gemmi.Position(*v) for v in xyz[0]]
    q = [gemmi.Position(*v) for v in xyz[1]]
    print('gemmi %.1f %.6f' % (rate(lambda: gemmi.superpose_positions(p, q), 1),
                               gemmi.superpose_positions(p, q).rmsd))
except ImportError:
    pass
batch = 64
a = numpy.broadcast_to(xyz[0], (batch, n, 3)).copy()
b = numpy.broadcast_to(xyz[1], (batch, n, 3)).copy()
def kabsch():
    ca = a - a.mean(axis=1, keepdims=True)
    cb = b - b.mean(axis=1, keepdims=True)
    h = numpy.einsum('bni,bnj->bij', ca, cb)
    u, s, vt = numpy.linalg.svd(h)
    d = numpy.sign(numpy.linalg.det(u @ vt))
    s[:, 2] *= d
    e = (ca * ca).sum(axis=(1, 2)) + (cb * cb).sum(axis=(1, 2)) - 2 * s.sum(axis=1)
    return numpy.sqrt(numpy.maximum(e, 0) / n)
print('numpy %.1f %.6f' % (rate(kabsch, batch), kabsch()[0]))
)";

// Pairs per second of each peer on the n first atoms of both models, and the RMSD it found.
std::map<std::string, std::pair<double, double>> RunPeers(std::size_t n)
{
  // Stays empty when Python cannot be run or the scratch directory cannot be made, and the caller
  // then prints its own figures alone.
  std::map<std::string, std::pair<double, double>> peers;
  if (access("/usr/bin/python3", X_OK) != 0)
    return peers;
  const Ensemble& e = ensemble();
  char dir[] = "/tmp/bench-rmsd-XXXXXX";
  if (mkdtemp(dir) == nullptr)
    return peers;
  const std::string coordinates = std::string(dir) + "/xyz", out = std::string(dir) + "/out";
  {
    // The enclosing block closes the stream, so the coordinates are flushed to the file before the
    // child opens it.
    std::ofstream file(coordinates, std::ios::binary);
    // All n atoms of the first model, then those of the second, three floats each, as the script's
    // reshape(2, n, 3) expects: 20 atoms make 480 bytes.
    for (const Iterators* list : {&e.a, &e.b})
      for (std::size_t i = 0; i < n; ++i) {
        const CPoint3D& p = *(*list)[i];
        const float v[3] = {p.x, p.y, p.z};
        file.write(reinterpret_cast<const char*>(v), sizeof v);
      }
  }
  // Text still buffered at the fork would be copied into the child and written a second time when
  // freopen closes the old stream.
  std::fflush(stdout);
  const std::string count = std::to_string(n);
  const pid_t pid = fork();
  if (pid == 0) {
    // The script's output goes to a file that the parent reads after the exit. The child leaves by
    // _exit, so it does not run the exit handlers inherited from the parent.
    if (!std::freopen(out.c_str(), "w", stdout))
      _exit(126);
    execl("/usr/bin/python3", "python3", "-c", kPeer, coordinates.c_str(), count.c_str(),
          (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  // Results are taken only after a normal exit with status 0; a failed exec gives 127 and leaves
  // the map empty.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream in(out);
    std::string name;
    double rate = 0, rmsd = 0;
    while (in >> name >> rate >> rmsd)
      peers[name] = {rate, rmsd};
  }
  // rmdir removes only an empty directory, so both files go first.
  std::remove(coordinates.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return peers;
}

// Pairs per second of the gathered superposition, timed as the peers are: calls for half a second.
double OwnRate(std::size_t n, float& rmsd)
{
  const Ensemble& e = ensemble();
  const CGatheredAtoms a(e.a.data(), e.a.data() + n), b(e.b.data(), e.b.data() + n);
  CTransfo t;
  // Computed once ahead of the clock, so the caller can compare it with the peers' RMSD.
  rmsd = AlignedRmsd(a, b, &t);
  long calls = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // The clock is read once per 1,000 calls, which keeps its cost out of the rate; the run may
    // pass half a second by up to one such batch.
    for (int k = 0; k < 1000; ++k)
      benchmark::DoNotOptimize(AlignedRmsd(a, b, &t));
    calls += 1000;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > 0.5)
      return double(calls) / elapsed;
  }
}

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  gOut->setThreshold(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The largest size below takes 2,000 iterators from each list, so the comparison is left out if
  // the ensemble is shorter.
  if (ensemble().a.size() >= 2000)
    for (std::size_t n : {20, 200, 1000, 2000}) {
      float rmsd = 0;
      const double own = OwnRate(n, rmsd);
      std::printf("%4zu atoms: gathered %9.0f pairs/s (RMSD %.6f)", n, own, double(rmsd));
      for (const auto& peer : RunPeers(n))
        std::printf("; %s %9.0f pairs/s (RMSD %.6f), ours %.1f times as fast", peer.first.c_str(),
                    peer.second.first, peer.second.second, own / peer.second.first);
      std::printf("\n");
    }
  benchmark::Shutdown();
  return 0;
}
