// Program-wide settings of tessel and their checked setters.
#include "tesseldb/CEvalGlobals.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"

#include <cstdlib>
#include <cstring>

#ifndef TESSEL_SERVER_HOST
#define TESSEL_SERVER_HOST "localhost"
#endif
#ifndef TESSEL_SERVER_COMMAND
#define TESSEL_SERVER_COMMAND "fragserv"
#endif

// Holds settings that the rest of the program reads as plain globals, and fills three of them from
// the environment. InitGlobals calls ReadEnvironment, which hands the database file, cache
// directory and PDB directory list to their setters. A setter checks or builds the new value
// before it touches its global. A value refused during ReadEnvironment ends the process, while a
// direct caller of the setter gets the exception.
const char* const kDefaultServerHost = TESSEL_SERVER_HOST;
const char* const kDefaultServerCommand = TESSEL_SERVER_COMMAND;

char gDatabaseFile[kEvalPathSize] = "";
char gCacheDir[kEvalPathSize] = "";
std::vector<std::string> gPdbDirectories{"./"};
// A reference to the same vector, so a change through either name shows in both.
std::vector<std::string>& gPdbDirs = gPdbDirectories;

bool gLocalDatabase = true;
std::string gServerHost = kDefaultServerHost;
int gServerPort = kDefaultServerPort;
std::string gServerCommand = kDefaultServerCommand;
int gServerConnectTimeout = kDefaultServerConnectTimeout;
int gServerReadTimeout = kDefaultServerReadTimeout;
bool gPartialOutput = false;
int gJobCount = 0;

void SetDatabaseFile(const char* name)
{
  std::size_t n = std::strlen(name);
  // The terminator needs a byte too: 4095 characters is the longest name that fits.
  if (n >= kEvalPathSize)
    throw CLibException("Database file name is longer than ")
        << (kEvalPathSize - 1) << " characters.";
  std::memcpy(gDatabaseFile, name, n + 1);
}

void SetCacheDir(const char* directory)
{
  std::size_t n = std::strlen(directory);
  bool slash = n > 0 && directory[n - 1] == '/';
  // Counts the slash still to be added: "/tmp" has n = 4, gets its slash at index 4 and its
  // terminator at index 5.
  if (n + (slash ? 0 : 1) >= kEvalPathSize)
    throw CLibException("Cache directory name is longer than ")
        << (kEvalPathSize - 2) << " characters.";
  std::memcpy(gCacheDir, directory, n);
  if (!slash)
    gCacheDir[n++] = '/';
  gCacheDir[n] = '\0';
}

void SetPdbDirectories(const char* list)
{
  // Built aside and swapped in at the end. For example, "a::b/" gives "a/" and "b/".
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

namespace {
[[noreturn]] void EnvironmentFailure(const char* why)
{
  gOut->setLevel(2) << "tessel"
                    << ": " << why << std::endl;
  std::exit(1);
}
} // namespace

void ReadEnvironment()
{
  // The setters refuse a value too long for its buffer, naming the setting.
  const struct {
    const char* variable;
    void (*set)(const char*);
  } required[] = {{"TESSEL_DB", SetDatabaseFile}, {"TESSEL_CACHE_DIR", SetCacheDir}};
  // Taken in array order: with both variables unset only TESSEL_DB is reported, because
  // EnvironmentFailure does not return.
  for (const auto& r : required) {
    const char* value = std::getenv(r.variable);
    if (value == nullptr)
      EnvironmentFailure((std::string(r.variable) + " environment variable not set.").c_str());
    try {
      r.set(value);
    } catch (CException& e) {
      EnvironmentFailure((std::string(r.variable) + ": " + e.GetMessage()).c_str());
    }
  }
  SetPdbDirectories(std::getenv("TESSEL_PDB_DIR"));
}

void InitGlobals()
{
  ReadEnvironment();
}

void ExitGlobals() {}
