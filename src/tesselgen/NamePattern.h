// The file and model name patterns of the output and input modes: printf-like, with at most one
// integer conversion that the model or file number fills.
#ifndef TESSEL_NAMEPATTERN_H
#define TESSEL_NAMEPATTERN_H

#include <string>

// Room of a formed name, terminator included.
constexpr int kNameSize = 4096;

// Whether pattern holds at most one conversion, and that one of an int (d, i, o, u, x, X,
// with flags, width and precision but no '*' and no length modifier); "%%" is a percent sign.
// conversions, when given, receives the number of conversions.
bool IsNamePattern(const std::string& pattern, int* conversions = nullptr);
// The pattern formatted with number; false when the name would exceed kNameSize - 1
// characters. The pattern must pass IsNamePattern.
bool FormatName(const std::string& pattern, int number, std::string& name);

#endif
