// Mode and strategy nodes: copying, dispatch and printing.
#include "tesselscript/TslModes.h"

#include "tesselscript/TslPrint.h"
#include "tesselscript/TslVisitor.h"

namespace {
// Leaves the parenthesis open, so each caller can add its options after the name and must then
// write the closing ")" itself.
void writeFileMode(std::ostream& os, const char* keyword, const std::string& fileName)
{
  os << keyword << " (";
  TslWriteQuoted(os, fileName);
}

// For the name a this gives file_pdb ("a" zipped) with zipped set and file_pdb ("a") without. The
// blank belongs to the option word, so an unzipped mode has none before the ")".
void writeFileOutput(std::ostream& os, const char* keyword, const std::string& fileName,
                     bool zipped)
{
  writeFileMode(os, keyword, fileName);
  if (zipped)
    os << " zipped";
  os << ')';
}

// The result equals that of an unzipped output mode with the same keyword, so the printed text
// alone does not tell reading from writing.
void writeFileInput(std::ostream& os, const char* keyword, const std::string& fileName)
{
  writeFileMode(os, keyword, fileName);
  os << ')';
}

// Host m, port 80 and model x give socket_bin ("m" 80 "x"): the port stands bare between the two
// quoted texts.
void writeSocket(std::ostream& os, const std::string& host, int port, const std::string& modelName)
{
  os << "socket_bin (";
  TslWriteQuoted(os, host);
  os << ' ' << port << ' ';
  TslWriteQuoted(os, modelName);
  os << ')';
}
} // namespace

// TslOwn calls this when it copies a field typed as the base class, and the copy keeps its
// concrete class, here with the file name and the zipped flag. The caller owns the returned
// object. A new subclass needs its own override, or its copies would be of the parent class.
TslOutputMode* TslFilePdbOutput::clone() const
{
  return new TslFilePdbOutput(*this);
}

// The body is the same in every class but cannot move to the base: the type of *this selects the
// visit overload at compile time, so each class has to make the call itself.
void TslFilePdbOutput::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslFilePdbOutput::display(std::ostream& os) const
{
  writeFileOutput(os, "file_pdb", fileName, zipped);
}

// Forwards to display, so a change to the one-line form reaches both forms.
void TslFilePdbOutput::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslOutputMode* TslFileBinaryOutput::clone() const
{
  return new TslFileBinaryOutput(*this);
}

void TslFileBinaryOutput::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslFileBinaryOutput::display(std::ostream& os) const
{
  writeFileOutput(os, "file_bin", fileName, zipped);
}

void TslFileBinaryOutput::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslOutputMode* TslSocketBinaryOutput::clone() const
{
  return new TslSocketBinaryOutput(*this);
}

void TslSocketBinaryOutput::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslSocketBinaryOutput::display(std::ostream& os) const
{
  writeSocket(os, host, port, modelName);
}

void TslSocketBinaryOutput::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslOutputMode* TslFileRnamlOutput::clone() const
{
  return new TslFileRnamlOutput(*this);
}

void TslFileRnamlOutput::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslFileRnamlOutput::display(std::ostream& os) const
{
  writeFileOutput(os, "file_rnaml", fileName, zipped);
}

void TslFileRnamlOutput::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslInputMode* TslFilePdbInput::clone() const
{
  return new TslFilePdbInput(*this);
}

void TslFilePdbInput::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslFilePdbInput::display(std::ostream& os) const
{
  writeFileInput(os, "file_pdb", fileName);
}

void TslFilePdbInput::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslInputMode* TslFileBinaryInput::clone() const
{
  return new TslFileBinaryInput(*this);
}

void TslFileBinaryInput::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslFileBinaryInput::display(std::ostream& os) const
{
  writeFileInput(os, "file_bin", fileName);
}

void TslFileBinaryInput::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslInputMode* TslSocketBinaryInput::clone() const
{
  return new TslSocketBinaryInput(*this);
}

void TslSocketBinaryInput::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslSocketBinaryInput::display(std::ostream& os) const
{
  writeSocket(os, host, port, modelName);
}

void TslSocketBinaryInput::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslInputMode* TslFileRnamlInput::clone() const
{
  return new TslFileRnamlInput(*this);
}

void TslFileRnamlInput::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslFileRnamlInput::display(std::ostream& os) const
{
  writeFileInput(os, "file_rnaml", fileName);
}

void TslFileRnamlInput::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslModelFilterStrategy* TslRmsdModelFilterStrategy::clone() const
{
  return new TslRmsdModelFilterStrategy(*this);
}

void TslRmsdModelFilterStrategy::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// A cutoff of 1.5 with align set, atom set 3 and hydrogen 4 prints rmsd (1.5 align pse_only). Each
// optional word brings its own leading blank, so any of them can be absent without upsetting the
// spacing.
void TslRmsdModelFilterStrategy::display(std::ostream& os) const
{
  os << "rmsd (" << cutoff;
  if (align)
    os << " align";
  TslWriteAtomOptions(os, atomSet, hydrogen);
  os << ')';
}

void TslRmsdModelFilterStrategy::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}

TslModelSorterStrategy* TslClusteredModelSorterStrategy::clone() const
{
  return new TslClusteredModelSorterStrategy(*this);
}

void TslClusteredModelSorterStrategy::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslClusteredModelSorterStrategy::display(std::ostream& os) const
{
  os << " clustered (";
  // The sign of distance tells the two forms apart. The count constructor stores -1.0, so a count
  // of 5 prints 5; a distance of 2.5 prints 2.5 Angstroms, and a distance of 0 still counts as a
  // distance.
  if (distance < 0)
    os << count;
  else
    os << distance << " Angstroms";
  TslWriteAtomOptions(os, atomSet, hydrogen);
  os << ')';
}

void TslClusteredModelSorterStrategy::prettyDisplay(std::ostream& os, int) const
{
  display(os);
}
