// BaseTriple records: the RNAML element base-triple.
#include "record.h"

RNAML_DEFINE_KIND(BaseTriple)
