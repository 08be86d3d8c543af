// The evaluator's visits of the multi-process probabilistic search, exploreLV.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslExploreLVStat&)
{
  ThrowNotAvailable("The exploreLV statement");
}
