// BookTitle records: the RNAML element book-title.
#include "record.h"

RNAML_DEFINE_KIND(BookTitle)
