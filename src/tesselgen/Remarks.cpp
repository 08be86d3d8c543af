// Composing the PDB remark texts of the generators.
#include "tesselgen/Remarks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Builds remark text in two vsnprintf passes, one to measure and one to write, and copies finished
// text into arrays for callers.
std::string RemarkFormat(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  // Empty output and a formatting error, which is negative, both give an empty text.
  if (n > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return text;
}

char* NewRemark(const std::string& text)
{
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}
