// Interactions records: the RNAML element interactions.
#include "record.h"

RNAML_DEFINE_KIND(Interactions)
