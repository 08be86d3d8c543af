// Identity records: the RNAML element identity.
#include "record.h"

RNAML_DEFINE_KIND(Identity)
