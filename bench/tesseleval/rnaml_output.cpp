// Writing the models of a long search to one RNAML file: 10,000 models of about 500 atoms
// through the file_rnaml output. Prints the bytes written and the time per model over the
// first and the last 500 models (flat: the cost of a model does not depend on how many the
// file holds), and, for scale, what one whole-document rewrite costs at 1,000 models.
//
// bench_rnaml_output [models [directory]]
#include "tesseleval/OutputObject.h"

#include "rnamlmol/RnamlWriter.h"

#include "molbase/Model.h"
#include "molbase/MolBase.h"
#include "molbase/Pdbstream.h"
#include "nexus/PropertyType.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// The first residues of 1EHZ that hold at least 500 atoms together.
Model FiveHundredAtoms(std::size_t& atoms)
{
  Model all;
  std::string path = std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb";
  izfPdbstream file(path.c_str());
  if (file.fail()) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    std::exit(1);
  }
  file >> all;
  Model model;
  atoms = 0;
  for (const AbstractResidue& r : all) {
    if (atoms >= 500)
      break;
    model.push_back(r.clone());
    for (auto it = r.begin(); it != r.end(); ++it)
      ++atoms;
  }
  return model;
}

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  NexusInit();
  int models = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string dir = argc > 2 ? argv[2] : "/tmp";
  const int window = models >= 2000 ? 500 : std::max(1, models / 4);
  std::size_t atoms = 0;
  Model model = FiveHundredAtoms(atoms);
  std::string path = dir + "/bench_rnaml_output-" + std::to_string(getpid()) + ".xml";

  std::vector<double> perModel;
  perModel.reserve(static_cast<std::size_t>(models));
  unsigned long long bytes = 0;
  {
    FileRnamlOutput out(path.c_str(), false);
    for (int k = 1; k <= models; ++k) {
      Clock::time_point start = Clock::now();
      out.write(static_cast<CFragGen*>(nullptr), nullptr, model, k);
      perModel.push_back(Seconds(Clock::now() - start));
    }
    bytes = out.GetBytesWritten();
    if (out.GetSavedCount() != models) {
      std::fprintf(stderr, "only %d of %d models saved\n", out.GetSavedCount(), models);
      return 1;
    }
  }
  struct stat st {};
  ::stat(path.c_str(), &st);
  std::remove(path.c_str());

  auto mean = [&](int from, int to) {
    double sum = 0;
    for (int k = from; k < to; ++k)
      sum += perModel[static_cast<std::size_t>(k)];
    return 1e3 * sum / (to - from);
  };
  std::printf("RNAML model file: %d models of %zu atoms (%zu residues)\n", models, atoms,
              model.size());
  std::printf("  file size           %llu bytes\n", static_cast<unsigned long long>(st.st_size));
  std::printf("  bytes written       %llu (%.3f x the file)\n", bytes,
              static_cast<double>(bytes) / static_cast<double>(st.st_size));
  std::printf("  time per model      first %d: %.3f ms   last %d: %.3f ms\n", window,
              mean(0, window), window, mean(models - window, models));
  const int block = std::max(1, models / 10);
  std::printf("  per block of %d    ", block);
  for (int from = 0; from + block <= models; from += block)
    std::printf(" %.3f", mean(from, from + block));
  std::printf(" ms\n");

  // The whole document written again, as a rewrite at every model would do at 1,000 models.
  Molecule molecule;
  for (int k = 0; k < 1000; ++k)
    molecule.push_back(new Model(model));
  Clock::time_point start = Clock::now();
  {
    RnamlWriter writer(path.c_str());
    writer.write(molecule);
  }
  double whole = Seconds(Clock::now() - start);
  std::remove(path.c_str());
  std::printf("  one whole rewrite of 1,000 models: %.1f ms (a rewrite per model would cost "
              "that at the 1,000th model alone)\n",
              1e3 * whole);
  return 0;
}
