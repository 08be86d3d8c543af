// The evaluator's visits of the PDB, binary and server output and input modes.
#include "tesseleval/CEvalVisitor.h"

#include "tesseleval/InputObject.h"
#include "tesselgen/NamePattern.h"
#include "tesseleval/OutputObject.h"

#include "molbase/Messagestream.h"

namespace {

// A pattern that the modes can fill, else the evaluation error naming it.
const std::string& Checked(const std::string& pattern)
{
  if (!IsNamePattern(pattern))
    throw CEvalException("Invalid name pattern ")
        << pattern
        << ": it may hold one integer conversion such as %d (and %% for a percent sign).";
  // Measures the pattern as written. A number filled in later can still make the name too long,
  // which is found when that name is formed.
  if (pattern.size() > static_cast<std::size_t>(kNameSize - 1))
    throw CEvalException("Invalid name pattern: it is longer than ")
        << (kNameSize - 1) << " characters.";
  // This is the caller's own string, so a result got from a temporary has to be copied within the
  // same statement.
  return pattern;
}

} // namespace

// An object that no statement took is replaced by the next one of its kind.
void CEvalVisitor::visit(TslFilePdbOutput& node)
{
  // The suffix is joined on before the check and so counts towards the length: "m%d.pdb" zipped
  // becomes "m%d.pdb.gz". The copy is needed because the joined string dies at the end of this
  // line.
  std::string pattern = Checked(node.fileName + (node.zipped ? ".gz" : ""));
  // Comes after the check, so that a refused pattern leaves the earlier output in place.
  delete Take(mOutput);
  mOutput = new FilePdbOutput(pattern.c_str(), node.zipped);
  gOut->setLevel(3) << "PDB structures will be saved to file named {" << pattern << "}"
                    << std::endl;
}

void CEvalVisitor::visit(TslFileBinaryOutput& node)
{
  std::string pattern = Checked(node.fileName + (node.zipped ? ".gz" : ""));
  delete Take(mOutput);
  mOutput = new FileBinaryOutput(pattern.c_str(), node.zipped);
  gOut->setLevel(3) << "Binary structures will be saved to file named {" << pattern << "}"
                    << std::endl;
}

void CEvalVisitor::visit(TslSocketBinaryOutput& node)
{
  // Only the check matters here, as no suffix is added. The pattern forms the name sent with each
  // model, not the host.
  Checked(node.modelName);
  delete Take(mOutput);
  mOutput = new SocketBinaryOutput(node.host.c_str(), node.port, node.modelName.c_str());
  gOut->setLevel(3) << "Binary structures will be sent to server " << node.host << " port "
                    << node.port << " under model name {" << node.modelName << "}." << std::endl;
}

void CEvalVisitor::visit(TslFilePdbInput& node)
{
  // No ".gz" is added for an input: the script has to give the file name in full.
  Checked(node.fileName);
  delete Take(mInput);
  mInput = new FilePdbInput(node.fileName.c_str());
}

void CEvalVisitor::visit(TslFileBinaryInput& node)
{
  Checked(node.fileName);
  delete Take(mInput);
  mInput = new FileBinaryInput(node.fileName.c_str());
}

void CEvalVisitor::visit(TslSocketBinaryInput& node)
{
  Checked(node.modelName);
  delete Take(mInput);
  mInput = new SocketBinaryInput(node.host.c_str(), node.port, node.modelName.c_str());
}

// Frees whatever output and input are still held. Either may be null, since deleting null does
// nothing.
void CEvalVisitor::DeleteModes()
{
  delete Take(mOutput);
  delete Take(mInput);
}
