// Loading the cluster-window module from beside the running program, and starting the toolkit
// in it at start-up or when the window is first needed.
#include "cladon/ClusterWindow.h"

#include "cladon/Flags.h"
#include "cladon/WindowModule.h"

#include "molbase/CException.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace cladon {

namespace {

const WindowModule* gModule = nullptr;
bool gToolkitStarted = false;
// Given to a toolkit started late: it names the window's class after the program.
const char* gProgramName = "cladon";

bool isLoneSeparator(const char* word)
{
  return std::strcmp(word, "--") == 0;
}

// CLADON_WINDOW_MODULE is relative to the folder of the running program: the build and the
// installation both put the module there.
std::string modulePath()
{
  std::string program(4096, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", &program[0], program.size());
    if (n < 0)
      throw CException("The cluster window module cannot be found: /proc/self/exe: ")
          << std::strerror(errno);
    if (std::size_t(n) < program.size()) {
      program.resize(std::size_t(n));
      break;
    }
    program.resize(program.size() * 2);
  }
  return program.substr(0, program.rfind('/') + 1) + CLADON_WINDOW_MODULE;
}

const WindowModule& loadModule()
{
  if (gModule)
    return *gModule;
  const std::string path = modulePath();
  // Never closed: the toolkit cannot be unloaded from a process.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    throw CException("The cluster window module ")
        << path.c_str() << " cannot be loaded: " << dlerror();
  dlerror();
  using Entry = const WindowModule* (*)();
  const Entry entry = reinterpret_cast<Entry>(dlsym(handle, kWindowModuleEntry));
  if (entry == nullptr) {
    const char* why = dlerror();
    throw CException("The cluster window module ")
        << path.c_str() << " cannot be loaded: " << (why ? why : "no entry point");
  }
  const WindowModule* module = entry();
  if (module->version != kWindowModuleVersion)
    throw CException("The cluster window module ")
        << path.c_str() << " cannot be loaded: it belongs to another build of cladon";
  gModule = module;
  return *gModule;
}

void startToolkit(int* argc, char*** argv)
{
  const WindowModule& module = loadModule();
  gToolkitStarted = true;
  gGuiAvailable = module.startToolkit(argc, argv);
}

} // namespace

bool ToolkitTakesArguments(int argc, char* const* argv)
{
  int separator = 1;
  bool optionBefore = false;
  for (; separator < argc && !isLoneSeparator(argv[separator]); ++separator) {
    const char* word = argv[separator];
    if (word[0] == '-' && word[1] == '-')
      return true;
    optionBefore = optionBefore || (word[0] == '-' && word[1] != '\0');
  }
  if (separator == argc)
    return false;
  for (int i = separator + 1; i < argc; ++i)
    if (optionBefore || argv[i][0] == '-')
      return false;
  return true;
}

void PrepareToolkit(int& argc, char**& argv)
{
  if (argc > 0)
    gProgramName = argv[0];
  if (ToolkitTakesArguments(argc, argv))
    startToolkit(&argc, &argv);
}

void RequireClusterWindow()
{
  if (!gToolkitStarted) {
    // Nothing of the command line is the toolkit's (see PrepareToolkit): the name alone.
    char* words[] = {const_cast<char*>(gProgramName), nullptr};
    int count = 1;
    char** args = words;
    startToolkit(&count, &args);
  }
  if (!gGuiAvailable)
    throw CException("The cluster window needs a display (use -R for the root alone)");
}

void ShowClusterTree(CGroup* root)
{
  RequireClusterWindow();
  gModule->showClusterTree(root);
}

} // namespace cladon
