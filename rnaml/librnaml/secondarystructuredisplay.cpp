// SecondaryStructureDisplay records: the RNAML element secondary-structure-display.
#include "record.h"

RNAML_DEFINE_KIND(SecondaryStructureDisplay)
