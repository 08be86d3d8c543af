// Url records: the RNAML element url.
#include "record.h"

RNAML_DEFINE_KIND(Url)
