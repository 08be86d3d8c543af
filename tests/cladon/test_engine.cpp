// The engine on the NMR ensemble 1RAW: the all-pairs matrix whatever the number of threads,
// checked against an independent superposition; the progress bar; complete linkage, ties,
// the least-mean-square member and the layout; the comparison mode; errors raised on worker
// threads; the superposed-structures file; the viewer export.
#include "CladonTestUtil.h"

#include "cladon/CRmsEngine.h"
#include "cladon/Flags.h"

#include "molbase/CException.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using cladon::CGroup;
using cladon::CRmsEngine;
using namespace cladontest;

namespace {

const std::string kRaw = DataFile("pdb/1RAW.pdb");

class Ensemble : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new TempDir;
    sModels = SplitModels(kRaw, sDir->path(), "raw");
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }
  void SetUp() override { ASSERT_EQ(sModels.size(), 10u); }

  // An engine loaded with the files and initialised, with the threads asked for.
  static std::unique_ptr<CRmsEngine> engineOn(const std::vector<std::string>& files,
                                              unsigned threads)
  {
    cladon::__nb_threads = threads;
    auto engine = std::make_unique<CRmsEngine>();
    for (const std::string& f : files)
      engine->AddFrag(f.c_str());
    engine->Initialize();
    return engine;
  }

  // Clustering to the root line only; returns what it printed.
  static std::string cluster(CRmsEngine& engine)
  {
    cladon::__root_only = 1;
    CoutCapture out;
    engine.Execute();
    return out.text();
  }

  static TempDir* sDir;
  static std::vector<std::string> sModels;
  FlagScope mFlags;
};

TempDir* Ensemble::sDir = nullptr;
std::vector<std::string> Ensemble::sModels;

TEST_F(Ensemble, MatrixDoesNotDependOnTheThreadCount)
{
  std::unique_ptr<CRmsEngine> single = engineOn(sModels, 1);
  const std::string singleOut = cluster(*single);
  ASSERT_NE(single->GetMatrix(), nullptr);
  ASSERT_EQ(single->GetPairCount(), 45u);
  for (unsigned threads : {2u, 4u, 7u, 45u, 1000u}) {
    FlagScope flags;
    std::unique_ptr<CRmsEngine> threaded = engineOn(sModels, threads);
    EXPECT_EQ(cluster(*threaded), singleOut) << threads << " threads";
    for (unsigned k = 0; k < 45; ++k)
      ASSERT_EQ(threaded->GetMatrix()[k], single->GetMatrix()[k]) << threads << " threads, k=" << k;
    EXPECT_EQ(threaded->GetMostDistantA()->GetIndex(), single->GetMostDistantA()->GetIndex());
    EXPECT_EQ(threaded->GetMostDistantB()->GetIndex(), single->GetMostDistantB()->GetIndex());
    EXPECT_LE(cladon::__nb_threads, 45u);
  }
}

