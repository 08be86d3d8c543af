// The RNAML attempt of cladon's loading. The molecule reader of the RNAML libraries is not
// part of the build yet, so no file is taken as RNAML and every input goes on as PDB.
#include "cladon/RnamlInput.h"

namespace cladon {

bool ReadRnamlModel(const char* /*name*/, Model& /*model*/)
{
  return false;
}

} // namespace cladon
