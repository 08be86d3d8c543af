// Analysis records: the RNAML element analysis.
#include "record.h"

RNAML_DEFINE_KIND(Analysis)
