// Date records: the RNAML element date.
#include "record.h"

RNAML_DEFINE_KIND(Date)
