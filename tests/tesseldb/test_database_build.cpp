// Building the database from PDB files: the labels and marks of a stem of 1EHZ, the lookup
// along the PDB directories, the duplicate tests, the phosphorus check, models one by one, the
// index numbers a save gives, and the whole entry through the maintainer's tool.
#include "DatabaseFixture.h"
#include "MessageCapture.h"
#include "PdbFragments.h"
#include "tesseldb/CSetCache.h"

#include "molbase/CException.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The acceptor stem of the tRNA: its 5' strand G1-U7 and its 3' strand A66-C72.
const std::vector<int> kStem = {1, 2, 3, 4, 5, 6, 7, 66, 67, 68, 69, 70, 71, 72};

// Its residue pairs that are adjacent, paired or stacked, in the order of the contact map,
// with their marks. The other 51 pairs in contact are none of these.
struct RelatedPair {
  int ref, res;
  const char* marks;
};
const RelatedPair kStemPairs[] = {
    {1, 2, "(AS)"},   {1, 72, "(P)"},   {2, 3, "(AS)"},  {2, 71, "(P)"},   {3, 4, "(AS)"},
    {3, 70, "(P)"},   {3, 71, "(S)"},   {4, 5, "(AS)"},  {4, 69, "(P)"},   {5, 6, "(AS)"},
    {5, 68, "(P)"},   {6, 7, "(AS)"},   {6, 67, "(P)"},  {7, 66, "(P)"},   {66, 67, "(AS)"},
    {67, 68, "(AS)"}, {68, 69, "(AS)"}, {69, 70, "(A)"}, {70, 71, "(AS)"}, {71, 72, "(AS)"},
};
constexpr int kStemContacts = 71;

std::string currentDb(std::size_t confos, std::size_t tfos)
{
  return "Current db:" + std::string(34, ' ') + "confo=" + std::to_string(confos) +
         "  tfo=" + std::to_string(tfos) + "\n";
}

int occurrences(const std::string& text, const std::string& what)
{
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

const CTfoL& tfo(const CDatabase& db, std::size_t k)
{
  return *static_cast<const CTfoL*>(db.transfos[k]);
}

const CResL& confo(const CDatabase& db, std::size_t k)
{
  return *static_cast<const CResL*>(db.confos[k]);
}

class BuildTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    SetPdbDirectories(dir.c_str());
  }
  void TearDown() override
  {
    SetPdbDirectories(nullptr);
    DatabaseTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text)
  {
    WriteFile(dir + "/" + name, text);
  }
};
} // namespace

