// The evaluator's visits of the model filter and sorter options.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslClusteredModelSorterStrategy&)
{
  ThrowNotAvailable("The clustered option");
}

void CEvalVisitor::visit(TslRmsdModelFilterStrategy&)
{
  ThrowNotAvailable("The rmsd option");
}

void CEvalVisitor::DeleteStrategies()
{
  // No visit makes a filter or a sorter yet.
}
