// MoleculeClass records: the RNAML element molecule-class.
#include "record.h"

RNAML_DEFINE_KIND(MoleculeClass)
