// Person records: the RNAML element person.
#include "record.h"

RNAML_DEFINE_KIND(Person)
