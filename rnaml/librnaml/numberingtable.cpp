// NumberingTable records: the RNAML element numbering-table.
#include "record.h"

RNAML_DEFINE_KIND(NumberingTable)
