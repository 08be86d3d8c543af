// The multi-process probabilistic search: children and their numbering of written models, the
// time limit, children killed from outside, interrupts, the totals, partial output written by
// several children at once, and readers fed broken streams.
#include "EvalFixture.h"
#include "GeneratorTree.h"

#include "tesseleval/OutputObject.h"
#include "tesseleval/PdbRemarks.h"
#include "tesseleval/ProbabilisticSearch.h"
#include "tesseleval/SearchReport.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/ModelFilterStrategy.h"

#include "molbase/AtomType.h"
#include "molbase/Binstream.h"
#include "molbase/Pdbstream.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

using namespace evaltest;

namespace {

using Clock = std::chrono::steady_clock;

// How long past its time limit a search may end on a machine whose every core is busy; one
// that ignores its limit runs until the test is killed.
constexpr double kLateSeconds = 30.0;

struct ProcEntry {
  pid_t pid;
  char state;
};

// The processes whose parent is `parent`, with their state letters (Z for a zombie).
std::vector<ProcEntry> ChildrenOf(pid_t parent)
{
  std::vector<ProcEntry> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return found;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9')
      continue;
    std::string text;
    try {
      std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
      text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue; // any process of the machine may end while its entry is read (ESRCH)
    }
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
      continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      found.push_back({std::atoi(e->d_name), state});
  }
  closedir(proc);
  return found;
}

// A process that waits until `count` live children of this process (itself aside) run, then
// `delay` more, then calls act with their pids and ends. Started before the search forks.
pid_t Watch(std::size_t count, std::chrono::milliseconds delay,
            const std::function<void(const std::vector<pid_t>&)>& act)
{
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0)
    return pid;
  alarm(60);
  const pid_t parent = getppid();
  std::vector<pid_t> live;
  for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
    live.clear();
    for (const ProcEntry& p : ChildrenOf(parent))
      if (p.pid != getpid() && p.state != 'Z')
        live.push_back(p.pid);
    if (live.size() >= count)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(delay);
  act(live);
  _exit(0);
}

void Reap(pid_t pid)
{
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

double Seconds(Clock::time_point since)
{
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The figure right before the first `what` ("12 structures explored." gives 12), or -1.
long FigureBefore(const std::string& text, const std::string& what)
{
  std::size_t at = text.find(what);
  if (at == std::string::npos)
    return -1;
  std::size_t begin = at;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1])))
    --begin;
  return begin == at ? -1 : std::stol(text.substr(begin, at - begin));
}

// The figures of a line read with format (sscanf of two longs) right after `after`.
bool FiguresAfter(const std::string& text, const std::string& after, const char* format, long& a,
                  long& b)
{
  std::size_t at = text.find(after);
  return at != std::string::npos &&
         std::sscanf(text.c_str() + at + after.size(), format, &a, &b) == 2;
}

std::vector<std::string> RemarkTexts(const std::string& pdb)
{
  std::vector<std::string> texts;
  std::istringstream in(pdb);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 10, "REMARK 220") == 0 && line.size() > 11)
      texts.push_back(line.substr(11));
  return texts;
}

// An evaluator whose generator table holds a tree over the holder residues A1, A2, A3 named
// "root": A1, then A1 -> A2, then A2 -> A3, each draw succeeding unless a constraint says no.
class ExploreLV : public EvalTest {
protected:
  void SetUp() override
  {
    EvalTest::SetUp();
    holder = FragmentModel();
    holder.validate();
    for (auto it = holder.begin(); it != holder.end(); ++it)
      residues.push_back(it);
    for (auto r : residues) {
      confoLabels.emplace_back(new CResL(*r, "frag.pdb"));
      confoSets.emplace_back();
      confoSets.back().push_back(confoLabels.back().get());
    }
    tfoLabel.reset(new CTfoL(*residues[0], *residues[1], "frag.pdb"));
    tfoSet.push_back(tfoLabel.get());

    eval = std::make_unique<CEvalVisitor>();
    const char* names[] = {"A1", "A2", "A3"};
    std::vector<CConfoFG*> confos;
    for (int k = 0; k < 3; ++k) {
      confos.push_back(new CConfoFG(names[k], residues[k], confoSets[k]));
      eval->mFGTable->Append(confos.back());
    }
    auto* t12 = new CTransfoFG("A1 -> A2", residues[0], residues[1], confos[1], tfoSet);
    auto* t23 = new CTransfoFG("A2 -> A3", residues[1], residues[2], confos[2], tfoSet);
    root = new CBacktrackFG("root");
    root->AddLevel(confos[0]);
    root->AddLevel(t12);
    root->AddLevel(t23);
    for (CFragGen* g : std::vector<CFragGen*>{t12, t23, root})
      eval->mFGTable->Append(g);
    gJobCount = 0;
    gPartialOutput = false;
  }
  void TearDown() override
  {
    eval.reset();
    gJobCount = 0;
    gPartialOutput = false;
    EvalTest::TearDown();
  }

