// The sprout route: the residues folded by the stand-in mfold, the files and arguments of the
// run, the statements built from the structure and handed to the evaluator in order, and the
// failures before, during and after the run.
#include "EvalFixture.h"

#include "molbase/CException.h"
#include "molbase/Pdbstream.h"
#include "molbase/ResidueType.h"

#include <gtest/gtest.h>

#include <sstream>

using evaltest::EvalTest;
using evaltest::TempDir;

namespace {
template <class Node> std::string Shown(const Node& node)
{
  std::ostringstream os;
  node.display(os);
  return os.str();
}

// Records the generated statements it is asked to evaluate instead of building generators;
// failOn names the one kind ("residue", "connect", "pair", "backtrack") whose visit fails.
class RecordingEval : public CEvalVisitor {
public:
  using CEvalVisitor::visit;
  void visit(TslResidueStat& s) override { record("residue", Shown(s)); }
  void visit(TslConnectStat& s) override { record("connect", Shown(s)); }
  void visit(TslPairStat& s) override { record("pair", Shown(s)); }
  void visit(TslBacktrackExpr& e) override { record("backtrack", Shown(e)); }

  std::vector<std::string> log;
  std::string failOn;

private:
  void record(const std::string& kind, const std::string& text)
  {
    if (kind == failOn)
      throw CEvalException("the ") << kind << " visit failed";
    log.push_back(text);
  }
};

// Residues of yeast tRNA-Phe (1EHZ) that stand for each base: G1, C2, A9, U8.
const AbstractResidue& Template(char letter)
{
  static Model* trna = [] {
    Model* model = new Model;
    izfPdbstream in((std::string(TEST_DATA_DIR) + "/pdb/1EHZ.pdb").c_str());
    in >> *model;
    model->validate();
    return model;
  }();
  const int number = letter == 'G' ? 1 : letter == 'C' ? 2 : letter == 'A' ? 9 : 8;
  return *trna->find(CResId(number, 'A'));
}

// The holder's residues, from first on, one per letter.
void Fill(CResHolder& holder, const std::string& letters, int first = 1, char chain = 'A')
{
  for (char c : letters) {
    AbstractResidue* residue = Template(c).clone();
    *residue = CResId(first++, chain);
    holder.insert(holder.end(), residue);
  }
}

TslSproutExpr* Sprout(std::optional<std::string> range = std::nullopt, int secStruct = -1,
                      int epc = -1, int win = -1, std::optional<std::string> output = std::nullopt,
                      TslSproutQueries* queries = nullptr)
{
  return new TslSproutExpr(std::move(range), secStruct, queries ? queries : new TslSproutQueries,
                           epc, win, std::move(output));
}

class SproutTest : public EvalTest {
protected:
  void SetUp() override
  {
    EvalTest::SetUp();
    const char* path = std::getenv("PATH");
    mSavedPath = path ? path : "";
    setenv("PATH", (std::string(MFOLD_STANDIN_DIR) + ":" + mSavedPath).c_str(), 1);
  }
  void TearDown() override
  {
    setenv("PATH", mSavedPath.c_str(), 1);
    unsetenv("MFOLD_STANDIN_EXIT");
    unsetenv("MFOLD_STANDIN_APPEND");
    EvalTest::TearDown();
  }

  // Runs the expression as the right-hand side of an assignment to name; what went to standard
  // error, and the evaluation error's message in error.
  std::string Evaluate(RecordingEval& eval, TslSproutExpr* expression, const char* name = "hp")
  {
    std::unique_ptr<TslSproutExpr> node(expression);
    eval.mAssignName = name;
    error.clear();
    ::testing::internal::CaptureStderr();
    try {
      node->accept(eval);
    } catch (CEvalException& e) {
      error = e.GetMessage();
    }
    eval.mAssignName = nullptr;
    return ::testing::internal::GetCapturedStderr();
  }

  std::string error;
  std::string mSavedPath;
};

const char* kHairpinLevels =
    "(A1 A10) (A1 A2) (A2 A9) (A2 A3) (A3 A8) (A3 A4) (A4 A5) (A5 A6) (A8 A7)";
} // namespace

