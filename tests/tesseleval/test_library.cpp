// The rmsd filter and clustered sorter options, and the cache and library expressions.
#include "EvalStatements.h"

#include "tesselgen/CCacheFG.h"
#include "tesselgen/ClusteredModelSorterStrategy.h"
#include "tesselgen/ModelFilterStrategy.h"
#include "tesselscript/TslFGExp.h"
#include "tesselscript/TslModes.h"

#include <limits>

namespace {
using namespace evaltest;

// The last two constructor arguments choose the atom set text: 1 gives base_only and 2 gives
// backbone_only, while 4 appends no_pse_lp and 5 appends no_hydrogen as well.
TEST_F(StatementTest, TheRmsdOptionMakesAFilter)
{
  TslRmsdModelFilterStrategy option(1.5f, true, 1, 5);
  option.accept(*eval);
  auto* filter = dynamic_cast<RmsdModelFilterStrategy*>(eval->mFilter);
  ASSERT_NE(filter, nullptr);
  EXPECT_FLOAT_EQ(filter->GetBound(), 1.5f);
  EXPECT_TRUE(filter->GetAlign());
  EXPECT_STREQ(static_cast<const char*>(filter->GetAtomSet()), "base_only no_pse_lp no_hydrogen");

  // An option that no statement took is replaced by the next; reset frees the last one.
  TslRmsdModelFilterStrategy(0.5f, false, 2, 4).accept(*eval);
  // The slot is read again because the second option has replaced the first filter, so the pointer
  // fetched earlier must no longer be used.
  filter = dynamic_cast<RmsdModelFilterStrategy*>(eval->mFilter);
  ASSERT_NE(filter, nullptr);
  EXPECT_FALSE(filter->GetAlign());
  EXPECT_STREQ(static_cast<const char*>(filter->GetAtomSet()), "backbone_only no_pse_lp");
  eval->ResetEvaluator();
  EXPECT_EQ(eval->mFilter, nullptr);
}

// The type of the first argument selects the constructor. A float is the bound and leaves one
// partition; an int is the partition count and puts the bound at the largest float. So 0.0f means
// a bound of zero, not a count of zero.
TEST_F(StatementTest, TheClusteredOptionStopsAtItsBoundOrItsCount)
{
  struct Case {
    TslClusteredModelSorterStrategy option;
    int partitions;
    float bound;
    // With pse_only the text has no no_pse_lp part: 3 with 5 gives "pse_only no_hydrogen", whereas
    // 1 with 5 in the filter test gives both exclusions.
    const char* atoms;
  } cases[] = {
      {TslClusteredModelSorterStrategy(2.5f, 0, 4), 1, 2.5f, "all no_pse_lp"},
      {TslClusteredModelSorterStrategy(10, 3, 5), 10, std::numeric_limits<float>::max(),
       "pse_only no_hydrogen"},
      {TslClusteredModelSorterStrategy(0.0f, 2, 4), 1, 0.0f, "backbone_only no_pse_lp"},
  };
  for (Case& c : cases) {
    c.option.accept(*eval);
    auto* sorter = dynamic_cast<ClusteredModelSorterStrategy*>(eval->mSorter);
    ASSERT_NE(sorter, nullptr);
    EXPECT_EQ(sorter->GetPartitions(), c.partitions);
    EXPECT_EQ(sorter->GetBound(), c.bound);
    EXPECT_STREQ(static_cast<const char*>(sorter->GetAtomSet()), c.atoms);
  }
  // The last one is left for the end of the run to free.
}

class LibraryTest : public StatementTest {
protected:
  void SetUp() override
  {
    StatementTest::SetUp();
    // Set after the base fixture's set-up, so that this threshold is the one in force while the
    // test body compares log text.
    gOut->setThreshold(3);
  }

