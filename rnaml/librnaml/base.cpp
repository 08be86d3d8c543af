// Base records: the RNAML element base.
#include "record.h"

RNAML_DEFINE_KIND(Base)
