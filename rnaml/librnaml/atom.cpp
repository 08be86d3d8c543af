// Atom records: the RNAML element atom.
#include "record.h"

RNAML_DEFINE_KIND(Atom)
