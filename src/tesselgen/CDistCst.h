// Distance constraints: the distance between two atoms of two holder residues within bounds,
// and their bulk makers (O3'-P links of consecutive residues, minimum distances in a model).
#ifndef TESSEL_CDISTCST_H
#define TESSEL_CDISTCST_H

#include "tesselgen/CConstraint.h"

#include "molbase/AbstractResidue.h"

class CFragGen;

// Keeps the distance from an atom of mRes1 to an atom of mRes2 (possibly the same residue)
// within [min, max] Å. Only the squares of the bounds are kept: a negative minimum acts as its
// absolute value.
class CDistCst : public CConstraint {
public:
  // For the factory: Read fills it.
  CDistCst() = default;
  // Atoms are looked up by Init; min and max in Å.
  CDistCst(Model::model_iterator res1, Model::model_iterator res2, t_Atom* type1, t_Atom* type2,
           float min, float max);

  // Looks both atoms up, once. A residue without its atom is reported on gOut (level 2) and
  // makes every evaluation fail.
  void Init() override;
  // Passes when min² <= d² <= max² (a distance that does not compare passes).
  bool Evaluate() override;
  ResidueSet GetResidues() const override;
  void Report(std::ostream& os) const override;
  void GlobalReport(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  std::ostream& Dump(std::ostream& os) const override;
  void Write(oBinstream& os) const override;
  // The residues must be in the holder (else CLibException); the atoms are looked up again.
  void Read(iBinstream& is, CResHolder& holder) override;

  float GetMinSq() const { return mMinSq; }
  float GetMaxSq() const { return mMaxSq; }

  // Class-wide counts of evaluations and failures, over every distance constraint.
  inline static int sCalls = 0;
  inline static int sFailures = 0;

private:
  // Looks the atoms up, warning when one is missing.
  void Resolve();

  Model::model_iterator mRes1;
  Model::model_iterator mRes2;
  t_Atom* mAtomType1 = nullptr;
  t_Atom* mAtomType2 = nullptr;
  AbstractResidue::ResidueIterator mAtom1;
  AbstractResidue::ResidueIterator mAtom2;
  float mMinSq = 0;
  float mMaxSq = 0;
  // Both atoms were found; an unresolved constraint is never measured.
  bool mResolved = false;
};

// For every two residues of the generator that follow each other in identifier order with the
// same chain and numbers n and n + 1 (insertion codes not looked at), appends to out a
// constraint from O3' of the first to P of the second within [min, max]. With fewer than two
// residues only "Not enough residues in <name> to generate distance cst." goes to gOut
// (level 3); otherwise "Generated <count> residue distance cst in <name>.".
void GenerateDistCsts(float min, float max, CFragGen* generator, PendingConstraints& out);

// Appends to out a constraint without upper bound, at least min apart, between the atoms of the
// two types of every pair of residues of the model that hold them: pairs i before j in model
// order when the types are the same, else every ordered pair of two residues.
void GenerateMinDistCsts(t_Atom* type1, t_Atom* type2, float min, Model& model,
                         PendingConstraints& out);

#endif