  // A constraint that no draw meets: A1 and A3 closer than a thousandth of an Angstrom.
  void MakeImpossible()
  {
    eval->mPendingCsts.push_back(new CDistCst(residues[0], residues[2], a_C1p, a_C1p, 0.0f, 1e-3f));
  }

  // Runs the statement on the evaluator; what it wrote on standard error.
  std::string Search(const std::string& options)
  {
    return Run(*eval, "exploreLV (root " + options + ")\nremark (\"after the search\")\n");
  }

  CResHolder holder;
  std::vector<Model::model_iterator> residues;
  std::vector<std::unique_ptr<CResL>> confoLabels;
  std::vector<CResLSet> confoSets;
  std::unique_ptr<CTfoL> tfoLabel;
  CTfoLSet tfoSet;
  std::unique_ptr<CEvalVisitor> eval;
  CBacktrackFG* root = nullptr;
};

TEST_F(ExploreLV, EveryJobCountRunsItsChildrenAndNumbersEachModelOnce)
{
  gOut->setThreshold(4);
  // The child's lines name the conformations it drew; the generators and their order are the
  // tree's.
  std::vector<std::string> treeLines;
  {
    std::vector<char*> lines;
    GetPdbRemarks(root, lines);
    for (char* l : lines) {
      treeLines.emplace_back(l, 8);
      delete[] l;
    }
  }
  auto headerOf = [](const std::string& pdb) {
    std::vector<std::string> texts = RemarkTexts(pdb);
    auto first = std::find(texts.begin(), texts.end(), "File generated by TESSEL 3.3.2");
    std::vector<std::string> header;
    for (auto it = first; it != texts.end(); ++it)
      header.push_back(it + 1 == texts.end() ? *it : it->substr(0, 8));
    return header;
  };
  std::vector<std::string> expectedHeader = treeLines;
  expectedHeader.push_back("a remark of the script");
  const struct {
    int jobs;
    int children;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("jobs " + std::to_string(c.jobs));
    gJobCount = c.jobs;
    eval->mRemarks = {"a remark of the script"};
    TempDir out;
    auto started = Clock::now();
    std::string err = Search("file_pdb (\"" + out.file("lv%d.pdb") + "\") time_limit (2 sec)");
    double took = Seconds(started);
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 2.0 + kLateSeconds);
    EXPECT_EQ(Count(err, "The search was stop with an interrupt signal on pid "), c.children)
        << err;
    EXPECT_EQ(Count(err, " structures generated...  The search stopped normally.\n"), 1) << err;
    long explored = FigureBefore(err, " structures explored.\n");
    long generated = FigureBefore(err, " structures generated...");
    EXPECT_GT(explored, 0) << err;
    EXPECT_EQ(generated, explored);
    for (long n = 1; n <= explored; ++n) {
      std::string name = "lv" + std::to_string(n) + ".pdb";
      ASSERT_TRUE(out.exists(name)) << name;
      if (n == 1 || n == explored) {
        EXPECT_EQ(headerOf(out.read(name)), expectedHeader) << name;
      }
    }
    EXPECT_FALSE(out.exists("lv" + std::to_string(explored + 1) + ".pdb"));
    EXPECT_TRUE(ChildrenOf(getpid()).empty()) << "every child reaped";
  }
  EXPECT_EQ(eval->mRemarks.back(), "after the search") << "the script went on";
}

