// An RNAML document read into molbase Molecules by RnamlReader, each written back by
// RnamlWriter: the path the modelling program's RNAML library input and cladon's loading take.
#include "FuzzSupport.h"

#include "rnamlmol/RnamlReader.h"
#include "rnamlmol/RnamlWriter.h"

#include "molbase/CException.h"
#include "molbase/Model.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
// The reader opens files by name: the input goes to one scratch file per process.
std::string gPath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  char name[] = "/tmp/fuzz-rnamlmol-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0)
    std::abort();
  close(fd);
  gPath = name;
  std::atexit([] { unlink(gPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FILE* file = std::fopen(gPath.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    RnamlReader reader(gPath.c_str());
    RnamlWriter writer("/dev/null");
    while (Molecule* read = reader.read()) {
      std::unique_ptr<Molecule> molecule(read);
      writer.write(*molecule);
    }
    reader.close();
    writer.close();
  } catch (CException&) {
  }
  return 0;
}
