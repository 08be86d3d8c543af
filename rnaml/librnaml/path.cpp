// Path records: the RNAML element path.
#include "record.h"

RNAML_DEFINE_KIND(Path)