TEST_F(ExploreLV, ImpossibleConstraintEndsAtTheLimitWithTheChildrensTotals)
{
  gOut->setThreshold(3);
  gJobCount = 2;
  MakeImpossible();
  auto started = Clock::now();
  std::string err = Search("time_limit (3 sec) backtrack_size (2 5)");
  double took = Seconds(started);
  EXPECT_GE(took, 3.0);
  EXPECT_LT(took, 3.0 + kLateSeconds);
  EXPECT_EQ(gMaxBacktrackLevels, 2);
  EXPECT_EQ(gMaxRetries, 5);
  EXPECT_EQ(gAutosave, 0) << "no status file for the rest of the run";
  EXPECT_EQ(err.find("Autosaving progress in "), std::string::npos)
      << "no status file is announced either";
  EXPECT_NE(err.find("Checking consistency of FG hierarchy...\n"), std::string::npos);
  EXPECT_NE(err.find("Starting probabilistic search on root\n\n"), std::string::npos);
  EXPECT_NE(err.find("\n\n0 structures generated...  The search stopped normally.\n\n0 "
                     "structures explored.\n"),
            std::string::npos)
      << err;
  // Each child ran from the start to past the limit, within the search: the children's seconds
  // add up.
  long seconds = 0, total = 0;
  ASSERT_TRUE(FiguresAfter(err, "Exploration real duration: 0 days 0 hr 0 min ", "%ld sec (%ld",
                           seconds, total))
      << err;
  EXPECT_EQ(seconds, total);
  EXPECT_GE(seconds, 5);
  EXPECT_LE(seconds, 2 * (static_cast<long>(took) + 1));
  EXPECT_NE(err.find(" sec)\n\nNode count: "), std::string::npos);
  // The root counts nodes only when a level runs dry, which a failing constraint never makes.
  EXPECT_NE(err.find("\nNode count: 0\nAngle constraint report:\n0 calls  0 failures\n"),
            std::string::npos)
      << err;
  long calls = 0, failures = 0;
  ASSERT_TRUE(FiguresAfter(err, "Distance constraint report:\n", "%ld calls  %ld failures\n", calls,
                           failures));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(failures, calls) << "every distance call failed";
  EXPECT_NE(err.find(" failures\nClash constraint report:\n0  calls  0 failures\n"
                     "Cycle constraint report:\n0  calls  0 failures\n"
                     "Relation constraint report:\n0  calls  0 failures\n"
                     "Torsion constraint report:\n0  calls  0 failures\n"),
            std::string::npos)
      << err;
}

