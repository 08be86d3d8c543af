// SeqData records: the RNAML element seq-data.
#include "record.h"

RNAML_DEFINE_KIND(SeqData)