  // The library expression over the input, its parts and its sorter; its generator, owned by
  // the evaluator's table, and what it wrote on standard error.
  std::pair<CLibraryFG*, std::string> Library(TslInputMode* input,
                                              TslModelSorterStrategy* sorter = nullptr,
                                              TslList<TslLibraryExpr::_LibStruc>* parts = nullptr)
  {
    TslLibraryExpr expr(input, sorter, parts);
    // Cleared first, so that a result left by an earlier expression cannot be taken for the one
    // made here.
    eval->mFGResult = nullptr;
    ::testing::internal::CaptureStderr();
    std::string message;
    // Exceptions are caught here rather than left to the test, because the stderr capture has to
    // be ended on the failing path too; gtest allows only one such capture at a time. An empty
    // message afterwards means success.
    try {
      expr.accept(*eval);
    } catch (CEvalException& e) {
      message = e.GetMessage();
    } catch (CException& e) {
      std::ostringstream os;
      os << e;
      message = os.str();
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    // These slots hold the parts of an expression while it is evaluated. They must be empty after
    // success and after failure alike, or the next expression could pick up leftovers.
    EXPECT_EQ(eval->mChangeIdResult, nullptr);
    EXPECT_EQ(eval->mStripResult, nullptr);
    EXPECT_EQ(eval->mInput, nullptr);
    EXPECT_EQ(eval->mSorter, nullptr);
    if (!message.empty())
      return {nullptr, message};
    auto* library = dynamic_cast<CLibraryFG*>(eval->mFGResult);
    // An EXPECT is used because gtest's ASSERT macros return without a value and so do not compile
    // in a function that returns a pair.
    EXPECT_NE(library, nullptr);
    eval->mFGTable->Append(library);
    return {library, err};
  }
};

TEST_F(LibraryTest, EachModelOfTheFileIsALibraryModel)
{
  // The second model moves residue 3 and the third moves residue 2, so the three models differ in
  // shape and not just in placement.
  dir.write("lib.pdb", ModelBlocks({1, 2, 3}, {{}, {{3, {900, 0, 0}}}, {{2, {0, 700, 0}}}}));
  std::string err =
      Run("lib = library (file_pdb (\"" + dir.file("lib.pdb") + "\") clustered (2 base_only))\n");
  EXPECT_NE(err.find("Reading library files: " + dir.file("lib.pdb") + "\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\n3 library models read.\nInserted fragGen {lib} into the lib.\n"),
            std::string::npos)
      << err;
  auto* library = dynamic_cast<CLibraryFG*>(eval->mFGTable->Find("lib"));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->GetModelCount(), 3u);
  EXPECT_EQ(library->GetFragment().size(), 3u);
  EXPECT_EQ(eval->mInput, nullptr);
  EXPECT_EQ(eval->mSorter, nullptr);
}

TEST_F(LibraryTest, ChainChangesAndStripsAreLoggedAndHandedToTheGenerator)
{
  // The library's residues are on chain C; the holder's on chain A.
  std::string text = ModelBlocks({1, 2, 3}, {{}, {{1, {500, 0, 0}}}});
  // In a PDB ATOM record the chain identifier is column 22, which is offset 21 from the start of
  // the record. Searching on from at + 1 steps past the record just changed.
  for (std::size_t at = text.find("ATOM  "); at != std::string::npos;
       at = text.find("ATOM  ", at + 1))
    text[at + 21] = 'C';
  dir.write("chains.pdb", text);
  std::string err = Run("lib = library (file_pdb (\"" + dir.file("chains.pdb") +
                        "\") change_id (\"C\", \"A\") strip (A3 A1))\n");
  // The log keeps the order of the script, A3 before A1. The strip names use chain A although the
  // file says C, so they refer to residues as they are after the chain change.
  EXPECT_NE(err.find("chain ( CA )\nstrip ( A3 )\nstrip ( A1 )\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\n2 library models read.\n"), std::string::npos) << err;
  auto* library = dynamic_cast<CLibraryFG*>(eval->mFGTable->Find("lib"));
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->GetFragment().size(), 1u);
  EXPECT_STREQ(static_cast<const char*>(static_cast<const CResId&>(*library->GetFragment()[0])),
               "A2");
  // These are not indexes into the full list, where A3 would be 2. They agree with positions
  // counted as residues are removed: taking A1 at 0 from A1 A2 A3 leaves A2 A3, where A3 is at 1.
  EXPECT_EQ(library->GetStrippedPositions(), (std::vector<int>{0, 1}));
  EXPECT_EQ(eval->mChangeIdResult, nullptr);
  EXPECT_EQ(eval->mStripResult, nullptr);
}

TEST_F(LibraryTest, AMissingFileEntersNoGenerator)
{
  EXPECT_EQ(Run("lib = library (file_pdb (\"none%d.pdb\") clustered (2.5 angstroms))\n"),
            "File none1.pdb not found.\n");
  // The fixture's table already holds two generators, so a size of 2 shows that the failed
  // statement added nothing.
  EXPECT_EQ(eval->mFGTable->size(), 2u);
  EXPECT_EQ(eval->mSorter, nullptr);
  EXPECT_EQ(eval->mInput, nullptr);
}

