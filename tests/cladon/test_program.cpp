// The built cladon end to end: usage, help and version texts, errors and their exit statuses,
// patterns and list files, the pair, comparison and clustering runs, the atom modes, the
// verbose reports and the window refused without a display.
#include "CladonTestUtil.h"

#include "rnamlmol/RnamlWriter.h"

#include "molbase/Model.h"
#include "molbase/Pdbstream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace cladontest;

namespace {

const std::string kUsage =
    "usage: cladon [-cbBefnRhvV] [-a exp] [-r exp] [-o output] [-j [N]] [-i file] [file ...]\n";
const std::string kHelp =
    "  -c      compare   compare the first file with others\n"
    "  -b      base      uses only base atoms in the rmsd computation\n"
    "  -B      backbone  uses only backbone atoms in the rmsd computation\n"
    "  -n                turn off residue validation (in case residues are incomplete)\n"
    "  -h      help      print this help\n"
    "  -e                suppose relative residue ordering equivalence regardless of resID\n"
    "  -f                use residue order in the files instead of residue ID (overrides -e)\n"
    "  -R      root-only only displays the clustering tree's root value\n"
    "\n"
    "  -o file           pdb file in which to write alignment\n"
    "  -i file           read pdb files from this file instead of command line\n"
    "  -a exp            residues to align (or all)\n"
    "  -r exp            residues to include in rmsd (or all)\n"
    "  -j [N]            Allow N jobs at once\n"
    "\n"
    "  -v      verbose   be verbose\n"
    "  -V      version   print the software version info\n"
    "\n"
    "* Please note that all hydrogens are removed before RMSD calculation\n";

class Program : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new TempDir;
    SplitModels(DataFile("pdb/1RAW.pdb"), sDir->path(), "raw");
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }

  // Runs cladon in the directory of the ensemble's files, without a display.
  static RunResult cladon(const std::vector<std::string>& args, std::vector<std::string> env = {})
  {
    std::vector<std::string> argv{CLADON_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("DISPLAY");
    return RunProgram(argv, sDir->path(), env);
  }

  // The value of "  RMSD = x Angstroms" of a pair run.
  static double pairRmsd(const RunResult& r)
  {
    const std::vector<std::string> lines = LinesStarting(r.out, "  RMSD = ");
    EXPECT_EQ(lines.size(), 1u) << r.out << r.err;
    return lines.empty() ? -1 : std::atof(lines[0].substr(9).c_str());
  }

  static TempDir* sDir;
};

TempDir* Program::sDir = nullptr;

struct TextCase {
  const char* label;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err; // exact, unless errContains is set
  const char* errContains = nullptr;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
  *os << c.label;
}

