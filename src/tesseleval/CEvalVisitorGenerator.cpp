// The evaluator's visits of generator references, assignments and backtrack expressions.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslFGRefStruc& node)
{
  mFGResult = mFGTable->Find(node.name.c_str());
}

void CEvalVisitor::visit(TslAssignStat&)
{
  ThrowNotAvailable("The assignment of a generator");
}

void CEvalVisitor::visit(TslBacktrackExpr::_FGStruc&)
{
  ThrowNotAvailable("The backtrack expression");
}

void CEvalVisitor::visit(TslBacktrackExpr::_BTStruc&)
{
  ThrowNotAvailable("The backtrack expression");
}

void CEvalVisitor::visit(TslBacktrackExpr::_PlaceStruc&)
{
  ThrowNotAvailable("The place element of backtrack");
}

void CEvalVisitor::visit(TslBacktrackExpr&)
{
  ThrowNotAvailable("The backtrack expression");
}
