// The header remarks of a model placed by a library generator: the library group and its line.
#include "tesseleval/PdbRemarks.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CLibraryFG.h"
#include "tesselgen/CResHolder.h"

#include "molbase/CResIdSet.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {
TEST(LibraryRemarks, TheLibraryGroupNamesTheCurrentModelFile)
{
  Molecule ensemble;
  izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1RAW.pdb").c_str());
  in >> ensemble;
  ASSERT_GE(ensemble.size(), 2u);
  for (Model* m : ensemble)
    m->validate();
  CResHolder holder;
  holder = *ensemble.front();
  // The generator is a local object passed to the root by address. It is declared before the root,
  // so it outlives it.
  CLibraryFG lib("lib", holder, "aptamer%02d.pdb", *ensemble.front(), {}, CResIdSet());
  lib.AddModel(**std::next(ensemble.begin()), "aptamer02.pdb");
  CBacktrackFG root;
  root.AddLevel(&lib);
  root.Init();
  root.Reset();
  // The first step places the model given to the constructor and the second places the added one,
  // so the remarks must name aptamer02.pdb.
  ASSERT_TRUE(root.Next());
  ASSERT_TRUE(root.Next());

  std::ostringstream text;
  oPdbstream os(text.rdbuf());
  WritePdbRemarks(os, &root, nullptr);
  std::vector<std::string> lines;
  std::istringstream pdb(text.str());
  for (std::string line; std::getline(pdb, line);)
    lines.push_back(line);
  // Only the last two lines are compared; the count makes sure that they exist and that nothing
  // follows them.
  ASSERT_EQ(lines.size(), 4u) << text.str();
  EXPECT_EQ(lines[2], "REMARK 220 REMARK  Library used:");
  EXPECT_EQ(lines[3], "REMARK 220 aptamer02.pdb");

  std::vector<char*> collected;
  GetPdbRemarks(&root, collected);
  ASSERT_EQ(collected.size(), 4u);
  EXPECT_STREQ(collected[3], "aptamer02.pdb");
  // The collected texts are arrays that the caller owns, and they lack the "REMARK 220 " prefix of
  // the written lines.
  for (char* c : collected)
    delete[] c;
}
} // namespace
