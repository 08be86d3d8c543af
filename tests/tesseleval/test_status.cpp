// The status manager: the alarm, autosave and renice rules, interrupts, checkpoint files written
// whole and read back, and damaged or unreadable ones refused without leaving anything behind.
#include "EvalFixture.h"
#include "GeneratorTree.h"

#include "tesseldb/CDatabase.h"
#include "tesselgen/CAngleCst.h"
#include "tesselgen/CClashCst.h"
#include "tesselgen/CCycleCst.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/CTorsionCst.h"
#include "tesselgen/ConstraintCounters.h"
#include "tesselgen/ModelFilterStrategy.h"
#include "tesselgen/RelationCst.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/zfstream.h"

#include <sys/resource.h>

#include <functional>

using namespace evaltest;

namespace {

// Runs body in a child process (the alarm, the handlers and the priority then stay the child's)
// and returns what it reported.
std::string InChild(const std::function<std::string()>& body)
{
  // The child writes its report into pipefd[1] and the parent collects it from pipefd[0]; each
  // side closes the end it does not use.
  int pipefd[2];
  if (pipe(pipefd) != 0)
    return "no pipe";
  // Text still buffered here would be copied into the child by fork and could then be printed
  // twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "exception";
    }
    // The child leaves through _exit, so it never returns into the test runner and runs no exit
    // handlers or static destructors of the parent's copy.
    if (write(pipefd[1], report.data(), report.size()) < 0)
      _exit(2);
    _exit(0);
  }
  // The parent has to give up its own write end first: while it is open, read never sees the end
  // of the data and the loop below would hang.
  close(pipefd[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = read(pipefd[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  close(pipefd[0]);
  int status = 0;
  // Waiting comes after reading, because a child blocked on a full pipe would never exit. The exit
  // status is not used; a child that dies early shows as an empty or short report.
  waitpid(pid, &status, 0);
  return report;
}

// The flags, the priority (as given, or "kept" when it did not change) and whether an alarm runs.
std::string State(int initialPriority)
{
  // The time left on an alarm can only be learned by cancelling it: alarm(0) returns the remaining
  // seconds, or 0 when none was pending. A pending one is then set again with the same remainder.
  unsigned int left = alarm(0);
  if (left > 0)
    alarm(left);
  int priority = getpriority(PRIO_PROCESS, 0);
  return "elapsed " + std::to_string(gElapsed) + " due " + std::to_string(gSaveDue) + " reniced " +
         std::to_string(gReniced) + " priority " +
         (priority == initialPriority ? std::string("kept") : std::to_string(priority)) +
         " alarm " + (left > 0 ? "on" : "off");
}

TEST(StatusSignals, AlarmsMakeCheckpointsDueAndLowerThePriorityOnce)
{
  // Each alarm adds the interval of 1800 seconds, so three give 5400, the first count at which the
  // priority is expected to drop; two, at 3600, leave it. The due mark is a flag and not a count:
  // it is still 1 after five alarms. The alarm should go on only while a checkpoint or a priority
  // change is still to come.
  const struct {
    bool autosave, renice;
    int alarms;
    const char* expected;
  } cases[] = {
      // 45 minutes: one checkpoint due (at 30), the priority unchanged.
      {true, true, 1, "elapsed 1800 due 1 reniced 0 priority kept alarm on"},
      // 90 minutes: the priority becomes 19, and stays so.
      {true, true, 3, "elapsed 5400 due 1 reniced 1 priority 19 alarm on"},
      {true, true, 5, "elapsed 9000 due 1 reniced 1 priority 19 alarm on"},
      // Autosave off: no checkpoints, the priority still drops, then the alarm stops.
      {false, true, 2, "elapsed 3600 due 0 reniced 0 priority kept alarm on"},
      {false, true, 3, "elapsed 5400 due 0 reniced 1 priority 19 alarm off"},
      {false, false, 1, "elapsed 1800 due 0 reniced 0 priority kept alarm off"},
  };
  for (const auto& c : cases) {
    // A child for each case gives every case the same starting counters, and keeps the lowered
    // priority, which an ordinary process may not raise again, out of the test process.
    std::string report = InChild([&] {
      int initial = getpriority(PRIO_PROCESS, 0);
      gAutosave = c.autosave;
      gRenice = c.renice;
      gStatusInterval = 1800;
      for (int k = 0; k < c.alarms; ++k) {
        // A real SIGALRM leaves nothing pending, so "alarm on" in the report must come from the
        // handler setting a new one. Without this line the alarm set by the second call would
        // still run in the case that expects "off" after three.
        alarm(0); // the alarm that fired
        // Calling the handler directly spares the test the half hour between real alarms.
        CStatusMgr::OnSignal(SIGALRM);
      }
      return State(initial);
    });
    EXPECT_EQ(report, c.expected) << c.autosave << c.renice << " x" << c.alarms;
  }
}

TEST(StatusSignals, InterruptsAreHeldUntilTheNextStatusCheck)
{
  std::string report = InChild([] {
    CResHolder holder;
    CBacktrackFG root("tree");
    ModelFilterStrategy* filter = nullptr;
    unsigned int count = 0;
    gStatusInterval = 1800;
    gAutosave = 0;
    gRenice = 0;
    // The manager has to exist before the signals are raised, since the default action of SIGTERM
    // and SIGALRM would end the child.
    CStatusMgr mgr(&root, &holder, &filter, &count);
    std::string r;
    // Delivered for real: the handlers stand, and the process goes on.
    raise(SIGTERM);
    // The alarm is counted at once, inside the handler, while the SIGTERM before it only shows
    // when CheckStatus throws.
    raise(SIGALRM);
    r += "elapsed " + std::to_string(gElapsed);
    try {
      CStatusMgr::CheckStatus();
      r += " no interrupt";
    } catch (CInterruptException&) {
      r += " interrupted";
    }
    // The interrupt was used up by the throw above, so this check must pass quietly. If it threw
    // again, the exception would leave the body and the report would be just "exception".
    CStatusMgr::CheckStatus();
    raise(SIGINT);
    try {
      CStatusMgr::CheckStatus();
    } catch (CInterruptException&) {
      r += " again";
    }
    return r;
  });
  EXPECT_EQ(report, "elapsed 1800 interrupted again");
}

// Each test here works with a manager of the test process: the handlers and the alarm are put
// back afterwards.
class StatusFiles : public GeneratorTree {
protected:
  // These globals are set before a test builds its manager, which takes the directory and the
  // autosave setting from them.
  void SetUp() override
  {
    GeneratorTree::SetUp();
    SetCacheDir(dir.path().c_str());
    gAutosave = 1;
    gSaveDue = 0;
    gInterrupted = 0;
  }
  void TearDown() override
  {
    // The alarm is cancelled before the handlers go: a SIGALRM arriving under SIG_DFL would end
    // the whole test process.
    alarm(0);
    for (int signal : {SIGINT, SIGTERM, SIGALRM})
      std::signal(signal, SIG_DFL);
    gAutosave = 0;
    gSaveDue = 0;
    gInterrupted = 0;
    SetCacheDir("");
  }

  // The bytes that a generator writes for itself and what lies below it, collected in memory so
  // that two trees can be compared without a file.
  static std::string Record(const CFragGen& g)
  {
    std::ostringstream bytes;
    oBinstream os(bytes.rdbuf());
    g.Write(os);
    return bytes.str();
  }

  // What body wrote on standard error; an exception passes once the capture has ended.
  static std::string Quiet(const std::function<void()>& body)
  {
    ::testing::internal::CaptureStderr();
    // googletest allows one capture of standard error at a time, so it must be ended on the
    // failing path too. The bare throw keeps the exception's type, which the callers test for.
    try {
      body();
    } catch (...) {
      ::testing::internal::GetCapturedStderr();
      throw;
    }
    return ::testing::internal::GetCapturedStderr();
  }

  TempDir dir;
  // Managers are given the address of this pointer, so a test chooses the filter to be saved by
  // assigning it; null means a search without one.
  ModelFilterStrategy* filter = nullptr;
  // The tree makes one structure, which the search counted.
  unsigned int count = 1;
};

TEST_F(StatusFiles, ACheckpointIsWrittenWholeAndRestoredToTheSameSearch)
{
  std::unique_ptr<CStatusMgr> mgr;
  std::string announced =
      Quiet([&] { mgr.reset(new CStatusMgr(&root, &holder, &filter, &count)); });
  std::string file = dir.file("root-" + std::to_string(getpid()) + ".stz");
  EXPECT_EQ(mgr->GetStatusFile(), file);
  EXPECT_EQ(announced, "Autosaving progress in " + file + ".\n");
  EXPECT_FALSE(fs::exists(file)) << "no checkpoint before the first alarm";

  // Stands in for the alarm: the flag alone makes the next CheckStatus save, and the save clears
  // it.
  gSaveDue = 1;
  CStatusMgr::CheckStatus();
  EXPECT_EQ(gSaveDue, 0);
  EXPECT_TRUE(fs::exists(file));
  // The checkpoint is written under the name with "~" and then renamed, so a leftover here would
  // mean that the rename did not happen.
  EXPECT_FALSE(fs::exists(file + "~"));

  CResHolder again;
  // A pointer that is not null and never followed. It must be overwritten with null by Restore,
  // which shows that the absence of a filter is restored as well.
  ModelFilterStrategy* restoredFilter = reinterpret_cast<ModelFilterStrategy*>(&again);
  unsigned int restoredCount = 0;
  // Without a root of its own, this manager takes the tree from the file; the residues, the filter
  // and the count arrive through the addresses passed here.
  CStatusMgr restore(nullptr, &again, &restoredFilter, &restoredCount);
  std::string told = Quiet([&] { restore.Restore(file.c_str()); });
  EXPECT_NE(told.find("\nRestore file " + file +
                      " created with:\ntessel version 3.3.2 using "
                      "database 3.12." +
                      std::to_string(gDatabasePatch) + ".\n1 files were generated before.\n\n"),
            std::string::npos)
      << told;
  EXPECT_EQ(restore.GetRestoredCount(), 1u);
  EXPECT_EQ(restoredFilter, nullptr);
  ASSERT_EQ(again.size(), 3u);
  auto r = again.begin();
  for (auto it = holder.begin(); it != holder.end(); ++it, ++r)
    EXPECT_EQ(static_cast<const CResId&>(*r), static_cast<const CResId&>(*it));
  CFragGen* tree = restore.GetRoot();
  ASSERT_NE(tree, nullptr);
  EXPECT_STREQ(tree->GetName(), "root");
  // Lists the names in the order of GetAllFGs, so that a missing, extra or misplaced generator
  // makes the lists differ.
  auto names = [](CFragGen& g) {
    std::vector<std::string> v;
    for (CFragGen* x : g.GetAllFGs())
      v.emplace_back(x->GetName());
    return v;
  };
  EXPECT_EQ(names(*tree), names(root));
  // The same tree over the same residues (label coordinates read back may differ in their
  // last bit, so the records are compared by length).
  EXPECT_EQ(Record(*tree).size(), Record(root).size());
  EXPECT_EQ(restore.GetStatusFile(), file) << "named again after this process";
  // The restored tree is the caller's to delete, here while the residues in again still exist.
  DeleteFGTree(tree);

  mgr->RemoveStatusFile();
  EXPECT_FALSE(fs::exists(file));
  // Removing a file that is already gone must be harmless; an exception here would fail the test.
  mgr->RemoveStatusFile();
}

TEST_F(StatusFiles, TheConstraintCountersTravelInTheirOrder)
{
  // Every counter gets a value of its own, so two that were saved or read in the wrong order
  // cannot pass unnoticed. With base 100 they run from 101 to 111, and the last, -1, reads as
  // 4294967295 when unsigned.
  auto setAll = [](unsigned int base) {
    CAngleCst::sCalls = base + 1, CAngleCst::sFailures = base + 2;
    CClashCst::sCalls = base + 3, CClashCst::sFailures = base + 4;
    CCycleCst::sCalls = base + 5, CCycleCst::sFailures = base + 6;
    CDistCst::sCalls = base + 7, CDistCst::sFailures = base + 8;
    CTorsionCst::sCalls = base + 9, CTorsionCst::sFailures = base + 10;
    RelationCst::sCalls = base + 11, RelationCst::sFailures = -1; // wrapped around
  };
  setAll(100);
  ConstraintCounters counters;
  GetConstraintCounters(counters);
  EXPECT_EQ(std::vector<unsigned int>(std::begin(counters), std::end(counters)),
            (std::vector<unsigned int>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
                                       4294967295u}));

  std::unique_ptr<CStatusMgr> mgr;
  Quiet([&] { mgr.reset(new CStatusMgr(&root, &holder, &filter, &count)); });
  Quiet([&] { mgr->SaveStatus(); });
  // Moves the live counters to other values after the save, so that 101 to 111 can only come back
  // from the file.
  setAll(0);
  CResHolder again;
  unsigned int restoredCount = 0;
  CStatusMgr restore(nullptr, &again, &filter, &restoredCount);
  Quiet([&] { restore.Restore(mgr->GetStatusFile()); });
  DeleteFGTree(restore.GetRoot());
  ConstraintCounters back;
  GetConstraintCounters(back);
  EXPECT_EQ(std::vector<unsigned int>(std::begin(back), std::end(back)),
            std::vector<unsigned int>(std::begin(counters), std::end(counters)));
  EXPECT_EQ(RelationCst::sFailures, -1);
  setAll(0);
  RelationCst::sFailures = 0;
}

TEST_F(StatusFiles, TheModelFilterTravelsWithTheCheckpoint)
{
  std::unique_ptr<ModelFilterStrategy> rmsd(
      new RmsdModelFilterStrategy(1.5f, true, DefaultRmsdAtomSet()));
  Model model = FragmentModel();
  model.validate();
  // Puts one model into the filter's cache, so the checkpoint has to carry the cache and not just
  // the settings.
  ASSERT_TRUE(rmsd->InsertModel(model));
  filter = rmsd.get();
  std::unique_ptr<CStatusMgr> mgr;
  Quiet([&] { mgr.reset(new CStatusMgr(&root, &holder, &filter, &count)); });
  Quiet([&] { mgr->SaveStatus(); });

  CResHolder again;
  ModelFilterStrategy* restored = nullptr;
  unsigned int restoredCount = 0;
  CStatusMgr restore(nullptr, &again, &restored, &restoredCount);
  Quiet([&] { restore.Restore(mgr->GetStatusFile()); });
  // Restore makes a new filter that the caller owns. It is taken over before the assertions, so a
  // failing one does not leak it.
  std::unique_ptr<ModelFilterStrategy> owned(restored);
  DeleteFGTree(restore.GetRoot());
  ASSERT_NE(dynamic_cast<RmsdModelFilterStrategy*>(restored), nullptr);
  auto record = [](const ModelFilterStrategy& f) {
    std::ostringstream bytes;
    oBinstream os(bytes.rdbuf());
    f.Write(os);
    return bytes.str();
  };
  EXPECT_EQ(record(*restored).size(), record(*rmsd).size())
      << "the bound, the flag, the set, the cache";
  EXPECT_EQ(restored->GetCache().size(), 1u);
}

TEST_F(StatusFiles, UnreadableAndDamagedFilesAreRefusedLeavingNothingBehind)
{
  std::unique_ptr<CStatusMgr> mgr;
  Quiet([&] { mgr.reset(new CStatusMgr(&root, &holder, &filter, &count)); });
  Quiet([&] { mgr->SaveStatus(); });
  std::string whole;
  {
    // Reads the checkpoint back decompressed, one byte at a time until readBytes fails, so whole
    // holds the plain records.
    izfBinstream in(mgr->GetStatusFile());
    char c;
    while (in.readBytes(&c, 1))
      whole += c;
  }
  // Keeps the cuts below meaningful: with fewer than 30 bytes, whole.size() - 30 would wrap around
  // to a huge number.
  ASSERT_GT(whole.size(), 100u);

  CResHolder again;
  unsigned int restoredCount = 0;
  CStatusMgr restore(nullptr, &again, &filter, &restoredCount);
  try {
    restore.Restore(dir.file("absent.stz").c_str());
    ADD_FAILURE() << "a missing file is refused";
  } catch (CLibException& e) {
    EXPECT_EQ(std::string(e.GetMessage()),
              "Invalid restore file name: " + dir.file("absent.stz") + ".");
  }

  // Cut anywhere: in the header, the residues, the tree or the counters.
  std::vector<std::size_t> cuts{
      0, 5, 20, whole.size() / 4, whole.size() / 2, whole.size() - 30, whole.size() - 1};
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    std::string damaged = dir.file("cut.stz");
    {
      // The shortened records are compressed again as a complete file, so it is the record reader
      // that meets the early end. The inner scope closes the file before Restore opens it.
      ozfBinstream out(damaged.c_str());
      out.writeBytes(whole.data(), cut);
    }
    EXPECT_THROW(Quiet([&] { restore.Restore(damaged.c_str()); }), CException);
    // The same holder and manager serve every cut, so anything left by one refusal would also
    // disturb the next.
    EXPECT_EQ(again.size(), 0u) << "no residue is left behind";
    EXPECT_EQ(restore.GetRoot(), nullptr);
  }

  // A program name longer than 255 characters is a damaged file.
  {
    ozfBinstream out(dir.file("long.stz").c_str());
    out << std::string(300, 't').c_str() << "3.3.2" << 12 << 5 << 0;
  }
  EXPECT_THROW(Quiet([&] { restore.Restore(dir.file("long.stz").c_str()); }), CLibException);
}

// Every header field and count is checked against what this program writes and what the file
// holds; damage anywhere in the compressed data is refused, and so is anything after the records.
TEST_F(StatusFiles, HeaderCountsAndDamageAreCheckedAgainstWhatThisProgramWrites)
{
  std::unique_ptr<CStatusMgr> mgr;
  Quiet([&] { mgr.reset(new CStatusMgr(&root, &holder, &filter, &count)); });
  Quiet([&] { mgr->SaveStatus(); });
  std::string whole;
  {
    izfBinstream in(mgr->GetStatusFile());
    char c;
    while (in.readBytes(&c, 1))
      whole += c;
  }
  // "tessel", "3.3.2", minor, patch: the count starts at byte 23.
  const std::size_t countAt = 2 + 6 + 2 + 5 + 4 + 4;
  // Skips the four bytes of the count itself: the header takes 23 + 4 = 27 bytes and the rest is
  // the body.
  const std::string body = whole.substr(countAt + 4);
  auto header = [&](const char* program, const char* version, int minor, int patch, int n) {
    std::ostringstream bytes;
    oBinstream os(bytes.rdbuf());
    os << program << version << minor << patch << n;
    return bytes.str();
  };
  // Shows that a rebuilt header and the body give the saved bytes exactly, so each case below
  // differs from a good file only in what it changes.
  ASSERT_EQ(header("tessel", "3.3.2", 12, gDatabasePatch, 1) + body, whole);

  CResHolder again;
  unsigned int restoredCount = 0;
  CStatusMgr restore(nullptr, &again, &filter, &restoredCount);
  // Restores the given bytes and returns the refusal's message, or "accepted". Bytes that are
  // already compressed are written as they are, with compressed false. Exceptions other than
  // CLibException pass through and fail the test.
  auto refusal = [&](const std::string& bytes, bool compressed = true) {
    const std::string name = dir.file("bad.stz");
    if (compressed) {
      ozfBinstream out(name.c_str());
      out.writeBytes(bytes.data(), bytes.size());
    } else {
      dir.write("bad.stz", bytes);
    }
    try {
      Quiet([&] { restore.Restore(name.c_str()); });
    } catch (CLibException& e) {
      EXPECT_EQ(again.size(), 0u);
      EXPECT_EQ(restore.GetRoot(), nullptr);
      return std::string(e.GetMessage());
    }
    // An accepted file leaves a tree and residues behind; both are cleared so that the next call
    // starts empty.
    DeleteFGTree(restore.GetRoot());
    again.clear();
    return std::string("accepted");
  };
  const std::string file = "Restore file " + dir.file("bad.stz");
  const int patch = gDatabasePatch;
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {header("other", "3.3.2", 12, patch, 1) + body,
       " was written by other 3.3.2, not by tessel 3.3.2."},
      {header("tessel", "3.3.1", 12, patch, 1) + body,
       " was written by tessel 3.3.1, not by tessel 3.3.2."},
      {header("tessel", "3.3.2", 11, patch, 1) + body,
       " was made with database 3.11." + std::to_string(patch) + "; the database in use is 3.12." +
           std::to_string(patch) + "."},
      {header("tessel", "3.3.2", 12, patch + 1, 1) + body,
       " was made with database 3.12." + std::to_string(patch + 1) +
           "; the database in use is 3.12." + std::to_string(patch) + "."},
      {header("tessel", "3.3.2", 12, patch, -1) + body,
       " is damaged: its model count -1 is negative."},
      {header("tessel", "3.3.2", 12, patch, 2147483647) + body,
       " is damaged: its model count 2147483647 is more than the 1 structures that its tree "
       "makes."},
      {header("tessel", "3.3.2", 12, patch, 2) + body,
       " is damaged: its model count 2 is more than the 1 structures that its tree makes."},
      {whole + '\0', " is damaged: it goes on after its records."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal(c.bytes), file + c.message);

  // One byte changed anywhere in the compressed data (its gzip header excepted, which carries
  // a time and no check).
  std::string packed;
  {
    // A plain stream here, not izfBinstream, because the compressed bytes themselves are to be
    // damaged.
    std::ifstream in(mgr->GetStatusFile(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    packed = s.str();
  }
  ASSERT_GT(packed.size(), 40u);
  for (int k = 0; k < 8; ++k) {
    // Eight evenly spread places, from byte 10, just after the gzip header, to the last byte. For
    // a file of 710 bytes, k = 0 gives 10, k = 1 gives 10 + 699 / 7 = 109 and k = 7 gives 709.
    std::size_t at = 10 + (packed.size() - 11) * static_cast<std::size_t>(k) / 7;
    SCOPED_TRACE(at);
    std::string damaged = packed;
    // An exclusive or with a value other than zero always changes the byte, whatever it was.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
    EXPECT_NE(refusal(damaged, false), "accepted");
  }
  // The file as written is restored.
  EXPECT_EQ(refusal(whole), "accepted");
  mgr->RemoveStatusFile();
}

TEST_F(StatusFiles, ASaveThatCannotCompleteKeepsTheLastCheckpoint)
{
  std::unique_ptr<CStatusMgr> mgr;
  Quiet([&] { mgr.reset(new CStatusMgr(&root, &holder, &filter, &count)); });
  // A copy, because the manager's own name changes when Init is called below.
  std::string file = mgr->GetStatusFile();

  // The rename onto a directory fails: reported, the temporary file stays.
  fs::create_directory(file);
  // A failed rename is only reported: SaveStatus returns normally, and an exception would pass
  // through Quiet and fail the test.
  std::string told = Quiet([&] { mgr->SaveStatus(); });
  EXPECT_EQ(told, "tessel-3.3.2:SaveStatus: rename failed on " + file + "~.");
  EXPECT_TRUE(fs::exists(file + "~"));
  fs::remove(file);
  fs::remove(file + "~");

  // A directory that does not exist: the internal error names the temporary file.
  Quiet([&] { mgr->SaveStatus(); });
  std::string saved = dir.read(fs::path(file).filename().string());
  SetCacheDir(dir.file("gone").c_str());
  // Init makes the manager name its file again, now in the directory that does not exist.
  Quiet([&] { mgr->Init(); });
  try {
    mgr->SaveStatus();
    ADD_FAILURE() << "no file can be made there";
  } catch (CFatalIntLibException& e) {
    // The error number 2 is ENOENT, no such file or directory.
    EXPECT_EQ(std::string(e.GetMessage()),
              "SaveStatus: open failed on " + std::string(mgr->GetStatusFile()) + "~ errno 2.");
  }
  EXPECT_EQ(dir.read(fs::path(file).filename().string()), saved) << "the earlier checkpoint";
}

} // namespace
