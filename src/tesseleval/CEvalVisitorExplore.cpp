// The evaluator's visits of the systematic search and its restart: explore and restore.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslExploreStat&)
{
  ThrowNotAvailable("The explore statement");
}

void CEvalVisitor::visit(TslRestoreStat&)
{
  ThrowNotAvailable("The restore statement");
}
