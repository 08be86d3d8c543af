// cladon: superposes structures read from PDB or RNAML files and reports their RMSD, for a
// pair, against the first file, or as an all-pairs matrix clustered into a tree.
#include "cladon/CRmsEngine.h"
#include "cladon/ClusterWindow.h"
#include "cladon/Flags.h"
#include "cladon/ListFile.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"

#include <glob.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

using namespace cladon;

namespace {

const char* const kProgram = "cladon";
const char* const kVersion = "4.0";
const char* const kDate = "Mar 31 2004";

// On standard output for -h, on standard error for a usage error.
void __usage(std::ostream& os = std::cout)
{
  os << "usage: " << kProgram
     << " [-cbBefnRhvV] [-a exp] [-r exp] [-o output] [-j [N]] [-i file] [file ...]" << std::endl;
}

void __help(std::ostream& os = std::cout)
{
  os << "  -c      compare   compare the first file with others\n"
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
        "* Please note that all hydrogens are removed before RMSD calculation"
     << std::endl;
}

void __version()
{
  std::cout << kProgram << " " << kVersion << " (" << kDate << ")" << std::endl;
  MolBase_version();
}

// -j: a positive decimal count, else false; a count beyond 32 bits is cut to the largest one
// (the engine bounds it further).
bool threadCount(const char* text, std::uint32_t& count)
{
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0)
    return false;
  count = errno == ERANGE || value > 0xffffffffLL ? 0xffffffffu : std::uint32_t(value);
  return true;
}

