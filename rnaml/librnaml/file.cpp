// File records: the RNAML element file.
#include "record.h"

RNAML_DEFINE_KIND(File)
