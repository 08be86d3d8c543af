// Editor records: the RNAML element editor.
#include "record.h"

RNAML_DEFINE_KIND(Editor)
