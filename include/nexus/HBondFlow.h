// A candidate hydrogen bond of a pairing analysis that is also an edge of its flow network.
#ifndef NEXUS_HBONDFLOW_H
#define NEXUS_HBONDFLOW_H

#include "molbase/HBond.h"
#include "nexus/MaxFlow.h"

// A candidate hydrogen bond between two residues, and the edge from its hydrogen to its lone
// pair. It is made with capacity 0; its maker sets the capacity to the bond value.
class HBondFlow : public Flow, public CHBond {
public:
  HBondFlow(const AbstractResidue* donorResidue, const AbstractResidue* acceptorResidue,
            t_Atom* donor, t_Atom* hydrogen, t_Atom* acceptor, t_Atom* lonePair)
      : CHBond(donorResidue, acceptorResidue, donor, hydrogen, acceptor, lonePair)
  {
  }
  HBondFlow(const HBondFlow& other) = default;
  ~HBondFlow() override = default;
};

#endif
