// The systematic search and its restart: progress, counts and reports, written models with
// their headers, filters, inconsistent trees, and an interrupted search that a restore
// completes with exactly the models of an uninterrupted one.
#include "EvalFixture.h"
#include "GeneratorTree.h"
#include "RnamlCheck.h"

#include "tesseleval/OutputObject.h"
#include "tesseleval/SearchReport.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CConfoFG.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/CTransfoFG.h"
#include "tesselgen/ModelFilterStrategy.h"
#include "tesselscript/TslModes.h"
#include "tesselscript/TslStatements.h"

#include "molbase/AtomType.h"
#include "molbase/Pdbstream.h"
#include "molbase/zfstream.h"

#include <cmath>
#include <functional>

using namespace evaltest;

namespace {

// A filter that refuses every structure.
class RefuseAll : public ModelFilterStrategy {
public:
  ModelFilterStrategy* Clone() const override { return new RefuseAll; }
  bool InsertModel(Model&) override { return false; }
  bool InsertResidues(const ResidueSet&) override { return false; }
  void Prepare(Model&) override {}
  void Prepare(const ResidueSet&) override {}
  void Accepted() override {}
  void Display(std::ostream& os, int) const override { os << std::endl; }
  void Read(iBinstream&) override {}
  void Write(oBinstream&) const override {}
};

// A filter node whose visit hands the evaluator a RefuseAll.
class RefuseAllNode : public TslModelFilterStrategy {
public:
  TslModelFilterStrategy* clone() const override { return new RefuseAllNode; }
  void accept(TslVisitor& visitor) override
  {
    static_cast<CEvalVisitor&>(visitor).mFilter = new RefuseAll;
  }
  void display(std::ostream&) const override {}
  void prettyDisplay(std::ostream&, int) const override {}
};

// Files as file_pdb (or file_rnaml) writes them; after the model numbered saveAfter a
// checkpoint is due, after interruptAfter an interrupt is pending (0: never).
template <class Output> class Scripted : public Output {
public:
  Scripted(const std::string& name, bool zipped, int saveAfter, int interruptAfter)
      : Output(name.c_str(), zipped), mSaveAfter(saveAfter), mInterruptAfter(interruptAfter)
  {
  }
  void write(CFragGen* root, const std::vector<std::string>* remarks, const Model& model,
             int number) override
  {
    Output::write(root, remarks, model, number);
    if (number == mSaveAfter)
      gSaveDue = 1;
    if (number == mInterruptAfter)
      gInterrupted = 1;
  }
  using Output::write;

private:
  int mSaveAfter, mInterruptAfter;
};

enum class Kind { Pdb, Rnaml, RnamlZipped };

class ScriptedNode : public TslOutputMode {
public:
  ScriptedNode(std::string name, int saveAfter, int interruptAfter, Kind kind = Kind::Pdb)
      : mName(std::move(name)), mSaveAfter(saveAfter), mInterruptAfter(interruptAfter), mKind(kind)
  {
  }
  TslOutputMode* clone() const override { return new ScriptedNode(*this); }
  void accept(TslVisitor& visitor) override
  {
    OutputObject*& out = static_cast<CEvalVisitor&>(visitor).mOutput;
    if (mKind == Kind::Pdb)
      out = new Scripted<FilePdbOutput>(mName, false, mSaveAfter, mInterruptAfter);
    else
      out = new Scripted<FileRnamlOutput>(mName, mKind == Kind::RnamlZipped, mSaveAfter,
                                          mInterruptAfter);
  }
  void display(std::ostream&) const override {}
  void prettyDisplay(std::ostream&, int) const override {}

private:
  std::string mName;
  int mSaveAfter, mInterruptAfter;
  Kind mKind;
};

// The RNAML document part holds the count models of whole, in order.
void ExpectSameModels(const std::string& part, const std::string& whole, std::size_t count)
{
  auto parts = ReadMolecules(part);
  auto wholes = ReadMolecules(whole);
  ASSERT_EQ(parts.size(), 1u) << part;
  ASSERT_EQ(parts[0]->size(), count) << part;
  ASSERT_EQ(wholes.at(0)->size(), count) << whole;
  auto w = wholes[0]->begin();
  int n = 0;
  for (const Model* model : *parts[0]) {
    ++n;
    ASSERT_EQ(model->size(), (*w)->size()) << n;
    auto r = (*w)->begin();
    for (const AbstractResidue& residue : *model) {
      auto a = r->begin();
      for (const CAtom& atom : residue) {
        ASSERT_TRUE(a != r->end()) << n;
        ASSERT_EQ(atom.GetType(), a->GetType()) << n;
        // A restored residue gets its frame computed again: the last digit may differ.
        ASSERT_NEAR(atom.x, a->x, 1.1e-3) << n;
        ASSERT_NEAR(atom.y, a->y, 1.1e-3) << n;
        ASSERT_NEAR(atom.z, a->z, 1.1e-3) << n;
        ++a;
      }
      ++r;
    }
    ++w;
  }
}

struct Streams {
  std::string err, out;
};

// An evaluator whose holder has the residues A1, A2, A3 of 1EHZ, and a tree "root" over them:
// A1 as in the file, then A1 -> A2 and A2 -> A3, each with the transforms of the first
// choices consecutive residue pairs of 1EHZ: choices * choices structures, in a fixed order.
class ExploreTest : public EvalTest {
protected:
  void SetUp() override
  {
    EvalTest::SetUp();
    gAutosave = 0;
    gSaveDue = 0;
    gInterrupted = 0;
    eval = std::make_unique<CEvalVisitor>();
    eval->mResHolder = FragmentModel({1, 2, 3});
    eval->mResHolder.validate();
  }
  void TearDown() override
  {
    eval.reset();
    gSaveDue = 0;
    gInterrupted = 0;
    EvalTest::TearDown();
  }

