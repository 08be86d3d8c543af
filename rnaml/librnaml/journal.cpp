// Journal records: the RNAML element journal.
#include "record.h"

RNAML_DEFINE_KIND(Journal)
