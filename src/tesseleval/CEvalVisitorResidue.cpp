// The evaluator's visits of the sequence and residue statements, residue references and sampling
// sizes.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslResRefStruc&)
{
  ThrowNotAvailable("The residue reference");
}

void CEvalVisitor::visit(TslSamplingSize&)
{
  ThrowNotAvailable("The sampling size");
}

void CEvalVisitor::visit(TslSequenceStat&)
{
  ThrowNotAvailable("The sequence statement");
}

void CEvalVisitor::visit(TslResidueStat::_ResidueStruc&)
{
  ThrowNotAvailable("The residue statement");
}

void CEvalVisitor::visit(TslResidueStat&)
{
  ThrowNotAvailable("The residue statement");
}
