// Length records: the RNAML element length.
#include "record.h"

RNAML_DEFINE_KIND(Length)
