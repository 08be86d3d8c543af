// What the cluster-window module offers the program that loads it: one C-linkage function,
// found with dlsym, returning a table of the toolkit's entry points.
#ifndef CLADON_WINDOWMODULE_H
#define CLADON_WINDOWMODULE_H

namespace cladon {

class CGroup;

// Raised whenever the table changes, so that a module of another build is refused rather
// than called through the wrong entries.
const int kWindowModuleVersion = 1;

extern "C" {

struct WindowModule {
  int version; // kWindowModuleVersion of the module's build
  // Keeps the C locale, starts the toolkit on the arguments, from which it removes its own
  // options, and says whether a display could be reached.
  bool (*startToolkit)(int* argc, char*** argv);
  // Shows the tree (not owned) in the window until the window is closed; the toolkit is
  // started and has a display.
  void (*showClusterTree)(CGroup* root);
};

// The module's table, static and never null.
const WindowModule* cladon_window_module();

} // extern "C"

const char* const kWindowModuleEntry = "cladon_window_module";

} // namespace cladon

#endif
