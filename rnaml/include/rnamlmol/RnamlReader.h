// RnamlReader: the molecules of an RNAML document (plain or gzip-compressed) as new
// molbase Molecules.
#ifndef RNAMLMOL_RNAMLREADER_H
#define RNAMLMOL_RNAMLREADER_H

#include <cstddef>
#include <string>
#include <vector>

class AbstractResidue;
class CAtom;
class Model;
class Molecule;
class ResidueFactoryMethod;

namespace rnaml {
class Atom;
class Base;
class InputStream;
class Model;
class Molecule;
class Object;
class Rnaml;
} // namespace rnaml

// Only the structural core crosses: a molecule's id, type, comment and id lists (the
// properties "id", "type", "comment", "reference-ids", "analysis-ids", "database-ids"),
// its structure's models, their bases (strand, position, insertion code, base type) and
// the bases' atoms (atom type, coordinates). Nothing throws out of the reader but what
// molbase itself throws while making residues, and the CLibException of an atom whose
// coordinates are not three finite numbers (which the file's name begins, when known).
class RnamlReader {
public:
  // Opens the file (plain or gzip-compressed). One that cannot be opened gives the level-2
  // message "File <path> <reason>" on gOut and a reader without input. Null path: no
  // input. The factory makes the residues and is owned; null gives a CResidueFM.
  RnamlReader(const char* path, ResidueFactoryMethod* factory = nullptr);
  // Adopts the stream (null: no input).
  RnamlReader(rnaml::InputStream* input, ResidueFactoryMethod* factory = nullptr);
  RnamlReader(const RnamlReader&) = delete;
  RnamlReader& operator=(const RnamlReader&) = delete;
  // Closes the input when still open and deletes it, the factory and the document.
  virtual ~RnamlReader();

  // The next molecule of the document, in document order, as a new Molecule owned by the
  // caller (it shares nothing with the reader); null when none is left or when the input
  // holds no RNAML document (a PDB file, say: dtdkit's reports only). The first call reads
  // the whole document, validating it (findings reported, never a failure).
  Molecule* read();
  // Closes the input; true when that failed (as the streams' close).
  bool close();

  // The conversion steps of read, each a new object owned by the caller.
  CAtom* toMolbase(const rnaml::Atom& atom) const;
  AbstractResidue* toMolbase(const rnaml::Base& base) const;
  Model* toMolbase(const rnaml::Model& model) const;
  Molecule* toMolbase(const rnaml::Molecule& molecule) const;

  // For callers that fall back to PDB: true when the file holds an RNAML molecule; model's
  // residues are then replaced by those of its first model (none when that molecule has no
  // model). False, model untouched, when the file cannot be opened or holds no RNAML
  // molecule.
  static bool readFirstModel(const char* path, Model& model);

private:
  rnaml::InputStream* input;
  ResidueFactoryMethod* factory;
  rnaml::Rnaml* document;
  std::vector<rnaml::Object*> children;
  std::size_t cursor;
  std::string path; // for messages; empty for an adopted stream
};

#endif
