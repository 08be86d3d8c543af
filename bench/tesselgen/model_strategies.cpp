// The model strategies on the 1RAW NMR ensemble: RMSD filtering of a stream of structures, the
// complete-linkage sort of n models, and the replay of a complete cache generator.
#include "tesselgen/CCacheFG.h"
#include "tesselgen/CLibraryFG.h"
#include "tesselgen/CResHolder.h"
#include "tesselgen/ClusteredModelSorterStrategy.h"
#include "tesselgen/ModelFilterStrategy.h"

#include "molbase/CResIdSet.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "nexus/PropertyType.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

const std::vector<Model>& Ensemble()
{
  static std::vector<Model>* models = [] {
    MolBaseInit();
    NexusInit();
    // The progress lines of the sorter are not part of the figures.
    gOut->setThreshold(1);
    Molecule molecule;
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb").c_str());
    in >> molecule;
    auto* v = new std::vector<Model>;
    for (Model* m : molecule) {
      m->validate();
      v->push_back(*m);
    }
    return v;
  }();
  return *models;
}

// n structures: the ten models in turn, each copy turned by its own small rigid motion.
std::vector<Model> Stream(int n)
{
  std::vector<Model> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    Model m(Ensemble()[static_cast<std::size_t>(k) % Ensemble().size()]);
    float a = 0.01f * static_cast<float>(k);
    CTransfo t(std::cos(a), -std::sin(a), 0, 0.1f * k, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0);
    for (AbstractResidue& r : m)
      r.Transform(t);
    out.push_back(m);
  }
  return out;
}

// Every structure of a stream offered to an empty filter of bound 0 (all kept): n(n-1)/2
// superpositions.
void BM_FilterStream(benchmark::State& state)
{
  const std::vector<Model> stream = Stream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RmsdModelFilterStrategy filter(0.0f, false, nullptr);
    for (const Model& m : stream) {
      Model copy(m);
      benchmark::DoNotOptimize(filter.InsertModel(copy));
    }
  }
  state.counters["structures/s"] = benchmark::Counter(
      static_cast<double>(stream.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterStream)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// Clustering n models down to one cluster: the matrix, then n merging steps over it.
void BM_ClusterSort(benchmark::State& state)
{
  std::vector<Model> models = Stream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ClusteredModelSorterStrategy sorter(1, FLT_MAX, nullptr);
    for (Model& m : models)
      sorter.Insert(m);
    sorter.Sort();
    benchmark::DoNotOptimize(sorter.GetPartitions());
  }
  state.counters["models"] = static_cast<double>(models.size());
}
BENCHMARK(BM_ClusterSort)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// A complete cache generator replaying ten structures of 35 nucleotides.
void BM_CacheReplay(benchmark::State& state)
{
  CResHolder holder;
  holder = Ensemble()[0];
  CLibraryFG lib("lib", holder, "lib%d.pdb", Ensemble()[0], {}, CResIdSet());
  for (std::size_t k = 1; k < Ensemble().size(); ++k)
    lib.AddModel(Ensemble()[k], "lib.pdb");
  CCacheFG cache("cache", &lib, new RmsdModelFilterStrategy(0.5f, false, nullptr));
  cache.Init();
  cache.Reset();
  while (cache.Next()) {
  }
  std::int64_t placed = 0;
  for (auto _ : state) {
    cache.Reset();
    while (cache.Next())
      ++placed;
  }
  state.counters["structures/s"] =
      benchmark::Counter(static_cast<double>(placed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CacheReplay)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
