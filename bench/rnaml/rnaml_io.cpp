// Writing and reading a large RNAML document (100,000 atoms): the marshaller's and the
// unmarshaller's throughput in MB/s, compact and indented, with and without validation.
#include "rnaml/marshaller.h"
#include "rnaml/unmarshaller.h"

#include "dtdkit/constraints.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

constexpr int kAtomsPerBase = 20;
constexpr int kBases = 5000; // 100,000 atoms

// Builds the tree from the top down, attaching molecule, structure, model, bases and atoms to
// their parents, and returns the root through which the whole document is reached.
rnamlOBJECT* largeDocument()
{
  static const char* const kAtomTypes[kAtomsPerBase] = {
      "P",   "OP1", "OP2", "O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'",
      "O2'", "C1'", "N9",  "C8",  "N7",  "C5",  "C6",  "O6",  "N1",  "C2"};
  rnamlOBJECT* root = rnamlnewRnaml();
  rnamlsetRnamlVersion(root, "1.1");
  rnamlOBJECT* molecule = rnamlnewMolecule();
  rnamlsetMoleculeId(molecule, "molecule1");
  rnamladdRnamlChild(root, molecule);
  rnamlOBJECT* structure = rnamlnewStructure();
  rnamlsetMoleculeStructure(molecule, structure);
  rnamlOBJECT* model = rnamlnewModel();
  rnamlsetModelId(model, "model1");
  rnamladdStructureModel(structure, model);
  for (int b = 0; b < kBases; ++b) {
    rnamlOBJECT* base = rnamlnewBase();
    rnamlsetBaseStrand(base, "A");
    rnamlsetBasePosition(base, b + 1);
    rnamlsetBaseBaseType(base, "G");
    for (int a = 0; a < kAtomsPerBase; ++a) {
      rnamlOBJECT* atom = rnamlnewAtom();
      rnamlsetAtomAtomType(atom, kAtomTypes[a]);
      // Steps of 1/8 and 1/2 are exact in a float, so the coordinates carry no rounding: the last
      // base has x = 4999 x 0.125 = 624.875, and y runs from 0 to -9.5.
      rnamlsetAtomX(atom, 0.125f * b);
      rnamlsetAtomY(atom, -0.5f * a);
      rnamlsetAtomZ(atom, 12.75f);
      rnamladdBaseAtom(base, atom);
    }
    rnamladdModelBase(model, base);
  }
  return root;
}

rnamlOBJECT* document()
{
  // Built at the first call and kept until exit; the writing calls share it, so it must not be
  // deleted by them.
  static rnamlOBJECT* root = largeDocument();
  return root;
}

std::string written(bool formatted)
{
  rnamlOBJECT* m = rnamlnewMarshaller();
  rnamlsetMarshallerFormatted(m, formatted);
  char* buffer = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&buffer, &length);
  rnamlmarshallMarshaller(m, document(), f);
  // open_memstream sets buffer and length when the stream is flushed or closed, so the close must
  // come before the copy. The buffer then belongs to the caller and is released with free.
  fclose(f);
  std::string text(buffer, length);
  free(buffer);
  rnamldelete(m);
  return text;
}

void report(benchmark::State& state, size_t bytes)
{
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  // Millions of bytes, not MiB: 10 iterations of 5,000,000 bytes count as 50 MB.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["atoms"] = kBases * kAtomsPerBase;
}

void BM_Write(benchmark::State& state)
{
  bool formatted = state.range(0) != 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // The time includes making the marshaller, building the tree if this is the first call, and
    // copying the text into a string.
    std::string text = written(formatted);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_Write)->ArgName("formatted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state)
{
  bool validating = state.range(0) != 0;
  // Written once before the timing, and indented for both settings, so the two runs parse the same
  // bytes and differ in validation alone.
  std::string text = written(true);
  rnamlOBJECT* u = rnamlnewUnmarshaller();
  rnamlsetUnmarshallerValidating(u, validating);
  for (auto _ : state) {
    // A new stream in each iteration starts again at the first byte of the same text, while the
    // unmarshaller is reused.
    FILE* f = fmemopen(&text[0], text.size(), "r");
    rnamlOBJECT* root = rnamlunmarshallUnmarshaller(u, f);
    fclose(f);
    if (root == nullptr)
      state.SkipWithError("the document was not read");
    // Each iteration releases the tree it read, so memory does not grow with the iteration count;
    // the release is part of the measured time.
    rnamldelete(root);
  }
  rnamldelete(u);
  report(state, text.size());
}
BENCHMARK(BM_Read)->ArgName("validating")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