TEST_F(BuildTest, StemWithBothCutoffsZero)
{
  Write("stem.pdb", fragments::residues(kStem));
  CDatabase db;
  CDatabase::BuildCounts counts;
  std::string text;
  {
    MessageCapture out(3);
    db.AddPdbFile("stem.pdb", 0, 0, &counts);
    text = out.Text();
  }
  std::string marks;
  for (const RelatedPair& p : kStemPairs)
    marks += std::string(p.marks) + p.marks;
  // After the model's end of line comes the validation's verdict per residue.
  EXPECT_EQ(text, "\n" + std::string(14, 'n') + "\nAnnotation of the structure:\n" +
                      std::string(14, 'C') + "\n" + marks + "\n" + currentDb(14, 40));
  EXPECT_EQ(counts.models, 1);
  EXPECT_EQ(counts.relations, kStemContacts);

  ASSERT_EQ(db.confos.size(), kStem.size());
  for (std::size_t k = 0; k < kStem.size(); ++k) {
    SCOPED_TRACE(kStem[k]);
    const CResL& l = confo(db, k);
    EXPECT_EQ(static_cast<const CResId&>(l.GetResidue()), CResId(kStem[k], 'A', ' '));
    EXPECT_EQ(l.GetFileName(), getMiscProperty("stem.pdb"));
    // A helix: every base anti, every sugar C3'-endo but U7's, at the end of the strand.
    EXPECT_EQ(l.GetProperties(), PropertySet({kStem[k] == 7 ? p_C2p_endo : p_C3p_endo, p_anti}));
  }

  ASSERT_EQ(db.transfos.size(), 2 * std::size(kStemPairs));
  for (std::size_t k = 0; k < std::size(kStemPairs); ++k) {
    const RelatedPair& p = kStemPairs[k];
    SCOPED_TRACE(std::to_string(p.ref) + "-" + std::to_string(p.res));
    const CTfoL& forward = tfo(db, 2 * k);
    const CTfoL& turned = tfo(db, 2 * k + 1);
    EXPECT_EQ(forward.GetRefId(), CResId(p.ref, 'A', ' '));
    EXPECT_EQ(forward.GetResId(), CResId(p.res, 'A', ' '));
    EXPECT_EQ(turned.GetRefId(), forward.GetResId());
    EXPECT_EQ(turned.GetResId(), forward.GetRefId());
    EXPECT_EQ(turned.GetRefType(), forward.GetResType());
    EXPECT_EQ(turned.GetProperties(), forward.GetProperties());
    EXPECT_EQ(turned.GetRefFaces(), forward.GetResFaces());
    EXPECT_EQ(forward.GetFileName(), getMiscProperty("stem.pdb"));
    CTfoL back(turned);
    back.Inverse();
    EXPECT_LT(back.Distance(forward), 1e-3f);
    bool adjacent = std::string(p.marks).find('A') != std::string::npos;
    EXPECT_EQ(forward.GetDirection(), adjacent ? p_DIR_5p : p_DIR_ANY);
    EXPECT_EQ(turned.GetDirection(), adjacent ? p_DIR_3p : p_DIR_ANY);
    bool paired = std::string(p.marks) == "(P)";
    EXPECT_EQ(forward.GetRefFaces().size(), std::size_t(paired));
    EXPECT_EQ(forward.GetResFaces().size(), std::size_t(paired));
  }
  // G1-C72: a Watson-Crick pair by the Watson-Crick edges, cis; G4-U69: the wobble.
  EXPECT_EQ(tfo(db, 2).GetProperties(), PropertySet({p_pairing, p_cis, p_XIX}));
  EXPECT_EQ(tfo(db, 2).GetRefFaces(), PropertySet({p_Ww}));
  EXPECT_EQ(tfo(db, 2).GetResFaces(), PropertySet({p_Ww}));
  EXPECT_EQ(tfo(db, 17).GetRefFaces(), PropertySet({p_Ws}));
  EXPECT_EQ(tfo(db, 17).GetResFaces(), PropertySet({p_Ww}));
  EXPECT_TRUE(tfo(db, 12).HasProperty(p_reverse)) << "the cross-strand stack G3-G71";
}

TEST_F(BuildTest, FileLookedUpAlongTheDirectories)
{
  // In the first directory the name is a directory, which is no PDB file: the second one's
  // file is read, and the labels keep the bare name.
  ASSERT_EQ(mkdir((dir + "/first").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/first/pair.pdb").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/second").c_str(), 0755), 0);
  WriteFile(dir + "/second/pair.pdb", fragments::residues({1, 2}));
  SetPdbDirectories((dir + "/first:" + dir + "/second").c_str());
  CDatabase db;
  {
    MessageCapture quiet(0);
    db.AddPdbFile("pair.pdb", 0, 0);
  }
  ASSERT_EQ(db.confos.size(), 2u);
  ASSERT_EQ(db.transfos.size(), 2u);
  for (const LabelSet* set :
       {static_cast<const LabelSet*>(&db.confos), static_cast<const LabelSet*>(&db.transfos)})
    for (const CLabel* l : *set)
      EXPECT_EQ(l->GetFileName(), getMiscProperty("pair.pdb"));

  try {
    db.AddPdbFile("nothere.pdb", 0, 0);
    ADD_FAILURE() << "no error";
  } catch (const CLibException& e) {
    std::ostringstream text;
    text << e;
    EXPECT_EQ(text.str(), "File nothere.pdb not found.");
  }
  EXPECT_EQ(db.confos.size(), 2u);
}

