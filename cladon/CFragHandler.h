// One input structure of cladon: its residues by identifier, the atom lists of the
// superposition and of the RMSD, least-squares superposition and RMSD against another one.
#ifndef CLADON_CFRAGHANDLER_H
#define CLADON_CFRAGHANDLER_H

#include "molbase/AbstractResidue.h"
#include "molbase/CResId.h"
#include "molbase/CResIdSet.h"
#include "molbase/CTransfo.h"
#include "molbase/Superposition.h"

#include <map>
#include <memory>
#include <vector>

class Model;
class oPdbstream;

namespace cladon {

class CFragHandler {
public:
  typedef std::vector<AbstractResidue::ResidueIterator> AtomList;
  typedef std::map<CResId, AbstractResidue*> ResidueMap;
  // Per position of a selection, the atom types it is compared on, in atom-type order, when
  // its residue types differ and one is a modified nucleotide; empty for the positions that
  // their generalised type selects atoms for.
  typedef std::vector<std::vector<const t_Atom*>> SharedAtoms;

  // Index of the next handler constructed from a name.
  static int next_serial_no;

  // Keeps a copy of the name (none for null) and, for a name, takes the next index.
  explicit CFragHandler(const char* name = nullptr);
  // Copies share the residues; their atom lists start empty.
  CFragHandler(const CFragHandler& other);
  CFragHandler& operator=(const CFragHandler& other);
  // Moves keep everything, the atom lists and references too.
  CFragHandler(CFragHandler&& other) noexcept;
  CFragHandler& operator=(CFragHandler&& other) noexcept;
  ~CFragHandler();

  // Reads the file: RNAML first, else PDB (plain or gzip). CException "File <name> not found."
  // when it is neither.
  void Load();
  // Load for a file that is no RNAML document; false, nothing read, for one that starts like
  // XML: the XML reader keeps process-wide state, so such files are loaded by Load on one
  // thread.
  bool LoadUnlessXml();

  // Fill the alignment and the comparison atom lists from a selection of identifiers and
  // one generalised residue type per identifier, in the set's order; shared, when given,
  // names the atoms of the positions compared on the atoms their residues share.
  void AlignFilter(const CResIdSet& set, const std::vector<t_Residue*>& types,
                   const SharedAtoms* shared = nullptr);
  void RmsdFilter(const CResIdSet& set, const std::vector<t_Residue*>& types,
                  const SharedAtoms* shared = nullptr);
  void Filter(AtomList& list, const CResIdSet& set, const std::vector<t_Residue*>& types,
              const SharedAtoms* shared = nullptr) const;
  // AlignFilter then RmsdFilter. Usually both select the same identifiers with the same types:
  // the comparison list is then the alignment list itself, which filtering again would give.
  void FilterBoth(const CResIdSet& alignSet, const std::vector<t_Residue*>& alignTypes,
                  const CResIdSet& rmsdSet, const std::vector<t_Residue*>& rmsdTypes,
                  const SharedAtoms* alignShared = nullptr,
                  const SharedAtoms* rmsdShared = nullptr);

  // The residue of that identifier, or null.
  const AbstractResidue* GetResidue(const CResId& id) const;
  // Whether that residue is a modified nucleotide of a chain, kept through validation.
  bool IsModified(const CResId& id) const { return mModified.count(id) != 0; }
  const CResIdSet& GetModified() const { return mModified; }
  // The nucleotides and amino acids of the file that validation dropped for lack of atoms
  // their type needs (none when the residues are renumbered).
  const CResIdSet& GetIncomplete() const { return mIncomplete; }
  // The heavy atom types of that residue that the mode (all, backbone or base atoms) compares,
  // in atom-type order. Without sameBase (the bases of the position are attached through
  // different atoms), no base atom: the sugar and the phosphate in all-atom mode, nothing in
  // base mode.
  static std::vector<const t_Atom*> ComparedAtomTypes(const AbstractResidue& r, bool sameBase);
  // The atom that attaches the base to C1': the nearest heavy atom outside the sugar and the
  // phosphate, within a bond's length; null when there is none. Modified nucleotides are
  // matched by atom names, and those of a base attached through another atom (the C5 of a
  // pseudouridine) do not stand where the same names stand in the other base.
  static const t_Atom* GlycosidicAtom(const AbstractResidue& r);

