// RNAML model files: the document on disk after every model (plain across many pages, and
// gzip at its autosave period and at the end), processes killed while writing, a file that
// cannot be made at first, the RNAML input of several molecules, and the mode visits.
#include "EvalFixture.h"
#include "EvalStatements.h"
#include "GeneratorTree.h"
#include "RnamlCheck.h"

#include "tesseleval/CEvalVisitor.h"
#include "tesseleval/InputObject.h"
#include "tesseleval/OutputObject.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselscript/TslModes.h"

#include "rnamlmol/RnamlWriter.h"

#include "molbase/CAtom.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/zfstream.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <iterator>

using namespace evaltest;

namespace {

// Writes of the process so far, the one before which it kills itself and the one that fails
// as on a full disk (0: none).
int gWrites = 0;
int gKillBefore = 0;
int gFailAt = 0;

} // namespace

// The file output's writes pass here, so that a child can die between any two of them.
extern "C" ssize_t pwrite(int fd, const void* data, size_t length, off_t offset)
{
  using Real = ssize_t (*)(int, const void*, size_t, off_t);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pwrite"));
  if (++gWrites == gKillBefore)
    raise(SIGKILL);
  if (gWrites == gFailAt) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, data, length, offset);
}

namespace {

// The wait status of a child that runs write with its writes counted from 0 and dies before
// the n-th one (it exits 0 when write makes fewer); -1 when no child could be started.
template <class Write> int KilledBeforeWrite(int n, const Write& write)
{
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    gWrites = 0;
    gKillBefore = n;
    write();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Residues 1-5 of 1EHZ moved k ångströms along x: a model told apart from the others.
Model Shifted(int k, const std::vector<int>& numbers = {1, 2, 3, 4, 5})
{
  std::map<int, fragments::Shift> shifts;
  for (int n : numbers)
    shifts[n] = fragments::Shift{1000L * k, 0, 0};
  std::istringstream text(fragments::residues(numbers, shifts));
  iPdbstream in(text.rdbuf());
  Model model;
  in >> model;
  return model;
}

// The first atom's x of the model's first residue.
float FirstX(const Model& model)
{
  return model.front()->begin()->x;
}

void ExpectModels(const std::string& file, int count, const std::vector<int>& numbers = {})
{
  auto molecules = ReadMolecules(file);
  ASSERT_EQ(molecules.size(), 1u) << file;
  ASSERT_EQ(static_cast<int>(molecules[0]->size()), count) << file;
  int k = 0;
  Model reference = Shifted(0);
  for (const Model* model : *molecules[0]) {
    ASSERT_EQ(model->size(), 5u);
    int shift = numbers.empty() ? k + 1 : numbers[k];
    EXPECT_NEAR(FirstX(*model), FirstX(reference) + shift, 1e-3) << "model " << k + 1;
    ++k;
  }
}

class RnamlOutputTest : public EvalTest {
protected:
  void TearDown() override
  {
    gStatusInterval = 1800;
    EvalTest::TearDown();
  }
};

TEST_F(RnamlOutputTest, EveryModelLeavesOneValidDocumentOverManyPages)
{
  const std::string file = dir.file("out.xml");
  std::unique_ptr<FileRnamlOutput> out(new FileRnamlOutput(file.c_str(), false));
  for (int k = 1; k <= 40; ++k) {
    out->write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(k), k);
    EXPECT_EQ(out->GetSavedCount(), k);
    ExpectModels(file, k);
    if (k == 1 || k == 7 || k == 40)
      EXPECT_VALID_RNAML(file);
  }
  std::string text = dir.read("out.xml");
  EXPECT_GT(text.size(), 40u * 4096u) << "the models span many pages";
  EXPECT_EQ(Count(text, "<molecule "), 1);
  EXPECT_EQ(Count(text, "<model id=\"model"), 40);
  EXPECT_NE(text.find("<model id=\"model40\">"), std::string::npos);
  // Linear: each byte of a model goes to the file about once.
  EXPECT_LT(out->GetBytesWritten(), 2 * text.size());
  out.reset();
  ExpectModels(file, 40);
}

// A child writes models without end; killed at several moments, it leaves a whole document.
TEST_F(RnamlOutputTest, AProcessKilledWhileWritingLeavesTheLastWholeDocument)
{
  for (bool zipped : {false, true}) {
    const std::string file = dir.file(zipped ? "killed.xml.gz" : "killed.xml");
    for (int delay : {0, 1, 3, 8, 20, 45, 90}) {
      std::remove(file.c_str());
      std::fflush(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        gStatusInterval = 0; // the gzip file rewritten at every model
        FileRnamlOutput out(file.c_str(), zipped);
        for (int k = 1;; ++k)
          out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(k % 50), k);
      }
      // The first document, however long the loaded machine takes to write it.
      for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
           !fs::exists(file) && std::chrono::steady_clock::now() < until;)
        usleep(1000);
      usleep(static_cast<useconds_t>(delay) * 1000);
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      ASSERT_TRUE(fs::exists(file)) << "no document within a minute";
      auto molecules = ReadMolecules(file);
      ASSERT_EQ(molecules.size(), 1u) << (zipped ? "gzip" : "plain") << " after " << delay << " ms";
      EXPECT_GE(molecules[0]->size(), 1u);
      EXPECT_VALID_RNAML(file);
    }
  }
}