// A name written as a path is opened as it is, never after a directory of the list; any other
// name, one with a folder in it too, is looked up along the list.
TEST_F(BuildTest, NamesWrittenAsPathsAreOpenedAsGiven)
{
  ASSERT_EQ(mkdir((dir + "/lookup").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/lookup/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/work").c_str(), 0755), 0);
  WriteFile(dir + "/lookup/one.pdb", fragments::residues({1}));
  WriteFile(dir + "/lookup/sub/two.pdb", fragments::residues({1, 2}));
  WriteFile(dir + "/work/three.pdb", fragments::residues({1, 2, 3}));
  WriteFile(dir + "/four.pdb", fragments::residues({1, 2, 3, 4}));
  SetPdbDirectories((dir + "/lookup").c_str());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((dir + "/work").c_str()), 0);
  struct Back {
    const char* to;
    ~Back() { EXPECT_EQ(chdir(to), 0); }
  } back{cwd};

  const struct {
    std::string name;
    std::size_t confos;
  } found[] = {
      {"one.pdb", 1},               // along the list
      {"sub/two.pdb", 2},           // along the list, folder and all
      {dir + "/work/three.pdb", 3}, // absolute
      {"./three.pdb", 3},           // from the current directory
      {"../four.pdb", 4},           // from its parent
      {"../lookup/./one.pdb", 1},
  };
  for (const auto& c : found) {
    SCOPED_TRACE(c.name);
    CDatabase db;
    MessageCapture quiet(0);
    db.AddPdbFile(c.name.c_str(), 0, 0);
    ASSERT_EQ(db.confos.size(), c.confos);
    EXPECT_EQ(db.confos[0]->GetFileName(), getMiscProperty(c.name.c_str())) << "name as given";
  }
  // A path is not looked for elsewhere: ./one.pdb is not the list's one.pdb, nor is an
  // absolute name that the list would complete.
  for (const std::string& name :
       {std::string("./one.pdb"), std::string("/one.pdb"), std::string("three.pdb")}) {
    SCOPED_TRACE(name);
    CDatabase db;
    try {
      db.AddPdbFile(name.c_str(), 0, 0);
      ADD_FAILURE() << "no error";
    } catch (const CLibException& e) {
      std::ostringstream text;
      text << e;
      EXPECT_EQ(text.str(), "File " + name + " not found.");
    }
    EXPECT_TRUE(db.confos.empty());
  }
}

// Files that add no label, or the empty list, leave the database file as it was.
TEST_F(BuildTest, ARunThatAddsNothingDoesNotSave)
{
  Write("pair.pdb", fragments::residues({1, 2}));
  CDatabase db;
  {
    MessageCapture quiet(0);
    db.Load();
    AddPdbFilesAndSave(db, {"pair.pdb"}, 0.5, 0.5);
  }
  std::string before = ReadFile(dbFile);
  MessageCapture out(2);
  AddPdbFilesAndSave(db, {"pair.pdb"}, 0.5, 0.5); // every label is a duplicate
  AddPdbFilesAndSave(db, {}, 0.5, 0.5);
  const std::string left = "No label added: database " + dbFile + " left as it was.\n";
  EXPECT_EQ(out.Text(), "Parsing file: pair.pdb\n" + left + left);
  EXPECT_EQ(ReadFile(dbFile), before);
}

TEST_F(BuildTest, SameFileTwiceAddsItsLabelsOnce)
{
  Write("stem.pdb", fragments::residues(kStem));
  CDatabase db;
  std::string second;
  {
    MessageCapture out(3);
    db.AddPdbFile("stem.pdb", 0, 0.1f);
    EXPECT_EQ(db.confos.size(), kStem.size());
    EXPECT_EQ(db.transfos.size(), 40u);
    out.Reset();
    // Every new label equals a stored one at distance 0.
    db.AddPdbFile("stem.pdb", 0.1f, 0.1f);
    second = out.Text();
  }
  EXPECT_EQ(db.confos.size(), kStem.size());
  EXPECT_EQ(db.transfos.size(), 40u);
  EXPECT_NE(second.find("Annotation of the structure:\n\n\n" + currentDb(14, 40)),
            std::string::npos)
      << second;
}

TEST_F(BuildTest, TurnedLabelIsTestedAgainstItsForwardCopy)
{
  // G3 and G71 stack across the strands: one type, no faces, no link, so the pair seen from
  // G71 equals the pair seen from G3.
  Write("gg.pdb", fragments::residues({3, 71}));
  struct Case {
    float cutoff;
    std::size_t kept;
  };
  for (const Case& c : {Case{0, 2}, Case{1e-4f, 2}, Case{100, 1}}) {
    SCOPED_TRACE(c.cutoff);
    CDatabase db;
    MessageCapture quiet(0);
    db.AddPdbFile("gg.pdb", c.cutoff, 0);
    ASSERT_EQ(db.transfos.size(), c.kept);
    EXPECT_EQ(tfo(db, 0).GetRefId(), CResId(3, 'A', ' '));
    EXPECT_EQ(tfo(db, 0).GetRefType(), tfo(db, 0).GetResType());
    EXPECT_EQ(tfo(db, 0).GetProperties(), PropertySet({p_stack, p_reverse}));
  }
}

TEST_F(BuildTest, SecondOfTwoResiduesOnOnePhosphorusIsLeftOut)
{
  fragments::Shift p2 = fragments::atom(2, " P  "), p3 = fragments::atom(3, " P  ");
  struct Case {
    long apart; // thousandths
    const char* message;
  };
  const Case cases[] = {
      {1500, "\nDistance between A2:P and A3:P from file pp.pdb is 1.5\xC5.\n"
             "Second residue will not be considered.\n"},
      // Just beyond the bound: the residue frames round the P atoms by about 1e-6.
      {2001, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    // Both residues moved so that C2's P lies at the origin and G3's at (apart, 0, 0).
    Write("pp.pdb", fragments::residues(
                        {2, 3}, {{2, {-p2.x, -p2.y, -p2.z}}, {3, {c.apart - p3.x, -p3.y, -p3.z}}}));
    CDatabase db;
    std::string text;
    {
      MessageCapture out(2);
      db.AddPdbFile("pp.pdb", 0, 0);
      text = out.Text();
    }
    EXPECT_EQ(text, c.message);
    bool dropped = *c.message != '\0';
    ASSERT_EQ(db.confos.size(), dropped ? 1u : 2u);
    EXPECT_EQ(static_cast<const CResId&>(confo(db, 0).GetResidue()), CResId(2, 'A', ' '));
    if (dropped) {
      EXPECT_TRUE(db.transfos.empty());
    }
  }
}

TEST_F(BuildTest, ModelsOneByOneUntilTheEndRecord)
{
  // An END record as the format writes it, blank to column 80.
  const std::string kEnd = "END" + std::string(77, ' ') + "\n";
  const std::string kMaster =
      "MASTER      261    0    1    0    0    0    3    6  120   10   36    3          \n";
  const std::string kWater =
      "HETATM  101  O   HOH A 201      10.000  11.000  12.000  1.00 30.00           O\n";
  std::string pair = fragments::residues({1, 2});
  std::string models = "MODEL        1\n" + pair + "ENDMDL\nMODEL        2\n" + kWater +
                       "ENDMDL\nMODEL        3\n" + pair + "ENDMDL\n";
  struct Case {
    const char* what;
    std::string text;
  };
  // What follows the last ENDMDL is not a model: only the model of water has no nucleic acid.
  const Case cases[] = {
      {"records and END after the last model, then more",
       models + "CONECT  101  102\n" + kMaster + kEnd + "MODEL        4\n" + pair + "ENDMDL\n"},
      {"the input ends at the last ENDMDL", models},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("three.pdb", c.text);
    CDatabase db;
    CDatabase::BuildCounts counts;
    std::string text;
    {
      MessageCapture out(3);
      db.AddPdbFile("three.pdb", 0, 0, &counts);
      text = out.Text();
    }
    EXPECT_EQ(counts.models, 3);
    EXPECT_EQ(occurrences(text, "Current db:"), 2);
    EXPECT_NE(text.find(currentDb(2, 2)), std::string::npos);
    EXPECT_NE(text.find(currentDb(4, 4)), std::string::npos);
    EXPECT_EQ(occurrences(text, "No nucleic acids residues found"), 1);
    EXPECT_NE(text.find("Annotation of the structure:\n  No nucleic acids residues found in "
                        "three.pdb\n"),
              std::string::npos);
    EXPECT_EQ(db.confos.size(), 4u);
  }
}

TEST_F(BuildTest, LoadMaskChoosesTheLabels)
{
  Write("pair.pdb", fragments::residues({1, 2}));
  for (int mask : {1, 2}) {
    SCOPED_TRACE(mask);
    CDatabase db;
    db.SetLoadMask(mask);
    MessageCapture quiet(0);
    db.AddPdbFile("pair.pdb", 0, 0);
    EXPECT_EQ(db.confos.size(), mask == 1 ? 2u : 0u);
    EXPECT_EQ(db.transfos.size(), mask == 2 ? 2u : 0u);
  }
}

TEST_F(BuildTest, SavedLabelsAreNumberedForTheCacheInTheSameRun)
{
  Write("stem.pdb", fragments::residues(kStem));
  CResQ any;
  CTfoQ anyPair;
  anyPair.AddDirection(p_DIR_5p);
  {
    CDatabase db;
    CSetCache cache;
    {
      MessageCapture out(2);
      db.Load();
      cache.LoadCache();
      AddPdbFilesAndSave(db, {"stem.pdb"}, 0, 0);
      EXPECT_EQ(out.Text(), "Saving database " + dbFile +
                                ".\nParsing file: stem.pdb\nSaving database " + dbFile + ".\n");
    }
    // Numbered as a read of the file numbers them: transfos first.
    for (std::size_t k = 0; k < db.transfos.size(); ++k)
      ASSERT_EQ(CDatabase::GetLabelIndex(db.transfos[k]), int(k));
    for (std::size_t k = 0; k < db.confos.size(); ++k)
      ASSERT_EQ(CDatabase::GetLabelIndex(db.confos[k]), int(db.transfos.size() + k));
    MessageCapture quiet(0);
    EXPECT_EQ(cache.GetResSet(db, any, false, 0, 1.0f).size(), 14u);
    EXPECT_EQ(cache.GetTfoSet(db, anyPair, false, 0, 1.0f).size(), 12u);
    cache.SaveCache();
  }
  // The next run finds the sets in the cache file, made of the same labels.
  MessageCapture out(2);
  CDatabase db;
  db.Load();
  CSetCache cache;
  cache.LoadCache();
  EXPECT_EQ(cache.GetResCount(), 1u);
  EXPECT_EQ(cache.GetTfoCount(), 1u);
  CResLSet& confos = cache.GetResSet(db, any, false, 0, 1.0f);
  ASSERT_EQ(confos.size(), 14u);
  for (std::size_t k = 0; k < confos.size(); ++k)
    EXPECT_EQ(confos[k], db.confos[k]);
  CTfoLSet& pairs = cache.GetTfoSet(db, anyPair, false, 0, 1.0f);
  ASSERT_EQ(pairs.size(), 12u);
  for (const CLabel* l : pairs)
    EXPECT_EQ(static_cast<const CTfoL*>(l)->GetDirection(), p_DIR_5p);
  EXPECT_EQ(out.Text().find("discard"), std::string::npos) << out.Text();
}

// ---- the maintainer's tool on the whole tRNA entry ---------------------------------------

namespace {
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun runTool(const std::string& dir, const std::string& env, const std::string& args)
{
  std::string out = dir + "/tool.out", err = dir + "/tool.err";
  std::string command = env + " " + TESSEL_ADDPDB + " " + args + " >" + out + " 2>" + err;
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}
} // namespace

TEST_F(BuildTest, RealEntryThroughTheToolAndBackInAFreshProcess)
{
  std::string env = "TESSEL_DB=" + dbFile + " TESSEL_PDB_DIR=" + TEST_DATA_DIR "/pdb";
  ToolRun built = runTool(dir, env, "-t 0 -c 0 1EHZ.pdb");
  ASSERT_EQ(built.status, 0) << built.err;
  // Every one of the 62 catalogued nucleotides validates and gives its conformation.
  ASSERT_EQ(built.out.substr(0, 11), "confos: 62\n") << built.out;
  EXPECT_NE(built.err.find("Parsing file: 1EHZ.pdb\n"), std::string::npos) << built.err;

  ToolRun counted = runTool(dir, "TESSEL_DB=" + dbFile, "-n");
  ASSERT_EQ(counted.status, 0) << counted.err;
  EXPECT_EQ(counted.out, built.out);

  MessageCapture quiet(0);
  CDatabase db;
  db.Load();
  ASSERT_EQ(db.confos.size(), 62u);
  EXPECT_EQ("transfos: " + std::to_string(db.transfos.size()) + "\n", built.out.substr(11));
  EXPECT_EQ(db.transfos.size() % 2, 0u);
  EXPECT_GT(db.transfos.size(), 2u * 62);
  int previous = 0;
  for (const CLabel* l : db.confos) {
    const CResL& c = *static_cast<const CResL*>(l);
    EXPECT_EQ(c.GetFileName(), getMiscProperty("1EHZ.pdb"));
    EXPECT_EQ(c.GetProperties().size(), 2u) << "pucker and glycosyl orientation";
    EXPECT_GT(static_cast<const CResId&>(c.GetResidue()).GetResNo(), previous) << "file order";
    previous = static_cast<const CResId&>(c.GetResidue()).GetResNo();
  }
}

TEST_F(BuildTest, ToolRefusals)
{
  struct Case {
    const char* env;
    const char* args;
    const char* err;
  };
  std::string db = "TESSEL_DB=" + dbFile + " TESSEL_PDB_DIR=" + dir;
  std::string none = "TESSEL_DB=" + dir + "/none.gz";
  const Case cases[] = {
      {"", "1EHZ.pdb", "tessel_addpdb: TESSEL_DB is not set.\n"},
      {db.c_str(), "nothere.pdb", "tessel_addpdb: File nothere.pdb not found.\n"},
      {db.c_str(), "-t x 1EHZ.pdb", "tessel_addpdb: invalid transform cut-off 'x'.\n"},
      {db.c_str(), "-c -1 1EHZ.pdb", "tessel_addpdb: invalid conformation cut-off '-1'.\n"},
      {none.c_str(), "-n", "tessel_addpdb: no database file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = runTool(dir, std::string("env -u TESSEL_DB ") + c.env, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::ifstream(dbFile).good()) << "a failed first run leaves no database";
  ToolRun usage = runTool(dir, db, "");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("Usage: tessel_addpdb"), std::string::npos);
}

// Names as given through the tool; a run whose files are all missing, or that adds nothing,
// leaves the database it found byte for byte.
TEST_F(BuildTest, ToolTakesNamesAsGivenAndKeepsTheDatabaseOfARunThatAddsNothing)
{
  ASSERT_EQ(mkdir((dir + "/lookup").c_str(), 0755), 0);
  WriteFile(dir + "/lookup/one.pdb", fragments::residues({1}));
  WriteFile(dir + "/two.pdb", fragments::residues({1, 2}));
  std::string env = "TESSEL_DB=" + dbFile + " TESSEL_PDB_DIR=" + dir + "/lookup";
  const struct {
    std::string args;
    const char* confos;
  } runs[] = {
      {"-t 0 -c 0 one.pdb", "confos: 1\n"},
      {"-t 0 -c 0 " + dir + "/two.pdb", "confos: 3\n"},
      {"-t 0 -c 0 ./two.pdb", "confos: 5\n"}, // the tool runs in dir
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.args);
    ToolRun run = runTool(dir, "cd " + dir + " && " + env, r.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 10), r.confos);
  }
  const std::string before = ReadFile(dbFile);
  for (const std::string& args :
       {std::string("absent.pdb ./one.pdb " + dir + "/one.pdb"), std::string("one.pdb")}) {
    SCOPED_TRACE(args);
    ToolRun run = runTool(dir, "cd " + dir + " && " + env, args);
    EXPECT_EQ(ReadFile(dbFile), before);
    if (args == "one.pdb") {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.err.find("No label added: database " + dbFile + " left as it was.\n"),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("Parsing file: absent.pdb\ntessel_addpdb: File absent.pdb not "
                             "found.\n"),
                std::string::npos)
          << run.err;
    }
  }
}

