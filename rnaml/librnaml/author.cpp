// Author records: the RNAML element author.
#include "record.h"

RNAML_DEFINE_KIND(Author)
