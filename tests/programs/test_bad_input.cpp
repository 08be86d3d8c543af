// Every program given an input it cannot use: status 1, a message that names the file and the
// reason, and nothing of an earlier run destroyed. Also the usage texts of every program.
#include "CladonTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace cladontest;
namespace fs = std::filesystem;

namespace {

// A bad input: the file written into the case's directory and what the message must say.
struct BadInput {
  const char* label;
  const char* file;
  std::string reason;
};

// An mmCIF excerpt as the archive writes it: its ATOM lines start like PDB records.
const char* const kMmCif =
    "data_1RAW\n"
    "#\n"
    "loop_\n"
    "_atom_site.group_PDB\n"
    "_atom_site.id\n"
    "_atom_site.type_symbol\n"
    "_atom_site.label_atom_id\n"
    "_atom_site.label_alt_id\n"
    "_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n"
    "_atom_site.label_entity_id\n"
    "_atom_site.label_seq_id\n"
    "_atom_site.pdbx_PDB_ins_code\n"
    "_atom_site.Cartn_x\n"
    "_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n"
    "_atom_site.occupancy\n"
    "_atom_site.B_iso_or_equiv\n"
    "_atom_site.auth_seq_id\n"
    "_atom_site.auth_asym_id\n"
    "_atom_site.pdbx_PDB_model_num\n"
    "ATOM   1    O \"O5'\" . G A 1 1  ? 11.685 -9.157  10.603 1.00 0.00 1  A 1\n"
    "ATOM   2    C \"C5'\" . G A 1 1  ? 11.454 -9.249  12.012 1.00 0.00 1  A 1\n"
    "#\n";

const std::vector<BadInput> kBadInputs = {
    {"Empty", "empty.pdb", "empty.pdb holds no PDB ATOM records"},
    {"Garbage", "garbage.pdb", "garbage.pdb, line 3: a NUL byte: this is no PDB file"},
    {"MmCif", "model.cif",
     "model.cif holds no PDB ATOM records: it is an mmCIF file, which is not read; a PDB-format "
     "file is needed"},
    {"Directory", "folder", "folder is a directory, not a PDB file."},
    {"BadCoordinate", "badx.pdb",
     "badx.pdb, line 3: the x coordinate (columns 31-38) \" abc.def\" is not a number"},
};

void PrintTo(const BadInput& input, std::ostream* os)
{
  *os << input.label;
}

// The first four residues of the first model of 1RAW.
std::string goodPdb()
{
  return ResidueRange(DataFile("pdb/1RAW.pdb"), 1, 4);
}

void writeBadInputs(const TempDir& dir)
{
  dir.write("empty.pdb", "");
  std::string garbage;
  for (int i = 0; i < 600; ++i)
    garbage.push_back(char((i * 131 + 7) % 256));
  dir.write("garbage.pdb", garbage);
  dir.write("model.cif", kMmCif);
  fs::create_directory(dir.file("folder"));
  // Line 3 is an ATOM record: its x field becomes text.
  std::string text = goodPdb();
  std::size_t line3 = text.find('\n', text.find('\n') + 1) + 1;
  text.replace(line3 + 30, 8, " abc.def");
  dir.write("badx.pdb", text);
}

// Every regular file of the directory with its bytes.
std::map<std::string, std::string> snapshot(const TempDir& dir)
{
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
    if (e.is_regular_file())
      files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

enum class Program {
  Ffexport,
  FfexportRestraints,
  Ffimport,
  Cladon,
  Tessel,
  TesselAddpdb,
  Modelcheck
};

const char* programLabel(Program p);

void PrintTo(Program p, std::ostream* os)
{
  *os << programLabel(p);
}

const char* programLabel(Program p)
{
  switch (p) {
  case Program::Ffexport:
    return "Ffexport";
  case Program::FfexportRestraints:
    return "FfexportRestraints";
  case Program::Ffimport:
    return "Ffimport";
  case Program::Cladon:
    return "Cladon";
  case Program::Tessel:
    return "Tessel";
  case Program::TesselAddpdb:
    return "TesselAddpdb";
  case Program::Modelcheck:
    return "Modelcheck";
  }
  return "?";
}

// The environment of a tessel run in dir: its database, cache and PDB directory there.
std::vector<std::string> tesselEnvironment(const TempDir& dir)
{
  fs::create_directories(dir.file("cache"));
  return {"TESSEL_DB=" + dir.file("db.gz"), "TESSEL_CACHE_DIR=" + dir.file("cache"),
          "TESSEL_PDB_DIR=" + dir.path(), "DISPLAY"};
}

// A good run of the converters first, whose files the failed run must leave as they are.
void previousExport(const TempDir& dir, Program p)
{
  dir.write("good.pdb", goodPdb());
  dir.write("pairs", "A1 A4\n");
  RunResult r =
      RunProgram({FFEXPORT_PROGRAM, "good.pdb", "leap.pdb", "pairs", "leap.rst"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  if (p == Program::Ffimport) {
    r = RunProgram({FFIMPORT_PROGRAM, "leap.pdb", "back.pdb"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
  }
}

RunResult runOn(const TempDir& dir, Program p, const std::string& file)
{
  switch (p) {
  case Program::Ffexport:
    return RunProgram({FFEXPORT_PROGRAM, file, "leap.pdb"}, dir.path());
  case Program::FfexportRestraints:
    return RunProgram({FFEXPORT_PROGRAM, file, "leap.pdb", "pairs", "leap.rst"}, dir.path());
  case Program::Ffimport:
    return RunProgram({FFIMPORT_PROGRAM, file, "back.pdb"}, dir.path());
  case Program::Cladon:
    return RunProgram({CLADON_PROGRAM, file, "good.pdb"}, dir.path(), {"DISPLAY"});
  case Program::Tessel:
    dir.write("job.tsl", "add_pdb ( tfo_cutoff 0 confo_cutoff 0 \"" + file + "\" )\n");
    return RunProgram({TESSEL_PROGRAM, "job.tsl"}, dir.path(), tesselEnvironment(dir));
  case Program::TesselAddpdb:
    return RunProgram({TESSEL_ADDPDB_PROGRAM, file}, dir.path(), tesselEnvironment(dir));
  case Program::Modelcheck:
    return RunProgram({MODELCHECK_PROGRAM, "good.pdb", file}, dir.path());
  }
  return {};
}

class BadInputs : public ::testing::TestWithParam<std::tuple<Program, BadInput>> {};

TEST_P(BadInputs, FailWithTheFileAndTheReasonAndKeepThePreviousOutputs)
{
  const Program program = std::get<0>(GetParam());
  const BadInput& input = std::get<1>(GetParam());
  TempDir dir;
  if (program == Program::Ffexport || program == Program::FfexportRestraints ||
      program == Program::Ffimport)
    previousExport(dir, program);
  else
    dir.write("good.pdb", goodPdb());
  writeBadInputs(dir);
  const std::map<std::string, std::string> before = snapshot(dir);

  const RunResult r = runOn(dir, program, input.file);
  // The checker's 1 says that a model fails: unreadable input is 2.
  EXPECT_EQ(r.status, program == Program::Modelcheck ? 2 : 1) << r.out << r.err;
  EXPECT_TRUE(Contains(r.err, input.reason)) << r.err;
  EXPECT_FALSE(Contains(r.err, "ERROR: AddressSanitizer")) << r.err;

  std::map<std::string, std::string> after = snapshot(dir);
  if (program == Program::Tessel) {
    // tessel's own first run makes the database and the script: nothing else may change.
    after.erase("db.gz");
    after.erase("job.tsl");
  }
  // Byte for byte the files of the previous export, no temporary file left beside them, and
  // for the database tool no new empty database.
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, BadInputs,
    ::testing::Combine(::testing::Values(Program::Ffexport, Program::FfexportRestraints,
                                         Program::Ffimport, Program::Cladon, Program::Tessel,
                                         Program::TesselAddpdb, Program::Modelcheck),
                       ::testing::ValuesIn(kBadInputs)),
    [](const ::testing::TestParamInfo<std::tuple<Program, BadInput>>& info) {
      return std::string(programLabel(std::get<0>(info.param))) + "_" +
             std::get<1>(info.param).label;
    });

// Inputs that are PDB text but give the converters nothing to do, or a pair list that names a
// residue the input does not hold.
struct ConverterCase {
  const char* label;
  std::vector<std::string> args;
  std::string reason;
};

void PrintTo(const ConverterCase& c, std::ostream* os)
{
  *os << c.label;
}

class ConverterInputs : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(ConverterInputs, FailAndKeepThePreviousExport)
{
  const ConverterCase& c = GetParam();
  TempDir dir;
  previousExport(dir, Program::Ffexport);
  // The ligand of 1RAW alone: atoms, but no nucleotide.
  std::string ligand;
  for (const std::string& line : Lines(ResidueRange(DataFile("pdb/1RAW.pdb"), 37, 37)))
    if (line.compare(0, 6, "HETATM") == 0)
      ligand += line + "\n";
  ASSERT_FALSE(ligand.empty());
  dir.write("ligand.pdb", ligand + "END\n");
  dir.write("unknown-pairs", "A1 A4\n\nA2 A99\n");
  const std::map<std::string, std::string> before = snapshot(dir);

  std::vector<std::string> argv = c.args;
  const RunResult r = RunProgram(argv, dir.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
  EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterInputs,
    ::testing::Values(
        ConverterCase{"NoNucleotide",
                      {FFEXPORT_PROGRAM, "ligand.pdb", "leap.pdb"},
                      "ffexport: File ligand.pdb holds no nucleotide\n"},
        ConverterCase{"UnknownPairIdentifier",
                      {FFEXPORT_PROGRAM, "good.pdb", "leap.pdb", "unknown-pairs", "leap.rst"},
                      "ffexport: Can't find residue A99 (unknown-pairs, line 3) in good.pdb\n"}),
    [](const ::testing::TestParamInfo<ConverterCase>& info) { return info.param.label; });

// ffimport beside an empty correspondence file (what a failed export used to leave) would
// write every residue as -1.
TEST(ConverterInputs, ImportBesideAnEmptyCorrespondenceFails)
{
  TempDir dir;
  previousExport(dir, Program::Ffexport);
  dir.write("corresp.leap", "");
  const RunResult r = RunProgram({FFIMPORT_PROGRAM, "leap.pdb", "back.pdb"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "\"corresp.leap\" in the current directory lists no residue"))
      << r.err;
  EXPECT_FALSE(fs::exists(dir.file("back.pdb")));
}

// -h of every program: status 0, the usage on standard output, naming every option letter
// the program takes.
struct HelpCase {
  const char* label;
  std::string program;
  std::string letters;
};

void PrintTo(const HelpCase& c, std::ostream* os)
{
  *os << c.label;
}

class Help : public ::testing::TestWithParam<HelpCase> {};

TEST_P(Help, ListsEveryOptionAndSucceeds)
{
  const HelpCase& c = GetParam();
  TempDir dir;
  // tessel reads its environment before its options.
  const RunResult r = RunProgram({c.program, "-h"}, dir.path(), tesselEnvironment(dir));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (char letter : c.letters)
    EXPECT_TRUE(Contains(r.out, std::string("-") + letter) ||
                Contains(r.out.substr(0, r.out.find('\n')), std::string(1, letter)))
        << "-" << letter << " missing from\n"
        << r.out;
  // Every parenthesis the text opens, it closes.
  int depth = 0;
  for (char ch : r.out) {
    depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
    EXPECT_GE(depth, 0) << r.out;
  }
  EXPECT_EQ(depth, 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, Help,
                         ::testing::Values(HelpCase{"Ffexport", FFEXPORT_PROGRAM, "hvd"},
                                           HelpCase{"Ffimport", FFIMPORT_PROGRAM, "h"},
                                           HelpCase{"Cladon", CLADON_PROGRAM, "ncbBefRoiarjhvV"},
                                           HelpCase{"Tessel", TESSEL_PROGRAM, "hpVvjHP"},
                                           HelpCase{"TesselAddpdb", TESSEL_ADDPDB_PROGRAM, "tcvnh"},
                                           HelpCase{"Modelcheck", MODELCHECK_PROGRAM, "hlc"}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                           return info.param.label;
                         });

// Command-line errors: status 1 and the usage on standard error, nothing on standard output.
struct UsageCase {
  const char* label;
  std::vector<std::string> argv;
  std::string err; // contained in standard error
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
  *os << c.label;
}

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitOneWithTheUsageOnStandardError)
{
  const UsageCase& c = GetParam();
  TempDir dir;
  dir.write("a.pdb", goodPdb());
  dir.write("b.pdb", goodPdb());
  const RunResult r = RunProgram(c.argv, dir.path(), {"DISPLAY"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "sage: ")) << r.err;
  EXPECT_TRUE(Contains(r.err, c.err)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UsageErrors,
    ::testing::Values(
        UsageCase{"FfexportUnknownOption", {FFEXPORT_PROGRAM, "-x", "a.pdb", "b.pdb"}, "-- 'x'"},
        UsageCase{"FfexportOneFile", {FFEXPORT_PROGRAM, "a.pdb"}, "Usage: ffexport"},
        UsageCase{"FfimportUnknownOption", {FFIMPORT_PROGRAM, "-x", "a.pdb", "b.pdb"}, "-- 'x'"},
        UsageCase{"FfimportNoArguments", {FFIMPORT_PROGRAM}, "Usage: ffimport"},
        UsageCase{"CladonNoArguments", {CLADON_PROGRAM}, "usage: cladon"},
        UsageCase{"CladonUnknownOption", {CLADON_PROGRAM, "-x", "a.pdb", "b.pdb"}, "-- 'x'"},
        UsageCase{"CladonMissingValue", {CLADON_PROGRAM, "a.pdb", "b.pdb", "-o"}, "-- 'o'"},
        UsageCase{"CladonJobsNotANumber",
                  {CLADON_PROGRAM, "-j", "abc", "a.pdb", "b.pdb"},
                  "cladon:4.0: Invalid number of jobs: abc"},
        UsageCase{"CladonJobsZero",
                  {CLADON_PROGRAM, "-j", "0", "a.pdb", "b.pdb"},
                  "cladon:4.0: Invalid number of jobs: 0"},
        UsageCase{"CladonJobsTrailingText",
                  {CLADON_PROGRAM, "-j", "4x", "a.pdb", "b.pdb"},
                  "cladon:4.0: Invalid number of jobs: 4x"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.label; });

// With LOGNAME unset, a written PDB header and a new database name the same user.
TEST(UserName, HeaderAndDatabaseShareTheFallback)
{
  TempDir dir;
  SplitModels(DataFile("pdb/1RAW.pdb"), dir.path(), "raw");
  std::vector<std::string> env = tesselEnvironment(dir);
  env.push_back("LOGNAME");
  const RunResult aligned =
      RunProgram({CLADON_PROGRAM, "-o", "aligned.pdb", "raw01.pdb", "raw02.pdb"}, dir.path(), env);
  ASSERT_EQ(aligned.status, 0) << aligned.err;
  const std::string pdb = ReadFile(dir.file("aligned.pdb"));
  EXPECT_TRUE(Contains(pdb, "\nAUTHOR    anonymous@")) << pdb.substr(0, 200);
  EXPECT_FALSE(Contains(pdb, "(null)"));

  dir.write("notes.tsl", "notes\n");
  const RunResult notes = RunProgram({TESSEL_PROGRAM, "notes.tsl"}, dir.path(), env);
  EXPECT_EQ(notes.status, 0) << notes.err;
  EXPECT_TRUE(Contains(notes.err, " by anonymous\n")) << notes.err;
}

} // namespace
