// The names of cladon's list file, bounded and checked.
#include "cladon/ListFile.h"

#include "molbase/CException.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace cladon {

// Splits the stream into words byte by byte and hands each to take as it ends, so names before a
// bad one are already delivered when CException is thrown.
void ReadListNames(std::FILE* list, const char* listName,
                   const std::function<void(const std::string&)>& take)
{
  std::string name;
  unsigned line = 1;
  auto flush = [&]() {
    if (!name.empty()) {
      std::string word;
      word.swap(name);
      take(word);
    }
  };
  // Drops any value left from before the loop; EIO stands in for 0.
  errno = 0;
  int c;
  while ((c = std::fgetc(list)) != EOF) {
    if (std::isspace(c)) {
      flush();
      line += c == '\n';
      continue;
    }
    if (c == '\0')
      throw CException("NUL byte in a name of list file ") << listName << " (line " << line << ")";
    // Tested before the append: 4095 characters pass, the 4096th throws.
    if (name.size() == kListNameMax)
      throw CException("Name too long in list file ")
          << listName << " (more than " << (unsigned long)kListNameMax << " characters)";
    name.push_back(char(c));
  }
  if (std::ferror(list)) {
    const int error = errno != 0 ? errno : EIO;
    throw CException("List file ") << listName << " cannot be read: " << std::strerror(error);
  }
  // Comes after the error check, so a word cut short by a failed read is not delivered.
  flush();
}

} // namespace cladon
