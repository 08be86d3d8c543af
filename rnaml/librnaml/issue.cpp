// Issue records: the RNAML element issue.
#include "record.h"

RNAML_DEFINE_KIND(Issue)
