// The search loop of the generators on tRNA 1EHZ: a guanine in every guanine conformation, then
// an adenine stacked on it by every observed step, in every adenine conformation; structures
// per second systematically and at random.
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CConfoFG.h"
#include "tesseldb/CLabel.h"
#include "tesselgen/CResHolder.h"
#include "tesselgen/CTransfoFG.h"

#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "molbase/ResidueType.h"
#include "nexus/PropertyType.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const Model& trna()
{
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

const CTransfo& PlacementOf(const AbstractResidue& r)
{
  return r;
}

// The holder (G4, A5), the label sets and the generators over them.
struct Search {
  // Members are destroyed in reverse order: root and the generators go first, then the labels and
  // the holder they were built from.
  CResHolder holder;
  std::vector<std::unique_ptr<CLabel>> labels;
  std::unique_ptr<CConfoFG> g4, a5;
  std::unique_ptr<CTransfoFG> step;
  CBacktrackFG root;

  Search()
  {
    CResLSet guanines, adenines;
    CTfoLSet steps;
    // Null for the first residue, so n residues yield n - 1 steps.
    const AbstractResidue* previous = nullptr;
    for (const AbstractResidue& r : trna()) {
      auto* label = new CResL;
      label->SetResidue(r);
      labels.emplace_back(label);
      // Residues of other types join neither conformation set, yet still contribute to the steps
      // below.
      if (r.GetType() == r_rG)
        guanines.push_back(label);
      if (r.GetType() == r_rA)
        adenines.push_back(label);
      if (previous) {
        auto* t = new CTfoL;
        // Inverse of the previous placement times the current one gives r in the previous
        // residue's frame. With no rotation, placements at x = 10 and x = 13 give a step of 3
        // along x, wherever the pair lies in the tRNA.
        CTransfo inverse = PlacementOf(*previous);
        inverse.Inverse();
        t->SetTransfo(inverse * PlacementOf(r));
        labels.emplace_back(t);
        steps.push_back(t);
      }
      previous = &r;
    }
    // Both residues enter the holder before the generators below look them up.
    for (int n : {4, 5}) {
      CResL template_;
      template_.SetResidue(*trna().find(CResId(n, 'A')));
      holder.AddResidue(template_, n, 'A');
    }
    g4.reset(new CConfoFG("A4", holder.find(CResId(4, 'A')), guanines));
    a5.reset(new CConfoFG("A5", holder.find(CResId(5, 'A')), adenines));
    // a5 is passed to the step generator rather than added to root as a level, so root has two
    // levels for three generators.
    step.reset(new CTransfoFG("A4 -> A5", holder.find(CResId(4, 'A')), holder.find(CResId(5, 'A')),
                              a5.get(), steps));
    root.AddLevel(g4.get());
    root.AddLevel(step.get());
    gOut->setThreshold(0);
    // Init and Reset come after the last AddLevel and leave root ready for the first Next.
    root.Init();
    root.Reset();
  }
};

void BM_SystematicStructures(benchmark::State& state)
{
  Search s;
  std::size_t structures = 0;
  for (auto _ : state) {
    // An iteration that finds the search exhausted only rewinds it and counts nothing: with 5
    // structures in a full search, 12 iterations count 10.
    if (!s.root.Next())
      s.root.Reset();
    else
      ++structures;
  }
  state.counters["structures/s"] =
      benchmark::Counter(double(structures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SystematicStructures);

void BM_RandomStructures(benchmark::State& state)
{
  Search s;
  // The fixed seed makes random() give the same sequence on each run, so runs can be compared.
  srandom(1);
  std::size_t structures = 0;
  // The result of RandomNext is added directly, so a failed draw costs time but adds no structure.
  for (auto _ : state)
    structures += s.root.RandomNext();
  state.counters["structures/s"] =
      benchmark::Counter(double(structures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomStructures);

} // namespace

BENCHMARK_MAIN();