  std::vector<Model::model_iterator> Residues()
  {
    std::vector<Model::model_iterator> v;
    for (auto it = eval->mResHolder.begin(); it != eval->mResHolder.end(); ++it)
      v.push_back(it);
    return v;
  }

  // With residues = 4 the holder gets A4 too and the chain goes on to A3 -> A4.
  void MakeTree(int choices, bool placeA2Twice = false, int residues = 3)
  {
    std::vector<int> numbers;
    for (int n = 1; n <= residues; ++n)
      numbers.push_back(n);
    eval->mResHolder = FragmentModel(numbers);
    eval->mResHolder.validate();
    // Modified nucleotides are left out, so more are read than needed.
    numbers.clear();
    for (int n = 1; n <= 76; ++n)
      numbers.push_back(n);
    source = FragmentModel(numbers);
    source.validate();
    ASSERT_GT(source.size(), static_cast<std::size_t>(choices));
    std::vector<Model::model_iterator> r = Residues();
    auto it = source.begin();
    for (int n = 0; n < choices; ++n, ++it)
      tfoLabels.emplace_back(new CTfoL(*it, *std::next(it), "frag.pdb"));
    for (auto& l : tfoLabels)
      tfoSet.push_back(l.get());
    for (auto& residue : r) {
      confoLabels.emplace_back(new CResL(*residue, "frag.pdb"));
      confoSets.emplace_back();
      confoSets.back().push_back(confoLabels.back().get());
    }
    std::vector<CFragGen*> levels;
    for (std::size_t k = 0; k < r.size(); ++k) {
      std::string name = "A" + std::to_string(k + 1);
      auto* g = new CConfoFG(name.c_str(), r[k], confoSets[k]);
      eval->mFGTable->Append(g);
      if (k == 0) {
        levels.push_back(g);
        continue;
      }
      name = "A" + std::to_string(k) + " -> " + name;
      auto* t = new CTransfoFG(name.c_str(), r[k - 1], r[k], g, tfoSet);
      eval->mFGTable->Append(t);
      levels.push_back(t);
    }
    if (placeA2Twice) {
      auto* again = new CConfoFG("A2 again", r[1], confoSets[1]);
      eval->mFGTable->Append(again);
      levels.insert(levels.begin() + 2, again);
    }
    auto* root = new CBacktrackFG("root");
    for (CFragGen* level : levels)
      root->AddLevel(level);
    eval->mFGTable->Append(root);
  }

  // Runs the statement over the evaluator; what went to standard error and standard output.
  Streams Run(TslPStruct& statement)
  {
    Streams s;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
      statement.accept(*eval);
    } catch (...) {
      s.err = ::testing::internal::GetCapturedStderr();
      s.out = ::testing::internal::GetCapturedStdout();
      throw;
    }
    s.err = ::testing::internal::GetCapturedStderr();
    s.out = ::testing::internal::GetCapturedStdout();
    return s;
  }

  Streams Explore(TslModelFilterStrategy* filter, TslOutputMode* output)
  {
    TslExploreStat statement(new TslFGRefStruc("root", false), filter, output);
    return Run(statement);
  }

  std::string StatusFile() const { return dir.file("root-" + std::to_string(getpid()) + ".stz"); }

  // The labels outlive the evaluator, whose generators point at them.
  Model source;
  std::vector<std::unique_ptr<CTfoL>> tfoLabels;
  CTfoLSet tfoSet;
  std::vector<std::unique_ptr<CResL>> confoLabels;
  std::vector<CResLSet> confoSets;
  std::unique_ptr<CEvalVisitor> eval;
};

// The progress display of n structures: a line per fifty, a blank before every tenth.
const char* const kProgress64 = "\n       0 .......... .......... .......... .......... .........."
                                "\n      50 .......... ....";

std::vector<std::string> RemarkTexts(const std::string& pdb)
{
  std::vector<std::string> texts;
  std::istringstream in(pdb);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 10, "REMARK 220") == 0)
      texts.push_back(line.size() > 11 ? line.substr(11) : "");
  return texts;
}

std::vector<std::string> Records(const std::string& pdb, const char* kind)
{
  std::vector<std::string> lines;
  std::istringstream in(pdb);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, std::strlen(kind), kind) == 0)
      lines.push_back(line);
  return lines;
}

