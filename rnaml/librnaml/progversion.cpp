// ProgVersion records: the RNAML element prog-version.
#include "record.h"

RNAML_DEFINE_KIND(ProgVersion)