// Three models of several pages each, written by a child killed before its n-th write, for
// every n: the file is missing (nothing committed yet) or a valid document of no fewer models
// than at the n-1-th.
TEST_F(RnamlOutputTest, KilledBeforeAnyOfItsWritesTheFileHoldsTheLastWholeDocument)
{
  const std::string file = dir.file("steps.xml");
  auto writeThree = [&] {
    FileRnamlOutput out(file.c_str(), false);
    for (int k = 1; k <= 3; ++k)
      out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(k), k);
  };
  gWrites = 0;
  writeThree();
  const int total = gWrites;
  ASSERT_GT(total, 10) << "the models span pages";
  std::size_t before = 0;
  for (int n = 1; n <= total + 1; ++n) {
    std::remove(file.c_str());
    const int status = KilledBeforeWrite(n, writeThree);
    ASSERT_GE(status, 0);
    ASSERT_EQ(WIFSIGNALED(status), n <= total) << n;
    if (!fs::exists(file)) {
      EXPECT_EQ(before, 0u) << "a committed document went away before write " << n;
      continue;
    }
    auto molecules = ReadMolecules(file);
    ASSERT_EQ(molecules.size(), 1u) << "killed before write " << n << " of " << total;
    EXPECT_GE(molecules[0]->size(), before) << n;
    before = molecules[0]->size();
    if (n % 4 == 0 || n > total)
      EXPECT_VALID_RNAML(file);
  }
  EXPECT_EQ(before, 3u);
  ExpectModels(file, 3);
}

// A write that fails leaves the document as it was; the next model rebuilds the file with
// every model.
TEST_F(RnamlOutputTest, AFailedWriteKeepsItsModelForTheNextOne)
{
  const std::string file = dir.file("full.xml");
  FileRnamlOutput out(file.c_str(), false);
  out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(1), 1);
  gWrites = 0;
  gFailAt = 3;
  ::testing::internal::CaptureStderr();
  out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(2), 2);
  std::string err = ::testing::internal::GetCapturedStderr();
  gFailAt = 0;
  EXPECT_EQ(err, "File " + file + ": No space left on device\n");
  EXPECT_EQ(out.GetSavedCount(), 1);
  ExpectModels(file, 1);
  EXPECT_VALID_RNAML(file);
  out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(3), 3);
  EXPECT_EQ(out.GetSavedCount(), 3);
  ExpectModels(file, 3);
  out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(4), 4);
  ExpectModels(file, 4);
  EXPECT_VALID_RNAML(file);
}

TEST_F(RnamlOutputTest, AGzipFileIsRewrittenOncePerAutosavePeriodAndAtTheEnd)
{
  gStatusInterval = 3600;
  const std::string file = dir.file("out.xml.gz");
  std::unique_ptr<FileRnamlOutput> out(new FileRnamlOutput(file.c_str(), true));
  out->write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(1), 1);
  ExpectModels(file, 1);
  out->write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(2), 2);
  out->write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(3), 3);
  EXPECT_EQ(out->GetModelCount(), 3);
  EXPECT_EQ(out->GetSavedCount(), 1);
  ExpectModels(file, 1);
  out.reset();
  EXPECT_EQ(dir.read("out.xml.gz").substr(0, 2), "\x1f\x8b");
  ExpectModels(file, 3);
  EXPECT_VALID_RNAML(file);

  // A period of 0 rewrites at every model.
  gStatusInterval = 0;
  out.reset(new FileRnamlOutput(file.c_str(), true));
  out->write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(4), 1);
  out->write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(5), 2);
  ExpectModels(file, 2, {4, 5});
}

