// The evaluator's visits of the cache and library expressions.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslCacheExpr&)
{
  ThrowNotAvailable("The cache expression");
}

void CEvalVisitor::visit(TslLibraryExpr::_StripStruc&)
{
  ThrowNotAvailable("The library expression");
}

void CEvalVisitor::visit(TslLibraryExpr::_ChangeIdStruc&)
{
  ThrowNotAvailable("The library expression");
}

void CEvalVisitor::visit(TslLibraryExpr&)
{
  ThrowNotAvailable("The library expression");
}
