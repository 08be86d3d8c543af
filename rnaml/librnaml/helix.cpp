// Helix records: the RNAML element helix.
#include "record.h"

RNAML_DEFINE_KIND(Helix)
