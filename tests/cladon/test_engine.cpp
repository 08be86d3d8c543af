// The engine on the NMR ensemble 1RAW: the all-pairs matrix whatever the number of threads,
// checked against an independent superposition; the progress bar; complete linkage, ties,
// the least-mean-square member and the layout; the comparison mode; errors raised on worker
// threads; the superposed-structures file; the viewer export.
#include "CladonTestUtil.h"

#include "cladon/CRmsEngine.h"
#include "cladon/Flags.h"
#include "cladon/ForEach.h"

#include "molbase/CException.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// The ten model files are split once for the whole suite and read by each test. Tests that need an
// altered structure write it into the same directory under another name, so a new test must pick
// names that clash neither with the split models nor with the files of other tests.
class Ensemble : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new TempDir;
    sModels = SplitModels(kRaw, sDir->path(), "raw");
  }
  // Clearing the pointer after the delete leaves no dangling static if the suite is run again in
  // one process. The list of models needs no clearing, as the next set-up assigns it anew.
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }
  // The tests index the models up to 9 and write the pair count as 45, which is 10 * 9 / 2. A
  // fatal failure here keeps the test body from running on a shorter list.
  void SetUp() override { ASSERT_EQ(sModels.size(), 10u); }

  // An engine loaded with the files and initialised, with the threads asked for.
  static std::unique_ptr<CRmsEngine> engineOn(const std::vector<std::string>& files,
                                              unsigned threads)
  {
    // The thread count is a global of the program, not an argument of the engine, so it has to be
    // in place before the engine does any work. The engine may lower it: after a run asked for
    // 1000 threads on 45 pairs it stands at 45 or less.
    cladon::__nb_threads = threads;
    auto engine = std::make_unique<CRmsEngine>();
    // The order of the files gives the indexes: file i of the list is structure i in Distance, in
    // the group members and in the printed groupings.
    for (const std::string& f : files)
      engine->AddFrag(f.c_str());
    engine->Initialize();
    return engine;
  }

  // Clustering to the root line only; returns what it printed.
  static std::string cluster(CRmsEngine& engine)
  {
    // Execute fills the matrix and builds the tree as well as printing, so tests call this even
    // when they drop the text: Distance, GetMatrix and GetRoot are read after it.
    cladon::__root_only = 1;
    CoutCapture out;
    engine.Execute();
    return out.text();
  }

  static TempDir* sDir;
  static std::vector<std::string> sModels;
  // As a member it is built before the body of each test and destroyed after it. Tests that change
  // flags inside a loop declare another one per round.
  FlagScope mFlags;
};

TempDir* Ensemble::sDir = nullptr;
std::vector<std::string> Ensemble::sModels;

TEST_F(Ensemble, MatrixDoesNotDependOnTheThreadCount)
{
  // The run on one thread is the reference. It stays alive through the loop because its matrix is
  // read again for each thread count.
  std::unique_ptr<CRmsEngine> single = engineOn(sModels, 1);
  const std::string singleOut = cluster(*single);
  ASSERT_NE(single->GetMatrix(), nullptr);
  ASSERT_EQ(single->GetPairCount(), 45u);
  // The counts go from a few threads, through one that does not divide 45 evenly (7), to one
  // thread per pair (45) and far more threads than pairs (1000).
  for (unsigned threads : {2u, 4u, 7u, 45u, 1000u}) {
    FlagScope flags;
    std::unique_ptr<CRmsEngine> threaded = engineOn(sModels, threads);
    EXPECT_EQ(cluster(*threaded), singleOut) << threads << " threads";
    // The floats are compared for exact equality, not within a tolerance: sharing the work out
    // must not change even the last bit of a distance.
    for (unsigned k = 0; k < 45; ++k)
      ASSERT_EQ(threaded->GetMatrix()[k], single->GetMatrix()[k]) << threads << " threads, k=" << k;
    EXPECT_EQ(threaded->GetMostDistantA()->GetIndex(), single->GetMostDistantA()->GetIndex());
    EXPECT_EQ(threaded->GetMostDistantB()->GetIndex(), single->GetMostDistantB()->GetIndex());
    // With 1000 threads asked for, the engine has to cut the count to the number of pairs at most,
    // and it does so in the global itself.
    EXPECT_LE(cladon::__nb_threads, 45u);
  }
}

