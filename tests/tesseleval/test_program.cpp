// The built tessel program end to end: environment, options, exit statuses, message levels,
// the shells over the evaluator, and the fragment server (the stand-in) with its revival.
#include "EvalFixture.h"

#include "StandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace evaltest;

namespace {

const char* const kBanner = "Tessel version 3.3.2\n";
const char* const kUsage =
    "Usage: tessel [-hpV] [-v [level]] [-j [N]] [-H [host]] [-P [port]] [file]\n";

TEST(TesselEnvironment, BothPathsAreRequiredToRunButNotForHelpOrVersion)
{
  TempDir dir;
  dir.write("job.tsl", "version\n");
  const struct {
    Environment env;
    std::string message;
  } cases[] = {
      {{{"TESSEL_DB", std::nullopt}}, "tessel: TESSEL_DB environment variable not set.\n"},
      {{{"TESSEL_CACHE_DIR", std::nullopt}},
       "tessel: TESSEL_CACHE_DIR environment variable not set.\n"},
      {{{"TESSEL_DB", std::string(5000, 'd')}}, "tessel: TESSEL_DB: "},
      {{{"TESSEL_CACHE_DIR", std::string(4095, 'c')}}, "tessel: TESSEL_CACHE_DIR: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The refusal shows also where -v hides every message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"job.tsl"}, {"-v", "0", "job.tsl"}, {}}) {
      Outcome o = RunTessel(args, dir, c.env, "version\n");
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << o.err;
      EXPECT_EQ(o.err.find("tessel 3.3.2 (Mar"), std::string::npos) << "nothing ran";
    }
    Outcome help = RunTessel({"-h"}, dir, c.env);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    Outcome version = RunTessel({"-V"}, dir, c.env);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tessel 3.3.2 (Mar 31 2004)\n", 0), 0u) << version.out;
  }
}

TEST(TesselOptions, HelpVersionAndRefusals)
{
  TempDir dir;
  dir.write("job.tsl", "");
  dir.write("other.tsl", "");
  Outcome help = RunTessel({"-h"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
  EXPECT_NE(help.out.find("                         (default is " +
                          std::string(kDefaultServerHost) + ")\n"),
            std::string::npos);
  EXPECT_NE(help.out.find(" -v [level] verbose level (default 3)\n"
                          "                         (2 without -v; -v alone gives 3)\n"),
            std::string::npos);
  // It ends with the variables a run needs and where the language is described.
  const std::string tail =
      "                         (default is 6006)\n\n"
      "Environment:\n"
      " TESSEL_DB               the fragment database file (required; a first run creates it)\n"
      " TESSEL_CACHE_DIR        an existing folder for the label-set cache (required)\n"
      " TESSEL_PDB_DIR          ':'-separated folders where add_pdb looks up a file name\n"
      "                         that is not a path (default: the current folder)\n"
      "The script language: docs/script.md in the source tree.\n";
  ASSERT_GE(help.out.size(), tail.size());
  EXPECT_EQ(help.out.substr(help.out.size() - tail.size()), tail) << help.out;

  Outcome version = RunTessel({"-V"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tessel 3.3.2 (Mar 31 2004)\ntessel database 3.12\nmolbase 1.3\n", 0),
            0u)
      << version.out;

  const std::vector<std::string> refused[] = {
      {"-a"},  {"-x", "job.tsl"},         {"job.tsl", "other.tsl"}, {"-v", "ab", "job.tsl"},
      {"-pv"}, {"-P", "port", "job.tsl"}, {"-P", "70000"},
  };
  for (const auto& args : refused) {
    Outcome o = RunTessel(args, dir);
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(kUsage), std::string::npos) << o.out;
    EXPECT_FALSE(dir.exists("db.gz")) << "nothing runs after a refused command line";
  }
}

TEST(TesselOptions, MessageThresholds)
{
  TempDir dir;
  // notes writes at level 2; the failing source writes on standard error whatever the level,
  // and shows that the script ran.
  dir.write("job.tsl", "notes\nsource (\"missing\")\n");
  const struct {
    std::vector<std::string> args;
    bool banner, notes;
  } cases[] = {
      {{"job.tsl"}, true, true},
      {{"-v", "0", "job.tsl"}, false, false},
      // A one-character argument is always a level: x gives 0.
      {{"-v", "x", "job.tsl"}, false, false},
      {{"-v", "1", "job.tsl"}, true, false},
      {{"-v", "4", "job.tsl"}, true, true},
      {{"-v", "job.tsl"}, true, true},
      {{"-v", "-1", "job.tsl"}, true, true},
      {{"job.tsl", "-v"}, true, true},
      {{"-j", "-p", "job.tsl"}, true, true},
      {{"-p", "job.tsl", "-j"}, true, true},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args)
      trace += a + " ";
    SCOPED_TRACE(trace);
    Outcome o = RunTessel(c.args, dir);
    EXPECT_EQ(o.status, 1) << "the script ends on the failing source";
    EXPECT_EQ(o.err.find(kBanner) != std::string::npos, c.banner) << o.err;
    EXPECT_EQ(o.err.find("Notes: \n") != std::string::npos, c.notes) << o.err;
    EXPECT_NE(o.err.find("File missing not found.\n"), std::string::npos) << o.err;
  }
}

TEST(TesselShells, ScriptFileAndInteractiveErrors)
{
  TempDir dir;
  Outcome missing = RunTessel({"nope.tsl"}, dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("tessel: File nope.tsl not found.\n"), std::string::npos);

  const std::string statements = "source (\"missing\")\nversion\n";
  dir.write("job.tsl", statements);
  Outcome script = RunTessel({"job.tsl"}, dir);
  EXPECT_EQ(script.status, 1) << "a script that stops on an error fails";
  EXPECT_NE(script.err.find("\nFile missing not found.\n"), std::string::npos) << script.err;
  EXPECT_EQ(script.err.find("Evaluation error"), std::string::npos);
  EXPECT_EQ(script.err.find("tessel 3.3.2 (Mar 31 2004)"), std::string::npos)
      << "the script ends at its first error";

  Outcome typed = RunTessel({}, dir, {}, statements + "quit\nversion\n");
  EXPECT_EQ(typed.status, 0);
  EXPECT_NE(typed.err.find("Evaluation error: File missing not found.\n"), std::string::npos);
  EXPECT_EQ(Count(typed.err, "tessel 3.3.2 (Mar 31 2004)\n"), 1) << "quit ends the shell";
  EXPECT_EQ(typed.out, "tessel> tessel> tessel> ");
}

TEST(TesselShells, AnUnreadableDatabaseEndsTheRunAndIsKept)
{
  TempDir dir;
  dir.write("db.gz", "garbage");
  Outcome o = RunTessel({}, dir, {}, "version\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("db.gz"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("tessel 3.3.2 (Mar"), std::string::npos);
  EXPECT_EQ(dir.read("db.gz"), "garbage");
}

TEST(TesselShells, TheBundledExampleBuildsADatabaseThatTheNextRunLoads)
{
  TempDir dir;
  Outcome build = RunTessel({EXAMPLES_DIR "/trna.tsl"}, dir);
  EXPECT_EQ(build.status, 0);
  EXPECT_NE(build.err.find("Parsing file: 1EHZ.pdb\n"), std::string::npos) << build.err;
  EXPECT_NE(build.err.find("  conformations and transforms of tRNA-Phe, 1EHZ\n"), std::string::npos)
      << build.err;
  EXPECT_NE(build.err.find("tessel 3.3.2 (Mar 31 2004)\n"), std::string::npos);

  Outcome load = RunTessel({}, dir, {}, "notes\n");
  EXPECT_NE(load.err.find("Loading 62 confos."), std::string::npos) << load.err;
  EXPECT_NE(load.err.find("  conformations and transforms of tRNA-Phe, 1EHZ\n"), std::string::npos)
      << load.err;
}

// A script file that stops on an error fails the run; the line of a syntax error counts as
// editors do, whatever the line ends. Typed input fails only when it ends inside a statement.
TEST(TesselShells, ExitStatusesAndLineNumbers)
{
  TempDir dir;
  const struct {
    std::string script;
    const char* message; // null: no error
  } scripts[] = {
      {"notes\nnotes ]\n", "Parse error at line 2.\n"},
      {"notes\r\nnotes ]\r\n", "Parse error at line 2.\n"},
      {"notes\r\n\r\nnotes ;\r\n", "Token error: invalid character ; at line 3.\n"},
      {"notes\nresidue ( A1 { } 1 )\nversion\n",
       "Invalid residue reference A1, not found in the residue holder.\n"},
      {"sequence ( r A1 GX )\nversion\n", "tessel:"},
      {"notes\r\nversion\r\n", nullptr},
      {"quit\nversion\n", nullptr},
      // An error in a sourced file fails the run as one in the script itself does; a quit
      // there ends only that file.
      {"source (\"syntax.tsl\")\nversion\n", "Parse error at line 2.\n"},
      {"source (\"eval.tsl\")\nversion\n",
       "Invalid residue reference A1, not found in the residue holder.\n"},
      {"source (\"nested.tsl\")\nversion\n", "Parse error at line 2.\n"},
      {"source (\"quit.tsl\")\nversion\n", nullptr},
  };
  dir.write("syntax.tsl", "notes\nnotes ]\n");
  dir.write("eval.tsl", "residue ( A1 { } 1 )\nversion\n");
  dir.write("nested.tsl", "source (\"syntax.tsl\")\n");
  dir.write("quit.tsl", "quit\n");
  for (const auto& c : scripts) {
    SCOPED_TRACE(c.script);
    dir.write("bad.tsl", c.script);
    Outcome o = RunTessel({"bad.tsl"}, dir);
    EXPECT_EQ(o.status, c.message ? 1 : 0) << o.err;
    if (c.message) {
      EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
  }

  const struct {
    std::string input;
    int status;
  } typed[] = {
      {"notes\n", 0},
      {"notes", 0},
      {"notes ;\nresidue ( A1 { } 1 )\nnotes ]\nversion\n", 0},
      {"residue ( A1\n", 1},
      {"note ( \"open\n", 1},
      {"notes\nresidue ( A1 { a && \n", 1},
  };
  for (const auto& c : typed) {
    SCOPED_TRACE(c.input);
    Outcome o = RunTessel({}, dir, {}, c.input);
    EXPECT_EQ(o.status, c.status) << o.err;
  }
}

// The bundled hairpin: its database from the templates and real entries, then its generator
// tree, in a fresh directory with only the environment that the README gives.
TEST(TesselShells, TheHairpinExampleBuildsItsGeneratorTree)
{
  TempDir dir;
  Environment env{{"TESSEL_PDB_DIR", std::string(EXAMPLES_DIR) + ":" + TEST_DATA_DIR + "/pdb"}};
  Outcome db = RunTessel({EXAMPLES_DIR "/hairpin-db.tsl"}, dir, env);
  ASSERT_EQ(db.status, 0) << db.err;
  EXPECT_NE(db.err.find("Parsing file: CGXIX.pdb.gz\nParsing file: AUXX.pdb.gz\n"),
            std::string::npos)
      << db.err;

  dir.write("tree.tsl", "source ( \"" EXAMPLES_DIR "/hairpin.tsl\" )\ndisplay_fg ( hairpin )\n");
  Outcome tree = RunTessel({"-v", "3", "tree.tsl"}, dir, env);
  EXPECT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(tree.err.find("Strange, init set"), std::string::npos)
      << "each template gives one conformation per residue type";
  for (int k = 27; k <= 43; ++k)
    EXPECT_NE(tree.err.find("   Created residue A" + std::to_string(k) + ".\n"), std::string::npos)
        << k;
  for (const char* line :
       {"   Created connect between A27 and A28\n", "   Created connect between A38 and A39\n",
        "   Created connect between A32 and A33\n", "   Created pairing between A27 and A43\n",
        "   Created pairing between A31 and A39\n", "Inserted fragGen {right} into the lib.\n",
        "Inserted fragGen {rights} into the lib.\n", "Adding global reference A31 to backtrack.\n",
        "Adding build order: A27 -> A43\n", "Adding build order: A39 -> A38 from rights\n",
        "Inserted fragGen {hairpin} into the lib.\n"})
    EXPECT_NE(tree.err.find(line), std::string::npos) << line;
  EXPECT_EQ(tree.out.rfind("- Backtrack FG> hairpin\n", 0), 0u) << tree.out;
  EXPECT_NE(tree.out.find("- Cache FG>  rights\n"), std::string::npos) << tree.out;
  EXPECT_NE(tree.out.find("- Backtrack FG> right\n"), std::string::npos) << tree.out;
}

// The demo's search over the hairpin, from the database without 1EHZ: every model it writes
// has its links within 1.3-1.9 A and no heavy atoms of different residues closer than 2.2 A
// (the linked O3'-P apart), as the model checker and an independent reader (gemmi) measure
// them, and cladon compares every residue of the reference with each. The whole search
// takes minutes under the sanitiser: an interrupt ends it in order once it has written two
// models (in seconds), and the models written so far are checked.
TEST(HairpinSearch, EveryModelOfTheDemoSearchIsChemicallyValid)
{
  TempDir dir;
  Environment env{{"TESSEL_PDB_DIR", std::string(EXAMPLES_DIR) + ":" + TEST_DATA_DIR + "/pdb"}};
  Outcome db = RunTessel({EXAMPLES_DIR "/hairpin-db.tsl"}, dir, env);
  ASSERT_EQ(db.status, 0) << db.err;
  EXPECT_EQ(db.err.find("1EHZ"), std::string::npos) << db.err;

  dir.write("search.tsl", "source (\"" EXAMPLES_DIR "/hairpin.tsl\")\n"
                          "source (\"" EXAMPLES_DIR "/hairpin-valid.tsl\")\n"
                          "explore (hairpin rmsd (1.0) file_pdb (\"model%d.pdb\"))\n");
  env["TESSEL_DB"] = dir.file("db.gz");
  env["TESSEL_CACHE_DIR"] = dir.path();
  // The limit only bounds a run that never gets there.
  Outcome search = RunProgram(
      TESSEL_PROGRAM, {"search.tsl"}, dir, env, "", [&dir] { return dir.exists("model2.pdb"); },
      std::chrono::seconds(240));
  EXPECT_EQ(search.err.find("Sanitizer"), std::string::npos) << search.err;
  std::vector<std::string> models;
  for (int k = 1; dir.exists("model" + std::to_string(k) + ".pdb"); ++k)
    models.push_back(dir.file("model" + std::to_string(k) + ".pdb"));
  ASSERT_FALSE(models.empty()) << search.err;

  Outcome check = RunProgram(MODELCHECK_PROGRAM, models, dir);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(Count(check.out, " 17 residues, 16 links, 0 links out of range, 0 clashing pairs\n"),
            static_cast<int>(models.size()))
      << check.out;

  // Every residue of the reference is compared, its modified nucleotides by their shared atoms.
  std::vector<std::string> compare{"-c", EXAMPLES_DIR "/hairpin-ref.pdb"};
  compare.insert(compare.end(), models.begin(), models.end());
  Outcome rmsd = RunProgram(CLADON_PROGRAM, compare, dir);
  EXPECT_EQ(rmsd.status, 0) << rmsd.err;
  EXPECT_NE(rmsd.out.find("17 residues compared: A27-A43\n"), std::string::npos) << rmsd.out;
  EXPECT_EQ(rmsd.out.find("left out"), std::string::npos) << rmsd.out;

  if (access("/usr/bin/python3", X_OK) != 0)
    return;
  std::vector<std::string> args{EXAMPLES_DIR "/../scripts/model_report.py",
                                EXAMPLES_DIR "/hairpin-ref.pdb"};
  args.insert(args.end(), models.begin(), models.end());
  Outcome peer = RunProgram("/usr/bin/python3", args, dir);
  EXPECT_EQ(peer.status, 0) << peer.out << peer.err;
  EXPECT_EQ(Count(peer.out, "links out of range 0, clashing pairs 0\n"),
            static_cast<int>(models.size()))
      << peer.out;
  EXPECT_EQ(Count(peer.out, " over 17 of 17 residues;"), static_cast<int>(models.size()))
      << peer.out;
}

// A loopback port that nothing listens on (bound once, then released).
int FreePort()
{
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(TesselServer, VersionRequestAnsweredOrFailedKeepsServerMode)
{
  TempDir dir;
  dir.write("job.tsl", "version\n");
  {
    StandIn server({"--connections", "1", "--log", dir.path()});
    ASSERT_NE(server.Port(), 0);
    Outcome o = RunTessel({"-H", "127.0.0.1", "-P", std::to_string(server.Port()), "job.tsl"}, dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("Referring to database on 127.0.0.1\n\t version 3.12.5\n"
                         "\t created by standin on 2004/03/31\n\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("tessel 3.3.2 (Mar 31 2004)"), std::string::npos);
    server.Stop();
    // The request is the int 3, big-endian.
    EXPECT_EQ(StandIn::Requests(dir.path()), std::vector<std::string>{std::string("\0\0\0\3", 4)});
  }
  {
    StandIn server({"--connections", "1", "--status", "3=1"});
    Outcome o = RunTessel({"-P", std::to_string(server.Port()), "-H", "127.0.0.1", "job.tsl"}, dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("tessel: service failed\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("Referring to"), std::string::npos);
  }
  EXPECT_FALSE(dir.exists("db.gz")) << "server mode loads no local database";
}

TEST(TesselServer, UnknownHostFallsBackAtOnce)
{
  TempDir dir;
  Outcome o = RunTessel({"-H", "no-such-host.invalid"}, dir, {}, "version\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("tessel: unknown host: no-such-host.invalid\n"
                       "\t--> Reverting to local database.\n"),
            std::string::npos)
      << o.err;
  EXPECT_TRUE(dir.exists("db.gz")) << "the local database is in use";
}

TEST(TesselServer, ARefusedConnectionRevivesTheServerFiveTimesThenRunsLocally)
{
  TempDir dir;
  // The stand-in remote shell reads what it is given on standard input, then logs its
  // arguments; had it been handed tessel's own input, the typed statements would be lost.
  fs::create_directories(dir.file("bin"));
  dir.write("bin/rsh", "#!/bin/sh\ncat >/dev/null\nprintf '%s|' \"$@\" >>\"$RSH_LOG\"\n"
                       "printf '\\n' >>\"$RSH_LOG\"\n");
  chmod(dir.file("bin/rsh").c_str(), 0755);
  int port = FreePort();
  Environment env{{"PATH", dir.file("bin") + ":" + std::getenv("PATH")},
                  {"RSH_LOG", dir.file("rsh.log")}};
  // -H gives back the -p that follows it: the default host, then partial output.
  Outcome o = RunTessel({"-P", std::to_string(port), "-H", "-p"}, dir, env, "version\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(Count(o.err, ", trying to revive.\n"), 5) << o.err;
  const std::string host = kDefaultServerHost, command = kDefaultServerCommand;
  EXPECT_NE(o.err.find("tessel: connection to " + host + " via port #" + std::to_string(port)),
            std::string::npos);
  EXPECT_NE(o.err.find("tessel: Failed to revive " + command + ", reverting to local database.\n"),
            std::string::npos);
  EXPECT_NE(o.err.find("tessel 3.3.2 (Mar 31 2004)"), std::string::npos)
      << "the typed statement reached the shell";
  std::string line = host + "|" + command + " -p" + std::to_string(port) + " >& /dev/null &|\n";
  std::string expected;
  for (int k = 0; k < 5; ++k)
    expected += line;
  EXPECT_EQ(dir.read("rsh.log"), expected);
  EXPECT_TRUE(dir.exists("db.gz"));
}

} // namespace
