// ModelId records: the RNAML element model-id.
#include "record.h"

RNAML_DEFINE_KIND(ModelId)
