// Pages records: the RNAML element pages.
#include "record.h"

RNAML_DEFINE_KIND(Pages)
