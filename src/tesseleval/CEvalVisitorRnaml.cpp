// The evaluator's visits of the RNAML output and input modes.
#include "tesseleval/CEvalVisitor.h"

void CEvalVisitor::visit(TslFileRnamlOutput&)
{
  ThrowNotAvailable("The file_rnaml output mode");
}

void CEvalVisitor::visit(TslFileRnamlInput&)
{
  ThrowNotAvailable("The RNAML input mode");
}