TEST_F(Ensemble, MatrixTilesGiveTheValuesAndTheMostDistantPairOfOneThread)
{
  // 43 structures, the ten models four times and three more: threads take the matrix in tiles
  // of several structures with a shorter last block, and every distance recurs, so the most
  // distant pair is one of several equal ones: the first in matrix order, as one thread finds.
  std::vector<std::string> files;
  // Four rounds of ten and three more make 43 files. Two different models therefore meet at least
  // 4 * 4 = 16 times in the matrix, which is where the equal distances come from.
  for (int round = 0; round < 4; ++round)
    files.insert(files.end(), sModels.begin(), sModels.end());
  files.insert(files.end(), sModels.begin(), sModels.begin() + 3);
  // 43 * 42 / 2 = 903 pairs, each unordered pair once and no diagonal.
  const unsigned pairs = 43 * 42 / 2;
  std::unique_ptr<CRmsEngine> single = engineOn(files, 1);
  const std::string singleOut = cluster(*single);
  ASSERT_EQ(single->GetPairCount(), pairs);
  const std::vector<float> values(single->GetMatrix(), single->GetMatrix() + pairs);
  // Checks the premise of the test: unless the largest distance occurs more than once, agreeing on
  // the most distant pair would say nothing about how ties are settled.
  ASSERT_GT(std::count(values.begin(), values.end(), single->GetMaxDistance()), 1);
  for (unsigned threads : {2u, 3u, 8u}) {
    FlagScope flags;
    std::unique_ptr<CRmsEngine> threaded = engineOn(files, threads);
    EXPECT_EQ(cluster(*threaded), singleOut) << threads << " threads";
    EXPECT_EQ(std::vector<float>(threaded->GetMatrix(), threaded->GetMatrix() + pairs), values)
        << threads << " threads";
    // With tied maxima, the thread that finishes first could decide the pair. Equal indexes show
    // that the results of the tiles are combined by matrix order and not by time of arrival.
    EXPECT_EQ(threaded->GetMostDistantA()->GetIndex(), single->GetMostDistantA()->GetIndex());
    EXPECT_EQ(threaded->GetMostDistantB()->GetIndex(), single->GetMostDistantB()->GetIndex());
  }
}

TEST_F(Ensemble, MatrixAgreesWithAnIndependentSuperposition)
{
  if (access("/usr/bin/python3", X_OK) != 0)
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  std::unique_ptr<CRmsEngine> engine = engineOn(sModels, 4);
  // The printed text is not needed; the call is there to compute the matrix that Distance reads.
  cluster(*engine);
  // Residue 1 has no phosphate and fails validation: residues 2 to 36 are compared.
  for (auto pair : {std::make_pair(0, 1), std::make_pair(2, 9), std::make_pair(5, 6)}) {
    RunResult r = cladontest::RunProgram(
        {"/usr/bin/python3", KABSCH_SCRIPT, sModels[pair.first], sModels[pair.second], "2", "36"},
        sDir->path());
    // Fatal on purpose: if the script failed, its output would not parse and the comparisons below
    // would report misleading numbers.
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream values(r.out);
    double expected = 0;
    unsigned atoms = 0;
    values >> expected >> atoms;
    // The script reports how many atoms it used. Equal counts guard against two RMSD values that
    // agree only roughly because they were taken over different selections.
    EXPECT_EQ(atoms, engine->GetFrags()[0].GetRmsdAtoms().size());
    EXPECT_NEAR(engine->Distance(pair.first, pair.second), expected, 2e-4)
        << pair.first << "," << pair.second;
    // A pair is stored once, so Distance has to find the same entry whichever index comes first.
    EXPECT_EQ(engine->Distance(pair.second, pair.first), engine->Distance(pair.first, pair.second));
  }
  // The 45 entries leave no room for a diagonal, so the distance of a structure to itself has to
  // be answered as 0 without reading the matrix.
  EXPECT_EQ(engine->Distance(3, 3), 0);
}

