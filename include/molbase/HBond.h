// Hydrogen bonds between residues: the four atom types of a bond, and the bond bound to a donor
// and an acceptor residue, scored by a mixture of Gaussians.
#ifndef MOLBASE_HBOND_H
#define MOLBASE_HBOND_H

#include "molbase/AtomType.h"

#include <ostream>

class AbstractResidue;
class CAtom;

// A bond pattern: donor, its hydrogen, the acceptor and one lone pair of the acceptor.
class HBond {
public:
  HBond() = default;
  HBond(t_Atom* donor, t_Atom* hydrogen, t_Atom* acceptor, t_Atom* lonePair)
      : mDonor(donor), mHydrogen(hydrogen), mAcceptor(acceptor), mLonePair(lonePair)
  {
  }
  HBond(const HBond&) = default;
  HBond& operator=(const HBond&) = default;
  virtual ~HBond() = default;

  // The same four types.
  virtual bool operator==(const HBond& other) const;

  t_Atom* getDonor() const { return mDonor; }
  t_Atom* getHydro() const { return mHydrogen; }
  t_Atom* getAcceptor() const { return mAcceptor; }
  t_Atom* getLonePair() const { return mLonePair; }

protected:
  t_Atom* mDonor = nullptr;
  t_Atom* mHydrogen = nullptr;
  t_Atom* mAcceptor = nullptr;
  t_Atom* mLonePair = nullptr;
};

// "D-H -> A (LP) ", flushed.
std::ostream& operator<<(std::ostream& os, const HBond& b);

// A bond between a donor residue (donor and hydrogen) and an acceptor residue (acceptor and
// lone pair), neither owned, with its value: the posterior probability that the geometry is a
// hydrogen bond. The value is computed on the first request and kept, even if the residues
// move, until SetHBond or an assignment.
class CHBond : public HBond {
public:
  static const int sNbGauss = 7;
  static const float sWeight[sNbGauss];
  static const float sMean[sNbGauss][3];
  // Row by row.
  static const float sCovarInv[sNbGauss][9];
  static const float sCovarDet[sNbGauss];
  // Share of each component that counts as a hydrogen bond.
  static const float sProbH[sNbGauss];

  CHBond() = default;
  CHBond(const AbstractResidue* donorResidue, const AbstractResidue* acceptorResidue, t_Atom* donor,
         t_Atom* hydrogen, t_Atom* acceptor, t_Atom* lonePair);
  CHBond(const CHBond&) = default;
  CHBond& operator=(const CHBond&) = default;

  void SetHBond(const AbstractResidue* donorResidue, const AbstractResidue* acceptorResidue,
                t_Atom* donor, t_Atom* hydrogen, t_Atom* acceptor, t_Atom* lonePair);

  // The atoms of the bond, placed, from r, or from the bond's own residue when r is null. The
  // residue must hold the atom.
  const CAtom& GetDonor(const AbstractResidue* r = nullptr) const;
  const CAtom& GetHydrogen(const AbstractResidue* r = nullptr) const;
  const CAtom& GetAcceptor(const AbstractResidue* r = nullptr) const;
  const CAtom& GetLonePair(const AbstractResidue* r = nullptr) const;

  const AbstractResidue* GetDonorResidue() const { return mDonorResidue; }
  const AbstractResidue* GetAcceptorResidue() const { return mAcceptorResidue; }

  // The value in [0, 1]; 0 when an atom the geometry needs is missing, or when the geometry
  // lies so far from every component that the mixture vanishes.
  operator float() const;

  // The mixture at (x, y, z): the posterior of the hydrogen-bond component (0 where every
  // density vanishes), or the density itself.
  static float Eval(float x, float y, float z, bool posterior);

  // Two AMBER "&rst" blocks: the donor-acceptor distance and the donor-hydrogen-acceptor angle.
  void DumpAmberRestraint(std::ostream& os) const;

private:
  float compute() const;

  const AbstractResidue* mDonorResidue = nullptr;
  const AbstractResidue* mAcceptorResidue = nullptr;
  mutable float mValue = -1;
};

std::ostream& operator<<(std::ostream& os, const CHBond& b);

#endif
