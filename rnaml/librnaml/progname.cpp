// ProgName records: the RNAML element prog-name.
#include "record.h"

RNAML_DEFINE_KIND(ProgName)
