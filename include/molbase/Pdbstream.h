// The PDB reader's name tables: atom and residue names, in all their accepted spellings, to types.
#ifndef MOLBASE_PDBSTREAM_H
#define MOLBASE_PDBSTREAM_H

#include "molbase/AtomType.h"
#include "molbase/ResidueType.h"

#include <istream>

class iPdbstream : public std::istream {
public:
  // Removes every blank (other white space stays) in place and returns the text.
  static char* Strip(char* text);
  // The type for an atom-name field (columns 13-16). Upper-cases the first four characters of
  // the field in place and turns ' into *. "O" is the amino-acid oxygen only in an amino acid
  // (or when no residue type is given). Never null: an unknown name gives the misc type of
  // the stripped name.
  static t_Atom* GetAtomType(char* field, t_Residue* residueType);
  // The type for a residue name; strips the caller's text in place. Nucleotide names give the
  // generic types (r_A ...). Never null: an unknown name gives the misc type of the name as it
  // was given, blanks included.
  static t_Residue* GetResidueType(char* name);
};

#endif