class ProgramTexts : public Program, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ProgramTexts, PrintAndExitAsDocumented)
{
  const TextCase& c = GetParam();
  const RunResult r = cladon(c.args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  if (c.errContains)
    EXPECT_TRUE(Contains(r.err, c.errContains)) << r.err;
  else
    EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ProgramTexts,
    ::testing::Values(
        // Help on standard output; usage errors on standard error, with status 1.
        TextCase{"no argument", {}, 1, "", kUsage}, TextCase{"-h", {"-h"}, 0, kUsage + kHelp, ""},
        TextCase{"-H", {"-H", "raw01.pdb"}, 0, kUsage + kHelp, ""},
        TextCase{"-?", {"-?"}, 0, kUsage + kHelp, ""},
        TextCase{"unknown option",
                 {"-x", "raw01.pdb"},
                 1,
                 "",
                 "",
                 "invalid option -- 'x'\nusage: cladon [-cbBefnRhvV]"},
        TextCase{"missing value",
                 {"raw01.pdb", "-o"},
                 1,
                 "",
                 "",
                 "option requires an argument -- 'o'\nusage: cladon [-cbBefnRhvV]"},
        TextCase{"missing file",
                 {"raw01.pdb", "nothere.pdb"},
                 1,
                 "",
                 "cladon:4.0: File nothere.pdb not found.\n"},
        TextCase{"pattern matching nothing",
                 {"zz*.pdb"},
                 1,
                 "",
                 "cladon:4.0: File zz*.pdb not found.\n"},
        TextCase{
            "one file", {"raw01.pdb"}, 1, "", "cladon:4.0: Not enough files for rmsd comparison\n"},
        TextCase{"negative jobs",
                 {"-j", "-3", "raw01.pdb", "raw02.pdb"},
                 1,
                 "",
                 "cladon:4.0: Invalid number of jobs: -3 (a positive number is needed)\n" + kUsage},
        TextCase{"unopenable list",
                 {"-i", "nolist", "raw01.pdb"},
                 1,
                 "",
                 "file named \"nolist\" failed to open: No such file or directory\n"},
        TextCase{"malformed residue range",
                 {"-a", "A5-B7", "raw01.pdb", "raw02.pdb"},
                 1,
                 "",
                 "",
                 "Malformed residue id range"},
        TextCase{"no validation keeps the ligand",
                 {"-n", "raw01.pdb", "raw02.pdb"},
                 1,
                 "",
                 "cladon:4.0: All atom rmsd cannot be computed for type: AMP\n"},
        TextCase{"window without display",
                 {"raw01.pdb", "raw02.pdb", "raw03.pdb"},
                 1,
                 "",
                 "cladon:4.0: The cluster window needs a display (use -R for the root alone)\n"}));

TEST_F(Program, VersionNamesTheProgramThenTheLibrary)
{
  const RunResult r = cladon({"-V"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.compare(0, 37, "cladon 4.0 (Mar 31 2004)\nmolbase 1.3\n"), 0) << r.out;
}

TEST_F(Program, PairRmsdAgreesWithAnIndependentSuperposition)
{
  if (access("/usr/bin/python3", X_OK) != 0)
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  for (auto pair : {std::make_pair("raw01.pdb", "raw02.pdb"), {"raw04.pdb", "raw10.pdb"}}) {
    const RunResult r = cladon({pair.first, pair.second});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.compare(0, 10, "\n  RMSD = "), 0);
    EXPECT_EQ(r.out.substr(r.out.size() - 12), " Angstroms\n\n");
    const RunResult py = RunProgram(
        {"/usr/bin/python3", KABSCH_SCRIPT, pair.first, pair.second, "2", "36"}, sDir->path());
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_NEAR(pairRmsd(r), std::atof(py.out.c_str()), 1e-4) << pair.first << " " << pair.second;
    // -c with two files is the pair run, after the residues it compares and why the first
    // one is left out (no phosphate at the 5' end).
    EXPECT_EQ(cladon({"-c", pair.first, pair.second}).out,
              std::string("35 residues compared: A2-A36\nresidue A1 left out: incomplete in ") +
                  pair.first + " and 1 other file (atoms of its type missing)\n" + r.out);
  }
}

TEST_F(Program, AtomModesOfTheOptions)
{
  const double all = pairRmsd(cladon({"raw01.pdb", "raw02.pdb"}));
  const double both = pairRmsd(cladon({"-b", "-B", "raw01.pdb", "raw02.pdb"}));
  const double backbone = pairRmsd(cladon({"-B", "raw01.pdb", "raw02.pdb"}));
  const double base = pairRmsd(cladon({"-b", "raw01.pdb", "raw02.pdb"}));
  const double baseTwice = pairRmsd(cladon({"-b", "-b", "raw01.pdb", "raw02.pdb"}));
  EXPECT_EQ(both, all);
  EXPECT_EQ(baseTwice, all); // a second -b inverts the all-atom flag again
  EXPECT_NE(backbone, all);
  EXPECT_NE(base, all);
  EXPECT_NE(base, backbone);
}

TEST_F(Program, PatternsLoadEveryMatchInSortedOrder)
{
  const RunResult r = cladon({"-c", "raw0?.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\nResults of comparison with raw01.pdb:\n")) << r.out;
  const std::vector<std::string> results = LinesStarting(r.out, "  raw0");
  EXPECT_EQ(results.size(), 8u);
  for (const char* f : {"raw02", "raw05", "raw09"})
    EXPECT_TRUE(Contains(r.out, std::string("  ") + f + ".pdb: ")) << f;
  EXPECT_FALSE(Contains(r.out, "raw10"));
}

TEST_F(Program, ListFileReplacesTheCommandLine)
{
  // The last name has no line end; the names of the command line are ignored.
  sDir->write("list", "raw03.pdb\n  raw01.pdb\traw02.pdb");
  const RunResult r = cladon({"-v", "-c", "-i", "list", "nothere.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "3 PDB files loaded in ")) << r.out;
  EXPECT_TRUE(Contains(r.out, "  Files:\n    raw03.pdb\n    raw01.pdb\n    raw02.pdb\n"));
  EXPECT_TRUE(Contains(r.out, "Results of comparison with raw03.pdb:"));

  std::string tooLong(5000, 'x');
  sDir->write("longlist", "raw01.pdb " + tooLong + " raw02.pdb\n");
  const RunResult refused = cladon({"-i", "longlist"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "cladon:4.0: Name too long in list file longlist"))
      << refused.err;
}

TEST_F(Program, ListFilesThatCannotBeReadWholeAreRefused)
{
  // A directory opens but cannot be read; a NUL byte would cut the name it is in.
  std::filesystem::create_directory(sDir->file("listdir"));
  sDir->write("nullist", "raw01.pdb\nraw02.pdb raw0" + std::string(1, '\0') + "3.pdb\n");
  const struct {
    const char* list;
    const char* err;
  } cases[] = {
      {"listdir", "cladon:4.0: List file listdir cannot be read: Is a directory\n"},
      {"nullist", "cladon:4.0: NUL byte in a name of list file nullist (line 2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const RunResult r = cladon({"-R", "-i", c.list});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Program, VerboseRunsReportParametersAndTraces)
{
  const RunResult r = cladon({"-v", "-a", "A30-A40", "raw01.pdb", "raw02.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Level 3 of the message stream shows: the validation verdicts come before the report.
  EXPECT_TRUE(Contains(r.err, "inn")) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 39), "Residues A37-A40 not used in alignment\n");
  const std::string block = "Parameters: \n"
                            "  compare         = false\n"
                            "  base_only       = false\n"
                            "  backbone_only   = false\n"
                            "  strand_eq       = false\n"
                            "  file_eq         = false\n"
                            "  validation      = true\n"
                            "  all_atoms       = true\n"
                            "  align filename  = (null)\n"
                            "  align           = A30-A36\n"
                            "  sequence        = rG,rC,rU,rU,rC,rC,rC\n"
                            "  rmsd            = A2-A36\n"
                            "  sequence        = rG,rG,rA,rA,rG,rG,rG,rA,rA,rG,rA,rA,rA,rC,rU,rG,"
                            "rC,rG,rG,rC,rU,rU,rC,rG,rG,rC,rC,rG,rG,rC,rU,rU,rC,rC,rC\n"
                            "  Files:\n"
                            "    raw01.pdb\n"
                            "    raw02.pdb\n"
                            "- Alignment phase.\n"
                            "- Comparison phase.\n";
  EXPECT_TRUE(Contains(r.out, block)) << r.out;
  EXPECT_FALSE(Contains(r.out, "align: "));

  // A second -v adds every atom pair of both superpositions.
  const RunResult traced = cladon({"-v", "-v", "raw01.pdb", "raw02.pdb"});
  ASSERT_EQ(traced.status, 0);
  EXPECT_TRUE(Contains(traced.out, "align: raw01.pdb(753 atoms)  = raw02.pdb(753 atoms)\n"
                                   "align: raw01.pdb = raw02.pdb\n"));
  EXPECT_TRUE(Contains(traced.out, "rmsd: raw01.pdb(753 atoms)  = raw02.pdb(753 atoms)\n"));
  EXPECT_GE(Lines(traced.out).size(), 2u * 753u);
}

TEST_F(Program, ClusteringRootLineWhateverTheThreads)
{
  const RunResult single = cladon({"-R", "raw*.pdb"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.out.compare(0, 41, "[45] \n%:  0    25   50   75   100\n   <|||"), 0)
      << single.out;
  const std::vector<std::string> root = LinesStarting(single.out, "10 - ");
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].substr(root[0].size() - 2), " A");
  for (const char* jobs : {"2", "8", "99999999999"})
    EXPECT_EQ(cladon({"-R", "-j", jobs, "raw*.pdb"}).out, single.out) << jobs;
}

TEST_F(Program, AlignmentFileAfterPairRun)
{
  const RunResult r = cladon({"-o", "pair.pdb", "raw01.pdb", "raw02.pdb"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = ReadFile(sDir->file("pair.pdb"));
  EXPECT_EQ(LinesStarting(text, "REMARK 220 Original file: ").size(), 2u);
  EXPECT_EQ(LinesStarting(text, "END").size(), 1u);

  const RunResult refused = cladon({"-o", "no/such/dir/x.pdb", "raw01.pdb", "raw02.pdb"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "cladon:4.0: File no/such/dir/x.pdb cannot be written"))
      << refused.err;
}

TEST_F(Program, AlignmentFileIsReplacedOnlyWhenWrittenWhole)
{
  TempDir dir;
  const std::string earlier = "an earlier alignment\n" + std::string(20000, 'x') + "\n";
  dir.write("aligned.pdb", earlier);
  // Left by runs that were killed while writing: the one that nobody holds is removed, the
  // one held by a live writer and a name of another pattern stay.
  dir.write("aligned.pdb.tmpAb12Cd", "stale");
  dir.write("aligned.pdb.tmpHeld01", "being written");
  dir.write("aligned.pdb.tmp-other", "not ours");
  const int held = open(dir.file("aligned.pdb.tmpHeld01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::vector<std::string> inputs = {sDir->file("raw01.pdb"), sDir->file("raw02.pdb")};

  // The disk fills half way: a file-size limit makes the writes fail as a full disk does.
  std::vector<std::string> limited = {
      "/bin/sh",      "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"",
      CLADON_PROGRAM, "-o", "aligned.pdb"};
  limited.insert(limited.end(), inputs.begin(), inputs.end());
  const RunResult full = RunProgram(limited, dir.path());
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(Contains(full.err, "cladon:4.0: File aligned.pdb cannot be written")) << full.err;
  EXPECT_EQ(ReadFile(dir.file("aligned.pdb")), earlier);

  std::vector<std::string> whole = {CLADON_PROGRAM, "-o", "aligned.pdb"};
  whole.insert(whole.end(), inputs.begin(), inputs.end());
  const RunResult r = RunProgram(whole, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LinesStarting(ReadFile(dir.file("aligned.pdb")), "END").size(), 1u);
  close(held);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"aligned.pdb", "aligned.pdb.tmpHeld01",
                                          "aligned.pdb.tmp-other"}));
}

// The structure of a PDB file as an RNAML document of the molecule writer.
void WriteRnaml(const std::string& pdb, const std::string& xml)
{
  Model model;
  izfPdbstream in(pdb.c_str());
  in >> model;
  Molecule molecule;
  molecule.push_back(new Model(model));
  RnamlWriter writer(xml.c_str());
  ASSERT_FALSE(writer.write(molecule)) << xml;
}

// The values of the "  <file>: <value>" lines of a comparison run, in order.
std::vector<std::string> ComparisonValues(const RunResult& r)
{
  std::vector<std::string> values;
  for (const std::string& line : LinesStarting(r.out, "  raw"))
    values.push_back(line.substr(line.find(": ")));
  return values;
}

TEST_F(Program, RnamlFilesCompareAsTheirPdbFiles)
{
  for (const char* name : {"raw01", "raw02", "raw04"})
    WriteRnaml(sDir->file(std::string(name) + ".pdb"), sDir->file(std::string(name) + ".xml"));
  // A gzip-compressed document is read too.
  const std::string xml = ReadFile(sDir->file("raw04.xml"));
  gzFile gz = gzopen(sDir->file("raw04.xml.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, xml.data(), unsigned(xml.size())), int(xml.size()));
  ASSERT_EQ(gzclose(gz), Z_OK);

  const RunResult same = cladon({"raw01.pdb", "raw01.xml"});
  ASSERT_EQ(same.status, 0) << same.err;
  // 0 up to the float rounding of the residues made from the document's atoms.
  EXPECT_NEAR(pairRmsd(same), 0.0, 1e-5) << same.out;

  const RunResult pdb = cladon({"-c", "raw01.pdb", "raw02.pdb", "raw03.pdb", "raw04.pdb"});
  const RunResult mixed = cladon({"-c", "raw01.xml", "raw02.xml", "raw03.pdb", "raw04.xml.gz"});
  ASSERT_EQ(pdb.status, 0) << pdb.err;
  ASSERT_EQ(mixed.status, 0) << mixed.err;
  std::vector<std::string> want = ComparisonValues(pdb);
  ASSERT_EQ(want.size(), 3u) << pdb.out;
  std::vector<std::string> got = ComparisonValues(mixed);
  ASSERT_EQ(got.size(), want.size()) << mixed.out;
  for (std::size_t k = 0; k < want.size(); ++k)
    EXPECT_NEAR(std::atof(got[k].c_str() + 2), std::atof(want[k].c_str() + 2), 1e-4)
        << got[k] << " vs " << want[k];
}

// The run's output with the whole seconds of the loading taken out: they may tick between two
// runs.
std::string WithoutLoadingTime(std::string out)
{
  const std::string mark = " PDB files loaded in ";
  const std::size_t at = out.find(mark);
  if (at != std::string::npos) {
    const std::size_t from = at + mark.size();
    out.erase(from, out.find(' ', from) - from);
  }
  return out;
}

// What the threads print, the run's status and its files are those of one thread, byte for
// byte: the validation verdicts in file order, the first failing file's error and nothing
// of the files after it, an RNAML document among PDB files.
TEST_F(Program, WorkerThreadsLoadAsOneThreadDoes)
{
  WriteRnaml(sDir->file("raw05.pdb"), sDir->file("mid05.xml"));
  sDir->write("noatoms.pdb", "HEADER    NO COORDINATES\nEND\n");
  const std::vector<std::string> before = {"raw01.pdb", "raw02.pdb", "raw03.pdb", "raw04.pdb",
                                           "mid05.xml"};
  const std::vector<std::string> after = {"raw06.pdb", "raw07.pdb", "raw08.pdb", "raw09.pdb",
                                          "raw10.pdb"};
  auto around = [&](std::vector<std::string> args, const std::vector<std::string>& middle) {
    args.insert(args.end(), before.begin(), before.end());
    args.insert(args.end(), middle.begin(), middle.end());
    args.insert(args.end(), after.begin(), after.end());
    return args;
  };
  sDir->write("badlist", "raw01.pdb raw02.pdb\nraw03.pdb noatoms.pdb raw04.pdb nothere.pdb\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* lastError; // the end of standard error, for a failing run
  };
  const std::vector<Case> cases = {
      {around({"-v", "-R"}, {}), 0, nullptr},
      // Quiet: the verbose comparison names its phases after the threads.
      {around({"-c", "-o", "aligned.pdb"}, {}), 0, nullptr},
      {around({"-v", "-R"}, {"nothere.pdb"}), 1, "cladon:4.0: File nothere.pdb not found.\n"},
      {around({"-v", "-R"}, {"noatoms.pdb", "nothere.pdb"}), 1,
       "m\ncladon:4.0: File noatoms.pdb holds no PDB ATOM records"},
      {around({"-v", "-R"}, {"nothere.pdb", "noatoms.pdb"}), 1,
       "cladon:4.0: File nothere.pdb not found.\n"},
      {{"-v", "-i", "badlist"}, 1, "m\ncladon:4.0: File noatoms.pdb holds no PDB ATOM records"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> one = c.args;
    one.insert(one.begin(), {"-j", "1"});
    const RunResult serial = cladon(one);
    ASSERT_EQ(serial.status, c.status) << serial.err;
    const bool verbose = c.args[0] == "-v";
    const std::string aligned = verbose ? "" : ReadFile(sDir->file("aligned.pdb"));
    if (verbose) {
      // Level 3 of the message stream: a verdict per residue of the files read, on a line
      // that ends before the error.
      EXPECT_GE(serial.err.size(), 36u * 3u) << serial.err;
      EXPECT_EQ(Lines(serial.err).size(), c.lastError ? 2u : 1u) << serial.err;
      EXPECT_EQ(serial.err.find_first_not_of("nmia"), serial.err.find('\n')) << serial.err;
    }
    if (c.lastError) {
      EXPECT_TRUE(Contains(serial.err, c.lastError)) << serial.err;
      EXPECT_EQ(serial.err.substr(serial.err.size() - 1), "\n");
    }
    for (const char* jobs : {"2", "8"}) {
      std::vector<std::string> threaded = c.args;
      threaded.insert(threaded.begin(), {"-j", jobs});
      const RunResult r = cladon(threaded);
      EXPECT_EQ(r.status, serial.status) << jobs << r.err;
      EXPECT_EQ(r.err, serial.err) << jobs;
      EXPECT_EQ(WithoutLoadingTime(r.out), WithoutLoadingTime(serial.out)) << jobs;
      if (!aligned.empty()) {
        EXPECT_EQ(ReadFile(sDir->file("aligned.pdb")), aligned) << jobs;
      }
    }
  }
}

// Atom types the library does not know are made as the files are read, and their order in a
// residue is the order they were made in: the threads make them in file order too, also when
// a later, smaller file holds them in the other order and is read first.
TEST_F(Program, UnknownAtomsKeepTheirOrderWhateverTheThreads)
{
  auto withUnknownAtoms = [](std::string text, const char* first, const char* second) {
    // Two atoms of the last residue, named as no catalogue names them.
    const std::size_t end = text.rfind("END\n");
    const std::size_t last = text.rfind("ATOM  ", end);
    std::string line = text.substr(last, text.find('\n', last) - last);
    std::string extra;
    for (const char* name : {first, second}) {
      line.replace(12, 4, name);
      extra += line + "\n";
    }
    return text.insert(end, extra);
  };
  std::vector<std::string> args = {"-n", "-c", "-o", "unknown-out.pdb"};
  const std::string raw = DataFile("pdb/1RAW.pdb");
  args.push_back(
      sDir->write("unknown01.pdb", withUnknownAtoms(ResidueRange(raw, 2, 36, 1), " QX1", " QX2")));
  for (int model = 2; model <= 10; ++model)
    args.push_back(sDir->write("unknown" + std::to_string(10 + model) + ".pdb",
                               withUnknownAtoms(ResidueRange(raw, 36, 36, model), " QX2", " QX1")));
  std::vector<std::string> one = args;
  one.insert(one.begin(), {"-j", "1"});
  const RunResult serial = cladon(one);
  ASSERT_EQ(serial.status, 0) << serial.err;
  const std::string written = ReadFile(sDir->file("unknown-out.pdb"));
  ASSERT_LT(written.find(" QX1 "), written.find(" QX2 ")) << written;
  for (int run = 0; run < 3; ++run) {
    std::vector<std::string> threaded = args;
    threaded.insert(threaded.begin(), {"-j", "8"});
    const RunResult r = cladon(threaded);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, serial.out);
    EXPECT_EQ(ReadFile(sDir->file("unknown-out.pdb")), written);
  }
}

} // namespace