// The matrix from the gathered references, whether the comparison atoms are the alignment
// atoms or not, gives what superposing the pair atom by atom and comparing then gives.
TEST_F(Ensemble, MatrixOverSeparateAlignmentAndComparisonSets)
{
  // An empty string means that the set is left untouched, not that an empty selection is parsed.
  // The rows cover no selection, one on either side, the same one twice, and two that share no
  // residue.
  struct Sets {
    const char* align;
    const char* rmsd;
  } rows[] = {{"", ""}, {"A2-A18", ""}, {"", "A10-A30"}, {"A2-A18", "A2-A18"}, {"A2-A18", "A19-A36"}};
  const std::vector<std::string> files(sModels.begin(), sModels.begin() + 4);
  for (const Sets& row : rows) {
    SCOPED_TRACE(std::string(row.align) + " / " + row.rmsd);
    FlagScope flags;
    cladon::__nb_threads = 4;
    CRmsEngine engine;
    // The sets have to be filled before Initialize, which builds the atom lists from them.
    if (*row.align)
      engine.GetAlignSet()._parse_and_insert(row.align);
    if (*row.rmsd)
      engine.GetRmsdSet()._parse_and_insert(row.rmsd);
    for (const std::string& f : files)
      engine.AddFrag(f.c_str());
    engine.Initialize();
    cluster(engine);
    std::vector<cladon::CFragHandler>& frags = engine.GetFrags();
    // The two lists must be equal exactly when the two selections are written alike. This shows
    // that each row exercises the case it is meant for, shared atoms or separate ones.
    EXPECT_EQ(frags[0].GetAlignAtoms() == frags[0].GetRmsdAtoms(), !std::strcmp(row.align, row.rmsd));
    for (int b = 1; b < 4; ++b) {
      // Align has to come before Rmsd, which measures the coordinates as they stand and superposes
      // nothing. Align works on the alignment atoms and Rmsd on the comparison atoms, and the
      // matrix entry must combine the two in the same way.
      frags[0].Align(frags[b]);
      EXPECT_NEAR(engine.Distance(0, b), frags[0].Rmsd(frags[b]), 2e-5) << b;
    }
  }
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
        // The strict comparison keeps the first of equal distances in row order, the same choice
        // the engine makes for the pair it prints.
        largest = engine->Distance(i, j);
        a = i;
        b = j;
      }
  std::ostringstream expected;
  // The bar has 21 marks, one at each end and 19 between, which is one for every 5 % from 0 to
  // 100. It must be complete even with three pairs, far fewer than marks. The distances go through
  // a stream here too, so they carry the default six digits.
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
  // Counted during the walk and compared with the number of files at the end, so a leaf lost or
  // reached twice would show.
  unsigned leaves = 0;
  while (!stack.empty()) {
    const CGroup* g = stack.back();
    stack.pop_back();
    // A node without a left child is taken as a leaf, and the right child is followed only when
    // there is a left one. A leaf holds a single member at height 0.
    if (!g->left) {
      ++leaves;
      EXPECT_EQ(g->members.size(), 1u);
      EXPECT_EQ(g->height, 0);
      continue;
    }
    // Starting from 0 suits distances, which are not negative. The left and right members never
    // mix within a side, so only the distances that the merge itself brings together are scanned.
    float largest = 0;
    for (int i : g->left->members)
      for (int j : g->right->members)
        largest = std::max(largest, engine->Distance(i, j));
    // Exact equality holds because the height must be one of the matrix values, picked as a
    // maximum, and not an average or a recomputed figure.
    EXPECT_EQ(g->height, largest);
    EXPECT_GE(g->height, g->left->height);
    EXPECT_GE(g->height, g->right->height);
    EXPECT_EQ(g->members.size(), g->left->members.size() + g->right->members.size());
    // The member with the least sum of squared distances to the others.
    double best = 1e30;
    // The strict comparison below gives a tie to the earlier member. Ties are normal: in a group
    // of two, both sums are the same squared distance, so the first in the member list must win.
    // The term of a member with itself adds 0.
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
    // Names starting with p get model 0 and the others model 4, so structures 0 and 1 are copies,
    // and so are 2 and 3.
    const std::string source = name[0] == 'p' ? sModels[0] : sModels[4];
    files.push_back(sDir->write(name, ReadFile(source)));
  }
  std::unique_ptr<CRmsEngine> engine = engineOn(files, 0);
  // The grouping lines read below are printed in verbose mode. Setting the flag after Initialize
  // is early enough, since the merges happen in Execute.
  cladon::__verbose = 1;
  const std::vector<std::string> grouping = LinesStarting(cluster(*engine), "Grouping at ");
  // Each merge joins two groups into one, so four structures need three merges.
  ASSERT_EQ(grouping.size(), 3u);
  EXPECT_EQ(grouping[0], "Grouping at 0  [ 0 ] and [ 1 ]");
  EXPECT_EQ(grouping[1], "Grouping at 0  [ 2 ] and [ 3 ]");
  std::ostringstream last;
  // All four distances across the two groups compare the same two models, so Distance(0, 2) prints
  // like the largest of them, the one complete linkage merges at.
  last << "Grouping at " << engine->Distance(0, 2) << "  [ 0 1 ] and [ 2 3 ]";
  EXPECT_EQ(grouping[2], last.str());
}

