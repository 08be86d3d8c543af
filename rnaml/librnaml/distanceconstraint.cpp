// DistanceConstraint records: the RNAML element distance-constraint.
#include "record.h"

RNAML_DEFINE_KIND(DistanceConstraint)
