// End records: the RNAML element end.
#include "record.h"

RNAML_DEFINE_KIND(End)
