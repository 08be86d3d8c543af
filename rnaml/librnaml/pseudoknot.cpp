// Pseudoknot records: the RNAML element pseudoknot.
#include "record.h"

RNAML_DEFINE_KIND(Pseudoknot)
