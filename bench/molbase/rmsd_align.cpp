// Least-squares superposition of 20, 200, 1,000 and 2,000 atoms, through residue atom iterators
// (gathered at each call) and over coordinates gathered once: pairs per second on one core.
#include "molbase/CResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "molbase/Superposition.h"
#include "molbase/zfstream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Iterators = std::vector<AbstractResidue::ResidueIterator>;

// Two models of the NMR ensemble 1RAW, each repeated into enough residues for 2,000 atoms, with
// the iterators over their atoms in the same order.
struct Ensemble {
  std::vector<std::unique_ptr<CResidue>> first, second;
  Iterators a, b;

  Ensemble()
  {
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb").c_str());
    std::vector<std::unique_ptr<CResidue>>* model = &first;
    while (!in.eof() && !in.IsEND() && model) {
      auto r = std::make_unique<CResidue>();
      in >> *r;
      if (!r->empty())
        model->push_back(std::move(r));
      if (in.IsENDMDL())
        model = model == &first ? &second : nullptr;
    }
    if (first.empty() || second.empty())
      return;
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
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rmsd_with_align(e.a.data(), e.a.data() + n, e.b.data(), e.b.data() + n, &t));
  state.counters["pairs/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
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

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  gOut->setThreshold(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
