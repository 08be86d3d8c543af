// Parses and validates a large generated document against the compiled-in test DTD and
// prints the throughput and the memory used over the file size.
#include "dtdkit/dtdkit.h"
#include "dtdkit/parser.h"
#include "dtdkit/validator.h"

#include "../../tests/dtdkit/testdtd.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <time.h>

namespace {

// Many items with attributes, text, mixed content and entity references; IDREFs point
// back to earlier items so that validation resolves every reference.
std::string writeDocument(size_t targetBytes)
{
  char path[] = "/tmp/dtdparse_benchXXXXXX";
  int fd = mkstemp(path);
  FILE* f = fdopen(fd, "w");
  fputs("<?xml version=\"1.0\"?>\n<!DOCTYPE test SYSTEM \"test.dtd\">\n<test version=\"1.0\">\n"
        "  <head>generated for the parser benchmark</head>\n",
        f);
  size_t written = 0;
  for (long i = 0; written < targetBytes; ++i) {
    int n = fprintf(f,
                    "  <item id=\"i%ld\" ref=\"i%ld\" kind=\"%c\">\n"
                    "    <name>item number %ld</name>\n"
                    "    <value unit=\"nm\">%ld.%03ld</value>\n"
                    "    <value unit=\"pm\">%ld</value>\n"
                    "    <note>some text with <em>emphasis</em> &amp; the &co; here<br/></note>\n"
                    "  </item>\n",
                    i, i > 0 ? i - 1 : 0, "abc"[i % 3], i, i % 977, i % 1000, i * 7);
    written += (size_t)n;
  }
  fputs("</test>\n", f);
  fclose(f);
  return path;
}

long fileSize(const std::string& path)
{
  FILE* f = fopen(path.c_str(), "rb");
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fclose(f);
  return n;
}

// Peak and current resident size in bytes, from /proc.
long procStatus(const char* field)
{
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f) != nullptr)
    if (strncmp(line, field, n) == 0)
      kb = atol(line + n + 1);
  fclose(f);
  return kb * 1024;
}

void resetPeak()
{
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (f != nullptr) {
    fputs("5", f);
    fclose(f);
  }
}

// Processor time of this process, which a busy machine disturbs less than wall time.
double cpuSeconds()
{
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void BM_ParseAndValidate(benchmark::State& state)
{
  const std::string path = writeDocument((size_t)state.range(0) << 20);
  const double size = (double)fileSize(path);
  dtdkitinit();
  testdtd::registerDTD();
  double parseSeconds = 0, validateSeconds = 0, treeRatio = 0, peakRatio = 0, cpu = 0;
  double firstParse = 0, firstBoth = 0;
  bool first = true;
  for (auto _ : state) {
    malloc_trim(0);
    resetPeak();
    const long rssBefore = procStatus("VmRSS:");
    const size_t heapBefore = mallinfo2().uordblks;
    const double cpu0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    dtdkitin = dtdkitnewFileInputStreamString(path.c_str());
    int result = dtdkitparse();
    dtdkitOBJECT* tree = dtdkitast;
    dtdkitast = nullptr;
    auto t1 = std::chrono::steady_clock::now();
    const size_t heapTree = mallinfo2().uordblks - heapBefore;
    if (result != 0 || tree == nullptr)
      state.SkipWithError("the document did not parse");
    int resolved = dtdkitvalidate(tree);
    auto t2 = std::chrono::steady_clock::now();
    cpu = cpuSeconds() - cpu0;
    if (!resolved)
      state.SkipWithError("the document did not validate");
    const long peak = procStatus("VmHWM:") - rssBefore;
    dtdkitdelete(tree);
    dtdkitcloseInputStream(dtdkitin);
    dtdkitdeleteInputStream(dtdkitin);
    double seconds = std::chrono::duration<double>(t2 - t0).count();
    state.SetIterationTime(seconds);
    parseSeconds = std::chrono::duration<double>(t1 - t0).count();
    validateSeconds = std::chrono::duration<double>(t2 - t1).count();
    // The library keeps freed records for reuse, so only the first pass shows the memory
    // a tree takes and the cost of getting that memory from the system; later passes
    // show the speed of a process that parses document after document.
    if (first) {
      treeRatio = (double)heapTree / size;
      peakRatio = (double)peak / size;
      firstParse = size / 1e6 / parseSeconds;
      firstBoth = size / 1e6 / (parseSeconds + validateSeconds);
      first = false;
    }
  }
  state.SetBytesProcessed((int64_t)(size * (double)state.iterations()));
  state.counters["file_MB"] = size / 1e6;
  state.counters["parse_MB/s"] = size / 1e6 / parseSeconds;
  state.counters["parse+validate_MB/s"] = size / 1e6 / (parseSeconds + validateSeconds);
  state.counters["cpu_MB/s"] = size / 1e6 / cpu;
  state.counters["tree/file"] = treeRatio;
  state.counters["peak/file"] = peakRatio;
  state.counters["first_parse+validate_MB/s"] = firstBoth;
  printf("dtdparse: %.1f MB, parse %.1f MB/s, parse+validate %.1f MB/s (%.1f MB/s of processor "
         "time), first pass: parse %.1f MB/s, parse+validate %.1f MB/s, tree %.2fx file, peak "
         "%.2fx file\n",
         size / 1e6, size / 1e6 / parseSeconds, size / 1e6 / (parseSeconds + validateSeconds),
         size / 1e6 / cpu, firstParse, firstBoth, treeRatio, peakRatio);
  dtdkitdestroy();
  unlink(path.c_str());
}

} // namespace

BENCHMARK(BM_ParseAndValidate)
    ->Arg(48)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
