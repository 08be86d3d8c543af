// Checking and filling the name patterns of the output and input modes.
#include "tesselgen/NamePattern.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Vets a printf-style pattern and fills it with one int. FormatName relies on IsNamePattern having
// accepted the pattern, since a second conversion would read an argument never passed.
bool IsNamePattern(const std::string& pattern, int* conversions)
{
  int count = 0;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] != '%')
      continue;
    if (++k < pattern.size() && pattern[k] == '%')
      continue;
    while (k < pattern.size() && std::strchr("-+ #0'", pattern[k]) != nullptr)
      ++k;
    while (k < pattern.size() && pattern[k] >= '0' && pattern[k] <= '9')
      ++k;
    if (k < pattern.size() && pattern[k] == '.') {
      ++k;
      while (k < pattern.size() && pattern[k] >= '0' && pattern[k] <= '9')
        ++k;
    }
    // In "%05d", 0 is taken as a flag, 5 as the width and d matches here; "%s", "%ld" and "%*d"
    // are refused.
    if (k >= pattern.size() || std::strchr("diouxX", pattern[k]) == nullptr)
      return false;
    ++count;
  }
  if (conversions)
    *conversions = count;
  return count <= 1;
}

bool FormatName(const std::string& pattern, int number, std::string& name)
{
  char buffer[kNameSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // IsNamePattern has checked that the pattern takes this one int at most.
  int n = std::snprintf(buffer, sizeof buffer, pattern.c_str(), number);
#pragma GCC diagnostic pop
  // snprintf returns the full length wanted without the terminator, so n equal to kNameSize
  // already means a cut name.
  if (n < 0 || n >= kNameSize)
    return false;
  name.assign(buffer, static_cast<std::size_t>(n));
  return true;
}