// Expands one word as a file-name pattern and appends every match in sorted order.
void expandPattern(const char* word, std::vector<std::string>& names)
{
  glob_t matches;
  const int status = glob(word, 0, nullptr, &matches);
  if (status != 0) {
    if (status != GLOB_NOMATCH)
      globfree(&matches);
    throw CException("File ") << word << " not found.";
  }
  try {
    names.insert(names.end(), matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
  } catch (...) {
    globfree(&matches);
    throw;
  }
  globfree(&matches);
}

// Reads white-space-separated names from the list file and expands each like a command-line
// word; false when the file cannot be opened (already reported).
bool expandList(const char* listName, std::vector<std::string>& names)
{
  FILE* list = std::fopen(listName, "r");
  if (list == nullptr) {
    std::cerr << "file named \"" << listName << std::flush;
    std::perror("\" failed to open");
    return false;
  }
  try {
    ReadListNames(list, listName,
                  [&](const std::string& word) { expandPattern(word.c_str(), names); });
  } catch (...) {
    std::fclose(list);
    throw;
  }
  std::fclose(list);
  return true;
}

const char* flag(char value)
{
  return value ? "true" : "false";
}

void printTypes(const std::vector<t_Residue*>& types)
{
  for (std::size_t i = 0; i < types.size(); ++i)
    std::cout << (i ? "," : "") << (const char*)*types[i];
}

void printParameters(const CRmsEngine& engine)
{
  const char* file = engine.GetPdbAlignFile();
  std::cout << "Parameters: " << std::endl
            << "  compare         = " << flag(__compare) << std::endl
            << "  base_only       = " << flag(__base_only) << std::endl
            << "  backbone_only   = " << flag(__backbone_only) << std::endl
            << "  strand_eq       = " << flag(__strand_eq) << std::endl
            << "  file_eq         = " << flag(__file_eq) << std::endl
            << "  validation      = " << flag(__residue_validation) << std::endl
            << "  all_atoms       = " << flag(__all_atoms) << std::endl
            << "  align filename  = " << (file ? file : "(null)") << std::endl
            << "  align           = " << const_cast<CRmsEngine&>(engine).GetAlignSet() << std::endl
            << "  sequence        = ";
  printTypes(engine.GetAlignTypes());
  std::cout << std::endl
            << "  rmsd            = " << const_cast<CRmsEngine&>(engine).GetRmsdSet() << std::endl
            << "  sequence        = ";
  printTypes(engine.GetRmsdTypes());
  std::cout << std::endl << "  Files:" << std::endl;
  for (const CFragHandler& h : engine.GetFrags())
    std::cout << "    " << (h.GetName() ? h.GetName() : "(null)") << std::endl;
}

// Forwards to the message stream's target and remembers whether what it wrote last ends a
// line: validation leaves a one-letter mark per residue there (with -v), and the line of marks
// is ended before any other message.
class LineEnds : public std::streambuf {
public:
  explicit LineEnds(std::streambuf* target) : mTarget(target) {}
  bool Open() const { return mOpen; }

protected:
  int_type overflow(int_type c) override
  {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    mOpen = traits_type::to_char_type(c) != '\n';
    return mTarget->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override
  {
    if (n > 0)
      mOpen = s[n - 1] != '\n';
    return mTarget->sputn(s, n);
  }
  int sync() override { return mTarget->pubsync(); }

private:
  std::streambuf* mTarget;
  bool mOpen = false;
};

// Loads the files with the messages of loading on a stream that ends their last line.
void loadFiles(CRmsEngine& engine, const std::vector<std::string>& names)
{
  // The loading stream filters by level; the usual one, at level 0 meanwhile, lets all through.
  Messagestream* const saved = gOut;
  LineEnds ends(saved->rdbuf());
  Messagestream loading(&ends);
  loading.setThreshold(saved->getThreshold());
  loading.setLevel(saved->getLevel());
  saved->setLevel(0);
  gOut = &loading;
  auto finish = [&]() {
    gOut = saved;
    if (ends.Open())
      ends.sputc('\n');
    ends.pubsync();
    saved->setLevel(loading.getLevel());
  };
  try {
    engine.AddFrags(names);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// The options, the input files and the run; returns the exit status.
int run(int argc, char** argv, CRmsEngine& engine)
{
  const char* listFile = nullptr;
  // The parser sets optopt only for what it refuses: a plain -? leaves it at 0.
  optopt = 0;
  while ((__current_option = getopt(argc, argv, __shortopts)) != -1) {
    switch (__current_option) {
    case 'c':
      __compare = 1;
      break;
    case 'b':
      __base_only = 1;
      __all_atoms = !__all_atoms;
      break;
    case 'B':
      __backbone_only = 1;
      __all_atoms = !__all_atoms;
      break;
    case 'e':
      __strand_eq = 1;
      break;
    case 'f':
      __file_eq = 1;
      break;
    case 'R':
      __root_only = 1;
      break;
    case 'n':
      __residue_validation = 0;
      break;
    case 'o':
      engine.SetPdbAlignFile(optarg);
      break;
    case 'i':
      listFile = optarg;
      break;
    case 'a':
      engine.GetAlignSet()._parse_and_insert(optarg);
      break;
    case 'r':
      engine.GetRmsdSet()._parse_and_insert(optarg);
      break;
    case 'j':
      if (!threadCount(optarg, __nb_threads)) {
        std::cerr << kProgram << ":" << kVersion << ": Invalid number of jobs: " << optarg
                  << " (a positive number is needed)" << std::endl;
        __usage(std::cerr);
        return 1;
      }
      break;
    case 'v':
      __very_verbose = __verbose;
      __verbose = 1;
      gOut->setThreshold(3);
      break;
    case 'V':
      __version();
      return 0;
    case '?':
      if (optopt != 0) { // refused by the parser, which has said why
        __usage(std::cerr);
        __help(std::cerr);
        return 1;
      }
      __usage();
      __help();
      return 0;
    default: // -h, -H
      __usage();
      __help();
      return 0;
    }
    optopt = 0;
  }

  const std::time_t start = std::time(nullptr);
  // The files are all named first and then loaded, on worker threads with -j; a word that
  // names none, or a bad list, is reported after the files named before it, unless one of
  // those fails to load, as when each file is loaded as soon as it is named.
  std::vector<std::string> names;
  std::exception_ptr namingError;
  try {
    if (listFile == nullptr) {
      for (int i = optind; i < argc; ++i)
        expandPattern(argv[i], names);
    } else if (!expandList(listFile, names)) {
      return 1;
    }
  } catch (const CException&) {
    namingError = std::current_exception();
  }
  loadFiles(engine, names);
  if (namingError)
    std::rethrow_exception(namingError);
  if (__verbose)
    std::cout << engine.GetFrags().size() << " PDB files loaded in "
              << (long)(std::time(nullptr) - start) << " sec." << std::endl;
  if (engine.GetFrags().size() < 2)
    throw CException("Not enough files for rmsd comparison");

  engine.Initialize();
  if (__verbose)
    printParameters(engine);
  engine.Execute();
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef M_TOP_PAD
  // A worker's heap grows by what each call lacks, a page at a time, and every growth takes
  // the address-space lock that the other workers' page faults wait on: loading on eight
  // threads spent more time there than reading. Growing by large steps makes that rare; the
  // pages are only reserved until they are used.
  mallopt(M_TOP_PAD, 64 << 20);
#endif
  MolBaseInit();
  if (argc < 2) {
    __usage(std::cerr);
    return 1;
  }

  int status;
  try {
    // The toolkit's own options leave the arguments before ours are read. A run without a
    // display goes on; only the window needs one.
    PrepareToolkit(argc, argv);
    // The structures live until the process ends, and the engine with them: freeing their
    // atoms one by one took a quarter of a run on eight threads, for nothing.
    static CRmsEngine& engine = *new CRmsEngine;
    status = run(argc, argv, engine);
  } catch (const CException& e) {
    std::cout.flush();
    std::cerr << kProgram << ":" << kVersion << ": " << e << std::endl;
    status = 1;
  } catch (const std::exception& e) {
    // The library's own failures (memory, say) end the run as cladon's errors do.
    std::cout.flush();
    std::cerr << kProgram << ":" << kVersion << ": " << e.what() << std::endl;
    status = 1;
  }
  return status;
}
