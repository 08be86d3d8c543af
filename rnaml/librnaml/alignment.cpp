// Alignment records: the RNAML element alignment.
#include "record.h"

RNAML_DEFINE_KIND(Alignment)
