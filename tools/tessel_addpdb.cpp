// tessel_addpdb: adds the labels made from PDB files to the fragment database and saves it, as
// the script statement add_pdb does.
#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "nexus/PropertyType.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {
const char* const kName = "tessel_addpdb";
// The cut-offs of an add_pdb item that names none.
constexpr float kDefaultCutoff = 0.5f;

// The caller picks the stream: help asked for with -h goes to standard output with status 0, wrong
// usage to standard error with status 2.
void usage(std::ostream& os)
{
  os << "Usage: " << kName << " [-h] [-t tfo_cutoff] [-c confo_cutoff] [-v level] [-n] file...\n"
     << "Adds the labels made from each PDB file to the fragment database named by TESSEL_DB\n"
     << "and saves it, as the script statement add_pdb does. A name that is absolute or\n"
     << "starts with ./ or ../ is opened as it is; any other is looked up after each\n"
     << "directory of TESSEL_PDB_DIR (':'-separated; the current directory when unset). The\n"
     << "labels keep the name as given. A run that adds nothing leaves the database as it was.\n"
     << "  -t  transform cut-off (default 0.5; 0 keeps near-duplicates)\n"
     << "  -c  conformation cut-off (default 0.5; 0 keeps near-duplicates)\n"
     << "  -v  message level (default 2; 3 shows the progress of the annotation)\n"
     << "  -n  load the database and print its counts only; nothing is added or saved\n"
     << "  -h  this help\n"
     << "The label counts of the database go to standard output.\n";
}

// A cut-off: a finite number of at least 0, nothing after it.
bool parseCutoff(const char* text, float& value)
{
  char* end = nullptr;
  // strtof sets errno on a range error but never clears it, so a stale value would reject a good
  // number.
  errno = 0;
  float v = std::strtof(text, &end);
  // An empty text leaves end at text, and "0.5x" leaves it at the x. "inf" and "nan" parse without
  // an error, so only isfinite turns them away.
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0)
    return false;
  // Written only on success: a rejected text leaves the caller's default in place.
  value = v;
  return true;
}

// A whole decimal number from 0 to 100: "3" gives 3, while "2.5" stops at the point and is
// refused. The range is tested on the long, so the cast to unsigned cannot wrap.
bool parseLevel(const char* text, unsigned& value)
{
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < 0 || v > 100)
    return false;
  value = unsigned(v);
  return true;
}

// Returns 1 so that main can report and leave in one statement. Progress marks are ended before
// the message is written.
int fail(const std::string& message)
{
  gOut->endMarks();
  std::cerr << kName << ": " << message << std::endl;
  return 1;
}
} // namespace

int main(int argc, char** argv)
{
  float tfoCutoff = kDefaultCutoff, confoCutoff = kDefaultCutoff;
  unsigned level = 2;
  bool countOnly = false;
  int opt;
  while ((opt = getopt(argc, argv, "t:c:v:nh")) != -1) {
    switch (opt) {
    case 't':
      if (!parseCutoff(optarg, tfoCutoff))
        return fail(std::string("invalid transform cut-off '") + optarg + "'.");
      break;
    case 'c':
      if (!parseCutoff(optarg, confoCutoff))
        return fail(std::string("invalid conformation cut-off '") + optarg + "'.");
      break;
    case 'v':
      if (!parseLevel(optarg, level))
        return fail(std::string("invalid message level '") + optarg + "'.");
      break;
    case 'n':
      countOnly = true;
      break;
    case 'h':
      usage(std::cout);
      return 0;
    default:
      usage(std::cerr);
      return 2;
    }
  }
  std::vector<std::string> files(argv + optind, argv + argc);
  // True for both misuses: no files without -n, and files together with -n. With -n alone both
  // sides are true and the run goes on.
  if (files.empty() != countOnly) {
    usage(std::cerr);
    return 2;
  }
  const char* database = std::getenv("TESSEL_DB");
  if (database == nullptr || *database == '\0')
    return fail("TESSEL_DB is not set.");

  try {
    MolBaseInit();
    NexusInit();
    gOut->setThreshold(level);
    SetDatabaseFile(database);
    SetPdbDirectories(std::getenv("TESSEL_PDB_DIR"));
    struct stat st;
    // Counting must not create the file that Load makes for a first run.
    if (countOnly && ::stat(database, &st) != 0)
      return fail(std::string("no database file ") + database + ".");
    // Must be taken before Load, which creates a missing file; afterwards a first run could no
    // longer be told from a later one. Both unlink calls depend on it. With -n it is true here, so
    // counting does not delete the database.
    const bool existed = ::stat(database, &st) == 0;
    // The inner block ends the life of db before its handler removes the file.
    try {
      CDatabase db;
      db.Load();
      if (!countOnly) {
        AddPdbFilesAndSave(db, files, tfoCutoff, confoCutoff);
        // Nothing added: no database file where there was none.
        if (!existed && db.confos.empty() && db.transfos.empty())
          ::unlink(database);
      }
      // The counts come from db in memory, so they print as 0 even when the file has just been
      // removed.
      std::cout << "confos: " << db.confos.size() << "\n"
                << "transfos: " << db.transfos.size() << std::endl;
    } catch (const CException&) {
      // A failed first run leaves no empty database that a later run would take for its own.
      if (!existed)
        ::unlink(database);
      // Passes the same exception on to the outer handler, which prints it and sets the exit
      // status.
      throw;
    }
  } catch (const CException& e) {
    gOut->endMarks();
    std::cerr << kName << ": " << e << std::endl;
    return 1;
  }
  return 0;
}
