// Angle constraints: the angle at an atom of one holder residue between atoms of two others,
// within bounds in radians.
#ifndef TESSEL_CANGLECST_H
#define TESSEL_CANGLECST_H

#include "tesselgen/CConstraint.h"

#include "molbase/AbstractResidue.h"

// Keeps the angle 1-2-3 (vertex at atom 2) within [min, max] radians; the residues may repeat.
// The texts show degrees.
class CAngleCst : public CConstraint {
public:
  // For the factory: Read fills it.
  CAngleCst() = default;
  // Atoms are looked up by Init; min and max in radians, kept as given.
  CAngleCst(Model::model_iterator res1, Model::model_iterator res2, Model::model_iterator res3,
            t_Atom* type1, t_Atom* type2, t_Atom* type3, float min, float max);

  // Looks the atoms up in order, once. The first one missing throws CLibException "Atom
  // <chain><number>:<atom> not found in angle constraint."; the constraint stays ready and
  // fails every evaluation.
  void Init() override;
  // Passes when min <= angle <= max; an angle that does not compare fails.
  bool Evaluate() override;
  ResidueSet GetResidues() const override;
  void Report(std::ostream& os) const override;
  void GlobalReport(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  std::ostream& Dump(std::ostream& os) const override;
  void Write(oBinstream& os) const override;
  // The residues must be in the holder (else CLibException); the atoms are looked up again
  // without the check of Init: a missing one makes every evaluation fail.
  void Read(iBinstream& is, CResHolder& holder) override;

  float GetMin() const { return mMin; }
  float GetMax() const { return mMax; }

  // Class-wide counts of evaluations and failures, over every angle constraint.
  inline static unsigned int sCalls = 0;
  inline static unsigned int sFailures = 0;

private:
  Model::model_iterator mRes1;
  Model::model_iterator mRes2;
  Model::model_iterator mRes3;
  t_Atom* mAtomType1 = nullptr;
  t_Atom* mAtomType2 = nullptr;
  t_Atom* mAtomType3 = nullptr;
  AbstractResidue::ResidueIterator mAtom1;
  AbstractResidue::ResidueIterator mAtom2;
  AbstractResidue::ResidueIterator mAtom3;
  float mMin = 0;
  float mMax = 0;
  // Every atom was found; an unresolved constraint is never measured.
  bool mResolved = false;
};

#endif
