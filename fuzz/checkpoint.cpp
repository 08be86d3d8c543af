// A checkpoint file as a whole, as restore reads it: the header, the residue holder, the
// generator tree, the filter, the counters and the exact placements. The bytes are the file's
// content (written plain: the reader takes plain and gzip files alike). Labels are numbered
// by the small database of the seeds.
#include "FuzzDatabase.h"
#include "FuzzSupport.h"

#include "molbase/CException.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CResHolder.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/ModelFilterStrategy.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string gFile;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  fuzz::SmallDatabase();
  gFile = "/tmp/fuzz-checkpoint-" + std::to_string(getpid()) + ".stz";
  // A restore starts the autosave alarm: its signal must not end the fuzzer.
  std::signal(SIGALRM, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::FILE* f = std::fopen(gFile.c_str(), "wb");
  if (f == nullptr)
    std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size)
    std::abort();
  std::fclose(f);
  CResHolder holder;
  ModelFilterStrategy* filter = nullptr;
  unsigned int count = 0;
  try {
    CStatusMgr restore(nullptr, &holder, &filter, &count);
    restore.Restore(gFile.c_str());
    DeleteFGTree(restore.GetRoot());
  } catch (const CException&) {
  }
  delete filter;
  alarm(0);
  std::signal(SIGALRM, SIG_IGN);
  std::remove(gFile.c_str());
  return 0;
}
