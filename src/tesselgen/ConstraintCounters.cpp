// Reading and setting the class-wide counters of every constraint class in one order.
#include "tesselgen/ConstraintCounters.h"

#include "tesselgen/CAngleCst.h"
#include "tesselgen/CClashCst.h"
#include "tesselgen/CCycleCst.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CTorsionCst.h"
#include "tesselgen/RelationCst.h"

#include <type_traits>

namespace {
// One row per constraint class in counter order, giving access to the class's calls and
// failures (32-bit counters, signed in some classes, kept as they wrap).
struct CounterRow {
  unsigned int (*get)(bool failures);
  void (*set)(bool failures, unsigned int value);
};

template <class Cst> constexpr CounterRow Row()
{
  return {[](bool failures) {
            return static_cast<unsigned int>(failures ? Cst::sFailures : Cst::sCalls);
          },
          [](bool failures, unsigned int value) {
            auto& counter = failures ? Cst::sFailures : Cst::sCalls;
            counter = static_cast<std::remove_reference_t<decltype(counter)>>(value);
          }};
}

const CounterRow kCounterRows[kConstraintCounterCount / 2] = {
    Row<CAngleCst>(), Row<CClashCst>(),   Row<CCycleCst>(),
    Row<CDistCst>(),  Row<CTorsionCst>(), Row<RelationCst>(),
};
} // namespace

void GetConstraintCounters(ConstraintCounters& counters)
{
  for (int k = 0; k < kConstraintCounterCount; ++k) {
    const CounterRow& row = kCounterRows[k / 2];
    counters[k] = row.get(k % 2 == 1);
  }
}

void SetConstraintCounters(const ConstraintCounters& counters)
{
  for (int k = 0; k < kConstraintCounterCount; ++k) {
    const CounterRow& row = kCounterRows[k / 2];
    row.set(k % 2 == 1, counters[k]);
  }
}
