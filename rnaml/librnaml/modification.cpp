// Modification records: the RNAML element modification.
#include "record.h"

RNAML_DEFINE_KIND(Modification)
