// BaseStack records: the RNAML element base-stack.
#include "record.h"

RNAML_DEFINE_KIND(BaseStack)
