// Program records: the RNAML element program.
#include "record.h"

RNAML_DEFINE_KIND(Program)
