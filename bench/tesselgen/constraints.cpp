// Constraint evaluations on tRNA 1EHZ: the clash constraints of every residue pair in both
// modes (most cut short by the C1' pre-test), and the relation constraint of a Watson-Crick
// pair: evaluations per second.
#include "tesselgen/CClashCst.h"
#include "tesselgen/CFragGen.h"
#include "tesseldb/CQueryFunc.h"
#include "tesselgen/CResHolder.h"
#include "tesselgen/RelationCst.h"

#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "nexus/PropertyType.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The holder is built on the first call and handed to both benchmarks by reference, so the file is
// parsed once per process. It is never deleted, which avoids any question of destruction order at
// exit.
CResHolder& trna()
{
  static CResHolder* h = [] {
    MolBaseInit();
    NexusInit();
    gOut->setThreshold(1);
    CResHolder* holder = new CResHolder;
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb").c_str());
    in >> *holder;
    holder->validate();
    return holder;
  }();
  return *h;
}

// Every residue of the holder.
class Everything : public CFragGen {
public:
  explicit Everything(CResHolder& holder) : CFragGen("all")
  {
    // Stores iterators into the holder, not residues, so the holder must outlive this object.
    for (Model::model_iterator r = holder.begin(); r != holder.end(); ++r)
      mResidues.insert(r);
  }
  ResidueSet GetResidues() const override { return mResidues; }

private:
  ResidueSet mResidues;
};

void BM_ClashAllPairs(benchmark::State& state)
{
  CResHolder& holder = trna();
  // A clash needs two residues, so a holder with fewer has no pair to time.
  if (holder.size() < 2) {
    state.SkipWithError("1EHZ could not be read");
    return;
  }
  bool vdw = state.range(0) != 0;
  Everything g(holder);
  PendingConstraints csts;
  GenerateClashCsts(2.5f, &g, new atomset_and(new all_atom_set, new no_hydrogen_set), vdw, 0.0f,
                    csts);
  // Init runs before the timed loop, so the rate covers Evaluate alone.
  for (CConstraint* c : csts)
    c->Init();
  std::size_t evaluations = 0, failures = 0;
  for (auto _ : state) {
    for (CConstraint* c : csts)
      failures += !c->Evaluate();
    // One pass evaluates each constraint once, so the count can be added in a single step.
    evaluations += csts.size();
  }
  state.counters["evaluations/s"] =
      benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate);
  state.counters["pairs"] = double(csts.size());
  // Failures pile up over all passes; dividing gives the number per pass: 36 failures in 3 passes
  // report 12.
  state.counters["clashing"] = double(failures) / double(state.iterations());
  // The list holds plain pointers, so the constraints are deleted by hand, while g still exists.
  for (CConstraint* c : csts)
    delete c;
}
BENCHMARK(BM_ClashAllPairs)->Arg(0)->Arg(1)->ArgName("vdw")->Unit(benchmark::kMillisecond);

void BM_RelationWatsonCrickPair(benchmark::State& state)
{
  CResHolder& holder = trna();
  Model::model_iterator g = holder.find(CResId(1, 'A', ' '));
  Model::model_iterator c = holder.find(CResId(72, 'A', ' '));
  // Both ends must be found before the constraint is built on their iterators.
  if (g == holder.end() || c == holder.end()) {
    state.SkipWithError("1EHZ could not be read");
    return;
  }
  CQueryExp* query = new CQueryExp;
  query->AddProperty(p_pairing);
  RelationCst cst(g, c, query);
  cst.Init();
  // DoNotOptimize keeps the otherwise unused result alive, so the compiler cannot drop the
  // evaluation.
  for (auto _ : state)
    benchmark::DoNotOptimize(cst.Evaluate());
  state.counters["evaluations/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelationWatsonCrickPair)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