TEST_F(Ensemble, LayoutPutsLeavesInOneColumnAndTheRootAtTheRight)
{
  std::unique_ptr<CRmsEngine> engine = engineOn(sModels, 0);
  cluster(*engine);
  CGroup* root = engine->GetRoot();
  // The arguments are the left edge 10, the top 20, the width 1000 and the height 900. Positions
  // come out as floats, hence the comparisons with a tolerance below.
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
    // Height is scaled so that the root takes the full width: height 0 lands at 10, half the root
    // height at 510 and the root itself at 1010.
    EXPECT_FLOAT_EQ(g->x, 10 + 1000 * g->height / root->height);
    EXPECT_FLOAT_EQ(g->y, (g->left->y + g->right->y) / 2);
    stack.push_back(g->right); // the left subtree is walked first
    stack.push_back(g->left);
  }
  ASSERT_EQ(leaves.size(), 10u);
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    EXPECT_EQ(leaves[k]->x, 10);
    // Ten leaves leave nine gaps, so 900 / 9 = 100 between neighbours: the first stands at 20 and
    // the last at 920. The leaves were collected left to right, and that has to be their order
    // down the column.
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
  // Scaling by the root height would compute 0 / 0 here. The resulting NaN equals nothing, so the
  // comparisons with 0 below would fail if the layout did not treat this case apart.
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
  // All sums of squares are 0, so the first member wins the tie.
  EXPECT_EQ(root->lms_member, 0);
}

TEST_F(Ensemble, ComparisonWithTheFirstWhateverTheThreads)
{
  const std::vector<std::string> five(sModels.begin(), sModels.begin() + 5);
  // Comparison mode sets the first file against each of the others, so five files give four result
  // lines. They are told apart by their two leading blanks.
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
    // The last colon is searched for because the path in front of the value may hold one too. The
    // conversion then stops by itself at the unit that follows the number.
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
    // The whole text has to match, which covers the order of the lines as well as the values.
    EXPECT_EQ(out.text(), text) << threads << " threads";
  }
}

