// The residue-pair relation: the transform between two residues' frames and the annotations
// of the pair (pairing, stacking, adjacency), each computed on its first query.
#ifndef NEXUS_RELATION_H
#define NEXUS_RELATION_H

#include "molbase/CPoint3D.h"
#include "molbase/CTransfo.h"
#include "nexus/PropertyType.h"

#include <iosfwd>

class AbstractResidue;
struct PairingInfo;

// An ordered pair of residues: a reference residue and a second residue. The residues are not
// owned; the caller keeps them alive and unchanged while the relation is queried. Queries are
// non-const: each kind of annotation runs once, on the first query of that kind, and later
// queries only read what it recorded. Properties are only ever added, flags only ever set.
class Relation {
public:
  // Null residues: such a relation may be copied and printed, never queried.
  Relation();
  // mTfo maps the local frame of res into the local frame of ref. Nothing is annotated yet.
  Relation(const AbstractResidue* ref, const AbstractResidue* res);
  Relation(const Relation& other) = default;
  Relation& operator=(const Relation& other) = default;
  ~Relation() = default;

  // Pairing (hydrogen bonds through a maximum flow; faces, cis/trans and pairing class).
  bool isPairing();
  // p_cis or p_trans for a paired pair, null otherwise.
  const t_Property* getCisTrans();
  // The total hydrogen-bond flow; 0 for a pair outside the analysis.
  float getScore();

  // Stacking of the two bases' aromatic rings; "reverse" is decided from the six-membered
  // rings. A pair with an amino acid, or a residue missing a ring atom, is not stacked by
  // that ring.
  bool isStacking();
  bool isReverse();
  // The unit normal of the mean plane of the residue's six- or five-membered base ring, by the
  // right-hand rule over the ring order. CIntLibException when a ring atom is missing.
  static CPoint3D getSixRingNormal(const AbstractResidue* r);
  static CPoint3D getFiveRingNormal(const AbstractResidue* r);

  // Backbone link: O3'-P between nucleotides, C-N between amino acids, within 2.0. A
  // nucleotide link whose phosphate group is incomplete throws CFatalLibException after
  // recording the link; the next query then runs the annotation again.
  bool isAdjacent();
  // DIR_5' (the reference residue is the 5' partner), DIR_3', or DIR_ANY without a link.
  const t_Property* getAdjacencyDirection();

  // Whether p (by identity) has been recorded; runs no annotation.
  bool hasProperty(const t_Property* p) const;

  // Dissimilarity of the two relations' transforms: the mean of the strengths of A * B^-1 and
  // B^-1 * A, with A this relation's transform and B the other's.
  float distance(const Relation& other) const;

  const AbstractResidue* mRef;
  const AbstractResidue* mRes;
  CTransfo mTfo;
  PropertySet mProperties;
  // DIR_5' or DIR_3' once adjacency found a link, DIR_ANY once asked for and not found.
  const t_Property* mDirection;
  // The sub-faces used by a pairing; null otherwise.
  const t_Property* mRefFace;
  const t_Property* mResFace;
  float mScore;
  bool mPairingDone;
  bool mStackingDone;
  bool mAdjacencyDone;

private:
  // The pairing analysis, run by the pairing queries while mPairingDone is clear.
  void computePairing();
  // Names the pairing class of a paired relation from its strongest bonds.
  void classifyPairing(PairingInfo& info);
  void ensurePairing();
  void computeStacking();
  void ensureStacking();
  void computeAdjacency();
  void ensureAdjacency();
};

// The identifiers joined by "-", a blank, each recorded property followed by a blank, and when
// both faces are known "<ref face>/<res face>" and an end of line. Computes nothing.
std::ostream& operator<<(std::ostream& os, const Relation& r);

#endif