  // Superposes other onto this handler by the alignment atoms and moves every residue of
  // other. This handler is only read.
  void Align(CFragHandler& other) const;
  // RMSD between the comparison atoms of both handlers as they stand.
  float Rmsd(const CFragHandler& other) const;

  // Keeps the present coordinates of both atom lists as the handler's reference.
  void SetReference();
  // Align followed by Rmsd, computed from the two handlers' reference coordinates so that the
  // value depends on the pair alone, never on where earlier superpositions left either of
  // them: ReferenceSuperposition then MoveOnto.
  float AlignAndRmsd(CFragHandler& other) const;
  // The transform t that superposes other's reference onto this handler's reference, and the
  // RMSD of the comparison atoms after it. Reads only the references, which nothing changes
  // once they are kept, so it needs no exclusion.
  float ReferenceSuperposition(const CFragHandler& other, CTransfo& t) const;
  // Moves other onto this handler as it stands, by the reference superposition t, as Align
  // would. Reads this handler and writes other: both need exclusion, as for Align.
  void MoveOnto(CFragHandler& other, const CTransfo& t) const;
  // MoveOnto without the trace lines: other.TransformResidues(Placement(other, t)).
  void Place(CFragHandler& other, const CTransfo& t) const;
  // The motion of other that Place(other, t) makes, and the transform that takes its
  // residues there from where they stand. Only the residues are left to move.
  CTransfo Placement(CFragHandler& other, const CTransfo& t) const;
  // Moves every residue by t, the motion left as it is.
  void TransformResidues(const CTransfo& t);
  // The trace lines of a superposition and comparison with other (with -V), both as they
  // stand.
  void TracePair(const CFragHandler& other) const;

  // Computes the placed coordinates of every residue now, so that later readers on several
  // threads find them current.
  void Settle() const;

  const char* GetName() const { return mName; }
  int GetIndex() const { return mIndex; }
  const CResIdSet& GetIds() const { return mIds; }
  const ResidueMap& GetResidues() const { return mResidues; }
  const AtomList& GetAlignAtoms() const { return mAlignAtoms; }
  const AtomList& GetRmsdAtoms() const { return rmsdAtoms(); }
  // The type of the residue entered under id, null when there is none.
  t_Residue* GetResidueType(const CResId& id) const;

private:
  typedef std::vector<std::unique_ptr<AbstractResidue>> ResiduePool;

  void readPdb(Model& model);
  void keep(Model& model);

  void checkCounts(const AtomList& mine, const AtomList& theirs, const CFragHandler& other) const;
  void trace(const char* what, const AtomList& mine, const CFragHandler& other,
             const AtomList& theirs) const;
  void move(CFragHandler& other, const CTransfo& t) const;

  ResidueMap mResidues;
  char* mName = nullptr;
  CResIdSet mIds;
  // The keys of the modified nucleotides of a chain.
  CResIdSet mModified;
  // The identifiers of the residues that validation dropped for lack of atoms.
  CResIdSet mIncomplete;
  AtomList mAlignAtoms;
  AtomList mRmsdAtoms;
  // The comparison list is the alignment list (FilterBoth): one list kept, not two.
  bool mRmsdListIsAlign = false;
  const AtomList& rmsdAtoms() const { return mRmsdListIsAlign ? mAlignAtoms : mRmsdAtoms; }
  // Gives the comparison list its own copy before either list changes.
  void separateRmsdList();
  int mIndex = -1;
  // Owner of the residues, shared by copies of the handler.
  std::shared_ptr<ResiduePool> mPool;
  // Coordinates of the atom lists when SetReference ran, gathered once for every comparison,
  // and the motion that took the handler from there to where it stands.
  CGatheredAtoms mAlignReference;
  CGatheredAtoms mRmsdReference;
  // The comparison atoms are the alignment atoms: mRmsdReference stays empty.
  bool mRmsdIsAlign = false;
  const CGatheredAtoms& rmsdReference() const
  {
    return mRmsdIsAlign ? mAlignReference : mRmsdReference;
  }
  CTransfo mMotion;
};

// A remark 220 with the file name, then every residue in identifier order as it stands.
oPdbstream& operator<<(oPdbstream& os, const CFragHandler& handler);

} // namespace cladon

#endif
