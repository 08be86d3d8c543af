// A scratch directory holding the database and cache files of a test, and label makers.
#ifndef TESSEL_TESTS_DATABASEFIXTURE_H
#define TESSEL_TESTS_DATABASEFIXTURE_H

#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CLabel.h"

#include "molbase/Binstream.h"
#include "molbase/CResidue.h"
#include "molbase/CTransfo.h"
#include "molbase/ResidueType.h"
#include "molbase/zfstream.h"
#include "nexus/PropertyType.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

// A transform label A-U whose transform is a translation by x; the distance of two of them is
// the difference of their x.
inline CTfoL* MakeTfo(float x, const t_Property* direction, const char* file = "a.pdb")
{
  CTfoL* label = new CTfoL;
  label->SetFileName(getMiscProperty(file));
  label->SetDirection(direction);
  label->SetRefType(r_A);
  label->SetResType(r_U);
  label->SetTransfo(CTransfo(1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, 0));
  label->AddProperty(p_pairing);
  return label;
}

// A residue-conformation label of an adenine numbered `number`, without atoms.
inline CResL* MakeRes(int number, const char* file = "a.pdb")
{
  CResL* label = new CResL;
  label->SetFileName(getMiscProperty(file));
  label->SetResidue(CResidue(r_A, std::vector<CAtom>(), CResId(number, 'A')));
  label->AddProperty(p_anti);
  return label;
}

inline float TranslationOf(const CLabel* label)
{
  return static_cast<const CTfoL*>(label)->GetTransfo().GetTranslation().x;
}

inline std::string Today()
{
  char buffer[16];
  std::time_t now = std::time(nullptr);
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d", std::localtime(&now));
  return buffer;
}

inline std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes that a writer puts on an oBinstream.
inline std::string Encoded(const std::function<void(oBinstream&)>& write)
{
  std::stringbuf sb;
  oBinstream out(&sb);
  write(out);
  return sb.str();
}

// Writes bytes as a gzip file, as the database and cache files are.
inline void WriteGzip(const std::string& path, const std::string& bytes)
{
  ozfBinstream out;
  out.open(path.c_str(), 1, binmode::out);
  out.writeBytes(bytes.data(), bytes.size());
  out.close();
}

// The uncompressed content of a gzip (or plain) file.
inline std::string ReadGzip(const std::string& path)
{
  izfBinstream in;
  in.open(path.c_str(), binmode::in);
  std::string bytes;
  char c;
  while (in.readBytes(&c, 1))
    bytes += c;
  return bytes;
}

inline int FilesIn(const std::string& dir)
{
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Each test starts with no database or cache file, local mode and patch 0, and the settings
// pointing into a directory of its own.
class DatabaseTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/tesseldbXXXXXX";
    dir = mkdtemp(pattern);
    dbFile = dir + "/db.gz";
    SetDatabaseFile(dbFile.c_str());
    SetCacheDir(dir.c_str());
    gLocalDatabase = true;
    gDatabasePatch = 0;
    setenv("LOGNAME", "tester", 1);
  }
  void TearDown() override
  {
    std::system(("rm -rf " + dir).c_str());
    SetDatabaseFile("");
    SetCacheDir("");
    gLocalDatabase = true;
    gServerHost = kDefaultServerHost;
    gServerPort = kDefaultServerPort;
    gServerReadTimeout = kDefaultServerReadTimeout;
  }

  // A database file of n transfo labels at translations 0, 1, 2 ... (direction "DIR_ANY"),
  // written by the database itself.
  void WriteTfoDatabase(int n, const t_Property* direction = nullptr, int nRes = 0)
  {
    CDatabase db;
    for (int k = 0; k < n; ++k)
      db.transfos.push_back(MakeTfo(static_cast<float>(k), direction ? direction : p_DIR_ANY));
    for (int k = 0; k < nRes; ++k)
      db.confos.push_back(MakeRes(k + 1));
    db.Save();
  }

  std::string dir;
  std::string dbFile;
};

#endif
