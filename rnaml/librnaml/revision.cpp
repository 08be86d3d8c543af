// Revision records: the RNAML element revision.
#include "record.h"

RNAML_DEFINE_KIND(Revision)
