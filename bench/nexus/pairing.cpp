// The pairing analysis of relations: every residue pair of tRNA 1EHZ (most cut short by the C1'
// distance), and one Watson-Crick pair alone: relations per second.
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "nexus/PropertyType.h"
#include "nexus/Relation.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const Model& trna()
{
  // The lambda runs once, at the first call, and starts the libraries before the model is read, as
  // BENCHMARK_MAIN leaves no place for that. The model is never deleted, so references and residue
  // pointers into it hold until exit.
  static Model* m = [] {
    MolBaseInit();
    NexusInit();
    Model* model = new Model;
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb").c_str());
    in >> *model;
    model->validate();
    return model;
  }();
  return *m;
}

void BM_PairingAllPairs(benchmark::State& state)
{
  const Model& m = trna();
  std::vector<const AbstractResidue*> residues;
  for (const AbstractResidue& r : m)
    residues.push_back(&r);
  if (residues.size() < 2) {
    state.SkipWithError("1EHZ could not be read");
    return;
  }
  std::size_t relations = 0, paired = 0;
  for (auto _ : state) {
    // Both orders of a pair are analysed, so N residues give N x (N - 1) relations a pass: 10
    // residues give 90.
    for (const AbstractResidue* a : residues)
      for (const AbstractResidue* b : residues)
        if (a != b) {
          Relation r(a, b);
          paired += r.isPairing();
          ++relations;
        }
  }
  state.counters["relations/s"] =
      benchmark::Counter(double(relations), benchmark::Counter::kIsRate);
  // The sum runs over all iterations; dividing by their number gives the count of one pass, in
  // which a pair found in both orders counts twice.
  state.counters["paired"] = double(paired) / double(state.iterations());
}
BENCHMARK(BM_PairingAllPairs)->Unit(benchmark::kMillisecond);

void BM_PairingOneWatsonCrickPair(benchmark::State& state)
{
  const Model& m = trna();
  Model::model_const_iterator g = m.find(CResId(1, 'A', ' '));
  Model::model_const_iterator c = m.find(CResId(72, 'A', ' '));
  // Both iterators are dereferenced in the loop, so a residue that was not found must end the
  // benchmark here.
  if (g == m.end() || c == m.end()) {
    state.SkipWithError("1EHZ could not be read");
    return;
  }
  for (auto _ : state) {
    // Constructed anew in each iteration, so the time covers building the relation as well as its
    // analysis.
    Relation r(&*g, &*c);
    benchmark::DoNotOptimize(r.isPairing());
  }
  state.counters["relations/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PairingOneWatsonCrickPair)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
