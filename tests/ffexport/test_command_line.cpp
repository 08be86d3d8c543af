// The command lines of ffexport and ffimport: usage, help, version, argument counts and an
// unreadable input, with their exact texts and exit statuses.
#include "helpers.h"

#include <gtest/gtest.h>

using leaptest::CaseDir;
using leaptest::RunResult;

namespace {

// Both usage texts are compared whole, line end included. The same text is expected on standard
// output for -h and on standard error for a wrong argument count.
const std::string kExportUsage =
    "Usage: ffexport [-hv] [-d distance] <inPdb> <outPdb> [<inRest> <outRest>]\n";
const std::string kImportUsage = "Usage: ffimport [-h] <inPdb> <outPdb>\n";

// One command line with its expected result. args starts at argv[1], since run() puts the program
// itself in front.
struct CommandCase {
  const char* label;
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err; // exact, unless errContains is set
  // Set for the option errors, where only a fragment of the message is matched. err is then left
  // empty and not compared.
  const char* errContains = nullptr;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
  *os << c.label;
}

// Holds no state of its own; TEST_P needs it to hand each test its CommandCase.
class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, PrintsAndExitsAsDocumented)
{
  const CommandCase& c = GetParam();
  // Each case gets a fresh, empty directory. That is why missing.pdb is sure to be missing and why
  // a file found afterwards must come from this run.
  CaseDir dir;
  RunResult r = leaptest::run(c.program, c.args, dir);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  if (c.errContains)
    EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
  else
    EXPECT_EQ(r.err, c.err);
  // Nothing of a conversion happens on a command-line error.
  EXPECT_FALSE(dir.exists("corresp.leap"));
  // The missing-input cases name out.pdb as their output, so a program that created its output
  // before opening the input would be caught here.
  EXPECT_FALSE(dir.exists("out.pdb"));
}

// Shared by the plain and the restraint mode. As standard error is compared exactly, the second
// also shows that "pairs", which does not exist either, draws no message before the PDB file does.
const std::string kNotFound =
    "ffexport-4.0:ffexport/ffexport.cpp: ffexport: File missing.pdb not found.\n";

// Every entry becomes a test of its own, named by the function at the end, for example
// Cases/CommandLine.PrintsAndExitsAsDocumented/ExportHelp. Labels must therefore be unique and
// hold only letters, digits and underscores. ffexport takes two or four files, so the counts 0, 1,
// 3 and 5 around them are tried; ffimport takes exactly two and is tried with 0, 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        // -h answers on standard output; a usage error goes to standard error.
        CommandCase{"ExportNoArguments", FFEXPORT_PROGRAM, {}, 1, "", kExportUsage},
        CommandCase{"ExportHelp", FFEXPORT_PROGRAM, {"-h"}, 0, kExportUsage, ""},
        CommandCase{"ExportHelpWithFiles", FFEXPORT_PROGRAM, {"-h", "a", "b"}, 0, kExportUsage, ""},
        CommandCase{"ExportOneFile", FFEXPORT_PROGRAM, {"in.pdb"}, 1, "", kExportUsage},
        CommandCase{"ExportThreeFiles", FFEXPORT_PROGRAM, {"a", "b", "c"}, 1, "", kExportUsage},
        CommandCase{
            "ExportFiveFiles", FFEXPORT_PROGRAM, {"a", "b", "c", "d", "e"}, 1, "", kExportUsage},
        CommandCase{
            "ExportUnknownOption", FFEXPORT_PROGRAM, {"-x", "a", "b"}, 1, "", "", "invalid option"},
        CommandCase{
            "ExportDistanceMissing", FFEXPORT_PROGRAM, {"-d"}, 1, "", "", "requires an argument"},
        CommandCase{"ExportDistanceNotANumber",
                    FFEXPORT_PROGRAM,
                    {"-d", "two", "a", "b"},
                    1,
                    "",
                    "ffexport: -d needs a distance in Angstroms, not \"two\"\n"},
        // The distance message comes first, then the argument count is judged.
        CommandCase{"ExportDistanceThenOneFile",
                    FFEXPORT_PROGRAM,
                    {"-d", "1.75", "a"},
                    1,
                    "Using O3'-P distance equal or below 1.75 as adjacency criterion.\n",
                    kExportUsage},
        CommandCase{"ExportMissingInput",
                    FFEXPORT_PROGRAM,
                    {"missing.pdb", "out.pdb"},
                    1,
                    "Working on: [missing.pdb]\n",
                    kNotFound},
        CommandCase{"ExportMissingInputRestraintMode",
                    FFEXPORT_PROGRAM,
                    {"missing.pdb", "out.pdb", "pairs", "out.rst"},
                    1,
                    "Working on: [missing.pdb]\n",
                    kNotFound},
        CommandCase{"ImportNoArguments", FFIMPORT_PROGRAM, {}, 1, "", kImportUsage},
        CommandCase{"ImportOneFile", FFIMPORT_PROGRAM, {"in.pdb"}, 1, "", kImportUsage},
        CommandCase{"ImportThreeFiles", FFIMPORT_PROGRAM, {"a", "b", "c"}, 1, "", kImportUsage},
        CommandCase{"ImportHelp", FFIMPORT_PROGRAM, {"-h"}, 0, kImportUsage, ""},
        CommandCase{
            "ImportUnknownOption", FFIMPORT_PROGRAM, {"-x", "a", "b"}, 1, "", "", "invalid option"},
        CommandCase{"ImportMissingInput",
                    FFIMPORT_PROGRAM,
                    {"missing.pdb", "out.pdb"},
                    1,
                    "Working on: [missing.pdb]\n",
                    "ffexport-4.0:ffexport/ffimport.cpp: ffexport: File missing.pdb not found.\n"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.label; });

// This plain test belongs to the suite CommandLine, while the table above runs as
// Cases/CommandLine, so the shared name does not clash.
TEST(CommandLine, ExportVersionNamesProgramThenLibrary)
{
  CaseDir dir;
  RunResult r = leaptest::run(FFEXPORT_PROGRAM, {"-v"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string head = "ffexport 4.0 (Mar 31 2004)\nmolbase 1.3\n";
  // Only the first two lines are fixed, and more text may follow them. With shorter output substr
  // returns what there is, and the comparison fails normally.
  EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
}

} // namespace
