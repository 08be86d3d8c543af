// MoleculeId records: the RNAML element molecule-id.
#include "record.h"

RNAML_DEFINE_KIND(MoleculeId)
