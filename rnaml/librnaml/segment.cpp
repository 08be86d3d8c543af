// Segment records: the RNAML element segment.
#include "record.h"

RNAML_DEFINE_KIND(Segment)
