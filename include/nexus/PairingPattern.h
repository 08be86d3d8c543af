// Pairing patterns: the ways two bases are hydrogen-bonded (Saenger classes and one-bond
// classes), their table, their fit to a pair's strongest bonds and their AMBER restraints.
#ifndef NEXUS_PAIRINGPATTERN_H
#define NEXUS_PAIRINGPATTERN_H

#include "molbase/CResId.h"
#include "molbase/HBond.h"
#include "nexus/PropertyType.h"

#include <iosfwd>
#include <vector>

class AbstractResidue;
class HBondFlow;

// What a paired relation hands to the patterns: its residues, its kept bonds with their flows
// (not owned; match sorts them by flow), the total flow and the number of bonds it counts as.
struct PairingInfo {
  PairingInfo() : mRef(nullptr), mRes(nullptr), mTotalFlow(0), mHBondCount(0) {}

  const AbstractResidue* mRef;
  const AbstractResidue* mRes;
  std::vector<HBondFlow*> mHBonds;
  float mTotalFlow;
  int mHBondCount;
};

// A pairing property, the two residue types it joins and its hydrogen bonds: per bond the
// side that donates ('>' the residue of mType1, '<' the residue of mType2), the four atom
// types and whether it is optional. The required bonds come first.
class PairingPattern {
public:
  PairingPattern();
  PairingPattern(const t_Property* property, const t_Residue* type1, const t_Residue* type2);

  void addHBond(char direction, t_Atom* donor, t_Atom* hydrogen, t_Atom* acceptor, t_Atom* lonePair,
                bool optional);

  // mProperty when every required bond is among the info's mHBondCount strongest bonds, with
  // the right donor residue, in the direct or the swapped orientation; null otherwise. Sorts
  // info.mHBonds by increasing flow.
  const t_Property* match(PairingInfo& info) const;

  // A header line, then a distance and an angle restraint ("&rst" namelists) per required
  // bond. Throws CException when the types fit the pattern in neither orientation.
  void DumpAmberRestraint(std::ostream& os, const CResId& id1, const CResId& id2,
                          const t_Residue* type1, const t_Residue* type2) const;

  const t_Property* mProperty;
  const t_Residue* mType1;
  const t_Residue* mType2;
  std::vector<bool> mOptional;
  std::vector<char> mDirections;
  std::vector<HBond> mHBonds;
  int mRequired;

private:
  bool fits(const std::vector<HBondFlow*>& candidates, const AbstractResidue* first,
            const AbstractResidue* second) const;
};

// The 121 patterns in table order, built by buildPairingPatterns at start-up; owned here and
// never freed.
extern std::vector<PairingPattern*>& gPairingPatterns;

#endif
