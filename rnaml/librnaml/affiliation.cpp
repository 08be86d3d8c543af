// Affiliation records: the RNAML element affiliation.
#include "record.h"

RNAML_DEFINE_KIND(Affiliation)
