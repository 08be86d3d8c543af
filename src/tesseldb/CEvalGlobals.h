// Program-wide settings of tessel that start-up fills from the environment and the command line.
#ifndef TESSEL_CEVALGLOBALS_H
#define TESSEL_CEVALGLOBALS_H

#include <string>
#include <vector>

// Room of the two path buffers, terminator included.
constexpr int kEvalPathSize = 4096;

// The fragment database file (TESSEL_DB).
extern char gDatabaseFile[kEvalPathSize];
// The directory of set-cache and status files (TESSEL_CACHE_DIR), always ending in '/'.
extern char gCacheDir[kEvalPathSize];
// Prefixes tried in order before a PDB file name (TESSEL_PDB_DIR split at ':'), each ending
// in '/'; "./" alone when the variable is not set.
extern std::vector<std::string> gPdbDirectories;
extern std::vector<std::string>& gPdbDirs;

// True while tessel uses its local database; -H and -P clear it, and only the set cache's
// fall-back after a server failure sets it again.
extern bool gLocalDatabase;
// The fragment-database server (-H, -P), and the command line of the server program on its
// host that a revival starts there (not changed at run time).
extern std::string gServerHost;
extern int gServerPort;
extern std::string gServerCommand;
// Build settings (the CMake cache variables TESSEL_SERVER_HOST and TESSEL_SERVER_COMMAND).
extern const char* const kDefaultServerHost;
extern const char* const kDefaultServerCommand;
constexpr int kDefaultServerPort = 6006;
// Bounds of one server request in milliseconds: the connection, then each receive and send.
// A server that stops answering thus fails the request instead of hanging the run.
extern int gServerConnectTimeout;
extern int gServerReadTimeout;
constexpr int kDefaultServerConnectTimeout = 10000;
// Generous: the server may sort a large set before it answers.
constexpr int kDefaultServerReadTimeout = 300000;

// True when tessel was started with -p: the systematic search writes the deepest partial
// structure reached so far to "out.pdb.gz".
extern bool gPartialOutput;

// The number of processes of the probabilistic search (-j); it runs at least one.
extern int gJobCount;

// The setters below copy a value into its global and throw CLibException, leaving the global
// unchanged, when it does not fit.
void SetDatabaseFile(const char* name);
// Appends '/' when the value does not end with one (an empty value becomes "/").
void SetCacheDir(const char* directory);
// Null gives "./" alone; otherwise the ':'-separated items in order, empty ones skipped, each
// with '/' appended unless it ends with one.
void SetPdbDirectories(const char* list);

// Start-up of tessel, right after the libraries: ReadEnvironment. ExitGlobals, called last,
// has nothing to release.
void InitGlobals();
void ExitGlobals();
// Fills gDatabaseFile from TESSEL_DB, gCacheDir from TESSEL_CACHE_DIR and gPdbDirectories from
// TESSEL_PDB_DIR. An unset TESSEL_DB or TESSEL_CACHE_DIR, or a value too long for its
// buffer, writes "tessel: " and the reason on gOut at level 2 and ends the process with
// status 1.
void ReadEnvironment();

#endif
