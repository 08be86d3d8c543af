// cladon's -i list file: the names it hands on, bounded and checked (the patterns are not
// expanded here: the file system is no part of the input).
#include "FuzzSupport.h"

#include "cladon/ListFile.h"

#include "molbase/CException.h"

#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* list = size > 0 ? fmemopen(bytes.data(), size, "r") : std::fopen("/dev/null", "r");
  if (list == nullptr)
    return 0;
  std::vector<std::string> names;
  try {
    cladon::ReadListNames(list, "list", [&](const std::string& name) {
      if (name.empty() || name.size() > cladon::kListNameMax ||
          name.find('\0') != std::string::npos)
        __builtin_trap(); // every name handed on is whole and bounded
      names.push_back(name);
    });
  } catch (const CException&) {
  }
  std::fclose(list);
  return 0;
}
