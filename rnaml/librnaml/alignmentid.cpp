// AlignmentId records: the RNAML element alignment-id.
#include "record.h"

RNAML_DEFINE_KIND(AlignmentId)
