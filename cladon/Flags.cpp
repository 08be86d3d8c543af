// The process-wide option flags of cladon and their initial values.
#include "cladon/Flags.h"

namespace cladon {

// Defines the option flags with constant starting values, which ResetFlags repeats for another
// run.
char __compare = 0;
char __base_only = 0;
char __backbone_only = 0;
char __all_atoms = 1;
char __strand_eq = 0;
char __file_eq = 0;
char __root_only = 0;
char __residue_validation = 1;
char __verbose = 0;
char __very_verbose = 0;
std::uint32_t __nb_threads = 0;
int __current_option = 0;
// A colon follows each letter that takes an argument.
const char* const __shortopts = "ncbBefRo:i:a:r:j:hH?vV";

bool gGuiAvailable = false;

// Leaves gGuiAvailable alone: RequireClusterWindow starts the toolkit once per process and would
// throw if this were cleared.
void ResetFlags()
{
  __compare = 0;
  __base_only = 0;
  __backbone_only = 0;
  __all_atoms = 1;
  __strand_eq = 0;
  __file_eq = 0;
  __root_only = 0;
  __residue_validation = 1;
  __verbose = 0;
  __very_verbose = 0;
  __nb_threads = 0;
}

} // namespace cladon
