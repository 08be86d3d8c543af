// NumberingSystem records: the RNAML element numbering-system.
#include "record.h"

RNAML_DEFINE_KIND(NumberingSystem)