TEST_F(ExploreLV, ChildrenKilledFromOutsideAreReportedAndReaped)
{
  gOut->setThreshold(5);
  gJobCount = 2;
  MakeImpossible();
  // One child killed: the search goes on with the other until the limit.
  pid_t watcher = Watch(2, std::chrono::milliseconds(500), [](const std::vector<pid_t>& live) {
    if (!live.empty())
      kill(live[0], SIGKILL);
  });
  auto started = Clock::now();
  std::string err = Search("time_limit (3 sec)");
  EXPECT_GE(Seconds(started), 3.0);
  Reap(watcher);
  EXPECT_EQ(Count(err, "Socket exception in thread.\n"), 1) << err;
  EXPECT_EQ(Count(err, "The search was stop with an interrupt signal on pid "), 1);
  EXPECT_EQ(Count(err, " structures generated...  The search stopped normally.\n"), 1);
  EXPECT_TRUE(ChildrenOf(getpid()).empty());

  // Every child killed, no time limit: the search ends with them.
  watcher = Watch(2, std::chrono::milliseconds(500), [](const std::vector<pid_t>& live) {
    for (pid_t p : live)
      kill(p, SIGKILL);
  });
  started = Clock::now();
  err = Search("");
  EXPECT_LT(Seconds(started), kLateSeconds);
  Reap(watcher);
  EXPECT_EQ(Count(err, "Socket exception in thread.\n"), 2) << err;
  EXPECT_NE(err.find("\n\n0 structures generated...  All children killed.\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("Node count: 0\n"), std::string::npos) << "killed children count zeros";
  std::vector<ProcEntry> left = ChildrenOf(getpid());
  EXPECT_TRUE(left.empty()) << left.size() << " children left, the first in state "
                            << (left.empty() ? ' ' : left[0].state);
  EXPECT_EQ(eval->mRemarks.back(), "after the search");
}

TEST_F(ExploreLV, AnInterruptStopsEveryProcessAndTheScriptGoesOn)
{
  gOut->setThreshold(4);
  gJobCount = 3;
  MakeImpossible();
  // The terminal's interrupt reaches the whole group: the children and this process.
  pid_t watcher = Watch(3, std::chrono::milliseconds(500), [](const std::vector<pid_t>& live) {
    for (pid_t p : live)
      kill(p, SIGINT);
    kill(getppid(), SIGINT);
  });
  auto started = Clock::now();
  std::string err = Search("time_limit (120 sec)");
  EXPECT_LT(Seconds(started), kLateSeconds) << "the interrupt does not wait for the limit";
  Reap(watcher);
  const std::string child = "The search was stop with an interrupt signal on pid ";
  int children = 0;
  for (std::size_t at = err.find(child); at != std::string::npos; at = err.find(child, at + 1)) {
    long pid = 0;
    char end[3] = {};
    if (std::sscanf(err.c_str() + at + child.size(), "%ld%2c", &pid, end) == 2 &&
        std::string(end) == ".\n" && pid > 0)
      ++children;
  }
  EXPECT_EQ(children, 3) << err;
  EXPECT_NE(err.find("\n\n0 structures generated...  The search was stop with an interrupt "
                     "signal.\n\n0 structures explored.\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Torsion constraint report:\n"), std::string::npos) << "the totals follow";
  EXPECT_EQ(gInterrupted, 0) << "the interrupt was taken";
  EXPECT_EQ(gAutosave, 0);
  EXPECT_EQ(eval->mRemarks.back(), "after the search") << "the script went on";
  EXPECT_TRUE(ChildrenOf(getpid()).empty());

  // A later systematic search of the run makes no checkpoint due, even when the alarm rings.
  CStatusMgr::OnSignal(SIGALRM);
  EXPECT_EQ(gSaveDue, 0);
  Run(*eval, "explore (root)\n");
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".stz") << e.path();
}

TEST_F(ExploreLV, PartialOutputOfSeveralChildrenIsAlwaysAWholeGzipFile)
{
  gOut->setThreshold(2);
  gJobCount = 4;
  gPartialOutput = true;
  std::string cwd = fs::current_path().string();
  fs::current_path(dir.path());
  // Tests the file with gzip a fixed number of times while the children replace it (and
  // after, should the search end first on a loaded machine: the file must be whole then too).
  constexpr int kChecks = 20;
  pid_t watcher = Watch(4, std::chrono::milliseconds(200), [this](const std::vector<pid_t>&) {
    int checks = 0, broken = 0;
    // The first partial output comes with the first level reached; the watcher's alarm
    // bounds the wait.
    while (checks < kChecks) {
      if (!dir.exists("out.pdb.gz")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      pid_t gz = fork();
      if (gz == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        char* argv[] = {const_cast<char*>("gzip"), const_cast<char*>("-t"),
                        const_cast<char*>("out.pdb.gz"), nullptr};
        execvp(argv[0], argv);
        _exit(127);
      }
      int status = 0;
      waitpid(gz, &status, 0);
      ++checks;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ++broken;
    }
    dir.write("watch.txt", std::to_string(checks) + " " + std::to_string(broken));
  });
  std::string err = Search("time_limit (3 sec)");
  Reap(watcher);
  fs::current_path(cwd);
  std::istringstream watch(dir.read("watch.txt"));
  int checks = -1, broken = -1;
  watch >> checks >> broken;
  EXPECT_EQ(checks, kChecks);
  EXPECT_EQ(broken, 0);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("out.pdb.gz.", 0) == 0)
      left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << "no temporary file left: " << (left.empty() ? "" : left[0]);
}

// What the program had written but not yet flushed when the children are forked is printed
// once, by the program, and not again by every child as it ends.
TEST_F(ExploreLV, OutputWaitingInABufferAtTheForkIsPrintedOnce)
{
  gJobCount = 3;
  gOut->setThreshold(0);
  TslExploreLVStat search(new TslFGRefStruc("root", false), nullptr, nullptr,
                          new std::vector<int>{1}, nullptr);
  ::testing::internal::CaptureStdout();
  // Nothing between these writes and the fork flushes the streams.
  std::printf("%s", "text waiting in the C buffer");
  std::cout << "text waiting in the C++ buffer";
  search.accept(*eval);
  std::fflush(nullptr);
  std::string out = ::testing::internal::GetCapturedStdout();
  gOut->setThreshold(2);
  EXPECT_EQ(Count(out, "text waiting in the C buffer"), 1) << out;
  EXPECT_EQ(Count(out, "text waiting in the C++ buffer"), 1) << out;
}

// Models that could not be written fail the search with their count, after its end lines and
// the children's totals; the script stops there.
TEST_F(ExploreLV, ModelsThatCouldNotBeWrittenFailTheSearch)
{
  std::string err = Search("file_pdb (\"" + dir.file("none/lv%d.pdb") + "\") time_limit (1 sec)");
  const long explored = FigureBefore(err, " structures explored.\n");
  ASSERT_GT(explored, 0) << err;
  const std::string count = std::to_string(explored);
  const std::size_t totals = err.find("Torsion constraint report:");
  const std::size_t failure = err.find("\n" + count + " of the " + count +
                                       " models of this search could not be written.\n");
  EXPECT_NE(totals, std::string::npos) << err;
  EXPECT_NE(failure, std::string::npos) << err;
  EXPECT_LT(totals, failure) << err;
  EXPECT_TRUE(eval->mRemarks.empty()) << "the script stopped at the search";
}

TEST_F(ExploreLV, TheFilterKeepsOnlyModelsFarFromTheAcceptedOnes)
{
  // Every draw of this tree is the same structure: a filter keeps the first one only.
  gJobCount = 2;
  PrepareSearchTree(*root, eval->mPendingCsts);
  RmsdModelFilterStrategy filter(100.0f, false, nullptr);
  unsigned int count = 0;
  ModelFilterStrategy* filterRef = &filter;
  TempDir out;
  FilePdbOutput output(out.file("lv%d.pdb").c_str(), false);
  ProbabilisticRun run;
  run.root = root;
  run.residues = root->GetResidues();
  Model first = MakeModel(run.residues);
  filter.Prepare(first);
  run.filter = &filter;
  run.output = &output;
  run.timeLimit = 2;
  ::testing::internal::CaptureStderr();
  {
    CStatusMgr status(root, &eval->mResHolder, &filterRef, &count);
    RunProbabilisticSearch(run);
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\n\n1 structures generated...  The search stopped normally.\n\n1 "
                     "structures explored.\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(out.exists("lv1.pdb"));
  EXPECT_FALSE(out.exists("lv2.pdb"));
}

TEST_F(ExploreLV, ChildrenStartedBeforeASocketFailureAreKilledAndReaped)
{
  gJobCount = 40;
  MakeImpossible();
  // Room for a few socket pairs only: the later ones fail.
  int open = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++open;
  }
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit few = old;
  few.rlim_cur = static_cast<rlim_t>(open + 8);
  setrlimit(RLIMIT_NOFILE, &few);
  auto started = Clock::now();
  std::string err = Search("time_limit (120 sec)");
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_LT(Seconds(started), kLateSeconds) << "the failure does not wait for the limit";
  EXPECT_NE(err.find("Sockets could not be allocated: Too many open files."), std::string::npos)
      << err;
  EXPECT_EQ(err.find("structures generated"), std::string::npos);
  EXPECT_TRUE(ChildrenOf(getpid()).empty()) << "killed and reaped";
}

TEST(ProbabilisticReport, TotalsPrintDurationNodesAndTheSixReports)
{
  gOut->setThreshold(3);
  SearchStatsRecord totals;
  for (int k = 0; k < 12; ++k)
    totals.values[k] = 100 + k;
  totals.values[SearchStatsRecord::kSeconds] = 86400 + 3600 + 60 + 1;
  totals.values[SearchStatsRecord::kNodeCount] = 4242;
  ::testing::internal::CaptureStderr();
  ReportProbabilisticTotals(totals);
  std::string err = ::testing::internal::GetCapturedStderr();
  gOut->setThreshold(2);
  EXPECT_EQ(err, "Exploration real duration: 1 days 1 hr 1 min 1 sec (90061 sec)\n\n"
                 "Node count: 4242\n"
                 "Angle constraint report:\n101 calls  100 failures\n"
                 "Distance constraint report:\n103 calls  102 failures\n"
                 "Clash constraint report:\n105  calls  104 failures\n"
                 "Cycle constraint report:\n107  calls  106 failures\n"
                 "Relation constraint report:\n109  calls  108 failures\n"
                 "Torsion constraint report:\n111  calls  110 failures\n");
}

// A process on one end of a new socket pair that sends `bytes` (or runs send), then closes
// its end or holds it open until it is killed.
struct FakeChild {
  pid_t pid = 0;
  int fd = -1;
};

// A fake child never outlives the test process, nor holds its output: a test that fails half
// way must not leave the test runner waiting on the pipe for the children's end.
FakeChild StartFake(const std::function<void(int)>& send, bool hold)
{
  int pair[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(pair[0]);
    alarm(30);
    try {
      send(pair[1]);
    } catch (...) {
      _exit(3);
    }
    if (hold)
      for (;;)
        pause();
    close(pair[1]);
    _exit(0);
  }
  close(pair[1]);
  return {pid, pair[0]};
}

std::function<void(int)> Raw(const std::function<void(oBinstream&)>& put)
{
  return [put](int fd) {
    std::stringbuf bytes;
    oBinstream os(&bytes);
    put(os);
    std::string s = bytes.str();
    if (write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size()))
      _exit(4);
  };
}

