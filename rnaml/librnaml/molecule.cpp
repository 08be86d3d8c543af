// Molecule records: the RNAML element molecule.
#include "record.h"

RNAML_DEFINE_KIND(Molecule)
