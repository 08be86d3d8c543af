// The evaluator's visits of the query blocks of statements and their formulas.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslQTrueFunc&)
{
  ThrowNotAvailable("The query");
}

void CEvalVisitor::visit(TslQIdentFunc&)
{
  ThrowNotAvailable("The query");
}

void CEvalVisitor::visit(TslQNotFunc&)
{
  ThrowNotAvailable("The query");
}

void CEvalVisitor::visit(TslQFaceFunc&)
{
  ThrowNotAvailable("The query");
}

void CEvalVisitor::visit(TslQAndFunc&)
{
  ThrowNotAvailable("The query");
}

void CEvalVisitor::visit(TslQOrFunc&)
{
  ThrowNotAvailable("The query");
}

void CEvalVisitor::visit(TslQueryStruc&)
{
  ThrowNotAvailable("The query");
}
