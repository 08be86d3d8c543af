// FreeEnergy records: the RNAML element free-energy.
#include "record.h"

RNAML_DEFINE_KIND(FreeEnergy)
