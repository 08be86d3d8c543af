// The RNAML attempt that precedes PDB reading for every input file of cladon.
#ifndef CLADON_RNAMLINPUT_H
#define CLADON_RNAMLINPUT_H

class Model;

namespace cladon {

// Reads the file as an RNAML document: true when it held one, and then model holds a copy of
// the first model of its first molecule (it stays empty when that molecule has no model).
// False, with model untouched, when the file is no RNAML document; the caller then reads it
// as PDB.
bool ReadRnamlModel(const char* name, Model& model);

// Whether the file starts like XML (after a byte-order mark and blanks, once decompressed):
// only such a file goes to the RNAML reader.
bool StartsLikeXml(const char* name);

} // namespace cladon

#endif
