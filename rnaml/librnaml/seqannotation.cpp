// SeqAnnotation records: the RNAML element seq-annotation.
#include "record.h"

RNAML_DEFINE_KIND(SeqAnnotation)
