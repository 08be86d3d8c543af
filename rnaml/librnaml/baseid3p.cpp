// BaseId3p records: the RNAML element base-id-3p.
#include "record.h"

RNAML_DEFINE_KIND(BaseId3p)