TEST_F(ExploreTest, EveryStructureIsCountedShownWrittenAndReported)
{
  MakeTree(8);
  // Announced when checkpoints are written.
  gAutosave = 1;
  eval->AddRemark("first remark");
  eval->AddRemark("second remark");
  Streams s = Explore(nullptr, new TslFilePdbOutput(dir.file("m%d.pdb"), false));

  std::string start = "Autosaving progress in " + StatusFile() +
                      ".\nStarting exploration on root\n\nHighest level= A1\n"
                      "Highest level= A1 -> A2\nHighest level= A2 -> A3\n";
  EXPECT_EQ(s.err.substr(0, start.size()), start);
  std::string end = std::string(kProgress64) +
                    "\n64 structures explored.\n\n\n64 structures generated...  Search complete.\n"
                    "\n\nAngle constraint report:\n\nDistance constraint report:\n\n"
                    "Clash constraint report:\n\nCycle constraint report:\n\n"
                    "Relation constraint report:\n\nTorsion constraint report:\n\n";
  ASSERT_GE(s.err.size(), end.size());
  EXPECT_EQ(s.err.substr(s.err.size() - end.size()), end);
  EXPECT_FALSE(fs::exists(StatusFile())) << "a complete search leaves no status file";
  gAutosave = 0;
  Streams quiet = Explore(nullptr, nullptr);
  EXPECT_EQ(quiet.err.find("Autosaving"), std::string::npos) << "no checkpoint, no announcement";
  // The root's report, then the classes' counters, on standard output.
  EXPECT_EQ(s.out.find("\nroot: Node count= "), 0u) << s.out;
  EXPECT_NE(s.out.find("  Highest level= A2 -> A3\n"), std::string::npos);
  const char* classes[] = {"CAngleCst:",   "Global distance constraint report:",
                           "CClashCst:",   "CCycleCst:",
                           "RelationCst:", "CTorsionCst:"};
  std::size_t at = 0;
  for (const char* c : classes) {
    std::size_t found = s.out.find(c, at);
    EXPECT_NE(found, std::string::npos) << c << " in report order";
    at = found == std::string::npos ? at : found;
  }

  // 64 files numbered from 1, each with its header, its atoms and END; all different.
  std::set<std::string> distinct;
  for (int n = 1; n <= 64; ++n) {
    std::string name = "m" + std::to_string(n) + ".pdb";
    ASSERT_TRUE(dir.exists(name)) << name;
    std::string text = dir.read(name);
    // The PDB header's own remarks of number 220 come first.
    std::vector<std::string> remarks = RemarkTexts(text);
    auto first = std::find(remarks.begin(), remarks.end(), "File generated by TESSEL 3.3.2");
    ASSERT_NE(first, remarks.end()) << name;
    remarks.erase(remarks.begin(), first);
    EXPECT_EQ(remarks[1], "TESSEL Database version 3.12." + std::to_string(gDatabasePatch));
    EXPECT_EQ(remarks[2], "first remark");
    EXPECT_EQ(remarks[3], "second remark");
    EXPECT_EQ(remarks.size(), 9u) << "three conformation and two transform lines";
    EXPECT_EQ(remarks[4].substr(0, 2), "A1");
    std::vector<std::string> atoms = Records(text, "ATOM  ");
    EXPECT_GT(atoms.size(), 50u);
    EXPECT_LT(text.find("REMARK 220"), text.find("ATOM  "));
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 3), "END");
    std::string coordinates;
    for (const std::string& a : atoms)
      coordinates += a.substr(30, 24);
    distinct.insert(coordinates);
    // The file reads back and validates.
    std::ifstream file(dir.file(name));
    iPdbstream in(file.rdbuf());
    Model back;
    in >> back;
    EXPECT_NO_THROW(back.validate()) << name;
    EXPECT_EQ(back.size(), 3u) << name;
  }
  EXPECT_EQ(distinct.size(), 64u) << "every structure is another one";
  // An independent PDB reader finds the same atoms.
  Outcome gemmi = RunProgram("/usr/bin/python3",
                             {"-c",
                              "import gemmi, sys\n"
                              "s = gemmi.read_structure(sys.argv[1])\n"
                              "print(sum(len(r) for c in s[0] for r in c), len(s[0]['A']))",
                              dir.file("m64.pdb")},
                             dir);
  EXPECT_EQ(gemmi.out, std::to_string(Records(dir.read("m64.pdb"), "ATOM  ").size()) + " 3\n")
      << gemmi.err;
  EXPECT_FALSE(dir.exists("m65.pdb"));
  EXPECT_EQ(eval->mOutput, nullptr);
}

