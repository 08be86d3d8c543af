// Program-wide settings of tessel and their checked setters.
#include "CEvalGlobals.h"

#include "molbase/CException.h"

#include <cstring>

// Keeps the program's settings as plain globals and checks or normalizes the three path settings
// in their setters. The two path buffers are fixed arrays, so a name that does not fit throws
// before anything is copied and the old value stays. Directories are stored with a closing '/'.
char gDatabaseFile[kEvalPathSize] = "";
char gCacheDir[kEvalPathSize] = "";
std::vector<std::string> gPdbDirectories{"./"};
// A second name for the same vector; SetPdbDirectories swaps the contents, so both names see the
// new list.
std::vector<std::string>& gPdbDirs = gPdbDirectories;

bool gLocalDatabase = true;
std::string gServerHost = kDefaultServerHost;
int gServerPort = kDefaultServerPort;
int gServerConnectTimeout = kDefaultServerConnectTimeout;
int gServerReadTimeout = kDefaultServerReadTimeout;
bool gPartialOutput = false;

void SetDatabaseFile(const char* name)
{
  std::size_t n = std::strlen(name);
  if (n >= kEvalPathSize)
    throw CLibException("Database file name is longer than ")
        << (kEvalPathSize - 1) << " characters.";
  std::memcpy(gDatabaseFile, name, n + 1);
}

void SetCacheDir(const char* directory)
{
  std::size_t n = std::strlen(directory);
  bool slash = n > 0 && directory[n - 1] == '/';
  if (n + (slash ? 0 : 1) >= kEvalPathSize)
    throw CLibException("Cache directory name is longer than ")
        << (kEvalPathSize - 2) << " characters.";
  std::memcpy(gCacheDir, directory, n);
  if (!slash)
    gCacheDir[n++] = '/';
  gCacheDir[n] = '\0';
}

// Null restores "./", while empty items are dropped: "a::b/" gives "a/" and "b/".
void SetPdbDirectories(const char* list)
{
  std::vector<std::string> dirs;
  if (list == nullptr) {
    dirs.emplace_back("./");
  } else {
    const char* p = list;
    while (true) {
      const char* end = std::strchr(p, ':');
      std::string item(p, end ? end : p + std::strlen(p));
      if (!item.empty()) {
        if (item.back() != '/')
          item += '/';
        dirs.push_back(item);
      }
      if (end == nullptr)
        break;
      p = end + 1;
    }
  }
  gPdbDirectories.swap(dirs);
}
