// BaseId5p records: the RNAML element base-id-5p.
#include "record.h"

RNAML_DEFINE_KIND(BaseId5p)
