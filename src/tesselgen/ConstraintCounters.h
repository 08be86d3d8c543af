// The class-wide counters of the constraint classes, as status files and search statistics keep
// them.
#ifndef TESSEL_CONSTRAINTCOUNTERS_H
#define TESSEL_CONSTRAINTCOUNTERS_H

// Calls, then failures, of the angle, clash, cycle, distance, torsion and relation constraint
// classes, in this order.
constexpr int kConstraintCounterCount = 12;
using ConstraintCounters = unsigned int[kConstraintCounterCount];

void GetConstraintCounters(ConstraintCounters& counters);
void SetConstraintCounters(const ConstraintCounters& counters);

#endif
