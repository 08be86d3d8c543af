// BaseConformation records: the RNAML element base-conformation.
#include "record.h"

RNAML_DEFINE_KIND(BaseConformation)
