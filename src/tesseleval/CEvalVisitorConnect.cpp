// The evaluator's visits of the connect and pair statements.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslConnectStat::_ConnectStruc&)
{
  ThrowNotAvailable("The connect statement");
}

void CEvalVisitor::visit(TslConnectStat&)
{
  ThrowNotAvailable("The connect statement");
}

void CEvalVisitor::visit(TslPairStat::_PairStruc&)
{
  ThrowNotAvailable("The pair statement");
}

void CEvalVisitor::visit(TslPairStat&)
{
  ThrowNotAvailable("The pair statement");
}
