// RnamlWriter: molbase Molecules written as RNAML 1.1 documents.
#ifndef RNAMLMOL_RNAMLWRITER_H
#define RNAMLMOL_RNAMLWRITER_H

#include <string>

class AbstractResidue;
class CAtom;
class Model;
class Molecule;

namespace rnaml {
class Atom;
class Base;
class Model;
class Molecule;
class PrintStream;
} // namespace rnaml

class RnamlWriter {
public:
  // Creates or truncates the file (plain text). One that cannot be opened gives the
  // level-2 message "File <path>: <reason>" on gOut and a writer without output. Null
  // path: no output.
  explicit RnamlWriter(const char* path);
  // Adopts the print stream (over a gzip stream, say); null: no output.
  explicit RnamlWriter(rnaml::PrintStream* output);
  RnamlWriter(const RnamlWriter&) = delete;
  RnamlWriter& operator=(const RnamlWriter&) = delete;
  // Closes the output when still open (a failure reported on gOut at level 2, as "File
  // <path>: <reason>" or for an adopted stream "RNAML output: <reason>") and deletes it.
  virtual ~RnamlWriter();

  // Writes one whole document holding the molecule (its id "molecule1", its models
  // "model1", "model2" ...), formatted and validated. True when it FAILED: no output, or
  // the stream shows an error. Two calls put two documents one after the other.
  bool write(const Molecule& molecule);
  // Closes the output; true when that failed or there is no output.
  bool close();

  // The conversion steps of write, each a new object owned by the caller.
  rnaml::Atom* toRnaml(const CAtom& atom) const;
  rnaml::Base* toRnaml(const AbstractResidue& residue) const;
  rnaml::Model* toRnaml(const Model& model) const;
  rnaml::Molecule* toRnaml(const Molecule& molecule) const;

private:
  rnaml::PrintStream* output;
  std::string path; // for the messages; empty for an adopted stream
};

#endif