using ReaderTree = GeneratorTree;

TEST_F(ReaderTree, BrokenStreamsEndTheirReadersWithZerosAndSpareTheOthers)
{
  ResidueSet placed(residues.begin(), residues.end());
  std::vector<char*> lines{const_cast<char*>("first line"), const_cast<char*>("second line")};
  SearchStatsRecord sent;
  for (int k = 0; k < SearchStatsRecord::kSize; ++k)
    sent.values[k] = k + 1;

  const struct {
    const char* what;
    std::function<void(int)> send;
    bool hold;
  } broken[] = {
      {"a header count of 2^31-1", Raw([](oBinstream& os) { os << 2147483647; }), true},
      {"a negative header count", Raw([](oBinstream& os) { os << -7; }), true},
      {"a residue count of 2^31-1", Raw([](oBinstream& os) { os << 0 << 2147483647; }), true},
      {"a residue count that is not the tree's", Raw([](oBinstream& os) { os << 0 << 2; }), true},
      {"a truncated model",
       [&](int fd) {
         std::stringbuf bytes;
         oBinstream os(&bytes);
         os << 1 << "line" << placed;
         std::string s = bytes.str();
         s.resize(s.size() / 2);
         if (write(fd, s.data(), s.size()) < 0)
           _exit(4);
       },
       false},
      {"a truncated text", Raw([](oBinstream& os) { os << 1 << static_cast<short>(30000) << 7; }),
       false},
      {"a model and no end record", [&](int fd) { SendModelMessage(fd, lines, placed); }, false},
      {"a truncated end record", Raw([](oBinstream& os) { os << -1 << 1 << 2 << 3; }), false},
  };
  std::vector<FakeChild> fakes;
  // Whatever the test's outcome, no fake is left running: the readers reap them; one they did
  // not is killed here.
  struct KillLeft {
    std::vector<FakeChild>& fakes;
    ~KillLeft()
    {
      for (const FakeChild& f : fakes)
        if (waitpid(f.pid, nullptr, WNOHANG) == 0) {
          kill(f.pid, SIGKILL);
          waitpid(f.pid, nullptr, 0);
        }
    }
  } killLeft{fakes};
  // The good child first: three models, then its record.
  fakes.push_back(StartFake(
      [&](int fd) {
        for (int k = 0; k < 3; ++k)
          SendModelMessage(fd, lines, placed);
        SendEndOfChild(fd, sent);
      },
      false));
  for (const auto& b : broken)
    fakes.push_back(StartFake(b.send, b.hold));

  gOut->setThreshold(5);
  ::testing::internal::CaptureStderr();
  const std::size_t n = fakes.size();
  HandOff h(static_cast<int>(n));
  std::vector<std::unique_ptr<SearchStatsRecord>> records(n);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < n; ++k) {
    h.pids[k] = fakes[k].pid;
    ReaderArg arg{&h, fakes[k].fd, &h.pids[k], placed.size()};
    threads.emplace_back([arg, &records, k] { records[k].reset(childReaderThread(arg)); });
  }
  std::vector<std::unique_ptr<ModelMessage>> models;
  {
    std::unique_lock<std::mutex> lock(h.mutex);
    for (std::size_t ends = 0; ends < n;) {
      // Bounded: a reader that never hands over must fail the test, not hang it. The readers
      // still running then end with their children, killed here.
      if (!h.filled.wait_for(lock, std::chrono::seconds(60), [&h] { return h.slotFull; })) {
        ADD_FAILURE() << "a reader handed nothing over in 60 s";
        h.stopping = true;
        h.emptied.notify_all();
        for (pid_t pid : h.pids)
          if (pid > 0)
            kill(pid, SIGKILL);
        break;
      }
      if (h.slot)
        models.push_back(std::move(h.slot));
      else
        ++ends;
      h.slotFull = false;
      h.emptied.notify_all();
    }
  }
  for (std::thread& t : threads)
    t.join();
  std::string err = ::testing::internal::GetCapturedStderr();
  gOut->setThreshold(2);

  // Three models of the good child, one of the child that sent no end record.
  ASSERT_EQ(models.size(), 4u) << err;
  for (const auto& m : models) {
    EXPECT_EQ(m->model.size(), 3u);
    ASSERT_EQ(m->lines.size(), 2u);
    EXPECT_STREQ(m->lines[1], "second line");
  }
  for (int k = 0; k < SearchStatsRecord::kSize; ++k)
    EXPECT_EQ(records[0]->values[k], k + 1);
  for (std::size_t k = 1; k < n; ++k) {
    SCOPED_TRACE(broken[k - 1].what);
    for (long v : records[k]->values)
      EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(Count(err, "Socket exception in thread.\n"), static_cast<int>(n - 1)) << err;
  EXPECT_EQ(Count(err, "Thread received killed signal from child.\n"), 2);
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_EQ(h.pids[k], 0);
    errno = 0;
    EXPECT_EQ(waitpid(fakes[k].pid, nullptr, WNOHANG), -1) << "reaped";
    EXPECT_EQ(errno, ECHILD);
  }
}

} // namespace

