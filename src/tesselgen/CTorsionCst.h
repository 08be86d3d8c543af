// Torsion constraints: the signed dihedral angle of four atoms of holder residues within
// bounds in radians.
#ifndef TESSEL_CTORSIONCST_H
#define TESSEL_CTORSIONCST_H

#include "tesselgen/CConstraint.h"

#include "molbase/AbstractResidue.h"

// Keeps the torsion 1-2-3-4 about the axis from atom 2 to atom 3, in [-pi, pi], within
// [min, max] radians. The bounds are plain numbers: no range crosses +-pi. The texts show
// degrees.
class CTorsionCst : public CConstraint {
public:
  // For the factory: Read fills it.
  CTorsionCst() = default;
  // Atoms are looked up by Init; min and max in radians, kept as given.
  CTorsionCst(Model::model_iterator res1, Model::model_iterator res2, Model::model_iterator res3,
              Model::model_iterator res4, t_Atom* type1, t_Atom* type2, t_Atom* type3,
              t_Atom* type4, float min, float max);

  // Looks the atoms up, once. A missing atom is reported on gOut (level 2) and makes every
  // evaluation fail.
  void Init() override;
  // Fails when the torsion is below min or above max; a torsion that does not compare (the
  // axis or an arm of zero length) passes.
  bool Evaluate() override;
  ResidueSet GetResidues() const override;
  // "Torsion constraint { }", the counts, then the dump.
  void Report(std::ostream& os) const override;
  void GlobalReport(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  std::ostream& Dump(std::ostream& os) const override;
  void Write(oBinstream& os) const override;
  // The residues must be in the holder (else CLibException); the atoms are looked up again.
  void Read(iBinstream& is, CResHolder& holder) override;

  float GetMin() const { return mMin; }
  float GetMax() const { return mMax; }

  // Class-wide counts of evaluations and failures, over every torsion constraint.
  inline static int sCalls = 0;
  inline static int sFailures = 0;

private:
  // Looks the atoms up, warning when one is missing.
  void Resolve();

  Model::model_iterator mRes1;
  Model::model_iterator mRes2;
  Model::model_iterator mRes3;
  Model::model_iterator mRes4;
  t_Atom* mAtomType1 = nullptr;
  t_Atom* mAtomType2 = nullptr;
  t_Atom* mAtomType3 = nullptr;
  t_Atom* mAtomType4 = nullptr;
  AbstractResidue::ResidueIterator mAtom1;
  AbstractResidue::ResidueIterator mAtom2;
  AbstractResidue::ResidueIterator mAtom3;
  AbstractResidue::ResidueIterator mAtom4;
  float mMin = 0;
  float mMax = 0;
  // Every atom was found; an unresolved constraint is never measured.
  bool mResolved = false;
};

#endif
