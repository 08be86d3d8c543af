// BasePair records: the RNAML element base-pair.
#include "record.h"

RNAML_DEFINE_KIND(BasePair)
