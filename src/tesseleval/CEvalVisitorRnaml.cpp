// The evaluator's visits of the RNAML output and input modes.
#include "tesseleval/CEvalVisitor.h"

#include "tesseleval/InputObject.h"
#include "tesseleval/OutputObject.h"

#include "molbase/Messagestream.h"

// Sets the RNAML output or input for a later statement, first freeing one still held. The path
// gets ".gz" when the output is zipped and does not go through the name pattern check.
void CEvalVisitor::visit(TslFileRnamlOutput& node)
{
  std::string path = node.fileName + (node.zipped ? ".gz" : "");
  delete Take(mOutput);
  mOutput = new FileRnamlOutput(path.c_str(), node.zipped);
  gOut->setLevel(3) << "Rnaml structures will be saved to file named {" << path << "}" << std::endl;
}

void CEvalVisitor::visit(TslFileRnamlInput& node)
{
  delete Take(mInput);
  mInput = new FileRnamlInput(node.fileName.c_str());
}
