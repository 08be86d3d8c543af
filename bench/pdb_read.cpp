// Reading a large multi-model RNA PDB file into residues, plain and gzip: atoms per second.
#include "molbase/CResidue.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "molbase/zfstream.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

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
  // ATOM and HETATM lines in the whole repeated file, the basis of the atom rate.
  long atomLines = 0;

  BigFile()
  {
    char tmpl[] = "/tmp/bench-pdb-XXXXXX";
    dir = mkdtemp(tmpl);
    plain = dir + "/big.pdb";
    zipped = dir + "/big.pdb.gz";
    std::ifstream in(std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb");
    if (!in)
      std::fprintf(stderr, "cannot read %s/pdb/1RAW.pdb\n", TEST_DATA_DIR);
    std::string text, line;
    // Lines starting with END are dropped, except ENDMDL, because readAll stops at the first END
    // record: a copy's own END would hide the copies after it. One END is written after the last
    // copy instead.
    while (std::getline(in, line))
      if (line.compare(0, 3, "END") != 0 || line.compare(0, 6, "ENDMDL") == 0) {
        text += line + "\n";
        if (line.compare(0, 4, "ATOM") == 0 || line.compare(0, 6, "HETATM") == 0)
          ++atomLines;
      }
    // Counted over one copy of the text, which is written 20 times below.
    atomLines *= 20;
    std::ofstream out(plain);
    for (int i = 0; i < 20; ++i)
      out << text;
    out << "END   \n";
    // Closed before gzip starts, so that it reads the complete file and not one with its tail
    // still in the buffer.
    out.close();
    std::system(("gzip -c '" + plain + "' > '" + zipped + "'").c_str());
  }
  // Runs at program exit, since the object is a static of bigFile(), and removes both files with
  // their directory.
  ~BigFile() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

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
    // An empty residue adds nothing. The sum is returned so that the callers can hand it to
    // DoNotOptimize and the reading is not optimised away.
    atoms += r.size();
  }
  return atoms;
}

void report(benchmark::State& state, long atomLines)
{
  // The rate rests on the atom lines counted in the text, not on the atoms the reader returned, so
  // the three benchmarks share one basis.
  state.counters["atoms/s"] =
      benchmark::Counter(double(atomLines) * state.iterations(), benchmark::Counter::kIsRate);
}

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
    // Declared before the stream that uses it, so it is destroyed after it. Opening the file is
    // inside the timed loop here as in the other two benchmarks.
    std::filebuf buf;
    buf.open(f.plain, std::ios::in);
    iPdbstream in(&buf);
    benchmark::DoNotOptimize(readAll(in));
  }
  report(state, f.atomLines);
}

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
