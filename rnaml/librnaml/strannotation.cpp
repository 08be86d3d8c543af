// StrAnnotation records: the RNAML element str-annotation.
#include "record.h"

RNAML_DEFINE_KIND(StrAnnotation)
