// The evaluator in this process: its construction, and the simple statements run through the
// script shell (remarks, reset, reset_db, source, display_fg, new_tag, add_pdb, version).
#include "EvalFixture.h"

#include "../tesseldb/PdbFragments.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CSetCache.h"
#include "tesselgen/CFragGen.h"
#include "tesselscript/TslMessage.h"

#include "molbase/CException.h"

#include <iostream>

using namespace evaltest;

namespace {

// Each row chains appends onto a temporary and compares the finished text. A char goes in as a
// character, an unsigned keeps its full range, a float gets six decimals, and a null pointer adds
// nothing, both in the constructor and in an append.
TEST(MessageText, AppendsChainInTheirFormats)
{
  // The lowest int is spelled -2147483647 - 1 because 2147483648 does not fit an int, so its
  // negation would have a wider type and not test the int append. The largest float prints 39
  // digits before the point, which a short number buffer could not hold.
  const struct {
    const char* expected;
    CMsgString text;
  } cases[] = {
      {"File x not found.", CMsgString("File ") << "x"
                                                << " not found."},
      {"residue A12", CMsgString("residue ") << 'A' << 12},
      {"count 4294967295", CMsgString("count ") << 4294967295u},
      {"-7 and -2147483648", CMsgString() << -7 << " and " << (-2147483647 - 1)},
      {"ratio 0.100000", CMsgString("ratio ") << 0.1f},
      {"max 340282346638528859811704183484516925440.000000", CMsgString("max ") << 3.40282347e38f},
      {"", CMsgString(static_cast<const char*>(nullptr)) << static_cast<const char*>(nullptr)},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(c.text.c_str(), c.expected);
  CEvalException e("Invalid residue reference ");
  e << 'B' << 7 << ", not found in the residue holder.";
  EXPECT_STREQ(e.GetMessage(), "Invalid residue reference B7, not found in the residue holder.");
}

// The mode flag is read while the evaluator is constructed, so each part sets it first and keeps
// its evaluator in a scope of its own.
TEST_F(EvalTest, LocalModeLoadsOrCreatesTheDatabaseAndServerModeReadsNothing)
{
  {
    gLocalDatabase = false;
    CEvalVisitor eval;
    EXPECT_FALSE(dir.exists("db.gz"));
  }
  gLocalDatabase = true;
  {
    ::testing::internal::CaptureStderr();
    CEvalVisitor eval;
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dir.exists("db.gz")) << "a missing database file is created";
  }
  // A damaged file is refused and left as it is.
  dir.write("db.gz", "not a database");
  ::testing::internal::CaptureStderr();
  // The macro takes a whole statement, so the declaration itself is what must throw. Comparing the
  // bytes afterwards shows that the refusal came before any write.
  EXPECT_THROW(CEvalVisitor eval, CException);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(dir.read("db.gz"), "not a database");
}

TEST_F(EvalTest, RemarksAccumulateUntilResetWhichKeepsTheDatabase)
{
  CEvalVisitor eval;
  Run(eval, "remark (\"first\")\nnote (\"kept\")\nremark (\"second one\")\n");
  // The note between the two remarks is absent here: it goes to the database, which is why it
  // outlives the reset below.
  EXPECT_EQ(eval.mRemarks, (std::vector<std::string>{"first", "second one"}));

  eval.mFGTable->Append(new CFragGen("g"));
  eval.mPendingCsts.push_back(new CConstraint);
  Run(eval, "reset\n");
  EXPECT_TRUE(eval.mRemarks.empty());
  EXPECT_EQ(eval.mFGTable->size(), 0u);
  EXPECT_TRUE(eval.mPendingCsts.empty());
  ASSERT_EQ(eval.mDatabase->GetNotes().size(), 1u);
  // The text is searched for, not compared whole, since the stored note has at least two spaces
  // ahead of it.
  EXPECT_NE(eval.mDatabase->GetNotes()[0].find("  kept"), std::string::npos);
  // Looking up an unknown name throws; it does not return null.
  EXPECT_THROW(eval.mFGTable->Find("g"), CLibException);
}

TEST_F(EvalTest, ResetDbRemovesTheFilesAlsoInServerMode)
{
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "server");
    // The evaluator is built in local mode on both passes, so that the database file exists to be
    // removed. This also undoes the server mode left by the first pass; only the statement itself
    // runs in the mode under test.
    gLocalDatabase = true;
    ::testing::internal::CaptureStderr();
    CEvalVisitor eval;
    ::testing::internal::GetCapturedStderr();
    Run(eval, "note (\"old\")\n");
    // The temporary stream closes at the end of this statement, so the cache file is on disk
    // before reset_db runs. Its content is irrelevant, as only its existence is checked.
    std::ofstream(eval.mCache->GetName()) << "cache";
    ASSERT_TRUE(dir.exists("db.gz"));
    gLocalDatabase = local;
    Run(eval, "reset_db\n");
    EXPECT_FALSE(dir.exists("db.gz"));
    EXPECT_FALSE(fs::exists(eval.mCache->GetName()));
    EXPECT_TRUE(eval.mDatabase->GetNotes().empty()) << "a new, empty database";
  }
}

