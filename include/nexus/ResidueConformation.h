// Residue conformation: a nucleotide's sugar pucker and its glycosyl (anti/syn) orientation.
#ifndef NEXUS_RESIDUECONFORMATION_H
#define NEXUS_RESIDUECONFORMATION_H

#include "nexus/PropertyType.h"

class AbstractResidue;

// Classifies one residue on first request and keeps the answers. The residue is not owned and
// must stay valid until then; later requests answer the kept values.
class ResidueConformation {
public:
  ResidueConformation() = default;
  explicit ResidueConformation(const AbstractResidue* r) : residue(r) {}
  ResidueConformation(const ResidueConformation&) = default;
  ResidueConformation& operator=(const ResidueConformation&) = default;

  // One of the ten pucker singletons, p_C1p_endo to p_O4p_exo; null when a ring atom (C1',
  // C2', C3', C4', O4') is missing or the ring torsions are undefined.
  const t_Property* getPucker();
  // p_anti or p_syn; null when an atom of the glycosidic torsion (O4', C1', and N9 and C4 for a
  // purine, N1 and C2 otherwise) is missing or the torsion is undefined.
  const t_Property* getGlycosyl();

private:
  void computeConformation();

  const AbstractResidue* residue = nullptr;
  const t_Property* pucker = nullptr;
  const t_Property* glycosyl = nullptr;
  bool computed = false;
};

// The pucker of a pseudorotation phase in degrees, [0, 360] (360 counts as 0).
const t_Property* PuckerOfPhase(float degrees);
// The orientation of a glycosidic torsion in radians, [-pi, pi]; null for a value that is not
// a number.
const t_Property* GlycosylOfChi(double chi);

#endif
