// Reading and setting the class-wide counters of every constraint class in one order.
#include "ConstraintCounters.h"

namespace {
// One row per constraint class in counter order, each giving access to the class's calls and
// failures. A row without access is a class that this build does not hold yet: its counters
// read as 0 and are not set.
struct CounterRow {
  unsigned int (*get)(bool failures);
  void (*set)(bool failures, unsigned int value);
};

const CounterRow kCounterRows[kConstraintCounterCount / 2] = {
    {nullptr, nullptr}, // CAngleCst
    {nullptr, nullptr}, // CClashCst
    {nullptr, nullptr}, // CCycleCst
    {nullptr, nullptr}, // CDistCst
    {nullptr, nullptr}, // CTorsionCst
    {nullptr, nullptr}, // RelationCst
};
} // namespace

void GetConstraintCounters(ConstraintCounters& counters)
{
  for (int k = 0; k < kConstraintCounterCount; ++k) {
    const CounterRow& row = kCounterRows[k / 2];
    counters[k] = row.get ? row.get(k % 2 == 1) : 0;
  }
}

void SetConstraintCounters(const ConstraintCounters& counters)
{
  for (int k = 0; k < kConstraintCounterCount; ++k) {
    const CounterRow& row = kCounterRows[k / 2];
    if (row.set)
      row.set(k % 2 == 1, counters[k]);
  }
}
