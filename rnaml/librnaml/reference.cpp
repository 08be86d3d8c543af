// Reference records: the RNAML element reference.
#include "record.h"

RNAML_DEFINE_KIND(Reference)