namespace {

// The hairpin example's database in dir, and the environment of the runs over it.
Environment HairpinDatabase(const TempDir& dir)
{
  const Environment env{
      {"TESSEL_PDB_DIR", std::string(EXAMPLES_DIR) + ":" + TEST_DATA_DIR + "/pdb"}};
  Outcome db = RunTessel({std::string(EXAMPLES_DIR) + "/hairpin-db.tsl"}, dir, env);
  EXPECT_EQ(db.status, 0) << db.err;
  return env;
}

TEST(ExploreLVProgram, TwoJobsOnTheHairpinEndAfterTheLimitWithEveryModelWrittenOnce)
{
  TempDir dir;
  const Environment env{
      {"TESSEL_PDB_DIR", std::string(EXAMPLES_DIR) + ":" + TEST_DATA_DIR + "/pdb"}};
  Outcome db = RunTessel({std::string(EXAMPLES_DIR) + "/hairpin-db.tsl"}, dir, env);
  ASSERT_EQ(db.status, 0) << db.err;
  dir.write("lv.tsl", "source (\"" + std::string(TEST_DATA_DIR) +
                          "/hairpin/stem-first.tsl\")\n"
                          "exploreLV (hairpin file_pdb (\"lv%d.pdb\") time_limit (10 sec))\n");
  auto started = Clock::now();
  Outcome lv = RunTessel({"-j", "2", "lv.tsl"}, dir, env);
  double took = Seconds(started);
  EXPECT_GE(took, 10.0);
  EXPECT_LT(took, 10.0 + kLateSeconds);
  ASSERT_EQ(lv.status, 0) << lv.err;
  std::string text = lv.out + lv.err;
  EXPECT_EQ(Count(text, " structures generated...  The search stopped normally.\n"), 1) << text;
  long explored = FigureBefore(text, " structures explored.\n");
  ASSERT_GT(explored, 0) << text;
  EXPECT_EQ(FigureBefore(text, " structures generated..."), explored);
  for (long n = 1; n <= explored; ++n)
    ASSERT_TRUE(dir.exists("lv" + std::to_string(n) + ".pdb")) << n;
  EXPECT_FALSE(dir.exists("lv" + std::to_string(explored + 1) + ".pdb"));
  // The child's lines: the program and database, then one line per generator of the tree.
  std::vector<std::string> texts = RemarkTexts(dir.read("lv" + std::to_string(explored) + ".pdb"));
  auto first = std::find(texts.begin(), texts.end(), "File generated by TESSEL 3.3.2");
  ASSERT_NE(first, texts.end());
  EXPECT_EQ(first[1].rfind("TESSEL Database version 3.12.", 0), 0u);
  EXPECT_GT(texts.end() - first, 20) << "a line per residue and per transform";
}

TEST(ExploreLVProgram, ModelsScreenedOnTheReadersThreadsAreAllApartByTheBound)
{
  // With the loop free, the draws of two children give many models 1.5 A apart and many that are
  // not: the models written, offered again in their order to a filter alone, are all accepted
  // (by a bound less what the three decimals of the files can take from an RMSD).
  TempDir dir;
  const Environment env = HairpinDatabase(dir);
  dir.write("lv.tsl", "source (\"" + std::string(TEST_DATA_DIR) +
                          "/hairpin/stem-first.tsl\")\n"
                          "exploreLV (hairpin rmsd (1.5) file_pdb (\"lv%d.pdb\") "
                          "time_limit (4 sec))\n");
  Outcome lv = RunTessel({"-j", "2", "lv.tsl"}, dir, env);
  ASSERT_EQ(lv.status, 0) << lv.err;
  const long explored = FigureBefore(lv.out + lv.err, " structures explored.\n");
  ASSERT_GT(explored, 20) << lv.err;
  RmsdModelFilterStrategy filter(1.49f, false, nullptr);
  for (long n = 1; n <= explored; ++n) {
    std::ifstream file(dir.file("lv" + std::to_string(n) + ".pdb"));
    iPdbstream in(file.rdbuf());
    Model model;
    in >> model;
    ASSERT_EQ(model.size(), 17u) << n;
    ASSERT_TRUE(filter.InsertModel(model)) << "model " << n << " is near an earlier one";
  }
  EXPECT_FALSE(dir.exists("lv" + std::to_string(explored + 1) + ".pdb"));
}

// The hairpin script, then a distance between the ends of the stem that no draw meets.
std::string ImpossibleHairpin()
{
  return "source (\"" + std::string(TEST_DATA_DIR) +
         "/hairpin/stem-first.tsl\")\ndistance ( A27:P A43:P 0.0 0.001 )\n";
}

TEST(ExploreLVProgram, TwoChildrenThatFindNothingStopAtTheLimitAndAddTheirSeconds)
{
  TempDir dir;
  Environment env = HairpinDatabase(dir);
  dir.write("lv.tsl", ImpossibleHairpin() + "exploreLV (hairpin time_limit (10 sec))\n");
  auto started = Clock::now();
  Outcome lv = RunTessel({"-j", "2", "-v", "3", "lv.tsl"}, dir, env);
  double took = Seconds(started);
  EXPECT_GE(took, 10.0);
  EXPECT_LT(took, 10.0 + kLateSeconds);
  ASSERT_EQ(lv.status, 0) << lv.err;
  std::string text = lv.out + lv.err;
  EXPECT_NE(text.find("\n\n0 structures generated...  The search stopped normally.\n"),
            std::string::npos)
      << text;
  long seconds = 0, total = 0;
  ASSERT_TRUE(FiguresAfter(text, "Exploration real duration: 0 days 0 hr 0 min ", "%ld sec (%ld",
                           seconds, total))
      << text;
  EXPECT_GE(total, 19);
  EXPECT_LE(total, 2 * (static_cast<long>(took) + 1)) << "each child within the run";
  std::size_t at = text.find("Node count: ");
  ASSERT_NE(at, std::string::npos);
  for (const char* title : {"Angle constraint report:\n", "Distance constraint report:\n",
                            "Clash constraint report:\n", "Cycle constraint report:\n",
                            "Relation constraint report:\n", "Torsion constraint report:\n"}) {
    std::size_t next = text.find(title, at);
    ASSERT_NE(next, std::string::npos) << title << " in order";
    at = next;
  }
  long calls = 0, failures = 0;
  ASSERT_TRUE(FiguresAfter(text, "Distance constraint report:\n", "%ld calls  %ld failures\n",
                           calls, failures));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(failures, calls);
}

// Starts tessel in a process group of its own, as a terminal's job; its output goes to files
// of dir.
pid_t StartJob(const std::vector<std::string>& args, const TempDir& dir, const Environment& env)
{
  std::vector<std::string> text{TESSEL_PROGRAM};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (const auto& [name, value] : env)
      setenv(name.c_str(), value->c_str(), 1);
    setenv("TESSEL_DB", dir.file("db.gz").c_str(), 1);
    setenv("TESSEL_CACHE_DIR", dir.path().c_str(), 1);
    int out = open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.path().c_str()) != 0)
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