TEST_F(RnamlOutputTest, AFileThatCannotBeMadeKeepsItsModelsForTheNextAttempt)
{
  for (bool zipped : {false, true}) {
    gStatusInterval = 0;
    const std::string sub = dir.file(zipped ? "later-gz" : "later");
    const std::string file = sub + (zipped ? "/out.xml.gz" : "/out.xml");
    FileRnamlOutput out(file.c_str(), zipped);
    ::testing::internal::CaptureStderr();
    out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(1), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "File " + file + ": No such file or directory\n");
    EXPECT_EQ(out.GetSavedCount(), 0);
    fs::create_directory(sub);
    out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(2), 2);
    out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(3), 3);
    EXPECT_EQ(out.GetSavedCount(), 3);
    ExpectModels(file, 3);
  }
}

// The document's text, unzipped when it is a gzip file.
std::string Unzipped(const std::string& file)
{
  zfstreambuf buffer;
  std::istream in(buffer.open(file.c_str(), std::ios::in, 0));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteModels(const std::string& file, bool zipped, const std::vector<int>& shifts,
                 unsigned int resumeAfter = 0, bool resume = false)
{
  FileRnamlOutput out(file.c_str(), zipped);
  if (resume)
    out.Resume(resumeAfter);
  for (int k : shifts)
    out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(k), k);
}

// The model names of the document in order.
std::vector<int> ModelNumbers(const std::string& file)
{
  std::vector<int> numbers;
  std::string text = Unzipped(file);
  const std::string mark = "<model id=\"model";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
    numbers.push_back(std::atoi(text.c_str() + at + mark.size()));
  return numbers;
}

// A restored search resumes after the checkpoint: the models up to it stay, the later ones go
// (the search writes them again) and the new ones are numbered on, again after a second resume.
TEST_F(RnamlOutputTest, AResumedOutputContinuesItsDocumentAfterTheCheckpoint)
{
  for (bool zipped : {false, true}) {
    gStatusInterval = 3600;
    const std::string file = dir.file(zipped ? "go.xml.gz" : "go.xml");
    WriteModels(file, zipped, {1, 2, 3, 4, 5});
    {
      FileRnamlOutput out(file.c_str(), zipped);
      ::testing::internal::CaptureStderr();
      out.Resume(3);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      ExpectModels(file, 5);
      out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(14), 4);
      ExpectModels(file, 4, {1, 2, 3, 14});
      out.write(static_cast<CFragGen*>(nullptr), nullptr, Shifted(15), 5);
      if (!zipped)
        ExpectModels(file, 5, {1, 2, 3, 14, 15});
    }
    WriteModels(file, zipped, {16}, 5, true);
    ExpectModels(file, 6, {1, 2, 3, 14, 15, 16});
    EXPECT_EQ(ModelNumbers(file), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_VALID_RNAML(file);

    // A checkpoint before the first model keeps none.
    WriteModels(file, zipped, {7}, 0, true);
    ExpectModels(file, 1, {7});
    EXPECT_VALID_RNAML(file);
  }
}

// A file without some of the models written before the checkpoint (missing, or a gzip file of
// a run killed between its rewrites): the document goes on, the numbers skip the lost models.
TEST_F(RnamlOutputTest, AResumedFileThatLacksModelsSaysSoAndNumbersOn)
{
  for (bool zipped : {false, true}) {
    const std::string file = dir.file(zipped ? "gap.xml.gz" : "gap.xml");
    WriteModels(file, zipped, {1, 2});
    ::testing::internal::CaptureStderr();
    WriteModels(file, zipped, {5}, 4, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "File " + file + ": 2 of the 4 models written before are missing\n");
    ExpectModels(file, 3, {1, 2, 5});
    EXPECT_EQ(ModelNumbers(file), (std::vector<int>{1, 2, 5}));

    std::remove(file.c_str());
    ::testing::internal::CaptureStderr();
    WriteModels(file, zipped, {4}, 3, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "File " + file + ": 3 of the 3 models written before are missing\n");
    EXPECT_EQ(ModelNumbers(file), std::vector<int>{4});
    EXPECT_VALID_RNAML(file);
  }
}

