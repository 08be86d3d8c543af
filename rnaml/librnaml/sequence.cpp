// Sequence records: the RNAML element sequence.
#include "record.h"

RNAML_DEFINE_KIND(Sequence)
