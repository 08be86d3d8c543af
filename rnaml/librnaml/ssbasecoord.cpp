// SsBaseCoord records: the RNAML element ss-base-coord.
#include "record.h"

RNAML_DEFINE_KIND(SsBaseCoord)
