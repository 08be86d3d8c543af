// The process-wide option flags of cladon, written while the options are read and read by the
// loading, the engine and the window.
#ifndef CLADON_FLAGS_H
#define CLADON_FLAGS_H

#include <cstdint>

namespace cladon {

extern char __compare;             // -c: compare the first file with all others
extern char __base_only;           // -b
extern char __backbone_only;       // -B
extern char __all_atoms;           // inverted by each -b and -B: both together mean all atoms
extern char __strand_eq;           // -e: residues ordered by identifier, then renumbered
extern char __file_eq;             // -f: residues renumbered in file order
extern char __root_only;           // -R: print the tree's root instead of opening the window
extern char __residue_validation;  // cleared by -n
extern char __verbose;             // -v
extern char __very_verbose;        // a second -v: atom pairs of every superposition
extern std::uint32_t __nb_threads; // -j; threads are used from 2 on
extern int __current_option;
extern const char* const __shortopts;

// Whether the GUI toolkit could be initialised (a display was reachable).
extern bool gGuiAvailable;

// Resets every flag to its initial value (tests run several configurations in one process).
void ResetFlags();

// Start routine of every worker thread; arg is the engine's worker record.
void* __redirect(void* arg);

} // namespace cladon

#endif
