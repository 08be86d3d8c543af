// BasePairId records: the RNAML element base-pair-id.
#include "record.h"

RNAML_DEFINE_KIND(BasePairId)
