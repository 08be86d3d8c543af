// PcData records: character data among the content of a mixed element.
#include "record.h"

RNAML_DEFINE_KIND(PcData)
