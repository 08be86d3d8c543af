// ConsensusMolecule records: the RNAML element consensus-molecule.
#include "record.h"

RNAML_DEFINE_KIND(ConsensusMolecule)