TEST_F(Ensemble, MatrixAgreesWithAnIndependentSuperposition)
{
  if (access("/usr/bin/python3", X_OK) != 0)
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  std::unique_ptr<CRmsEngine> engine = engineOn(sModels, 4);
  cluster(*engine);
  // Residue 1 has no phosphate and fails validation: residues 2 to 36 are compared.
  for (auto pair : {std::make_pair(0, 1), std::make_pair(2, 9), std::make_pair(5, 6)}) {
    RunResult r = cladontest::RunProgram(
        {"/usr/bin/python3", KABSCH_SCRIPT, sModels[pair.first], sModels[pair.second], "2", "36"},
        sDir->path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream values(r.out);
    double expected = 0;
    unsigned atoms = 0;
    values >> expected >> atoms;
    EXPECT_EQ(atoms, engine->GetFrags()[0].GetRmsdAtoms().size());
    EXPECT_NEAR(engine->Distance(pair.first, pair.second), expected, 2e-4)
        << pair.first << "," << pair.second;
    EXPECT_EQ(engine->Distance(pair.second, pair.first), engine->Distance(pair.first, pair.second));
  }
  EXPECT_EQ(engine->Distance(3, 3), 0);
}

TEST_F(Ensemble, ProgressBarAndMostDistantPair)
{
  std::unique_ptr<CRmsEngine> engine = engineOn({sModels[0], sModels[1], sModels[2]}, 0);
  const std::string out = cluster(*engine);
  float largest = 0;
  int a = 0, b = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (engine->Distance(i, j) > largest) {
        largest = engine->Distance(i, j);
        a = i;
        b = j;
      }
  std::ostringstream expected;
  expected << "[3] \n%:  0    25   50   75   100\n   <|" << std::string(19, '|') << "|>\n"
           << "Most distant structures (" << largest << "A):\n\t" << sModels[a] << "\n\t"
           << sModels[b] << "\n3 - " << engine->GetRoot()->height << " A\n";
  EXPECT_EQ(out, expected.str());
  // The last merge joins the two groups at their largest distance: for three structures, the
  // largest of all.
  EXPECT_EQ(engine->GetRoot()->height, largest);
}

TEST_F(Ensemble, TreeJoinsByCompleteLinkage)
{
  std::unique_ptr<CRmsEngine> engine = engineOn(sModels, 3);
  cluster(*engine);
  const CGroup* root = engine->GetRoot();
  ASSERT_NE(root, nullptr);
  // Every inner node: its height is the largest distance between its two children's members,
  // its members are theirs, and it stands no lower than its children.
  std::vector<const CGroup*> stack{root};
  unsigned leaves = 0;
  while (!stack.empty()) {
    const CGroup* g = stack.back();
    stack.pop_back();
    if (!g->left) {
      ++leaves;
      EXPECT_EQ(g->members.size(), 1u);
      EXPECT_EQ(g->height, 0);
      continue;
    }
    float largest = 0;
    for (int i : g->left->members)
      for (int j : g->right->members)
        largest = std::max(largest, engine->Distance(i, j));
    EXPECT_EQ(g->height, largest);
    EXPECT_GE(g->height, g->left->height);
    EXPECT_GE(g->height, g->right->height);
    EXPECT_EQ(g->members.size(), g->left->members.size() + g->right->members.size());
    // The member with the least sum of squared distances to the others.
    double best = 1e30;
    int lms = -1;
    for (int i : g->members) {
      double s = 0;
      for (int j : g->members)
        s += double(engine->Distance(i, j)) * engine->Distance(i, j);
      if (s < best) {
        best = s;
        lms = i;
      }
    }
    EXPECT_EQ(g->lms_member, lms);
    stack.push_back(g->left);
    stack.push_back(g->right);
  }
  EXPECT_EQ(leaves, 10u);
  EXPECT_EQ(root->members.size(), 10u);
}

TEST_F(Ensemble, TiesMergeTheFirstPairInListOrder)
{
  // Two pairs of identical structures: both pairs are at distance 0.
  std::vector<std::string> files;
  for (const char* name : {"p.pdb", "p2.pdb", "q.pdb", "q2.pdb"}) {
    const std::string source = name[0] == 'p' ? sModels[0] : sModels[4];
    files.push_back(sDir->write(name, ReadFile(source)));
  }
  std::unique_ptr<CRmsEngine> engine = engineOn(files, 0);
  cladon::__verbose = 1;
  const std::vector<std::string> grouping = LinesStarting(cluster(*engine), "Grouping at ");
  ASSERT_EQ(grouping.size(), 3u);
  EXPECT_EQ(grouping[0], "Grouping at 0  [ 0 ] and [ 1 ]");
  EXPECT_EQ(grouping[1], "Grouping at 0  [ 2 ] and [ 3 ]");
  std::ostringstream last;
  last << "Grouping at " << engine->Distance(0, 2) << "  [ 0 1 ] and [ 2 3 ]";
  EXPECT_EQ(grouping[2], last.str());
}

TEST_F(Ensemble, LayoutPutsLeavesInOneColumnAndTheRootAtTheRight)
{
  std::unique_ptr<CRmsEngine> engine = engineOn(sModels, 0);
  cluster(*engine);
  CGroup* root = engine->GetRoot();
  root->SetInSpace(10, 20, 1000, 900);
  std::vector<const CGroup*> leaves;
  std::vector<const CGroup*> stack{root};
  while (!stack.empty()) {
    const CGroup* g = stack.back();
    stack.pop_back();
    if (!g->left) {
      leaves.push_back(g);
      continue;
    }
    EXPECT_FLOAT_EQ(g->x, 10 + 1000 * g->height / root->height);
    EXPECT_FLOAT_EQ(g->y, (g->left->y + g->right->y) / 2);
    stack.push_back(g->right); // the left subtree is walked first
    stack.push_back(g->left);
  }
  ASSERT_EQ(leaves.size(), 10u);
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    EXPECT_EQ(leaves[k]->x, 10);
    EXPECT_NEAR(leaves[k]->y, 20 + 100.0 * double(k), 1e-3);
  }
  EXPECT_FLOAT_EQ(root->x, 1010);
}

