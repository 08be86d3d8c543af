// tessel: start-up, options, the fragment-server connection with its revival, and the shell run.
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/FragServ.h"
#include "tesseleval/CEvalVisitor.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/TesselVersion.h"
#include "tesselscript/CRepl.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "molbase/sockstream.h"
#include "nexus/PropertyType.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Connection attempts before the run falls back to the local database.
constexpr int kServerAttempts = 5;

void usage()
{
  std::cout << "Usage: tessel [-hpV] [-v [level]] [-j [N]] [-H [host]] [-P [port]] [file]"
            << std::endl;
}

void help()
{
  std::cout << " -h         help         print this help" << std::endl
            << " -p                      output partial structures in out.pdb.gz during "
               "exploration"
            << std::endl
            << " -V         version      print the software version info" << std::endl
            << " -v [level] verbose level (default 3)" << std::endl
            << "                         (2 without -v; -v alone gives 3)" << std::endl
            << " -j [N]                  Allow N jobs at once" << std::endl
            << " -H [host]               Enable connection to TESSEL database server on this "
               "host "
            << std::endl
            << "                         (default is " << gServerHost << ")" << std::endl
            << " -P [port]               Enable connection to TESSEL database server on this "
               "port "
            << std::endl
            << "                         (default is " << gServerPort << ")" << std::endl
            << std::endl
            << "Environment:" << std::endl
            << " TESSEL_DB               the fragment database file (required; a first run "
               "creates it)"
            << std::endl
            << " TESSEL_CACHE_DIR        an existing folder for the label-set cache (required)"
            << std::endl
            << " TESSEL_PDB_DIR          ':'-separated folders where add_pdb looks up a file "
               "name"
            << std::endl
            << "                         that is not a path (default: the current folder)"
            << std::endl
            << "The script language: docs/script.md in the source tree." << std::endl;
}

void printVersion()
{
  std::cout << kTesselName << " " << kTesselVersion << " (" << kTesselDate << ")" << std::endl
            << kTesselName << " database " << kDatabaseMajor << "." << kDatabaseMinor << std::endl;
  MolBase_version();
}

[[noreturn]] void usageExit()
{
  usage();
  std::exit(1);
}

// A base-10 value as atoi gives it, held within the int range.
int decimal(const char* text)
{
  long v = std::strtol(text, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// A level: not empty, every character after the first a decimal digit.
bool isLevel(const char* text)
{
  if (*text == '\0')
    return false;
  for (const char* p = text + 1; *p != '\0'; ++p)
    if (*p < '0' || *p > '9')
      return false;
  return true;
}

void setPort(const char* text)
{
  // A port that is no number would send every connection and revival to port 0.
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < 1 || v > 65535) {
    std::cerr << "tessel: invalid port number " << text << "." << std::endl;
    usageExit();
  }
  gServerPort = static_cast<int>(v);
}

// Returns the script argument, or null for the interactive shell.
const char* parseOptions(int argc, char** argv)
{
  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, ":ahH:j:P:pv:V")) != -1) {
    // An argument that came as a word of its own can be given back to be scanned as the next
    // option; one glued to its option letter cannot (the word would be scanned again).
    bool separate = optarg != nullptr && optind >= 2 && optarg == argv[optind - 1];
    auto giveBack = [&] {
      if (separate)
        --optind;
    };
    switch (c) {
    case 'h':
      usage();
      help();
      std::exit(0);
    case 'V':
      printVersion();
      std::exit(0);
    case 'p':
      gPartialOutput = true;
      break;
    case 'H':
      gLocalDatabase = false;
      if (optarg[0] != '-')
        gServerHost = optarg;
      else
        giveBack();
      break;
    case 'P':
      gLocalDatabase = false;
      if (optarg[0] != '-')
        setPort(optarg);
      else
        giveBack();
      break;
    case 'j':
      if (optarg[0] != '-')
        gJobCount = decimal(optarg);
      else
        giveBack();
      break;
    case 'v':
      if (isLevel(optarg)) {
        gOut->setThreshold(static_cast<unsigned int>(decimal(optarg)));
      } else if (optarg[0] == '-' || optind >= argc) {
        gOut->setThreshold(3);
        giveBack();
      } else {
        usageExit();
      }
      break;
    case ':':
      // The option is the last word: its letter is read from that word, so a combined word
      // such as -pv names p and is refused.
      switch (argv[optind - 1][1]) {
      case 'H':
      case 'P':
        gLocalDatabase = false;
        break;
      case 'j':
        gJobCount = 1;
        break;
      case 'v':
        gOut->setThreshold(3);
        break;
      default:
        usageExit();
      }
      break;
    default:
      usageExit();
    }
  }
  if (argc - optind > 1)
    usageExit();
  return optind < argc ? argv[optind] : nullptr;
}

