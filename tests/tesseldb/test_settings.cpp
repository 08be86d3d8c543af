// The program-wide settings and their setters, and the service names of the server.
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/FragServ.h"

#include "molbase/CException.h"

#include <gtest/gtest.h>

#include <string>

// Checks the program-wide settings, the setters that fill them and the table of service names. The
// settings are globals of the process, so the defaults hold only while no earlier test has left
// them changed. The setters complete directory names with a slash and refuse what does not fit,
// keeping the old value.
TEST(Settings, DefaultsBeforeStartUp)
{
  EXPECT_TRUE(gLocalDatabase);
  EXPECT_EQ(gServerPort, 6006);
  EXPECT_EQ(gServerHost, kDefaultServerHost);
  EXPECT_EQ(&gPdbDirs, &gPdbDirectories);
}

TEST(Settings, PathsAreCopiedAndCompleted)
{
  struct Case {
    const char* value;
    const char* cacheDir;
  } cases[] = {{"/data", "/data/"}, {"/data/", "/data/"}, {"", "/"}, {"rel/dir", "rel/dir/"}};
  // An empty directory still gets its slash and so becomes the root, "/".
  for (const Case& c : cases) {
    SetCacheDir(c.value);
    EXPECT_STREQ(gCacheDir, c.cacheDir) << c.value;
  }
  SetDatabaseFile("/tmp/db.gz");
  EXPECT_STREQ(gDatabaseFile, "/tmp/db.gz");

  // Values that do not fit the buffers are refused and leave the setting as it was.
  std::string longest(kEvalPathSize - 1, 'x'), tooLong(kEvalPathSize, 'x');
  // The buffer needs one place for the terminator, so kEvalPathSize - 1 characters are the most
  // that fit.
  SetDatabaseFile(longest.c_str());
  EXPECT_EQ(std::string(gDatabaseFile), longest);
  EXPECT_THROW(SetDatabaseFile(tooLong.c_str()), CLibException);
  EXPECT_EQ(std::string(gDatabaseFile), longest);
  // One character less than for a file: the added slash and the terminator take the last two
  // places.
  std::string dirFits(kEvalPathSize - 2, 'd');
  SetCacheDir(dirFits.c_str());
  EXPECT_EQ(std::string(gCacheDir), dirFits + "/");
  EXPECT_THROW(SetCacheDir(longest.c_str()), CLibException);
  EXPECT_EQ(std::string(gCacheDir), dirFits + "/");
  SetCacheDir((longest.substr(1) + "/").c_str()); // ends in '/' already: fits exactly
  EXPECT_EQ(std::string(gCacheDir).size(), static_cast<std::size_t>(kEvalPathSize - 1));
  SetDatabaseFile("");
  SetCacheDir("");
}

TEST(Settings, PdbDirectoriesSplitAtColons)
{
  // An unset value gives the current directory, while ":" gives an empty list, because empty parts
  // are dropped.
  struct Case {
    const char* value;
    std::vector<std::string> dirs;
  } cases[] = {
      {nullptr, {"./"}}, {"a::b/", {"a/", "b/"}}, {"/pdb", {"/pdb/"}}, {":", {}}, {"x:", {"x/"}},
  };
  for (const Case& c : cases) {
    SetPdbDirectories(c.value);
    EXPECT_EQ(gPdbDirectories, c.dirs) << (c.value ? c.value : "(unset)");
  }
  SetPdbDirectories(nullptr);
}

TEST(FragServ, ServiceNamesByCode)
{
  // Codes 1 to 7 have names; 0, 8 and -1 probe just outside the range and must give null.
  struct Case {
    int code;
    const char* name;
  } cases[] = {
      {0, nullptr},
      {1, "Loop"},
      {2, "IsUp"},
      {3, "TESSEL database version"},
      {4, "Get residue set using a query"},
      {5, "Get transfo set using a query"},
      {6, "Get residue set matching a residue label"},
      {7, "Get residue set matching a transfo label"},
      {8, nullptr},
      {-1, nullptr},
  };
  for (const Case& c : cases) {
    if (c.name == nullptr)
      EXPECT_EQ(ServiceName(c.code), nullptr) << c.code;
    else
      EXPECT_STREQ(ServiceName(c.code), c.name) << c.code;
  }
}
