// Model records: the RNAML element model.
#include "record.h"

RNAML_DEFINE_KIND(Model)