namespace {
// A PDB file of the test data with every coordinate moved by up to `shake` (seeded), so that
// its labels lie near those of the original without equalling them.
std::string Shaken(const std::string& source, double shake, unsigned seed)
{
  std::ifstream in(source);
  std::ostringstream out;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> move(-shake, shake);
  std::string line;
  while (std::getline(in, line)) {
    if ((line.compare(0, 6, "ATOM  ") == 0 || line.compare(0, 6, "HETATM") == 0) &&
        line.size() >= 54 && shake > 0) {
      char xyz[32];
      std::snprintf(xyz, sizeof xyz, "%8.3f%8.3f%8.3f",
                    std::atof(line.substr(30, 8).c_str()) + move(random),
                    std::atof(line.substr(38, 8).c_str()) + move(random),
                    std::atof(line.substr(46, 8).c_str()) + move(random));
      line.replace(30, 24, xyz);
    }
    out << line << "\n";
  }
  return out.str();
}

// The duplicate test as the build did it before its index: every stored label in order.
bool WalkPasses(const CLabel& label, const std::vector<const CLabel*>& kept, float cutoff)
{
  if (cutoff == 0)
    return true;
  for (const CLabel* stored : kept)
    if (*stored == label && label.Distance(*stored) < cutoff)
      return false;
  return true;
}

std::string Text(const CLabel& label)
{
  std::ostringstream os;
  label.Display(os);
  return os.str();
}
} // namespace