TEST_F(ExploreTest, WithoutOutputOnlyCountsAndAFilterRefusingAllGivesZero)
{
  MakeTree(3);
  Streams counted = Explore(nullptr, nullptr);
  EXPECT_NE(counted.err.find("\n       0 .........\n9 structures explored.\n\n\n9 structures "
                             "generated...  Search complete.\n"),
            std::string::npos)
      << counted.err;
  EXPECT_FALSE(dir.exists("m1.pdb"));

  // A later search of the same tree starts again from its first structure.
  Streams refused = Explore(new RefuseAllNode, new TslFilePdbOutput(dir.file("m%d.pdb"), false));
  EXPECT_NE(refused.err.find("Starting exploration on root\n\n\n0 structures explored.\n\n\n0 "
                             "structures generated...  Search complete.\n"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(dir.exists("m1.pdb"));
  EXPECT_EQ(eval->mFilter, nullptr);
}

TEST_F(ExploreTest, ConstraintsOfTheTreeAreTakenOthersStayPending)
{
  MakeTree(3);
  std::vector<Model::model_iterator> r = Residues();
  // A1-A3 within 0-1 Å is never met: the search finds nothing. A residue outside the tree
  // keeps its constraint pending.
  eval->mPendingCsts.push_back(new CDistCst(r[0], r[2], a_C1p, a_C1p, 0.0f, 1.0f));
  Model tenth = FragmentModel({5});
  tenth.validate();
  eval->mResHolder.AddResidue(CResL(*tenth.begin(), "frag.pdb"), 5, 'A');
  auto outside = std::prev(eval->mResHolder.end());
  CConstraint* pending = new CDistCst(r[0], outside, a_C1p, a_C1p, 0.0f, 1.0f);
  eval->mPendingCsts.push_back(pending);
  Streams s = Explore(nullptr, nullptr);
  EXPECT_NE(s.err.find("\n0 structures explored.\n\n\n0 structures generated...  Search complete."),
            std::string::npos)
      << s.err;
  EXPECT_EQ(eval->mPendingCsts, PendingConstraints{pending});
  std::size_t distance = s.out.find("Global distance constraint report:");
  ASSERT_NE(distance, std::string::npos) << s.out;
  EXPECT_EQ(s.out.substr(distance, s.out.find('\n', s.out.find('\n', distance) + 1) - distance),
            "Global distance constraint report:  \n" + std::to_string(CDistCst::sCalls) +
                " calls  " + std::to_string(CDistCst::sFailures) + " failures");
  EXPECT_GT(CDistCst::sFailures, 0);
}

TEST_F(ExploreTest, AnInconsistentTreeIsRefusedBeforeAnythingIsWritten)
{
  MakeTree(2, true);
  dir.write("s.tsl", "explore (root file_pdb (\"" + dir.file("m%d.pdb") + "\"))\n");
  std::string err = EvalTest::Run(*eval, dir.read("s.tsl"));
  EXPECT_NE(err.find("Residue 'A2' placed by FG 'A2 again' is already placed by \nanother FG!!"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("ERROR : Consistency check failed.\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Starting exploration"), std::string::npos);
  EXPECT_FALSE(dir.exists("m1.pdb"));
  EXPECT_FALSE(fs::exists(StatusFile()));
  EXPECT_EQ(eval->mOutput, nullptr);
}

TEST_F(ExploreTest, AnInterruptedSearchRestoredWritesExactlyTheModelsOfAWholeOne)
{
  MakeTree(8);
  eval->AddRemark("kept");
  fs::create_directory(dir.file("whole"));
  fs::create_directory(dir.file("parts"));
  Explore(nullptr, new TslFilePdbOutput(dir.file("whole/m%d.pdb"), false));

  // An interrupt before any checkpoint leaves no status file.
  Streams early = Explore(nullptr, new ScriptedNode(dir.file("parts/m%d.pdb"), 0, 5));
  EXPECT_NE(early.err.find("\n\n5 structures explored.\nThe search was stop with an interrupt "
                           "signal...\n\n\nAngle constraint report:"),
            std::string::npos)
      << early.err;
  EXPECT_FALSE(fs::exists(StatusFile()));

  // A checkpoint after model 20, the interrupt after model 30.
  Streams stopped = Explore(nullptr, new ScriptedNode(dir.file("parts/m%d.pdb"), 20, 30));
  EXPECT_NE(stopped.err.find("\n\n30 structures explored.\nThe search was stop with an "
                             "interrupt signal...\n"),
            std::string::npos)
      << stopped.err;
  EXPECT_EQ(stopped.err.find("Search complete."), std::string::npos);
  ASSERT_TRUE(fs::exists(StatusFile()));
  EXPECT_TRUE(dir.exists("parts/m30.pdb"));
  EXPECT_FALSE(dir.exists("parts/m31.pdb"));
  fs::copy_file(StatusFile(), dir.file("saved.stz"));
  fs::remove(StatusFile());

  TslRestoreStat restore(dir.file("saved.stz"),
                         new TslFilePdbOutput(dir.file("parts/m%d.pdb"), false));
  Streams resumed = Run(restore);
  EXPECT_NE(resumed.err.find("20 files were generated before.\n\n"), std::string::npos)
      << resumed.err;
  std::string replay = "Restarting exploration on root\n\n       0 ,,,,,,,,,, ,,,,,,,,,,";
  EXPECT_NE(resumed.err.find(replay + " .........."), std::string::npos) << resumed.err;
  EXPECT_EQ(Count(resumed.err, ","), 20);
  EXPECT_NE(resumed.err.find("\n      50 .......... ....\n64 structures explored.\n\n\n44 "
                             "structures generated...  The search was complete.\n"),
            std::string::npos)
      << resumed.err;
  EXPECT_FALSE(fs::exists(StatusFile())) << "the resumed run's own file is removed";
  EXPECT_TRUE(dir.exists("saved.stz")) << "the restored file stays";
  EXPECT_EQ(eval->mFGTable->Find("root"), eval->mFGTable->Find("root"));

  // Together the runs wrote the 64 models of the whole search, byte for byte, the remark
  // texts excepted (restore empties them with the rest of the evaluator).
  for (int n = 1; n <= 64; ++n) {
    std::string name = "m" + std::to_string(n) + ".pdb";
    ASSERT_TRUE(dir.exists("parts/" + name)) << name;
    std::string whole = dir.read("whole/" + name);
    std::string part = dir.read("parts/" + name);
    std::vector<std::string> partAtoms = Records(part, "ATOM  ");
    std::vector<std::string> wholeAtoms = Records(whole, "ATOM  ");
    ASSERT_EQ(partAtoms.size(), wholeAtoms.size()) << name;
    for (std::size_t k = 0; k < partAtoms.size(); ++k) {
      ASSERT_EQ(partAtoms[k].substr(0, 30), wholeAtoms[k].substr(0, 30)) << name;
      // Residues read back from a checkpoint get their frames computed again, so a coordinate
      // may round the other way in its last printed digit.
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(std::stod(partAtoms[k].substr(30 + 8 * c, 8)),
                    std::stod(wholeAtoms[k].substr(30 + 8 * c, 8)), 0.0011)
            << name << "\n"
            << partAtoms[k];
    }
    std::vector<std::string> wholeRemarks = RemarkTexts(whole);
    wholeRemarks.erase(std::find(wholeRemarks.begin(), wholeRemarks.end(), "kept"));
    if (n > 30) {
      EXPECT_EQ(RemarkTexts(part), wholeRemarks) << name;
    }
  }
  EXPECT_FALSE(dir.exists("parts/m65.pdb"));
}

// The same for the RNAML document: the models after the checkpoint, already in the file, are
// not there twice, and the restored models follow with their numbers.
TEST_F(ExploreTest, AnInterruptedRnamlSearchRestoredHoldsExactlyTheModelsOfAWholeOne)
{
  MakeTree(8);
  for (bool zipped : {false, true}) {
    const std::string gz = zipped ? ".gz" : "";
    Explore(nullptr, new TslFileRnamlOutput(dir.file("whole.xml"), zipped));
    const std::string parts = dir.file("parts.xml") + gz;
    Explore(nullptr, new ScriptedNode(parts, 20, 30, zipped ? Kind::RnamlZipped : Kind::Rnaml));
    ASSERT_TRUE(fs::exists(StatusFile()));
    fs::rename(StatusFile(), dir.file("saved.stz"));
    ASSERT_EQ(ReadMolecules(parts).at(0)->size(), 30u);

    // A file the output did not write stops the restore and stays as it was.
    dir.write("notes.xml" + gz, "notes\n");
    std::string refused =
        EvalTest::Run(*eval, "restore (\"" + dir.file("saved.stz") + "\" file_rnaml (\"" +
                                 dir.file("notes.xml") + "\"" + (zipped ? " zipped" : "") + "))\n");
    EXPECT_NE(refused.find("is not a model file of this program: it is kept as it is"),
              std::string::npos)
        << refused;
    EXPECT_EQ(refused.find("Restarting exploration"), std::string::npos) << refused;
    EXPECT_EQ(dir.read("notes.xml" + gz), "notes\n");

    TslRestoreStat restore(dir.file("saved.stz"),
                           new TslFileRnamlOutput(dir.file("parts.xml"), zipped));
    Streams resumed = Run(restore);
    EXPECT_NE(resumed.err.find("\n64 structures explored.\n"), std::string::npos) << resumed.err;
    EXPECT_EQ(resumed.err.find("File "), std::string::npos) << resumed.err;
    EXPECT_VALID_RNAML(parts);
    ExpectSameModels(parts, dir.file("whole.xml") + gz, 64);
    if (!zipped) {
      std::string text = dir.read("parts.xml");
      EXPECT_EQ(Count(text, "<model id=\"model"), 64);
      for (int k = 1; k <= 64; ++k)
        EXPECT_EQ(Count(text, "<model id=\"model" + std::to_string(k) + "\">"), 1) << k;
    }
  }
}

// A transform that moves a whole subtree (a place element) moves it again at every structure
// of the subtree; its placement must not drift away from a rotation with every move.
TEST_F(ExploreTest, ASubtreeMovedAtEveryStructureKeepsItsPlace)
{
  MakeTree(60);
  std::vector<Model::model_iterator> r = Residues();
  auto* inner = new CBacktrackFG("inner");
  eval->mFGTable->Append(inner);
  inner->AddLevel(eval->mFGTable->Find("A2"));
  inner->AddLevel(eval->mFGTable->Find("A2 -> A3"));
  CTfoLSet one;
  one.push_back(tfoSet[0]);
  auto* place = new CTransfoFG("A1 -> A2 from inner", r[0], r[1], inner, one);
  eval->mFGTable->Append(place);
  CBacktrackFG top("top");
  top.AddLevel(eval->mFGTable->Find("A1"));
  top.AddLevel(place);
  ::testing::internal::CaptureStderr();
  top.Init();
  top.Reset();
  std::vector<float> first;
  int structures = 0;
  while (top.Next()) {
    std::vector<float> a2;
    for (const CAtom& atom : *r[1])
      for (float v : {atom.x, atom.y, atom.z})
        a2.push_back(v);
    if (first.empty())
      first = a2;
    ASSERT_EQ(a2.size(), first.size());
    for (std::size_t k = 0; k < a2.size(); ++k)
      ASSERT_NEAR(a2[k], first[k], 0.01) << "structure " << structures;
    ++structures;
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(structures, 60);
}

// Models that could not be written fail the search with their count after its end lines: the
// script stops there and its run fails. Each output kind counts what it could not keep.
TEST_F(ExploreTest, ModelsThatCouldNotBeWrittenAreCountedAndFailTheScript)
{
  MakeTree(2);
  // The file of model 2 cannot replace a directory of that name.
  fs::create_directory(dir.file("m2.pdb"));
  const struct {
    std::string mode;
    std::string report; // a failure report of the output
    const char* count;
  } cases[] = {
      {"file_pdb (\"" + dir.file("m%d.pdb") + "\")",
       "File " + dir.file("m2.pdb") + " could not be opened.\n", "1 of the 4"},
      {"file_bin (\"" + dir.file("no/b%d.bin") + "\")",
       "File " + dir.file("no/b3.bin") + " could not be opened.\n", "4 of the 4"},
      {"file_pdb (\"" + dir.file("no/m%d.pdb") + "\" zipped)",
       "File " + dir.file("no/m1.pdb.gz") + " could not be opened.\n", "4 of the 4"},
      {"file_rnaml (\"" + dir.file("no/out.xml") + "\")", "File " + dir.file("no/out.xml") + ": ",
       "4 of the 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    eval->mRemarks.clear();
    dir.write("s.tsl", "explore (root " + c.mode + ")\nremark (\"after\")\n");
    FILE* file = std::fopen(dir.file("s.tsl").c_str(), "r");
    ASSERT_NE(file, nullptr);
    bool failed = false;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
      CRepl shell(file);
      shell.run(*eval);
      failed = shell.failed();
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failed) << err;
    EXPECT_NE(err.find(c.report), std::string::npos) << err;
    std::size_t end = err.find("\n4 structures generated...  Search complete.\n");
    std::size_t count =
        err.find("\n" + std::string(c.count) + " models of this search could not be written.\n");
    EXPECT_NE(end, std::string::npos) << err;
    EXPECT_NE(count, std::string::npos) << err;
    EXPECT_LT(end, count) << err;
    EXPECT_TRUE(eval->mRemarks.empty()) << "the script stopped at the search";
  }
  EXPECT_TRUE(dir.exists("m1.pdb"));
  EXPECT_TRUE(fs::is_directory(dir.file("m2.pdb")));
  EXPECT_TRUE(dir.exists("m4.pdb"));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// The README search over the bundled hairpin, and the first tree the README had, each
// interrupted after a checkpoint and restored: the restored run writes the models of the
// uninterrupted one, to the last digit. The interrupted run is a second search over the same
// tree, so it repeats the first models too. A residue that place moves is placed again and
// again from where the previous structure left it, so the checkpoint keeps every residue's
// atoms and placement as they were rather than have the restore make and place them again; a
// cache whose first pass the earlier search left unfinished starts that pass afresh.
TEST_F(ExploreTest, TheRestoredHairpinSearchWritesTheModelsOfTheWholeOne)
{
  SetPdbDirectories(EXAMPLES_DIR ":" TEST_DATA_DIR "/pdb");
  const struct {
    const char* script;
    int saved, last;
  } cases[] = {
      // From the closing pair: the loop's 3' side through a cache of its structures.
      {EXAMPLES_DIR "/hairpin.tsl", 200, 400},
      // The stem pair by pair, then place (A31 A32 loop).
      {TEST_DATA_DIR "/hairpin/stem-first.tsl", 300, 600},
      // The loop's end through a cache whose first pass ended before the checkpoint: the
      // restored cache replays the models of the uninterrupted one.
      {TEST_DATA_DIR "/hairpin/cache-replayed.tsl", 150, 300},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::string built =
        EvalTest::Run(*eval, "reset\nsource (\"" EXAMPLES_DIR "/hairpin-db.tsl\")\nsource (\"" +
                                 std::string(c.script) + "\")\n");
    ASSERT_NE(eval->mFGTable->Find("hairpin"), nullptr) << built;
    const std::string whole = "whole" + std::to_string(run), parts = "parts" + std::to_string(run);
    ++run;
    fs::create_directory(dir.file(whole));
    fs::create_directory(dir.file(parts));
    auto explore = [&](const std::string& pattern, int saveAfter, int interruptAfter) {
      TslExploreStat statement(new TslFGRefStruc("hairpin", false), nullptr,
                               new ScriptedNode(dir.file(pattern), saveAfter, interruptAfter));
      return Run(statement);
    };
    Streams uninterrupted = explore(whole + "/m%d.pdb", 0, c.last);
    ASSERT_TRUE(dir.exists(whole + "/m" + std::to_string(c.last) + ".pdb")) << uninterrupted.err;
    Streams stopped = explore(parts + "/m%d.pdb", c.saved, c.saved + 1);
    const std::string checkpoint = dir.file("hairpin-" + std::to_string(getpid()) + ".stz");
    ASSERT_TRUE(fs::exists(checkpoint)) << stopped.err;
    fs::rename(checkpoint, dir.file("saved.stz"));
    TslRestoreStat restore(dir.file("saved.stz"),
                           new ScriptedNode(dir.file(parts + "/m%d.pdb"), 0, c.last));
    Streams resumed = Run(restore);
    EXPECT_NE(resumed.err.find(std::to_string(c.saved) + " files were generated before."),
              std::string::npos)
        << resumed.err;
    ASSERT_TRUE(dir.exists(parts + "/m" + std::to_string(c.last) + ".pdb")) << resumed.err;
    EXPECT_FALSE(dir.exists(parts + "/m" + std::to_string(c.last + 1) + ".pdb"));
    // Every atom of the uninterrupted model is there, at the same place to the last digit.
    int differing = 0;
    std::string first;
    for (int n = 1; n <= c.last; ++n) {
      std::string name = "/m" + std::to_string(n) + ".pdb";
      std::map<std::string, std::string> part;
      for (const std::string& line : Records(dir.read(parts + name), "ATOM  "))
        part[line.substr(12, 15)] = line.substr(30, 24);
      std::vector<std::string> atoms = Records(dir.read(whole + name), "ATOM  ");
      ASSERT_GT(atoms.size(), 300u) << name;
      bool same = true;
      for (const std::string& line : atoms) {
        auto p = part.find(line.substr(12, 15));
        ASSERT_NE(p, part.end()) << name << "\n" << line;
        if (p->second != line.substr(30, 24)) {
          same = false;
          if (first.empty())
            first = name + "\n" + line + "\n" + p->second;
        }
      }
      differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0) << first;
  }
}

TEST_F(ExploreTest, SamplingSizesAndTimeLimitsOutOfRangeAreRefused)
{
  MakeTree(2);
  const std::string count =
      ": a count from 0 to 2147483646 labels, or a percentage from 0 to 100, is needed.\n";
  const struct {
    std::string statement;
    std::string message;
  } cases[] = {
      {"residue ( A1 A2 { } -5 )", "Invalid sampling size -5" + count},
      {"residue ( A1 { } 2147483648 )", "Invalid sampling size beyond 2147483646" + count},
      {"residue ( A1 { } 100000000000000000000 )",
       "Invalid sampling size beyond 2147483646" + count},
      {"connect ( A1 A2 { } -5 )", "Invalid sampling size -5" + count},
      {"residue ( A1 { } 100000000000000000000 % )", "Invalid sampling size beyond 100%" + count},
      {"pair ( A1 A3 { } -1 % )", "Invalid sampling size below 0%" + count},
      {"exploreLV ( root time_limit ( -5 min ) )",
       "Invalid time limit of -300 seconds: a search needs a limit of 0 seconds or more.\n"},
      {"exploreLV ( root time_limit ( 1 min -61 sec ) )",
       "Invalid time limit of -1 seconds: a search needs a limit of 0 seconds or more.\n"},
  };
  const std::size_t generators = eval->mFGTable->size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    std::string err = EvalTest::Run(*eval, c.statement + "\nremark (\"not run\")\n");
    EXPECT_EQ(err, c.message);
    EXPECT_TRUE(eval->mRemarks.empty());
    EXPECT_EQ(eval->mFGTable->size(), generators);
  }
}

TEST_F(ExploreTest, RestoreOfAMissingFileIsReportedAfterEmptyingTheEvaluator)
{
  MakeTree(2);
  std::string err = EvalTest::Run(*eval, "restore (\"" + dir.file("none.stz") + "\")\n");
  EXPECT_NE(err.find("Invalid restore file name: " + dir.file("none.stz") + "."), std::string::npos)
      << err;
  EXPECT_EQ(eval->mFGTable->size(), 0u);
  EXPECT_TRUE(eval->mResHolder.empty());
}

TEST_F(ExploreTest, TheModelsOfASearchGoToOneRnamlDocument)
{
  MakeTree(3, false, 2);
  Explore(nullptr, new TslFilePdbOutput(dir.file("m%d.pdb"), false));
  gOut->setThreshold(3);
  Streams plain = Explore(nullptr, new TslFileRnamlOutput(dir.file("out.xml"), false));
  Streams zipped = Explore(nullptr, new TslFileRnamlOutput(dir.file("out.xml"), true));
  gOut->setThreshold(2);
  EXPECT_NE(plain.err.find("Rnaml structures will be saved to file named {" + dir.file("out.xml") +
                           "}\n"),
            std::string::npos)
      << plain.err;
  EXPECT_NE(zipped.err.find("Rnaml structures will be saved to file named {" +
                            dir.file("out.xml.gz") + "}\n"),
            std::string::npos)
      << zipped.err;
  EXPECT_NE(zipped.err.find("\n3 structures generated...  Search complete."), std::string::npos);
  EXPECT_EQ(dir.read("out.xml.gz").substr(0, 2), "\x1f\x8b");

  for (const char* name : {"out.xml", "out.xml.gz"}) {
    EXPECT_VALID_RNAML(dir.file(name));
    auto molecules = ReadMolecules(dir.file(name));
    ASSERT_EQ(molecules.size(), 1u) << name;
    ASSERT_EQ(molecules[0]->size(), 3u) << name;
    // Model k holds the atoms of the k-th PDB file of the same search.
    int k = 0;
    for (const Model* model : *molecules[0]) {
      Model pdb;
      izfPdbstream in(dir.file("m" + std::to_string(++k) + ".pdb").c_str());
      in >> pdb;
      ASSERT_EQ(model->size(), pdb.size());
      auto p = pdb.begin();
      for (const AbstractResidue& r : *model) {
        ASSERT_EQ(static_cast<const CResId&>(r), static_cast<const CResId&>(*p));
        auto a = p->begin();
        for (const CAtom& atom : r) {
          ASSERT_TRUE(a != p->end());
          EXPECT_EQ(atom.GetType(), a->GetType());
          EXPECT_NEAR(atom.x, a->x, 1.1e-3);
          EXPECT_NEAR(atom.y, a->y, 1.1e-3);
          EXPECT_NEAR(atom.z, a->z, 1.1e-3);
          ++a;
        }
        ++p;
      }
    }
  }
}

TEST(SearchReport, ProgressMarksDurationsAndClassTotals)
{
  gOut->setThreshold(3);
  ::testing::internal::CaptureStderr();
  for (unsigned int n = 0; n < 12; ++n) {
    ShowSearchProgress(n);
    ShowSearchMark(n < 3 ? ',' : '.');
  }
  ShowSearchProgress(100);
  ShowSearchDuration(90061);
  ConstraintCounters totals{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ReportConstraintTotals(totals);
  std::string err = ::testing::internal::GetCapturedStderr();
  gOut->setThreshold(2);
  EXPECT_EQ(err, "\n       0 ,,,....... ..\n     100 "
                 "Exploration real duration: 1 days 1 hr 1 min 1 sec (90061 sec)\n\n"
                 "Angle constraint report:\n1 calls  2 failures\n"
                 "Distance constraint report:\n7 calls  8 failures\n"
                 "Clash constraint report:\n3  calls  4 failures\n"
                 "Cycle constraint report:\n5  calls  6 failures\n"
                 "Relation constraint report:\n11  calls  12 failures\n"
                 "Torsion constraint report:\n9  calls  10 failures\n");
}

} // namespace

#ifdef TESSEL_TEST_HOOKS
namespace {

// Starts the built tessel on a script in dir, with a one-second autosave period; its output
// goes to files of capture.
pid_t Launch(const std::string& script, const TempDir& dir, const TempDir& capture)
{
  dir.write("run.tsl", script);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TESSEL_DB", dir.file("db.gz").c_str(), 1);
    setenv("TESSEL_CACHE_DIR", dir.path().c_str(), 1);
    setenv("TESSEL_TEST_STATUS_INTERVAL", "1", 1);
    int out = open(capture.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(capture.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.path().c_str()))
      _exit(126);
    execl(TESSEL_PROGRAM, TESSEL_PROGRAM, "run.tsl", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits (at most a minute) for the file to appear; false when the process ended first.
bool AwaitFile(const std::string& file, pid_t pid)
{
  for (int k = 0; k < 600; ++k) {
    if (fs::exists(file))
      return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return false;
    usleep(100000);
  }
  return false;
}

int Reap(pid_t pid)
{
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string Stz(const TempDir& dir, pid_t pid)
{
  return dir.file("root-" + std::to_string(pid) + ".stz");
}

// Runs the script and interrupts it once its checkpoint exists; its wait status in *status.
// The process id, or -1 when it ended before writing a checkpoint.
pid_t InterruptAtCheckpoint(const std::string& script, const TempDir& dir, const TempDir& capture,
                            int* status)
{
  const pid_t pid = Launch(script, dir, capture);
  if (!AwaitFile(Stz(dir, pid), pid))
    return -1;
  kill(pid, SIGINT);
  *status = Reap(pid);
  return pid;
}

} // namespace

TEST_F(ExploreTest, TheProgramInterruptedOrKilledResumesFromItsLastCheckpoint)
{
  MakeTree(20, false, 4);
  fs::create_directory(dir.file("whole"));
  fs::create_directory(dir.file("parts"));
  Explore(nullptr, new TslFilePdbOutput(dir.file("whole/m%d.pdb"), false));
  // The search of the program starts from a checkpoint after its first model.
  Explore(nullptr, new ScriptedNode(dir.file("parts/m%d.pdb"), 1, 2));
  fs::rename(StatusFile(), dir.file("start.stz"));
  const std::string output = " file_pdb (\"parts/m%d.pdb\"))\n";

  // SIGINT once a checkpoint exists: the search stops and keeps it.
  TempDir first;
  int status = 0;
  const pid_t interrupted =
      InterruptAtCheckpoint("restore (\"start.stz\"" + output, dir, first, &status);
  ASSERT_GT(interrupted, 0) << first.read("stderr");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string err = first.read("stderr");
  EXPECT_NE(err.find(" structures explored.\nThe search was stop with an interrupt signal...\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Angle constraint report:"), std::string::npos);
  ASSERT_TRUE(fs::exists(Stz(dir, interrupted))) << "the checkpoint stays for restore";
  EXPECT_TRUE(dir.exists("start.stz")) << "the restored file stays";

  // kill -9 of the next run leaves its last checkpoint whole.
  TempDir second;
  pid_t killed = Launch("restore (\"" + Stz(dir, interrupted) + "\"" + output, dir, second);
  ASSERT_TRUE(AwaitFile(Stz(dir, killed), killed)) << second.read("stderr");
  kill(killed, SIGKILL);
  Reap(killed);

  TempDir last;
  pid_t finishing = Launch("restore (\"" + Stz(dir, killed) + "\"" + output, dir, last);
  status = Reap(finishing);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  err = last.read("stderr");
  std::size_t before = err.find(" files were generated before.");
  ASSERT_NE(before, std::string::npos) << err;
  unsigned long saved = std::stoul(err.substr(err.rfind('\n', before) + 1));
  EXPECT_GT(saved, 1u);
  EXPECT_EQ(Count(err, ","), static_cast<int>(saved)) << "one comma per saved model";
  EXPECT_NE(err.find("\n8000 structures explored.\n\n\n" + std::to_string(8000 - saved) +
                     " structures generated...  The search was complete.\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(Stz(dir, finishing))) << "a complete search removes its own file";
  EXPECT_TRUE(fs::exists(Stz(dir, killed)));

  // The runs together wrote the models of the whole search: none missing, none more.
  for (int n = 1; n <= 8000; ++n) {
    std::string name = "m" + std::to_string(n) + ".pdb";
    ASSERT_TRUE(dir.exists("parts/" + name)) << name;
    std::vector<std::string> part = Records(dir.read("parts/" + name), "ATOM  ");
    std::vector<std::string> whole = Records(dir.read("whole/" + name), "ATOM  ");
    ASSERT_EQ(part.size(), whole.size()) << name;
    for (std::size_t k = 0; k < part.size(); ++k)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(std::stod(part[k].substr(30 + 8 * c, 8)),
                    std::stod(whole[k].substr(30 + 8 * c, 8)), 0.0011)
            << name << "\n"
            << part[k];
  }
  EXPECT_FALSE(dir.exists("parts/m8001.pdb"));
}

TEST_F(ExploreTest, TheProgramKilledWhileWritingRnamlLeavesAValidDocument)
{
  MakeTree(20, false, 4);
  Explore(nullptr, new ScriptedNode(dir.file("m%d.pdb"), 1, 2));
  fs::rename(StatusFile(), dir.file("start.stz"));
  const std::string out = dir.file("out.xml");
  for (int delay : {0, 30, 150, 400}) {
    std::remove(out.c_str());
    TempDir capture;
    pid_t pid = Launch("restore (\"start.stz\" file_rnaml (\"out.xml\"))\n", dir, capture);
    ASSERT_TRUE(AwaitFile(out, pid)) << capture.read("stderr");
    usleep(static_cast<useconds_t>(delay) * 1000);
    kill(pid, SIGKILL);
    Reap(pid);
    auto molecules = ReadMolecules(out);
    ASSERT_EQ(molecules.size(), 1u) << "killed " << delay << " ms after the first model";
    ASSERT_GE(molecules[0]->size(), 1u);
    EXPECT_EQ(molecules[0]->front()->size(), 4u);
    EXPECT_VALID_RNAML(out);
  }
}
// The program interrupted while it writes an RNAML document, then restored: the document holds
// the models of an uninterrupted search, plain and gzip.
TEST_F(ExploreTest, TheProgramInterruptedWhileWritingRnamlResumesItsDocument)
{
  MakeTree(8, false, 4);
  for (bool zipped : {false, true}) {
    const std::string gz = zipped ? ".gz" : "";
    const std::string mode =
        std::string(" file_rnaml (\"out.xml\"") + (zipped ? " zipped" : "") + "))\n";
    Explore(nullptr, new TslFileRnamlOutput(dir.file("whole.xml"), zipped));
    // The search of the program starts from a checkpoint after its first model.
    Explore(nullptr, new ScriptedNode(dir.file("out.xml") + gz, 1, 2,
                                      zipped ? Kind::RnamlZipped : Kind::Rnaml));
    fs::rename(StatusFile(), dir.file("start.stz"));

    TempDir first;
    int status = 0;
    const pid_t interrupted =
        InterruptAtCheckpoint("restore (\"start.stz\"" + mode, dir, first, &status);
    ASSERT_GT(interrupted, 0) << first.read("stderr");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_NE(first.read("stderr").find("The search was stop with an interrupt signal..."),
              std::string::npos)
        << first.read("stderr");

    TempDir last;
    pid_t finishing = Launch("restore (\"" + Stz(dir, interrupted) + "\"" + mode, dir, last);
    status = Reap(finishing);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string err = last.read("stderr");
    EXPECT_NE(err.find("\n512 structures explored.\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("File "), std::string::npos) << err;
    ExpectSameModels(dir.file("out.xml") + gz, dir.file("whole.xml") + gz, 512);
    EXPECT_VALID_RNAML(dir.file("out.xml") + gz);
  }
}
#endif
