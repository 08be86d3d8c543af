// NumberingRange records: the RNAML element numbering-range.
#include "record.h"

RNAML_DEFINE_KIND(NumberingRange)
