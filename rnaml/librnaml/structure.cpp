// Structure records: the RNAML element structure.
#include "record.h"

RNAML_DEFINE_KIND(Structure)
