// Volume records: the RNAML element volume.
#include "record.h"

RNAML_DEFINE_KIND(Volume)