TEST_F(SproutTest, FoldsTheWholeHolderInAPrivateDirectory)
{
  RecordingEval eval;
  Fill(eval.mResHolder, "GGCGAAAGCC");
  gOut->setThreshold(3);
  std::string err = Evaluate(eval, Sprout());
  ASSERT_EQ(error, "");
  // The private directory is named in the report of the call, and gone.
  const std::string call = "--> system call \"mfold SEQ=";
  const std::size_t start = err.find(call) + call.size();
  ASSERT_GT(start, call.size() - 1) << err;
  const std::size_t end = err.find("/hp.fa\" returned 0\n", start);
  ASSERT_NE(end, std::string::npos) << err;
  const std::string privateDir = err.substr(start, end - start);
  EXPECT_EQ(privateDir.rfind("/tmp/tessel-sprout-", 0), 0u) << privateDir;
  EXPECT_EQ(privateDir.size(), 25u) << privateDir;
  EXPECT_FALSE(evaltest::fs::exists(privateDir)) << "the private directory stays";
  EXPECT_NE(err.find("Using whole residue holder as input sequence.\n"
                     "Input sequence: GGCGAAAGCC(10)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("spanning tree size -> 9\n"), std::string::npos);
  // Each statement is shown after its evaluation.
  EXPECT_NE(err.find("residue\n  (\n    A1 { helix } 10\n"), std::string::npos) << err;
  EXPECT_NE(err.find("backtrack\n  (\n    (A1 A10)\n"), std::string::npos) << err;

  const std::string loop = "{  } 100%";
  ASSERT_EQ(eval.log.size(), 4u);
  EXPECT_EQ(eval.log[0], "residue (A1 { helix } 10 A2 { helix } 10 A3 { helix } 10 A4 " + loop +
                             " A5 " + loop + " A6 " + loop + " A7 " + loop +
                             " A8 { helix } 10 A9 { helix } 10 A10 { helix } 10)");
  const std::string stem = "{ helix } 10";
  EXPECT_EQ(eval.log[1], "connect (A1 A2 " + stem + " A2 A3 " + stem + " A3 A4 " + loop +
                             " A4 A5 " + loop + " A5 A6 " + loop + " A6 A7 " + loop + " A7 A8 " +
                             loop + " A8 A9 " + stem + " A9 A10 " + stem + ")");
  EXPECT_EQ(eval.log[2], "pair (A1 A10 { wc } 10 A2 A9 { wc } 10 A3 A8 { wc } 10)");
  EXPECT_EQ(eval.log[3], std::string("backtrack (") + kHairpinLevels + ")");
  EXPECT_EQ(eval.mSproutStatements.size(), 3u);
  EXPECT_EQ(eval.mSproutExpressions.size(), 1u);
}

TEST_F(SproutTest, ARangeInAnOutputDirectory)
{
  RecordingEval eval;
  Fill(eval.mResHolder, "CCGGGAAAAAAAACCCUU", 11); // A11 .. A28
  const std::string out = dir.file("out");
  evaltest::fs::create_directory(out);
  auto* queries = new TslSproutQueries(
      nullptr, nullptr, nullptr, nullptr, nullptr,
      new TslSproutQueries::_ItemStruc(new TslQueryStruc(nullptr, new TslQIdentFunc("cww")),
                                       new TslSamplingSize(3, true)),
      nullptr);
  // A13 .. A24 is GGGAAAAAAAAC: structure 3 pairs only its two ends.
  std::string err = Evaluate(eval, Sprout("A13-A24", 3, 0, 5, out, queries));
  ASSERT_EQ(error, "");
  EXPECT_NE(err.find("--> system call \"mfold SEQ=" + out + "/hp.fa P=0 W=5\" returned 0\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(dir.read("out/hp.fa"), "> hp\nGGGAAAAAAA AC\n\n");
  EXPECT_EQ(dir.read("out/hp.fa.args"), "SEQ=" + out + "/hp.fa\nP=0\nW=5\n");
  // mfold runs where tessel runs; its files stay in the output directory.
  EXPECT_EQ(dir.read("out/hp.fa.cwd"), evaltest::fs::current_path().string() + "\n");
  EXPECT_TRUE(dir.exists("out/hp.fa_3.ct"));
  ASSERT_EQ(eval.log.size(), 4u);
  // The bases are named by the residues folded, not by their place in the FASTA file.
  EXPECT_EQ(eval.log[2], "pair (A13 A24 { cww } 3)");
  EXPECT_EQ(eval.log[3].substr(0, 30), "backtrack ((A13 A24) (A13 A14)");
}

TEST_F(SproutTest, ASecondSproutReplacesTheFirstOnesStatements)
{
  RecordingEval eval;
  Fill(eval.mResHolder, "GGCGAAAGCC");
  Evaluate(eval, Sprout());
  ASSERT_EQ(error, "");
  const std::string err = Evaluate(eval, Sprout(std::nullopt, 2), "other");
  ASSERT_EQ(error, "");
  EXPECT_NE(err.find("Warning: deleting previous sprout AST nodes evaluation\n"
                     "Warning: deleting previous sprout AST FGExp nodes evaluation\n"),
            std::string::npos)
      << err;
  ASSERT_EQ(eval.log.size(), 8u);
  EXPECT_EQ(eval.log[6], "pair (A1 A10 { wc } 10 A2 A9 { wc } 10)");
  EXPECT_EQ(eval.mSproutStatements.size(), 3u);
  EXPECT_EQ(eval.mSproutExpressions.size(), 1u);
  EXPECT_EQ(Shown(*eval.mSproutStatements[2]), eval.log[6]);

  eval.ResetEvaluator();
  EXPECT_TRUE(eval.mSproutStatements.empty());
  EXPECT_TRUE(eval.mSproutExpressions.empty());
}

// What fails before mfold runs starts nothing.
TEST_F(SproutTest, RefusedBeforeTheRun)
{
  struct Case {
    const char* what;
    std::string letters;
    char secondChain;
    std::optional<std::string> range;
    std::string message;
  };
  const Case cases[] = {
      {"a range residue missing", "GGCGAAAGCC", 0, "A8-A12",
       "invalid residue range: residue A11 not found in residue holder."},
      {"an empty holder", "", 0, std::nullopt, "sprout: there is no residue to fold."},
      {"two chains", "GGCGA", 'B', std::nullopt,
       "sprout: the residues to fold are on more than one chain."},
  };
  for (const Case& c : cases) {
    RecordingEval eval;
    Fill(eval.mResHolder, c.letters);
    if (c.secondChain)
      Fill(eval.mResHolder, "AAGCC", 1, c.secondChain);
    const std::string out = dir.file("refused");
    evaltest::fs::remove_all(out);
    evaltest::fs::create_directory(out);
    std::string err = Evaluate(eval, Sprout(c.range, -1, -1, -1, out));
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(err.find("--> system call"), std::string::npos) << c.what;
    EXPECT_FALSE(dir.exists("refused/hp.fa.args")) << c.what;
    EXPECT_TRUE(eval.log.empty()) << c.what;
    // A missing residue ends the FASTA file where it stood.
    if (c.range) {
      EXPECT_EQ(dir.read("refused/hp.fa"), "> hp\nGCC");
    }
  }

  RecordingEval eval;
  Fill(eval.mResHolder, "GGCGAAAGCC");
  std::unique_ptr<TslSproutExpr> malformed(Sprout("A5-B7"));
  eval.mAssignName = "hp";
  EXPECT_THROW(malformed->accept(eval), CIntLibException);
}

TEST_F(SproutTest, FailuresOfTheRunAndOfTheStructure)
{
  struct Case {
    const char* what;
    const char* path; // PATH for mfold, null for the stand-in
    const char* exitStatus;
    const char* append;
    const char* status;
    std::string message; // after the CT file's path
  };
  const Case cases[] = {
      {"mfold fails", nullptr, "4", nullptr, "1024", "\":\n\tNo such file or directory"},
      {"mfold is missing", "/nonexistent", nullptr, nullptr, "32512",
       "\":\n\tNo such file or directory"},
      {"mfold folds another sequence", nullptr, nullptr, "AAAA", "0",
       "\" has 14 bases for 10 residues."},
  };
  for (const Case& c : cases) {
    RecordingEval eval;
    Fill(eval.mResHolder, "GGCGAAAGCC");
    const std::string out = dir.file(std::string("run") + c.status);
    evaltest::fs::create_directory(out);
    if (c.path)
      setenv("PATH", c.path, 1);
    if (c.exitStatus)
      setenv("MFOLD_STANDIN_EXIT", c.exitStatus, 1);
    if (c.append)
      setenv("MFOLD_STANDIN_APPEND", c.append, 1);
    std::string err = Evaluate(eval, Sprout(std::nullopt, -1, -1, -1, out));
    setenv("PATH", (std::string(MFOLD_STANDIN_DIR) + ":" + mSavedPath).c_str(), 1);
    unsetenv("MFOLD_STANDIN_EXIT");
    unsetenv("MFOLD_STANDIN_APPEND");
    EXPECT_NE(err.find(std::string("\" returned ") + c.status + "\n"), std::string::npos)
        << c.what << ": " << err;
    const std::string ct = out + "/hp.fa_1.ct";
    const std::string prefix =
        c.append ? "sprout: the structure in \"" : "Fatal Error: failed to open \"";
    EXPECT_EQ(error, prefix + ct + c.message) << c.what;
    EXPECT_TRUE(eval.log.empty()) << c.what;
  }
}

// The generated statements are evaluated in order; the first error stops them unchanged, and
// the statements stay built.
TEST_F(SproutTest, EvaluationErrorsPropagate)
{
  for (const char* failOn : {"residue", "pair", "backtrack"}) {
    RecordingEval eval;
    eval.failOn = failOn;
    Fill(eval.mResHolder, "GGCGAAAGCC");
    Evaluate(eval, Sprout());
    EXPECT_EQ(error, std::string("the ") + failOn + " visit failed");
    EXPECT_EQ(eval.log.size(), std::string(failOn) == "residue" ? 0u
                               : std::string(failOn) == "pair"  ? 2u
                                                                : 3u);
    EXPECT_EQ(eval.mSproutStatements.size(), 3u);
    EXPECT_EQ(eval.mSproutExpressions.size(), 1u);
  }
}
