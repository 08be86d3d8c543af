// BaseTorsionAngles records: the RNAML element base-torsion-angles.
#include "record.h"

RNAML_DEFINE_KIND(BaseTorsionAngles)
