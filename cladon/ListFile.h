// The list file of cladon's -i option: white-space-separated names of structure files.
#ifndef CLADON_LISTFILE_H
#define CLADON_LISTFILE_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace cladon {

// The longest name of a list file: the tool's names shared a buffer of 4096 bytes.
constexpr std::size_t kListNameMax = 4095;

// Hands each name of the list, in order, to take; the last one also without white space after
// it. A name longer than kListNameMax, a name holding a NUL byte (which would cut it) and a
// read error (a directory, a failing disk) raise CException naming the list file.
void ReadListNames(std::FILE* list, const char* listName,
                   const std::function<void(const std::string&)>& take);

} // namespace cladon

#endif
