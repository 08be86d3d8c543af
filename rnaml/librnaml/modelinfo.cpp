// ModelInfo records: the RNAML element model-info.
#include "record.h"

RNAML_DEFINE_KIND(ModelInfo)
