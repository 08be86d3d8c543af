// The evaluator's visits of the constraint statements.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslAdjacencyCstStat&)
{
  ThrowNotAvailable("The adjacency statement");
}

void CEvalVisitor::visit(TslAngleCstStat::_AngleStruc&)
{
  ThrowNotAvailable("The angle statement");
}

void CEvalVisitor::visit(TslAngleCstStat&)
{
  ThrowNotAvailable("The angle statement");
}

void CEvalVisitor::visit(TslClashCstStat&)
{
  ThrowNotAvailable("The res_clash statement");
}

void CEvalVisitor::visit(TslCycleCstStat::_CycleStruc&)
{
  ThrowNotAvailable("The cycle statement");
}

void CEvalVisitor::visit(TslCycleCstStat&)
{
  ThrowNotAvailable("The cycle statement");
}

void CEvalVisitor::visit(TslDistCstStat::_DistStruc&)
{
  ThrowNotAvailable("The distance statement");
}

void CEvalVisitor::visit(TslDistCstStat&)
{
  ThrowNotAvailable("The distance statement");
}

void CEvalVisitor::visit(TslRelationCstStat::_RelationStruc&)
{
  ThrowNotAvailable("The relation statement");
}

void CEvalVisitor::visit(TslRelationCstStat&)
{
  ThrowNotAvailable("The relation statement");
}

void CEvalVisitor::visit(TslTorsionCstStat::_TorsionStruc&)
{
  ThrowNotAvailable("The torsion statement");
}

void CEvalVisitor::visit(TslTorsionCstStat&)
{
  ThrowNotAvailable("The torsion statement");
}
