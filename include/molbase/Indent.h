// Indent: the one indentation primitive of every display (script front end, search).
#ifndef TESSEL_INDENT_H
#define TESSEL_INDENT_H

#include <ostream>

// Writes n blanks; nothing for n <= 0.
inline void Indent(std::ostream& os, int n)
{
  for (int k = 0; k < n; ++k)
    os << ' ';
}

#endif
