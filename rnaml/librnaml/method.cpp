// Method records: the RNAML element method.
#include "record.h"

RNAML_DEFINE_KIND(Method)
