// PubmedId records: the RNAML element pubmed-id.
#include "record.h"

RNAML_DEFINE_KIND(PubmedId)