// The live (not zombie) children of pid once there are count of them, or fewer after 20 s.
std::vector<pid_t> LiveChildren(pid_t pid, std::size_t count)
{
  std::vector<pid_t> live;
  for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
    live.clear();
    for (const ProcEntry& p : ChildrenOf(pid))
      if (p.state != 'Z')
        live.push_back(p.pid);
    if (live.size() >= count)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return live;
}

TEST(ExploreLVProgram, AKilledChildIsReapedAndTheTerminalsInterruptStopsTheRest)
{
  TempDir dir;
  Environment env = HairpinDatabase(dir);
  dir.write("lv.tsl",
            ImpossibleHairpin() + "exploreLV (hairpin)\nnote (\"after the search\")\nnotes\n");
  pid_t job = StartJob({"-j", "3", "-v", "5", "lv.tsl"}, dir, env);
  std::vector<pid_t> children = LiveChildren(job, 3);
  ASSERT_EQ(children.size(), 3u);
  kill(children[0], SIGKILL);
  // Reaped, however long that takes the loaded machine; a zombie never leaves the list.
  std::vector<ProcEntry> left = ChildrenOf(job);
  for (auto until = Clock::now() + std::chrono::seconds(30);
       left.size() > 2 && Clock::now() < until; left = ChildrenOf(job))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(left.size(), 2u) << "the killed child was reaped";
  for (const ProcEntry& p : left)
    EXPECT_NE(p.state, 'Z') << p.pid;

  kill(-job, SIGINT);
  int status = -1;
  pid_t ended = 0;
  for (auto until = Clock::now() + std::chrono::seconds(30); ended == 0 && Clock::now() < until;) {
    ended = waitpid(job, &status, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ended == 0) {
    kill(-job, SIGKILL);
    waitpid(job, &status, 0);
    FAIL() << "tessel did not end after its interrupt";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string text = dir.read("stdout") + dir.read("stderr");
  EXPECT_EQ(Count(text, "Socket exception in thread.\n"), 1) << text;
  for (std::size_t k = 1; k < children.size(); ++k)
    EXPECT_EQ(Count(text, "The search was stop with an interrupt signal on pid " +
                              std::to_string(children[k]) + ".\n"),
              1)
        << text;
  EXPECT_NE(text.find("\n\n0 structures generated...  The search was stop with an interrupt "
                      "signal.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Torsion constraint report:\n"), std::string::npos);
  EXPECT_NE(text.find("after the search"), std::string::npos) << "the script went on";
}

} // namespace