TEST_F(LibraryTest, InputsThatGiveNoModelAndRefusedPatterns)
{
  // A numbered pattern starts at 1, hence none1.pdb in the first message. The last name has 4096
  // characters, one more than the limit, and its message leaves the name out.
  struct Case {
    TslInputMode* input;
    std::string message;
  } cases[] = {
      {new TslFilePdbInput("none%d.pdb"), "File none1.pdb not found."},
      {new TslFileBinaryInput("none.bin"), "File none.bin not found."},
      {new TslFilePdbInput("lib%s.pdb"), "Invalid name pattern lib%s.pdb: it may hold one integer "
                                         "conversion such as %d (and %% for a percent sign)."},
      {new TslFilePdbInput("a%db%d"), "Invalid name pattern a%db%d: it may hold one integer "
                                      "conversion such as %d (and %% for a percent sign)."},
      {new TslFilePdbInput(std::string(4096, 'x')),
       "Invalid name pattern: it is longer than 4095 characters."},
  };
  for (Case& c : cases) {
    // Each with a sorter, which is freed on the way out.
    auto [library, message] = Library(c.input, new TslClusteredModelSorterStrategy(2, 0, 4));
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(LibraryTest, AFurtherModelThatDoesNotMatchEndsTheExpression)
{
  dir.write("lib1.pdb", ModelBlocks({1, 2, 3}, {{}}));
  // Residue 3 is absent here, while the first file has residues 1 to 3. The mismatch ends the
  // whole expression instead of leaving a library with one model.
  dir.write("lib2.pdb", ModelBlocks({1, 2}, {{}}));
  auto [library, message] = Library(new TslFilePdbInput(dir.file("lib%d.pdb")));
  EXPECT_EQ(library, nullptr);
  EXPECT_NE(
      message.find("Some residues from input library " + dir.file("lib2.pdb") + " were rejected."),
      std::string::npos)
      << message;
}

TEST_F(LibraryTest, NumberedFilesAndAStripOfAResidueOutsideTheHolder)
{
  // Each file moves residue 1 by a different amount. Reading stops at the first missing number,
  // n4, without an error, since models were already found; a missing first file is an error.
  for (int k = 1; k <= 3; ++k)
    dir.write("n" + std::to_string(k) + ".pdb", ModelBlocks({1, 2}, {{{1, {k * 100, 0, 0}}}}));
  auto [library, err] = Library(new TslFilePdbInput(dir.file("n%d.pdb")));
  ASSERT_NE(library, nullptr);
  EXPECT_NE(err.find("\n3 library models read.\n"), std::string::npos) << err;

  auto* stripped = new TslList<TslResRefStruc>;
  stripped->emplace_back(new TslResRefStruc('B', 1));
  auto* parts = new TslList<TslLibraryExpr::_LibStruc>;
  parts->emplace_back(new TslLibraryExpr::_StripStruc(stripped));
  // The same files loaded successfully just before, so the failure can come only from the strip of
  // B1.
  auto [none, message] = Library(new TslFilePdbInput(dir.file("n%d.pdb")), nullptr, parts);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(message, "Invalid residue reference B1, not found in the residue holder.");
}

TEST_F(LibraryTest, ACacheLetsEachStructureThroughOnceAndReplaysThem)
{
  // The third model is the first one moved as a whole: the same structure.
  dir.write(
      "lib.pdb",
      ModelBlocks({1, 2, 3},
                  {{},
                   {{3, {3000, 0, 0}}},
                   {{1, {5000, 5000, 5000}}, {2, {5000, 5000, 5000}}, {3, {5000, 5000, 5000}}}}));
  Run("lib = library (file_pdb (\"" + dir.file("lib.pdb") + "\"))\n");
  auto* library = dynamic_cast<CLibraryFG*>(eval->mFGTable->Find("lib"));
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(Run("c = cache (lib rmsd (0.5 all))\n"), "Inserted fragGen {c} into the lib.\n");
  auto* cache = dynamic_cast<CCacheFG*>(eval->mFGTable->Find("c"));
  ASSERT_NE(cache, nullptr);
  // The filter now belongs to the cache, so the evaluator's slot is empty again and a later
  // statement cannot reuse it.
  EXPECT_EQ(eval->mFilter, nullptr);
  EXPECT_EQ(cache->GetSubFG(), library);
  auto* filter = dynamic_cast<const RmsdModelFilterStrategy*>(&cache->GetFilter());
  ASSERT_NE(filter, nullptr);
  EXPECT_FLOAT_EQ(filter->GetBound(), 0.5f);
  EXPECT_STREQ(static_cast<const char*>(filter->GetAtomSet()), "all no_pse_lp");

  cache->Init();
  // The first pass steps the library and fills the cache; the second is served from what was
  // stored. Both give 2 steps, because the third model superposes on the first with a deviation
  // near 0, under the bound of 0.5.
  for (int pass = 0; pass < 2; ++pass) {
    cache->Reset();
    int steps = 0;
    while (cache->Next())
      ++steps;
    EXPECT_EQ(steps, 2) << "pass " << pass;
    EXPECT_TRUE(cache->IsComplete());
    // The size stays at 2 in the second pass, so replaying does not store the structures again.
    EXPECT_EQ(cache->GetFilter().GetCache().size(), 2u);
  }
  // The replay did not step the library again since the cache's reset.
  EXPECT_EQ(library->GetIndex(), -1);
}

TEST_F(LibraryTest, ACacheOfAnUndefinedGeneratorMakesNoFilter)
{
  EXPECT_EQ(Run("c = cache (nope rmsd (1 all))\n"),
            "tessel:Undefined Fragment Generator [nope].\n");
  EXPECT_EQ(eval->mFilter, nullptr);
  EXPECT_EQ(eval->mFGTable->size(), 2u);
}
} // namespace
