// The evaluator's visits of the sprout route through mfold.
#include "CEvalVisitor.h"

void CEvalVisitor::visit(TslSproutExpr&)
{
  ThrowNotAvailable("The sprout expression");
}

// The sprout expression reads its queries itself.
void CEvalVisitor::visit(TslSproutQueries&) {}