TEST_F(Ensemble, WorkerErrorsReachTheCallingThread)
{
  // Without validation the incomplete residue stays; only the last file lacks the atom.
  std::string broken;
  bool removed = false;
  for (const std::string& line : Lines(ReadFile(sModels[9]))) {
    // The fixed columns of the record are read: the atom name from offset 12 and the residue
    // number from 22. Comparing from beyond the end of a line throws, and testing the removal
    // first keeps the lines after it, such as a short closing record, away from that.
    if (!removed && line.compare(12, 4, " OP1") == 0 && line.compare(22, 4, "  20") == 0) {
      removed = true;
      continue;
    }
    broken += line + "\n";
  }
  ASSERT_TRUE(removed);
  std::vector<std::string> files(sModels.begin(), sModels.begin() + 9);
  // The incomplete file comes last, so the pairs among the first nine files are computed without
  // trouble and the error arises in the midst of the work.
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
    // It stands outside the try block because it must succeed: the difference in atom counts is to
    // come up when Execute superposes a pair, not while the lists are built.
    engine.Initialize();
    CoutCapture quiet;
    // An exception that left a thread's function would end the whole process, so arriving in the
    // handler with four threads shows that it was carried over to the caller.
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
    // A name containing an H counts as a hydrogen, which is enough for the nucleotides here, as no
    // heavy atom compared has that letter in its name.
    if (name.find('H') != std::string::npos)
      continue;
    // The key is the four-column residue number, blanks included, and the bare atom name, such as
    // \"  20:P\". The chain is left out, and a repeated key would overwrite the earlier position.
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
  // The second call takes the place of the first: the text checked below is read from this name.
  engine->SetPdbAlignFile(out.c_str());
  CoutCapture quiet;
  engine->Execute();
  const std::string text = ReadFile(out);
  EXPECT_EQ(text.compare(0, 6, "EXPDTA"), 0);
  EXPECT_TRUE(Contains(text, "REMARK 220 Alignment file generated by cladon 4.0\n"));
  // The prefix would match an ENDMDL line as well, so the count of one also shows that the
  // structures are not wrapped in models.
  EXPECT_EQ(LinesStarting(text, "END").size(), 1u);
  EXPECT_EQ(Lines(text).back(), "END   ");

  // One section per file, each after its remark and closed by TER and REMARK.
  std::vector<std::string> sections;
  std::size_t at = 0;
  for (int f : {0, 3, 7}) {
    const std::string remark = "REMARK 220 Original file: " + sModels[f] + "\n";
    // The search starts where the previous section ended, so the sections must follow the order of
    // the files and not merely be present.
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
      // Residue 1 is not among the compared residues, as it fails validation. The blanks in the
      // text matter, since the key starts with the padded number.
      if (entry.first.compare(0, 4, "   1") == 0 || !other.count(entry.first))
        continue;
      const std::vector<double>& p = entry.second;
      const std::vector<double>& q = other.at(entry.first);
      sum += (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
             (p[2] - q[2]) * (p[2] - q[2]);
      ++n;
    }
    ASSERT_EQ(n, engine->GetFrags()[0].GetRmsdAtoms().size());
    // Coordinates in the file are rounded to three decimals, so the value recomputed from the text
    // can match the one held in memory only to a few thousandths.
    EXPECT_NEAR(std::sqrt(sum / n), engine->GetFrags()[0].Rmsd(engine->GetFrags()[s]), 2e-3);
  }
}

TEST_F(Ensemble, ViewerExportWritesTheMembersAndStartsTheViewer)
{
  // Held until the end of the test, because the viewer file has one fixed path, which this test
  // removes, links, reads and removes again.
  ViewerFileLock lock;
  TempDir bin;
  const std::string record = bin.file("xterm-args");
  bin.write("xterm",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record + ".part && mv " + record + ".part " +
                record + "\n",
            true);
  const char* oldPath = std::getenv("PATH");
  // Copied into a string at once, because the pointer from getenv may no longer hold after the
  // setenv that follows.
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);

  // A link planted under the fixed name must be replaced, not followed.
  const std::string victim = bin.write("victim", "keep me\n");
  // Creating a link fails when the name is taken, so a file left there by an earlier run has to go
  // first.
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

  // One line for each member superposed on another, so four members give three.
  EXPECT_EQ(printed, "Aligning\nAligning\nAligning\n");
  EXPECT_EQ(ReadFile(victim), "keep me\n");
  struct stat st;
  // lstat describes the name itself. A plain stat would follow a link to the victim file and
  // report a regular file even if the link were still in place.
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
  // The call may return before the viewer has started, so the record is polled every 20 ms, with
  // at most 10 seconds of sleep before the test gives up.
  for (int waited = 0; waited < 10000 && (args = ReadFile(record)).empty(); waited += 20)
    usleep(20 * 1000);
  EXPECT_EQ(args, std::string("-e\nrasmol\n") + CRmsEngine::kViewerFile + "\n");
  std::remove(CRmsEngine::kViewerFile);
}

