// The evaluator's visits of the PDB, binary and server output and input modes.
#include "CEvalVisitor.h"

void CEvalVisitor::visit(TslFilePdbOutput&)
{
  ThrowNotAvailable("The file_pdb output mode");
}

void CEvalVisitor::visit(TslFileBinaryOutput&)
{
  ThrowNotAvailable("The file_bin output mode");
}

void CEvalVisitor::visit(TslSocketBinaryOutput&)
{
  ThrowNotAvailable("The socket_bin output mode");
}

void CEvalVisitor::visit(TslFilePdbInput&)
{
  ThrowNotAvailable("The PDB input mode");
}

void CEvalVisitor::visit(TslFileBinaryInput&)
{
  ThrowNotAvailable("The binary input mode");
}

void CEvalVisitor::visit(TslSocketBinaryInput&)
{
  ThrowNotAvailable("The socket input mode");
}

void CEvalVisitor::DeleteModes()
{
  // No visit makes an output or input object yet.
}