// A resumed run killed before any of its writes leaves the document of the earlier run or
// the continued one, never a mix.
TEST_F(RnamlOutputTest, AResumedRunKilledBeforeAnyOfItsWritesLeavesAWholeDocument)
{
  const std::string file = dir.file("again.xml");
  WriteModels(file, false, {1, 2, 3, 4, 5});
  const std::string earlier = dir.read("again.xml");
  gWrites = 0;
  WriteModels(file, false, {14, 15}, 3, true);
  const int total = gWrites;
  ExpectModels(file, 5, {1, 2, 3, 14, 15});
  for (int n = 1; n <= total; ++n) {
    dir.write("again.xml", earlier);
    const int status = KilledBeforeWrite(n, [&] { WriteModels(file, false, {14, 15}, 3, true); });
    ASSERT_GE(status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << n;
    auto molecules = ReadMolecules(file);
    ASSERT_EQ(molecules.size(), 1u) << "killed before write " << n << " of " << total;
    std::vector<int> shifts;
    Model reference = Shifted(0);
    for (const Model* model : *molecules[0])
      shifts.push_back(static_cast<int>(std::lround(FirstX(*model) - FirstX(reference))));
    EXPECT_TRUE(shifts == (std::vector<int>{1, 2, 3, 4, 5}) ||
                shifts == (std::vector<int>{1, 2, 3, 14}))
        << "killed before write " << n;
    if (n % 3 == 0)
      EXPECT_VALID_RNAML(file);
  }
}

// Two molecules of two models each, in one document.
std::string TwoMolecules(const TempDir& dir, const std::vector<int>& numbers = {1, 2, 3, 4, 5})
{
  std::string docs[2];
  for (int m = 0; m < 2; ++m) {
    Molecule molecule;
    molecule.push_back(new Model(Shifted(2 * m + 1, numbers)));
    molecule.push_back(new Model(Shifted(2 * m + 2, numbers)));
    const std::string name = dir.file("one" + std::to_string(m) + ".xml");
    {
      RnamlWriter writer(name.c_str());
      writer.write(molecule);
    }
    docs[m] = dir.read("one" + std::to_string(m) + ".xml");
  }
  std::size_t from = docs[1].find("<molecule ");
  std::size_t to = docs[1].rfind("</rnaml>");
  std::string second = docs[1].substr(from, to - from);
  // Ids are unique in a document.
  second.replace(second.find("molecule1"), 9, "molecule2");
  second.replace(second.find("\"model1\""), 8, "\"model3\"");
  second.replace(second.find("\"model2\""), 8, "\"model4\"");
  std::string text = docs[0];
  text.insert(text.rfind("</rnaml>"), second);
  dir.write("two.xml", text);
  return dir.file("two.xml");
}

// Anything but a document this output wrote is kept as it is, and the restore stops.
TEST_F(RnamlOutputTest, AResumedOutputRefusesAFileItDidNotWrite)
{
  WriteModels(dir.file("ours.xml"), false, {1, 2});
  WriteModels(dir.file("ours.xml.gz"), true, {1, 2});
  const std::string ours = dir.read("ours.xml");
  // The models' ids must rise: the same id twice, or a later model numbered below an earlier.
  auto renumbered = [&](const std::string& from, const std::string& to) {
    std::string text = ours;
    std::size_t at = text.find("<model id=\"" + from + "\"");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
      text.replace(at, from.size() + 11, "<model id=\"" + to + "\"");
    return text;
  };
  {
    Molecule one;
    one.push_back(new Model(Shifted(1)));
    RnamlWriter(dir.file("writer.xml").c_str()).write(one);
  }
  struct Case {
    const char* name;
    std::string text;
    bool zipped;
  } cases[] = {
      {"notes.xml", "some notes\n", false},
      {"model.pdb", fragments::residues({1, 2}), false},
      {"empty.xml", "", false},
      {"writer.xml", dir.read("writer.xml"), false},
      {"two.xml", dir.read(TwoMolecules(dir).substr(dir.path().size() + 1)), false},
      {"cut.xml", ours.substr(0, ours.size() / 2), false},
      {"open.xml", ours.substr(0, ours.size() - 2), false},
      {"ours-in-gz.xml.gz", ours, true},
      {"gz-as-plain.xml", dir.read("ours.xml.gz"), false},
      {"same-id.xml", renumbered("model2", "model1"), false},
      {"falling-ids.xml", renumbered("model1", "model3"), false},
  };
  for (const Case& c : cases) {
    dir.write(c.name, c.text);
    const std::string file = dir.file(c.name);
    FileRnamlOutput out(file.c_str(), c.zipped);
    try {
      out.Resume(1);
      ADD_FAILURE() << c.name << " was taken";
    } catch (CLibException& e) {
      EXPECT_EQ(std::string(e.GetMessage()),
                "File " + file +
                    " is not a model file of this program: it is kept as it is (remove it, or "
                    "restore into another file).")
          << c.name;
    }
    EXPECT_EQ(dir.read(c.name), c.text) << c.name;
  }
}

TEST(RnamlInput, EveryModelOfEveryMoleculeInDocumentOrderThenNull)
{
  TempDir dir;
  const std::string two = TwoMolecules(dir);
  EXPECT_VALID_RNAML(two);
  FileRnamlInput input(two.c_str());
  EXPECT_STREQ(input.GetCurrentName(), two.c_str());
  Model reference = Shifted(0);
  for (int k = 1; k <= 4; ++k) {
    std::unique_ptr<Model> model(input.read());
    ASSERT_NE(model, nullptr) << k;
    ASSERT_EQ(model->size(), 5u);
    EXPECT_NEAR(FirstX(*model), FirstX(reference) + k, 1e-3) << k;
  }
  EXPECT_EQ(input.read(), nullptr);
  EXPECT_EQ(input.read(), nullptr);

  // A file that is missing or holds no RNAML document gives nothing.
  dir.write("model.pdb", fragments::residues({1, 2}));
  for (const std::string& name : {dir.file("missing.xml"), dir.file("model.pdb")}) {
    ::testing::internal::CaptureStderr();
    FileRnamlInput none(name.c_str());
    EXPECT_EQ(none.read(), nullptr) << name;
    ::testing::internal::GetCapturedStderr();
  }
}

TEST_F(StatementTest, ALibraryReadsEveryModelOfAnRnamlFile)
{
  const std::string two = TwoMolecules(dir, {1, 2, 3});
  gOut->setThreshold(3);
  std::string err = Run("lib = library (file_rnaml (\"" + two + "\"))\n");
  EXPECT_NE(err.find("Reading library files: " + two + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\n4 library models read.\n"), std::string::npos) << err;

  err = Run("none = library (file_rnaml (\"" + dir.file("none.xml") + "\"))\n");
  EXPECT_NE(err.find("File " + dir.file("none.xml") + " not found."), std::string::npos) << err;
}

TEST_F(RnamlOutputTest, TheVisitsMakeTheObjectsAndAnnounceTheOutputFile)
{
  CEvalVisitor eval;
  gOut->setThreshold(3);
  for (bool zipped : {false, true}) {
    TslFileRnamlOutput node("out.xml", zipped);
    ::testing::internal::CaptureStderr();
    node.accept(eval);
    std::string err = ::testing::internal::GetCapturedStderr();
    const char* path = zipped ? "out.xml.gz" : "out.xml";
    EXPECT_EQ(err, std::string("Rnaml structures will be saved to file named {") + path + "}\n");
    auto* out = dynamic_cast<FileRnamlOutput*>(eval.mOutput);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->GetPath(), path);
    EXPECT_EQ(out->IsZipped(), zipped);
  }
  TslFileRnamlInput input("lib.xml");
  ::testing::internal::CaptureStderr();
  input.accept(eval);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto* in = dynamic_cast<FileRnamlInput*>(eval.mInput);
  ASSERT_NE(in, nullptr);
  EXPECT_STREQ(in->GetCurrentName(), "lib.xml");
}

} // namespace
