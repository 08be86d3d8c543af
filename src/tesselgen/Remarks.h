// Composing the PDB remark texts of the generators.
#ifndef TESSEL_REMARKS_H
#define TESSEL_REMARKS_H

#include <string>

// printf-style formatting into a text of whatever length the arguments need (the format is
// always one of the program's own).
std::string RemarkFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A new array holding a copy of the text, for CollectRemarks (the caller releases it with
// delete[]).
char* NewRemark(const std::string& text);

#endif
