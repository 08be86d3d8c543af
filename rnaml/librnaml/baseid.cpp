// BaseId records: the RNAML element base-id.
#include "record.h"

RNAML_DEFINE_KIND(BaseId)
