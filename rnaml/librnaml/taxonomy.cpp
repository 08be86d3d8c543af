// Taxonomy records: the RNAML element taxonomy.
#include "record.h"

RNAML_DEFINE_KIND(Taxonomy)