// Asks the server host's remote shell to start the server in the background on the same port.
// The remote shell is started directly, with its standard input closed off so that it cannot
// take what the interactive shell is to read; its exit status is not looked at.
void reviveServer()
{
  char command[4096];
  std::snprintf(command, sizeof command, "%s -p%d >& /dev/null &", gServerCommand.c_str(),
                gServerPort);
  std::fflush(stdout);
  std::cerr.flush();
  pid_t pid = fork();
  if (pid < 0) {
    gOut->setLevel(2) << "tessel: cannot start rsh: " << std::strerror(errno) << std::endl;
    return;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      close(null);
    }
    char* const args[] = {const_cast<char*>("rsh"), const_cast<char*>(gServerHost.c_str()), command,
                          nullptr};
    execvp("rsh", args);
    std::fprintf(stderr, "tessel: cannot run rsh: %s\n", std::strerror(errno));
    _exit(127);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The connection to the server, reviving it when it refuses; null, with gLocalDatabase set
// again, when it cannot be reached.
std::unique_ptr<Sockstream> connectToServer()
{
  for (int attempt = 0;; ++attempt) {
    if (attempt == kServerAttempts) {
      gOut->setLevel(2) << "tessel: Failed to revive " << gServerCommand
                        << ", reverting to local database." << std::endl;
      gLocalDatabase = true;
      return nullptr;
    }
    std::unique_ptr<Sockstream> s(new Sockstream);
    s->rdbuf()->setTimeout(gServerConnectTimeout);
    try {
      s->open(gServerHost.c_str(), gServerPort);
      s->rdbuf()->setTimeout(gServerReadTimeout);
      s->rdbuf()->setDeadline(gServerReadTimeout);
      return s;
    } catch (CConnectionException& e) {
      gOut->setLevel(2) << "tessel: " << e.GetMessage() << ", trying to revive." << std::endl;
      s.reset();
      reviveServer();
      sleep(1);
    } catch (CException& e) {
      gOut->setLevel(2) << "tessel: " << e.GetMessage() << std::endl
                        << "\t--> Reverting to local database." << std::endl;
      gLocalDatabase = true;
      return nullptr;
    }
  }
}

// Request 3: the server's database version. A failure leaves the run in server mode.
void requestVersion(std::unique_ptr<Sockstream> s)
{
  char* date = nullptr;
  char* creator = nullptr;
  try {
    int major = 0, minor = 0, revision = 0, status = -1;
    *s << static_cast<int>(kServiceVersion);
    if (s->fail())
      throw CSocketException("Cannot send the version request to ") << gServerHost.c_str() << ".";
    *s >> &date >> &creator >> major >> minor >> revision >> status;
    if (s->fail())
      throw CSocketException("Truncated version reply from ") << gServerHost.c_str() << ".";
    if (status != 0)
      throw CFatalIntLibException("service failed", "src/tessel.cpp", __LINE__);
    gOut->setLevel(2) << "Referring to database on " << gServerHost << std::endl
                      << "\t version " << major << "." << minor << "." << revision << std::endl
                      << "\t created by " << creator << " on " << date << std::endl
                      << std::endl;
  } catch (CException& e) {
    gOut->setLevel(2) << "tessel: " << e.GetMessage() << std::endl;
  }
  delete[] date;
  delete[] creator;
}

} // namespace

int main(int argc, char** argv)
{
  MolBaseInit();
  NexusInit();
  // Help and version need no environment: the options come first. The environment's refusal
  // is shown whatever threshold -v set.
  const char* script = parseOptions(argc, argv);
  const unsigned int threshold = gOut->getThreshold();
  gOut->setThreshold(std::max(threshold, 2u));
  InitGlobals();
  gOut->setThreshold(threshold);
  gOut->setLevel(1) << "Tessel version " << kTesselVersion << std::endl;

  if (!gLocalDatabase) {
    std::unique_ptr<Sockstream> s = connectToServer();
    if (s)
      requestVersion(std::move(s));
  }

  std::unique_ptr<CReplbase> shell;
  std::unique_ptr<CEvalVisitor> evaluator;
  if (script != nullptr) {
    FILE* file = std::fopen(script, "r");
    if (file == nullptr) {
      gOut->setLevel(1) << "tessel"
                        << ": File " << script << " not found." << std::endl;
      return 1;
    }
    shell.reset(new CRepl(file));
  }
  try {
    evaluator.reset(new CEvalVisitor);
  } catch (CException& e) {
    gOut->setLevel(1) << e.GetMessage() << std::endl;
    return 1;
  }
  if (script == nullptr)
    shell.reset(new CIRepl);

  gAutosave = 1;
  gRenice = 1;
  gStatusInterval = 1800;
#ifdef TESSEL_TEST_HOOKS
  // Test builds only: a short autosave period, so that the interrupt and restore tests need
  // not wait half an hour for a checkpoint.
  if (const char* period = std::getenv("TESSEL_TEST_STATUS_INTERVAL")) {
    long seconds = std::strtol(period, nullptr, 10);
    if (seconds > 0 && seconds <= 1800)
      gStatusInterval = static_cast<int>(seconds);
  }
#endif
  shell->run(*evaluator);
  // A script that stopped on an error, or typed input that ended inside a statement, is a
  // failed run.
  const int status = shell->failed() ? 1 : 0;

  shell.reset();
  evaluator.reset();
  ExitGlobals();
  return status;
}