// The outer script sources quits.tsl, resumes after its quit, then sources fails.tsl, whose own
// source statement fails. That failure skips the rest of fails.tsl and of the outer script,
// leaving one remark from each sourced file.
TEST_F(EvalTest, AQuitEndsOnlyItsSourcedFileAFailureEveryScriptAboveIt)
{
  CEvalVisitor eval;
  // The scripts are named by full path because the process does not run in the scratch directory.
  dir.write("quits.tsl", "remark (\"in quits\")\nquit\nremark (\"after quit\")\n");
  dir.write("fails.tsl", "remark (\"in fails\")\nsource (\"" + dir.file("none.tsl") +
                             "\")\nremark (\"after failure\")\n");
  std::string err = Run(eval, "source (\"" + dir.file("quits.tsl") + "\")\nsource (\"" +
                                  dir.file("fails.tsl") + "\")\nremark (\"outer goes on\")\n");
  // A failure in a sourced file stops the outer script too, reported once.
  EXPECT_EQ(eval.mRemarks, (std::vector<std::string>{"in quits", "in fails"}));
  EXPECT_EQ(err, "File " + dir.file("none.tsl") + " not found.\n");

  // In a script file a missing source file ends the script, its message alone.
  eval.ResetEvaluator();
  err = Run(eval, "source (\"missing.tsl\")\nremark (\"not run\")\n");
  EXPECT_EQ(err, "File missing.tsl not found.\n");
  EXPECT_TRUE(eval.mRemarks.empty());
}

// Each level adds one remark and then sources itself. With a bound of 3, three levels would each
// leave "again" and the fourth source would be refused; the outer script is not counted as a
// level.
TEST_F(EvalTest, ASourceLoopStopsAtTheNestingBound)
{
  CEvalVisitor eval;
  std::string self = dir.file("self.tsl");
  dir.write("self.tsl", "remark (\"again\")\nsource (\"" + self + "\")\n");
  std::string err = Run(eval, "source (\"" + self + "\")\nremark (\"outer\")\n");
  // Every level stops at the failure of the one it sourced; the outer script too.
  EXPECT_EQ(eval.mRemarks.size(), static_cast<std::size_t>(CEvalVisitor::kMaxSourceDepth));
  EXPECT_EQ(eval.mRemarks.back(), "again");
  // The failure passes through every level on its way out but is printed once.
  EXPECT_EQ(Count(err, "nested source statements"), 1) << err;
}

TEST_F(EvalTest, DisplayFgShowsANamedGeneratorOrFailsForAnUnknownName)
{
  CEvalVisitor eval;
  eval.mFGTable->Append(new CFragGen("root"));
  ::testing::internal::CaptureStdout();
  // Run captures standard error only, so the display, which goes to standard output, needs the
  // capture around this call.
  std::string err = Run(eval, "display_fg (root)\ndisplay_fg (nothing)\nremark (\"not run\")\n");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("root"), std::string::npos) << out;
  EXPECT_NE(err.find("Undefined Fragment Generator [nothing]."), std::string::npos) << err;
  EXPECT_TRUE(eval.mRemarks.empty());
}

TEST_F(EvalTest, VersionAndNewTagChangeNothing)
{
  CEvalVisitor eval;
  Run(eval, "remark (\"r\")\n");
  std::string err = Run(eval, "version\nnew_tag (res \"tag\" { anti })\n");
  // The exact comparison also shows that new_tag writes nothing at threshold 2.
  EXPECT_EQ(err, "tessel 3.3.2 (Mar 31 2004)\n");
  EXPECT_EQ(eval.mRemarks, std::vector<std::string>{"r"});
  EXPECT_TRUE(eval.mDatabase->GetNotes().empty());
}

class AddPdbTest : public EvalTest {
protected:
  void SetUp() override
  {
    EvalTest::SetUp();
    dir.write("frag.pdb", fragments::residues({1, 2, 3}));
    // Lets the scripts name frag.pdb without a path. The setting is global to the process, so
    // TearDown clears it before the directory is removed.
    SetPdbDirectories(dir.path().c_str());
  }
  void TearDown() override
  {
    SetPdbDirectories(nullptr);
    EvalTest::TearDown();
  }
};

