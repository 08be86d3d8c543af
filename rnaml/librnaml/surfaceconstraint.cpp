// SurfaceConstraint records: the RNAML element surface-constraint.
#include "record.h"

RNAML_DEFINE_KIND(SurfaceConstraint)