// Values the program gave on the ensemble before its matrix was computed from gathered
// coordinates and its tree by nearest-neighbour lists: the matrix with all atoms and with the
// backbone only (-B), the comparison with the first file (-c), and the structures as -o wrote
// them after clustering on one thread (per file: the centroid, then the first, middle and last
// atom).
const float kMatrixAllAtoms[45] = {
    2.09723473f, 2.19079947f, 1.01305723f, 2.08462381f, 2.56739569f, 2.15346503f, 2.55755687f,
    1.55491459f, 2.64366245f, 2.02311563f, 2.3516717f,  1.95116413f, 2.51577663f, 2.60210156f,
    1.81970787f, 2.24744868f, 2.00665712f, 2.48448944f, 1.87063348f, 2.42288613f, 2.49117494f,
    2.08072662f, 2.3809464f,  2.02204704f, 1.99614263f, 2.50842929f, 2.00834823f, 2.57536793f,
    1.54604506f, 3.02682495f, 2.12290454f, 1.80203176f, 2.02014089f, 1.74090588f, 2.91766524f,
    1.83169258f, 2.21177483f, 2.70537758f, 3.10055232f, 2.41616416f, 1.87950778f, 3.23061395f,
    2.43251538f, 1.79170763f, 2.96437573f};
// Same order as the table above. In both, the largest value stands at index 41, 3.23061 and
// 3.43576, and these are the root heights expected below: with complete linkage the last merge
// reaches the largest distance of all.
const float kMatrixBackbone[45] = {
    2.21118402f, 2.43500662f, 1.19090497f, 2.18232918f, 2.89052939f, 2.41182327f, 2.74075651f,
    1.67588472f, 2.82398534f, 2.29865074f, 2.49998116f, 2.12613106f, 2.67110515f, 2.75973129f,
    2.09392285f, 2.28296471f, 2.29297018f, 2.76662946f, 2.04604959f, 2.6235981f,  2.69933319f,
    2.23710632f, 2.51052642f, 2.05961466f, 2.06731749f, 2.79408622f, 2.16046309f, 2.6919229f,
    1.66157138f, 3.24105811f, 2.16634059f, 1.78591681f, 2.15465593f, 1.70656693f, 3.08898091f,
    1.96129298f, 2.31734967f, 3.02283597f, 3.32332873f, 2.48253584f, 2.09704876f, 3.43576097f,
    2.4950583f,  1.97229397f, 3.04825187f};
// Sorted by distance, not by file. The values are the first nine of the all-atom matrix as
// printed: its third, 1.01305723, is the comparison with raw04.pdb and appears here first as
// 1.01306.
const char* const kComparison[9][2] = {
    {"raw04.pdb", "1.01306"}, {"raw09.pdb", "1.55491"}, {"raw05.pdb", "2.08462"},
    {"raw02.pdb", "2.09723"}, {"raw07.pdb", "2.15346"}, {"raw03.pdb", "2.1908"},
    {"raw08.pdb", "2.55756"}, {"raw06.pdb", "2.5674"},  {"raw10.pdb", "2.64366"}};