TEST_F(Ensemble, IdenticalStructuresGiveAFlatTree)
{
  std::vector<std::string> files;
  for (const char* name : {"s1.pdb", "s2.pdb", "s3.pdb"})
    files.push_back(sDir->write(name, ReadFile(sModels[2])));
  std::unique_ptr<CRmsEngine> engine = engineOn(files, 2);
  EXPECT_TRUE(Contains(cluster(*engine), "3 - 0 A\n"));
  CGroup* root = engine->GetRoot();
  root->SetInSpace(0, 0, 1000, 1000);
  // A root height of 0: every node stands in the leaves' column.
  std::vector<const CGroup*> stack{root};
  while (!stack.empty()) {
    const CGroup* g = stack.back();
    stack.pop_back();
    EXPECT_EQ(g->x, 0);
    if (g->left) {
      stack.push_back(g->left);
      stack.push_back(g->right);
    }
  }
  EXPECT_EQ(root->lms_member, 0);
}

TEST_F(Ensemble, ComparisonWithTheFirstWhateverTheThreads)
{
  const std::vector<std::string> five(sModels.begin(), sModels.begin() + 5);
  cladon::__compare = 1;
  std::unique_ptr<CRmsEngine> single = engineOn(five, 0);
  CoutCapture out1;
  single->Execute();
  const std::string text = out1.text();
  const std::vector<std::string> results = LinesStarting(text, "  ");
  ASSERT_EQ(results.size(), 4u) << text;
  EXPECT_TRUE(Contains(text, "\nResults of comparison with " + five[0] + ":\n"));
  // Ascending, each the RMSD of the pair.
  double previous = 0;
  for (const std::string& line : results) {
    const std::size_t colon = line.rfind(": ");
    const double value = std::atof(line.substr(colon + 2).c_str());
    EXPECT_GE(value, previous);
    EXPECT_TRUE(Contains(line, " Angstroms"));
    previous = value;
  }
  for (unsigned threads : {2u, 3u, 8u}) {
    FlagScope flags;
    cladon::__compare = 1;
    std::unique_ptr<CRmsEngine> threaded = engineOn(five, threads);
    CoutCapture out;
    threaded->Execute();
    EXPECT_EQ(out.text(), text) << threads << " threads";
  }
}

TEST_F(Ensemble, WorkerErrorsReachTheCallingThread)
{
  // Without validation the incomplete residue stays; only the last file lacks the atom.
  std::string broken;
  bool removed = false;
  for (const std::string& line : Lines(ReadFile(sModels[9]))) {
    if (!removed && line.compare(12, 4, " OP1") == 0 && line.compare(22, 4, "  20") == 0) {
      removed = true;
      continue;
    }
    broken += line + "\n";
  }
  ASSERT_TRUE(removed);
  std::vector<std::string> files(sModels.begin(), sModels.begin() + 9);
  files.push_back(sDir->write("broken.pdb", broken));
  for (unsigned threads : {0u, 4u}) {
    FlagScope flags;
    cladon::__residue_validation = 0;
    cladon::__root_only = 1;
    cladon::__nb_threads = threads;
    CRmsEngine engine;
    engine.GetAlignSet()._parse_and_insert("A1-A36"); // leaves out the ligand
    engine.GetRmsdSet()._parse_and_insert("A1-A36");
    for (const std::string& f : files)
      engine.AddFrag(f.c_str());
    engine.Initialize();
    CoutCapture quiet;
    try {
      engine.Execute();
      ADD_FAILURE() << "no exception with " << threads << " threads";
    } catch (const CException& e) {
      EXPECT_TRUE(Contains(e.GetMessage(), "Missing atoms (")) << e.GetMessage();
      EXPECT_TRUE(Contains(e.GetMessage(), "broken.pdb = ")) << e.GetMessage();
    }
  }
}

// The heavy atoms of ATOM records in one section of a written file, by residue and name.
std::map<std::string, std::vector<double>> sectionAtoms(const std::string& section)
{
  std::map<std::string, std::vector<double>> atoms;
  for (const std::string& l : LinesStarting(section, "ATOM")) {
    std::string name = l.substr(12, 4);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    if (name.find('H') != std::string::npos)
      continue;
    atoms[l.substr(22, 4) + ":" + name] = {std::atof(l.substr(30, 8).c_str()),
                                           std::atof(l.substr(38, 8).c_str()),
                                           std::atof(l.substr(46, 8).c_str())};
  }
  return atoms;
}

