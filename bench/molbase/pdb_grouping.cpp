// Reading PDB atom records, residue by residue and into a model, however they are grouped: residues
// of 20 atoms, every record in one residue identifier (23 atom names repeated), and 10^4 residues
// that share one identifier (their names alternate); 10^4 to 10^6 records each. The figure to watch
// is the time per atom, which should not depend on the grouping nor grow with the count.
#include "molbase/CResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

const char* const kNames[] = {" P  ", " OP1", " OP2", " O5'", " C5'", " C4'", " O4'", " C3'",
                              " O3'", " C2'", " O2'", " C1'", " N9 ", " C8 ", " N7 ", " C5 ",
                              " C6 ", " O6 ", " N1 ", " C2 ", " N2 ", " N3 ", " C4 "};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

enum Shape { kResiduesOf20, kOneResidueId, kManyResiduesOneId };

std::string atomLine(int serial, const char* name, const char* residue, int number, int i)
{
  char line[96];
  std::snprintf(line, sizeof line, "ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00 20.00\n",
                serial % 100000, name, residue, number, 0.1f * float(i % 97), 0.2f * float(i % 89),
                0.3f * float(i % 83));
  return line;
}

std::string makeText(Shape shape, long atoms)
{
  std::string text;
  text.reserve(std::size_t(atoms) * 70);
  const long perResidue = shape == kManyResiduesOneId ? atoms / 10000 : 20;
  for (long i = 0; i < atoms; ++i) {
    const int k = int(i % (shape == kOneResidueId ? kNameCount : perResidue));
    const long residue = i / perResidue;
    switch (shape) {
    case kResiduesOf20:
      text += atomLine(int(i), kNames[k], "  G", int(residue % 9999 + 1), int(i));
      break;
    case kOneResidueId:
      text += atomLine(int(i), kNames[k], "  G", 1, int(i));
      break;
    case kManyResiduesOneId:
      text += atomLine(int(i), kNames[k % kNameCount], residue % 2 ? "  C" : "  G", 1, int(i));
      break;
    }
  }
  text += "END   \n";
  return text;
}

// Drops the messages of the duplicates once they are made.
class NullBuffer : public std::streambuf {
protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void startUp()
{
  static const bool started = [] {
    MolBaseInit();
    static NullBuffer nowhere;
    static Messagestream quiet(&nowhere);
    gOut = &quiet;
    return true;
  }();
  (void)started;
}

void report(benchmark::State& state, Shape shape, long atoms, long residues)
{
  state.counters["residues"] = double(residues);
  // Seconds per atom, shown in ns by the counter's inversion of a rate.
  state.counters["per_atom"] = benchmark::Counter(
      double(atoms), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(shape == kResiduesOf20   ? "residues of 20 atoms"
                 : shape == kOneResidueId ? "one residue id"
                                          : "1e4 residues, one id");
}

// The reader alone: each residue is read, completed and dropped.
void readResidues(benchmark::State& state)
{
  startUp();
  const Shape shape = Shape(state.range(0));
  const long atoms = long(state.range(1));
  const std::string text = makeText(shape, atoms);
  long residues = 0;
  for (auto _ : state) {
    std::stringbuf buf(text);
    iPdbstream in(&buf);
    residues = 0;
    while (!in.eof() && !in.IsEND()) {
      CResidue r;
      in >> r;
      residues += r.empty() ? 0 : 1;
    }
    benchmark::DoNotOptimize(residues);
  }
  report(state, shape, atoms, residues);
}

// As the programs read: one model holding every residue.
void readModel(benchmark::State& state)
{
  startUp();
  const Shape shape = Shape(state.range(0));
  const long atoms = long(state.range(1));
  const std::string text = makeText(shape, atoms);
  long residues = 0;
  for (auto _ : state) {
    std::stringbuf buf(text);
    iPdbstream in(&buf);
    Model model;
    in >> model;
    residues = long(model.size());
    benchmark::DoNotOptimize(residues);
  }
  report(state, shape, atoms, residues);
}

} // namespace

BENCHMARK(readResidues)
    ->ArgsProduct({{kResiduesOf20, kOneResidueId, kManyResiduesOneId}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(readModel)
    ->ArgsProduct({{kResiduesOf20, kOneResidueId, kManyResiduesOneId}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
