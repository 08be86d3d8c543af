// Runs a fuzz target's entry point over files, as a plain program: each reproducer of a fault
// once found, and the seeds. Each input is checked for leaks as it ends, the way the fuzzer
// does, so that a leak shows on the input that made it. A file may be gzipped (a long input
// that repeats itself is kept small that way).
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define REPLAY_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REPLAY_LSAN 1
#endif
#endif
#ifdef REPLAY_LSAN
#include <sanitizer/lsan_interface.h>
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void collect(const std::string& path, std::vector<std::string>& files)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return;
  if (!S_ISDIR(st.st_mode)) {
    files.push_back(path);
    return;
  }
  DIR* dir = opendir(path.c_str());
  if (!dir)
    return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names)
    collect(path + "/" + n, files);
}

// The bytes of a plain or gzip file; false when it cannot be read.
bool readAll(const std::string& path, std::vector<char>& bytes)
{
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in)
    return false;
  char chunk[1 << 16];
  int n;
  while ((n = gzread(in, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  return gzclose(in) == Z_OK && n == 0;
}

} // namespace

int main(int argc, char** argv)
{
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i)
    collect(argv[i], files);
  int leaking = 0;
  for (const std::string& f : files) {
    std::vector<char> bytes;
    if (!readAll(f, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", f.c_str());
      return 2;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", f.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
#ifdef REPLAY_LSAN
    if (__lsan_do_recoverable_leak_check() != 0) {
      std::fprintf(stderr, "replay: %s leaks\n", f.c_str());
      ++leaking;
    }
#endif
  }
  std::fprintf(stderr, "replay: %zu inputs\n", files.size());
  return leaking == 0 ? 0 : 1;
}
