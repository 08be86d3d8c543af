// The model path on a large multi-model RNA PDB file: reading into residues (plain and gzip) and
// into a molecule, validation (computed hydrogens and lone pairs) and writing, in atoms per
// second; and clash removal on models of 1,000 to 10,000 residues, to show it grows about
// linearly.
#include "molbase/CResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "molbase/zfstream.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// The NMR ensemble repeated into one file of 20 x 10 models, with a single END at the end.
struct BigFile {
  std::string dir, plain, zipped;
  // ATOM and HETATM lines in the whole repeated file, the count from which the reading rates are
  // worked out.
  long atomLines = 0;

  BigFile()
  {
    // mkdtemp fills in the X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/bench-pdb-XXXXXX";
    dir = mkdtemp(tmpl);
    plain = dir + "/big.pdb";
    zipped = dir + "/big.pdb.gz";
    std::ifstream in(std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb");
    if (!in)
      std::fprintf(stderr, "cannot read %s/pdb/1RAW.pdb\n", TEST_DATA_DIR);
    std::string text, line;
    // "END" is also the start of "ENDMDL", hence the second test: model ends are kept, while END
    // is dropped because readAll stops at it and would see only the first copy.
    while (std::getline(in, line))
      if (line.compare(0, 3, "END") != 0 || line.compare(0, 6, "ENDMDL") == 0) {
        text += line + "\n";
        if (line.compare(0, 4, "ATOM") == 0 || line.compare(0, 6, "HETATM") == 0)
          ++atomLines;
      }
    // Must match the number of copies written by the loop below.
    atomLines *= 20;
    std::ofstream out(plain);
    for (int i = 0; i < 20; ++i)
      out << text;
    out << "END   \n";
    // gzip opens the file by name, so the buffered tail has to be on disk first.
    out.close();
    std::system(("gzip -c '" + plain + "' > '" + zipped + "'").c_str());
  }
  ~BigFile() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

// Built at the first call and removed at exit. The benchmarks call it ahead of their timed loops,
// so making the files is not measured.
const BigFile& bigFile()
{
  static BigFile file;
  return file;
}

// Residue after residue until the END record, as the model reader does.
long readAll(iPdbstream& in)
{
  long atoms = 0;
  while (!in.eof() && !in.IsEND()) {
    CResidue r;
    in >> r;
    atoms += r.size();
  }
  return atoms;
}

void report(benchmark::State& state, long atomLines)
{
  // kIsRate divides by the elapsed time: 1,000 lines read 3 times in 2 s show as 1,500 atoms/s.
  state.counters["atoms/s"] =
      benchmark::Counter(double(atomLines) * state.iterations(), benchmark::Counter::kIsRate);
}

// Takes the same uncompressed file as BM_ReadPlainFile but through izfPdbstream, so the gap
// between the two is the cost of that stream's layer.
void BM_ReadPlainThroughZlib(benchmark::State& state)
{
  const BigFile& f = bigFile();
  for (auto _ : state) {
    izfPdbstream in(f.plain.c_str());
    benchmark::DoNotOptimize(readAll(in));
  }
  report(state, f.atomLines);
}

void BM_ReadPlainFile(benchmark::State& state)
{
  const BigFile& f = bigFile();
  for (auto _ : state) {
    // Declared before the stream that reads from it, so that it is destroyed after it.
    std::filebuf buf;
    buf.open(f.plain, std::ios::in);
    iPdbstream in(&buf);
    benchmark::DoNotOptimize(readAll(in));
  }
  report(state, f.atomLines);
}

// Counts the same atom lines as the plain reads, not compressed bytes, so the three rates compare
// directly.
void BM_ReadGzip(benchmark::State& state)
{
  const BigFile& f = bigFile();
  for (auto _ : state) {
    izfPdbstream in(f.zipped.c_str());
    benchmark::DoNotOptimize(readAll(in));
  }
  report(state, f.atomLines);
}

BENCHMARK(BM_ReadPlainThroughZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGzip)->Unit(benchmark::kMillisecond);

long atomsOf(const Molecule& m)
{
  long n = 0;
  for (const Model* model : m)
    for (const AbstractResidue& r : *model)
      n += r.size();
  return n;
}

void rate(benchmark::State& state, long atoms, const char* name = "atoms/s")
{
  state.counters[name] =
      benchmark::Counter(double(atoms) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ReadMolecule(benchmark::State& state)
{
  const BigFile& f = bigFile();
  std::size_t models = 0;
  for (auto _ : state) {
    izfPdbstream in(f.plain.c_str());
    Molecule m;
    in >> m;
    models = m.size();
    benchmark::DoNotOptimize(m);
  }
  state.counters["models"] = double(models);
  rate(state, f.atomLines);
}
BENCHMARK(BM_ReadMolecule)->Unit(benchmark::kMillisecond);

// Parsed once and kept const; the benchmarks that validate work on copies of it.
const Molecule& readOnce()
{
  static const Molecule m = [] {
    izfPdbstream in(bigFile().plain.c_str());
    Molecule read;
    in >> read;
    return read;
  }();
  return m;
}

void BM_ValidateMolecule(benchmark::State& state)
{
  const Molecule& read = readOnce();
  const long atoms = atomsOf(read);
  long after = 0;
  for (auto _ : state) {
    // validate() changes the model, so each pass needs an unvalidated copy, made with the clock
    // stopped.
    state.PauseTiming();
    Molecule m(read);
    state.ResumeTiming();
    for (Model* model : m)
      model->validate();
    state.PauseTiming();
    after = atomsOf(m);
    state.ResumeTiming();
  }
  state.counters["atoms in"] = double(atoms);
  state.counters["atoms out"] = double(after);
  // The rate is per atom read in, not per atom present after validation.
  rate(state, atoms);
}
BENCHMARK(BM_ValidateMolecule)->Unit(benchmark::kMillisecond);

void BM_WriteMolecule(benchmark::State& state)
{
  // Static, so the validation is done once even though the library may call this function several
  // times to settle the iteration count.
  static const Molecule validated = [] {
    Molecule m(readOnce());
    for (Model* model : m)
      model->validate();
    return m;
  }();
  const std::string out = bigFile().dir + "/out.pdb";
  long records = 0;
  for (auto _ : state) {
    ofPdbstream pdb(out.c_str());
    pdb << validated;
    // Takes the serial as the next one to be given: 6 after five records makes 5.
    records = pdb.GetSerial() - 1;
    pdb.close();
  }
  // Serials count the ATOM and TER records.
  rate(state, records, "records/s");
}
BENCHMARK(BM_WriteMolecule)->Unit(benchmark::kMillisecond);

// Copies of the validated tRNA laid on a grid as tightly as their boxes allow, so that the
// model is as dense as a large RNA is, until it holds n residues.
Model packedModel(int n)
{
  static const Model tRNA = [] {
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb").c_str());
    Model m;
    in >> m;
    m.validate();
    return m;
  }();
  // The bounds start inside out, so the first atom sets both. The lower start is -FLT_MAX because
  // FLT_MIN is the smallest normal positive float.
  float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const AbstractResidue& r : tRNA)
    for (auto it = r.begin(); it != r.end(); ++it)
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], (*it)[k]);
        high[k] = std::max(high[k], (*it)[k]);
      }
  // Rounding down and adding 1 always leaves enough cells: if 10 copies are needed, the cube root
  // 2.15 gives side 3, hence 27 cells.
  const int side = 1 + int(std::cbrt(double(n) / tRNA.size()));
  Model m;
  for (int copy = 0; int(m.size()) < n; ++copy) {
    CTransfo shift;
    // The copy number is read as digits in base side: copy 5 with side 3 goes to x = 2, y = 1, z =
    // 0. The added 1 keeps neighbouring boxes 1 Å apart.
    shift.SetTranslation(CPoint3D((copy % side) * (high[0] - low[0] + 1),
                                  (copy / side % side) * (high[1] - low[1] + 1),
                                  (copy / side / side) * (high[2] - low[2] + 1)));
    for (const AbstractResidue& r : tRNA) {
      // The last copy may be cut short, so that the model has exactly n residues.
      if (int(m.size()) == n)
        break;
      AbstractResidue* c = r.clone();
      // The clone is moved, not the shared tRNA. Its new number runs on through the whole model,
      // so identifiers stay distinct even when the chain letter comes round again after 26 copies.
      c->Transform(shift);
      *c = CResId(int(m.size()) + 1, 'A' + copy % 26);
      m.push_back(c);
    }
  }
  return m;
}

void BM_RemoveClashes(benchmark::State& state)
{
  const Model model = packedModel(int(state.range(0)));
  std::size_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // removeClashes() takes residues out, so each pass starts from a fresh copy of the packed
    // model.
    Model m(model);
    state.ResumeTiming();
    m.removeClashes();
    left = m.size();
  }
  state.counters["removed"] = double(model.size() - left);
  state.counters["residues/s"] =
      benchmark::Counter(double(model.size()) * state.iterations(), benchmark::Counter::kIsRate);
  // Gives the library the size for the linear fit asked for by Complexity(oN); with linear growth,
  // residues/s stays about level from 1,000 to 10,000.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RemoveClashes)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
} // namespace

int main(int argc, char** argv)
{
  // Comes before gOut is used and before any benchmark reads a file.
  MolBaseInit();
  gOut->setThreshold(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