TEST_F(BuildTest, IndexedDuplicateTestsKeepTheLabelsOfTheWalk)
{
  // The tRNA, two shaken copies of it, the NMR ensemble (ten close models), the tRNA again.
  std::vector<std::string> files;
  const std::vector<std::pair<std::string, std::pair<double, unsigned>>> sources = {
      {"1EHZ.pdb", {0.0, 0}}, {"1EHZ.pdb", {0.15, 1}}, {"1RAW.pdb", {0.0, 0}},
      {"1EHZ.pdb", {0.4, 2}}, {"1L3D.pdb", {0.0, 0}},  {"1EHZ.pdb", {0.0, 0}}};
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const std::string name = "file" + std::to_string(k) + ".pdb";
    Write(name, Shaken(std::string(TEST_DATA_DIR) + "/pdb/" + sources[k].first,
                       sources[k].second.first, sources[k].second.second));
    files.push_back(name);
  }
  // With both cut-offs 0 every label is kept: the labels in the order they are tested.
  CDatabase all;
  {
    MessageCapture quiet(0);
    for (const std::string& f : files)
      all.AddPdbFile(f.c_str(), 0, 0);
  }
  ASSERT_GT(all.confos.size(), 300u);
  ASSERT_GT(all.transfos.size(), 1000u);

  for (const std::pair<float, float>& cutoffs :
       {std::make_pair(0.5f, 0.5f), std::make_pair(2.0f, 1.5f)}) {
    // A label is tested against the labels kept before it, its own file's included.
    std::vector<const CLabel*> keptConfos, keptTfos;
    for (const CLabel* label : all.confos)
      if (WalkPasses(*label, keptConfos, cutoffs.second))
        keptConfos.push_back(label);
    for (const CLabel* label : all.transfos)
      if (WalkPasses(*label, keptTfos, cutoffs.first))
        keptTfos.push_back(label);

    CDatabase indexed;
    {
      MessageCapture quiet(0);
      for (const std::string& f : files)
        indexed.AddPdbFile(f.c_str(), cutoffs.first, cutoffs.second);
    }
    ASSERT_EQ(indexed.confos.size(), keptConfos.size()) << cutoffs.second;
    for (std::size_t k = 0; k < keptConfos.size(); ++k)
      EXPECT_EQ(Text(*indexed.confos[k]), Text(*keptConfos[k])) << k;
    ASSERT_EQ(indexed.transfos.size(), keptTfos.size()) << cutoffs.first;
    for (std::size_t k = 0; k < keptTfos.size(); ++k)
      EXPECT_EQ(Text(*indexed.transfos[k]), Text(*keptTfos[k])) << k;
    // Some labels were dropped, some kept, among files that repeat one another.
    EXPECT_LT(keptConfos.size(), all.confos.size());
    EXPECT_LT(keptTfos.size(), all.transfos.size());
  }
}
