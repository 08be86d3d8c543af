// DataBaseEntry records: the RNAML element database-entry.
#include "record.h"

RNAML_DEFINE_KIND(DataBaseEntry)
