// SingleStrand records: the RNAML element single-strand.
#include "record.h"

RNAML_DEFINE_KIND(SingleStrand)