TEST_F(AddPdbTest, BuildsAndSavesTheDatabaseAndDropsTheStaleCache)
{
  CEvalVisitor eval;
  std::string cacheFile = eval.mCache->GetName();
  std::ofstream(cacheFile) << "stale";
  // The note comes first so that the save made by add_pdb includes it, which the reload below
  // relies on.
  std::string err = Run(eval, "note (\"from 1EHZ\")\n"
                              "add_pdb ( tfo_cutoff 0 confo_cutoff 0 \"frag.pdb\" )\n");
  EXPECT_NE(err.find("Parsing file: frag.pdb"), std::string::npos) << err;
  EXPECT_EQ(eval.mDatabase->confos.size(), 3u);
  EXPECT_FALSE(fs::exists(cacheFile));
  EXPECT_EQ(eval.mCache->GetResCount(), 0u);

  // What was saved is what a new run loads, the note included.
  CDatabase again;
  ::testing::internal::CaptureStderr();
  again.Load();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(again.confos.size(), 3u);
  // Compared with the database in memory, not a fixed number, so the check is that saving and
  // loading lose no transformation.
  EXPECT_EQ(again.transfos.size(), eval.mDatabase->transfos.size());
  EXPECT_EQ(again.GetNotes().size(), 1u);
}

TEST_F(AddPdbTest, IsRefusedInServerModeAndLeavesTheLocalFile)
{
  ::testing::internal::CaptureStderr();
  {
    CEvalVisitor local; // writes the empty database file
  }
  ::testing::internal::GetCapturedStderr();
  std::string before = dir.read("db.gz");
  // Switched only after the local evaluator has created the file and its bytes were read, so there
  // is something to compare with.
  gLocalDatabase = false;
  CEvalVisitor eval;
  std::string err = Run(eval, "add_pdb ( \"frag.pdb\" )\nremark (\"not run\")\n");
  EXPECT_NE(err.find("add_pdb needs the local database"), std::string::npos) << err;
  EXPECT_TRUE(eval.mDatabase->confos.empty());
  EXPECT_EQ(dir.read("db.gz"), before);
  EXPECT_TRUE(eval.mRemarks.empty());
}

// The first file exists and the second does not: one missing name is enough to keep the whole
// statement from being saved.
TEST_F(AddPdbTest, AMissingFileStopsTheStatementUnsaved)
{
  CEvalVisitor eval;
  // Read after construction, because the constructor creates the database file.
  std::string before = dir.read("db.gz");
  std::string err = Run(eval, "add_pdb ( \"frag.pdb\" \"absent.pdb\" )\n");
  EXPECT_NE(err.find("File absent.pdb not found."), std::string::npos) << err;
  EXPECT_EQ(dir.read("db.gz"), before);
}

// add_pdb opens a name written as a path as it is and looks any other up along the PDB
// directories; a statement whose files are all missing leaves the database file as it was.
TEST_F(AddPdbTest, NamesAsGivenAndMissingFilesLeaveTheDatabase)
{
  // one.pdb lies only in the lookup directory and two.pdb only in the working directory, so each
  // name form can succeed in just one way.
  fs::create_directories(dir.file("lookup"));
  fs::create_directories(dir.file("work"));
  dir.write("lookup/one.pdb", fragments::residues({1}));
  dir.write("work/two.pdb", fragments::residues({1, 2}));
  SetPdbDirectories(dir.file("lookup").c_str());
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.file("work"));
  // Restores the working directory on every way out of the test, before the fixture removes the
  // scratch directory that the process is standing in.
  struct Back {
    fs::path to;
    ~Back() { fs::current_path(to); }
  } back{cwd};

  CEvalVisitor eval;
  std::string err = Run(eval, "add_pdb ( tfo_cutoff 0 confo_cutoff 0 \"one.pdb\" )\n"
                              "add_pdb ( tfo_cutoff 0 confo_cutoff 0 \"./two.pdb\" )\n"
                              "add_pdb ( tfo_cutoff 0 confo_cutoff 0 \"" +
                                  dir.file("work/two.pdb") + "\" )\n");
  // One residue from one.pdb plus two from each reading of two.pdb make 5. With a cutoff of 0 the
  // repeated residues still count, so a form that failed to open would show as a smaller number.
  EXPECT_EQ(eval.mDatabase->confos.size(), 5u) << err;
  const std::string before = dir.read("db.gz");
  // Both paths in the first entry end in one.pdb, which a lookup by bare name would find, so their
  // failure shows that a path is not looked up. The second entry is a bare name found nowhere. The
  // explicit std::string gives both entries the same type, which the list needs.
  for (const std::string& files :
       {"\"./one.pdb\" \"" + dir.file("one.pdb") + "\"", std::string("\"absent.pdb\"")}) {
    err = Run(eval, "add_pdb ( " + files + " )\n");
    EXPECT_NE(err.find(" not found."), std::string::npos) << err;
    EXPECT_EQ(dir.read("db.gz"), before);
  }
  // Here err holds the output of the last round, the one for absent.pdb.
  EXPECT_NE(err.find("File absent.pdb not found."), std::string::npos) << err;
}

} // namespace