TEST_F(Ensemble, AlignmentFileHoldsTheStructuresSuperposed)
{
  const std::string out = sDir->file("aligned.pdb");
  cladon::__compare = 1;
  std::unique_ptr<CRmsEngine> engine = engineOn({sModels[0], sModels[3], sModels[7]}, 0);
  engine->SetPdbAlignFile("replaced.pdb");
  engine->SetPdbAlignFile(out.c_str());
  CoutCapture quiet;
  engine->Execute();
  const std::string text = ReadFile(out);
  EXPECT_EQ(text.compare(0, 6, "EXPDTA"), 0);
  EXPECT_TRUE(Contains(text, "REMARK 220 Alignment file generated by cladon 4.0\n"));
  EXPECT_EQ(LinesStarting(text, "END").size(), 1u);
  EXPECT_EQ(Lines(text).back(), "END   ");

  // One section per file, each after its remark and closed by TER and REMARK.
  std::vector<std::string> sections;
  std::size_t at = 0;
  for (int f : {0, 3, 7}) {
    const std::string remark = "REMARK 220 Original file: " + sModels[f] + "\n";
    const std::size_t start = text.find(remark, at);
    ASSERT_NE(start, std::string::npos) << remark;
    const std::size_t end = text.find("TER\nREMARK\n", start);
    ASSERT_NE(end, std::string::npos);
    sections.push_back(text.substr(start, end - start));
    at = end;
  }
  // As written, each structure lies on the first: the RMSD without any superposition is the
  // one the comparison reported.
  const auto first = sectionAtoms(sections[0]);
  for (int s : {1, 2}) {
    const auto other = sectionAtoms(sections[s]);
    double sum = 0;
    unsigned n = 0;
    for (const auto& entry : first) {
      if (entry.first.compare(0, 4, "   1") == 0 || !other.count(entry.first))
        continue;
      const std::vector<double>& p = entry.second;
      const std::vector<double>& q = other.at(entry.first);
      sum += (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
             (p[2] - q[2]) * (p[2] - q[2]);
      ++n;
    }
    ASSERT_EQ(n, engine->GetFrags()[0].GetRmsdAtoms().size());
    EXPECT_NEAR(std::sqrt(sum / n), engine->GetFrags()[0].Rmsd(engine->GetFrags()[s]), 2e-3);
  }
}

TEST_F(Ensemble, ViewerExportWritesTheMembersAndStartsTheViewer)
{
  ViewerFileLock lock;
  TempDir bin;
  const std::string record = bin.file("xterm-args");
  bin.write("xterm",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record + ".part && mv " + record + ".part " +
                record + "\n",
            true);
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);

  // A link planted under the fixed name must be replaced, not followed.
  const std::string victim = bin.write("victim", "keep me\n");
  std::remove(CRmsEngine::kViewerFile);
  ASSERT_EQ(symlink(victim.c_str(), CRmsEngine::kViewerFile), 0);

  std::unique_ptr<CRmsEngine> engine =
      engineOn({sModels[0], sModels[1], sModels[2], sModels[3]}, 0);
  cluster(*engine);
  CGroup* root = engine->GetRoot();
  std::string printed;
  {
    CoutCapture out;
    root->RasmolDisplay();
    printed = out.text();
  }
  setenv("PATH", savedPath.c_str(), 1);

  EXPECT_EQ(printed, "Aligning\nAligning\nAligning\n");
  EXPECT_EQ(ReadFile(victim), "keep me\n");
  struct stat st;
  ASSERT_EQ(lstat(CRmsEngine::kViewerFile, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const std::string text = ReadFile(CRmsEngine::kViewerFile);
  EXPECT_TRUE(Contains(text, "REMARK 220 Alignment file generated by cladon 4.0\n"));
  for (int m : root->members)
    EXPECT_TRUE(Contains(text, "REMARK 220 Original file: " + sModels[m] + "\n"));
  EXPECT_EQ(LinesStarting(text, "TER").size(), 4u);
  EXPECT_EQ(LinesStarting(text, "END").size(), 1u);

  // The viewer runs on its own; its arguments reach it as they are.
  std::string args;
  for (int waited = 0; waited < 10000 && (args = ReadFile(record)).empty(); waited += 20)
    usleep(20 * 1000);
  EXPECT_EQ(args, std::string("-e\nrasmol\n") + CRmsEngine::kViewerFile + "\n");
  std::remove(CRmsEngine::kViewerFile);
}

} // namespace