// Twelve numbers per file, x, y and z for each of four points. The centroids nearly coincide from
// row to row, as expected of structures laid on one another.
const double kPlaced[10][12] = {
    {-0.008, -2.820, 2.399, 15.211, -2.560, 11.738, -9.464, -10.377, -0.521, 19.870, -7.598, 6.988},
    {-0.008, -2.817, 2.395, 16.613, -2.000, 11.717, -9.993, -11.692, -0.088, 20.952, -6.984, 6.564},
    {-0.012, -2.819, 2.383, 17.117, -0.272, 11.207, -9.858, -10.897, -0.607, 19.791, -7.084, 7.210},
    {0.005, -2.801, 2.390, 14.899, -3.743, 11.699, -9.119, -10.228, -0.636, 19.206, -8.436, 6.193},
    {-0.014, -2.839, 2.390, 15.863, -3.250, 11.196, -8.775, -11.315, 0.045, 19.456, -8.760, 5.989},
    {-0.010, -2.814, 2.379, 18.616, -3.919, 10.769, -9.442, -11.624, 0.820, 20.856, -8.629, 4.288},
    {-0.005, -2.822, 2.392, 18.085, -3.692, 11.489, -9.625, -11.288, -0.065, 20.781, -8.566, 5.267},
    {-0.006, -2.823, 2.393, 16.564, -2.507, 11.066, -9.844, -11.785, 0.164, 20.519, -7.322, 5.452},
    {-0.009, -2.823, 2.398, 14.779, -2.871, 11.730, -9.637, -10.801, -0.399, 19.277, -8.122, 7.196},
    {-0.002, -2.820, 2.397, 16.589, 0.248, 11.238, -10.793, -11.462, -0.399, 20.872, -5.532,
     6.949}};

TEST_F(Ensemble, MatrixRootAndComparisonAsBeforeWhateverTheThreads)
{
  struct Mode {
    const char* what;
    bool backbone;
    const float* matrix;
    const char* root;
  } modes[] = {{"all atoms", false, kMatrixAllAtoms, "10 - 3.23061 A\n"},
               {"backbone", true, kMatrixBackbone, "10 - 3.43576 A\n"}};
  for (const Mode& mode : modes) {
    std::vector<float> single;
    for (unsigned threads : {1u, 8u}) {
      FlagScope flags;
      // Both flags have to change: the backbone selection is asked for with the all-atom one
      // switched off.
      if (mode.backbone) {
        cladon::__backbone_only = 1;
        cladon::__all_atoms = 0;
      }
      std::unique_ptr<CRmsEngine> engine = engineOn(sModels, threads);
      const std::string text = cluster(*engine);
      ASSERT_EQ(engine->GetPairCount(), 45u);
      // A small tolerance suits the recorded values, while the runs with different thread counts
      // are held to exact equality further down.
      for (unsigned k = 0; k < 45; ++k)
        EXPECT_NEAR(engine->GetMatrix()[k], mode.matrix[k], 1e-5) << mode.what << " pair " << k;
      EXPECT_TRUE(Contains(text, mode.root)) << mode.what << "\n" << text;
      // Every thread count gives the very same values.
      const std::vector<float> values(engine->GetMatrix(), engine->GetMatrix() + 45);
      // The run on one thread comes first in the list, so the reference is filled before the other
      // run is compared with it.
      if (threads == 1)
        single = values;
      else
        EXPECT_EQ(values, single) << mode.what;
    }
  }

  for (unsigned threads : {1u, 8u}) {
    FlagScope flags;
    cladon::__compare = 1;
    std::unique_ptr<CRmsEngine> engine = engineOn(sModels, threads);
    CoutCapture out;
    engine->Execute();
    const std::vector<std::string> lines = LinesStarting(out.text(), "  ");
    ASSERT_EQ(lines.size(), 9u) << out.text();
    for (std::size_t k = 0; k < 9; ++k) {
      const std::string line = lines[k];
      const std::string name = sDir->file(kComparison[k][0]) + ": ";
      ASSERT_EQ(line.compare(2, name.size(), name), 0) << line;
      // The printed value has five decimals, and a tiny change in the sixth can turn the last
      // digit by one, a step of 1e-5. The tolerance lies just above that step, which is why the
      // texts are not compared directly.
      EXPECT_NEAR(std::atof(line.c_str() + 2 + name.size()), std::atof(kComparison[k][1]), 1.01e-5)
          << line;
    }
  }
}

