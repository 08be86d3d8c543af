// The residue holder of the structure being built, and the placed-residue sets that name its
// residues.
#ifndef TESSEL_CRESHOLDER_H
#define TESSEL_CRESHOLDER_H

#include "molbase/Model.h"

#include <ostream>
#include <set>
#include <vector>

class CDatabase;
class CResL;
class CSetCache;
class iBinstream;
class oBinstream;
class iPdbstream;
class oPdbstream;

// A placed-residue set: residues of the holder, ordered by identifier (chain, number, insertion
// code). Generators, constraints and filters name the residues they deal with by such sets.
using ResidueSet = std::set<Model::model_iterator>;

// One residue per residue of the molecule, made by the sequence statement and moved in place by
// the generators. Generators and constraints refer to its residues and never own them;
// appending residues keeps every iterator valid.
class CResHolder : public Model {
public:
  CResHolder() = default;
  CResHolder(const CResHolder& other) = default;
  CResHolder& operator=(const CResHolder& other);
  CResHolder& operator=(const Model& other);

  // Appends one residue per letter, numbered from first on chain, each a copy of the one
  // template conformation of its type (files "CGXIX.pdb.gz" and "AUXX.pdb.gz") in the set
  // cache. RNA takes A, C, G, U and DNA A, C, G, T. A letter that fails throws CLibException;
  // the residues of the letters before it stay.
  void AddSequence(CDatabase& db, CSetCache& cache, bool dna, int first, const char* letters,
                   char chain);
  // Appends a validated copy of the label's residue under that number and chain (its insertion
  // code stays).
  void AddResidue(const CResL& label, int number, char chain);
  // For each residue of the set, in set order, the holder's residue of the same identifier, or
  // end() when the holder has none.
  std::vector<Model::model_iterator> FindResidues(const ResidueSet& residues);
  // The holder's residue of that identifier; CLibException when it has none.
  Model::model_iterator Resolve(const CResId& id);

  // A binary model record.
  void Write(oBinstream& os) const;
  // Appends the residues of a binary model record, then validates the holder. A truncated or
  // corrupt record throws CLibException and appends nothing.
  void Read(iBinstream& is);
};

// "ResHolder: ", then each residue's text on a line of its own.
std::ostream& operator<<(std::ostream& os, const CResHolder& holder);
oBinstream& operator<<(oBinstream& os, const CResHolder& holder);
iPdbstream& operator>>(iPdbstream& is, CResHolder& holder);
// The model, then its CONECT records.
oPdbstream& operator<<(oPdbstream& os, const CResHolder& holder);

// A new model (default factory) of copies of the set's residues, in set order.
Model MakeModel(const ResidueSet& residues);
// The layout of a binary model record: the count, then each residue.
oBinstream& operator<<(oBinstream& os, const ResidueSet& residues);
// The residues in set order, a TER record at each change of chain and after the last; no
// header, MODEL or END record. Nothing for an empty set.
oPdbstream& operator<<(oPdbstream& os, const ResidueSet& residues);

// The identifier record (number, chain, insertion code) of a holder residue, and its reader:
// the holder's residue of the identifier read. A truncated record, or an identifier that the
// holder lacks, throws CLibException (what names the record, for the message).
void WriteResidueRef(oBinstream& os, Model::model_iterator residue);
Model::model_iterator ReadResidueRef(iBinstream& is, CResHolder& holder, const char* what);

#endif
