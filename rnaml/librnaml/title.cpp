// Title records: the RNAML element title.
#include "record.h"

RNAML_DEFINE_KIND(Title)