TEST_F(Ensemble, ClusteringLeavesTheStructuresAsBeforeWhateverTheThreads)
{
  std::string single;
  for (unsigned threads : {1u, 8u}) {
    FlagScope flags;
    const std::string out = sDir->file("placed" + std::to_string(threads) + ".pdb");
    std::unique_ptr<CRmsEngine> engine = engineOn(sModels, threads);
    engine->SetPdbAlignFile(out.c_str());
    cluster(*engine);
    const std::string text = ReadFile(out);
    // Starts with one empty group, and each TER opens the next. After the last TER an empty group
    // remains, so the list may be longer than the number of files.
    std::vector<std::vector<std::vector<double>>> files(1);
    for (const std::string& l : Lines(text)) {
      if (l.compare(0, 3, "TER") == 0)
        files.emplace_back();
      else if (l.compare(0, 6, "ATOM  ") == 0 || l.compare(0, 6, "HETATM") == 0)
        files.back().push_back({std::atof(l.substr(30, 8).c_str()),
                                std::atof(l.substr(38, 8).c_str()),
                                std::atof(l.substr(46, 8).c_str())});
    }
    ASSERT_GE(files.size(), 10u);
    for (std::size_t f = 0; f < 10; ++f) {
      const std::vector<std::vector<double>>& atoms = files[f];
      ASSERT_FALSE(atoms.empty());
      // Built in the order of the table: the centroid as a running mean, then three atoms, which
      // makes 3 + 3 * 3 = 12 values. With an even number of atoms the middle one is the later of
      // the two central ones.
      std::vector<double> found(3, 0.0);
      for (const std::vector<double>& a : atoms)
        for (int k = 0; k < 3; ++k)
          found[std::size_t(k)] += a[std::size_t(k)] / double(atoms.size());
      for (std::size_t at : {std::size_t(0), atoms.size() / 2, atoms.size() - 1})
        found.insert(found.end(), atoms[at].begin(), atoms[at].end());
      for (std::size_t k = 0; k < 12; ++k)
        EXPECT_NEAR(found[k], kPlaced[f][k], 2e-3) << "file " << f << " value " << k;
    }
    if (threads == 1)
      single = text;
    else
      EXPECT_EQ(text, single);
  }
}

TEST(ForEach, RunsEveryStepAndRaisesTheFirstStepsError)
{
  for (unsigned threads : {1u, 4u, 64u}) {
    // The counters are atomic because steps run on several threads at once.
    std::vector<std::atomic<int>> runs(100);
    try {
      // Steps 17, 40 and 71 throw. On several threads 71 may well fail before 17, yet the error
      // raised must be that of the lowest step, as a plain loop would give.
      cladon::ForEach(0, runs.size(), threads, [&](std::size_t i) {
        ++runs[i];
        if (i == 71 || i == 17 || i == 40)
          throw CException("step ") << int(i);
      });
      ADD_FAILURE() << "no error with " << threads << " threads";
    } catch (const CException& e) {
      EXPECT_EQ(std::string(e.GetMessage()), "step 17") << threads << " threads";
    }
    // An error does not cut the loop short: the steps after 17, the failing ones included, must
    // still have run exactly once.
    for (std::size_t i = 0; i < runs.size(); ++i)
      EXPECT_EQ(runs[i], 1) << "step " << i << ", " << threads << " threads";
  }
  int none = 0;
  cladon::ForEach(5, 5, 8, [&](std::size_t) { ++none; });
  // A start beyond the end has to count as an empty range. Taken as an unsigned difference, 5 - 6
  // would wrap to a huge number of steps.
  cladon::ForEach(6, 5, 8, [&](std::size_t) { ++none; });
  EXPECT_EQ(none, 0);
}

} // namespace
