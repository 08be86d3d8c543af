// Resolution records: the RNAML element resolution.
#include "record.h"

RNAML_DEFINE_KIND(Resolution)
