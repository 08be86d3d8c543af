// HelixId records: the RNAML element helix-id.
#include "record.h"

RNAML_DEFINE_KIND(HelixId)
