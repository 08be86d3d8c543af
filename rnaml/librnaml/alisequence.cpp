// AliSequence records: the RNAML element ali-sequence.
#include "record.h"

RNAML_DEFINE_KIND(AliSequence)
