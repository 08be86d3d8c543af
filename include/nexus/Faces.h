// Base edges of a pairing: the hydrogen-bond sites of a residue, the face templates of the five
// base types, the flow-weighted contact centres of a pair, the nearest sub-face and cis/trans.
#ifndef NEXUS_FACES_H
#define NEXUS_FACES_H

#include "molbase/AbstractResidue.h"
#include "nexus/PropertyType.h"

#include <utility>
#include <vector>

class HBondFlow;

// A donor site (heavy atom and its hydrogen) or an acceptor site (heavy atom and its lone
// pair) of one residue.
struct HBondSite {
  const AbstractResidue* residue;
  AbstractResidue::ResidueConstIterator heavy;
  AbstractResidue::ResidueConstIterator partner;
};
typedef std::vector<HBondSite> HBondSiteList;

// One template point, in the residue's own frame, and the sub-face it stands for.
struct FacePoint {
  CPoint3D point;
  const t_Property* face;
};
typedef std::vector<FacePoint> FaceTemplate;

// The template slots: A, C, G, U, T.
constexpr int kFaceSlotCount = 5;

// The templates and the residues they were read from, by slot; empty (null) until built,
// then never changed. The samples are clones of the residues given, owned here for good.
extern FaceTemplate gFaceTemplates[kFaceSlotCount];
extern const AbstractResidue* gFaceSamples[kFaceSlotCount];

// How a template point is made: the position of atom, or the midpoint of atom and midpoint.
// Rows are grouped by slot, in the order of the points within their template.
struct FaceTemplateRow {
  char type; // 'A', 'C', 'G', 'U' or 'T'
  t_Atom* const* atom;
  t_Atom* const* midpoint; // null for a single atom
  const t_Property* const* face;
};
extern const FaceTemplateRow gFaceTemplateRows[];
extern const unsigned gFaceTemplateRowCount;

// The slot of a residue type, tested as A, C, G, U, T in this order (an RNA adenine is an A);
// -1 for any other type or none.
int faceSlot(const t_Residue* type);

// Appends the residue's donor and acceptor sites, in the residue's atom order, to the lists;
// nothing is cleared first.
void findHBondSites(const AbstractResidue* residue, HBondSiteList& donors,
                    HBondSiteList& acceptors);

// Builds the template of the residue's base type unless it exists. Only a residue that has
// every atom the template reads becomes the sample; another leaves the template unbuilt for a
// later residue of the type. A type outside the five gets "------  ouch! (<type>)" on
// standard error.
void ensureFaceTemplate(const AbstractResidue* residue);
// Fills the template of the type from its sample; called by ensureFaceTemplate.
void buildFaceTemplate(const t_Residue* type);

// The flow-weighted means of the contact atoms of the bonds on the reference residue (first)
// and on the other residue: the hydrogens where a residue donates, and where it accepts the
// lone pairs (hydrogenLonePairCentres) or the acceptor atoms (hydrogenAcceptorCentres).
// A bond whose residue is neither of the two writes "hein?" on standard output and adds only
// its flow to the total. The flows must add up to more than 0.
std::pair<CPoint3D, CPoint3D> hydrogenLonePairCentres(const AbstractResidue* ref,
                                                      const AbstractResidue* res,
                                                      std::vector<HBondFlow*> flows);
std::pair<CPoint3D, CPoint3D> hydrogenAcceptorCentres(const AbstractResidue* ref,
                                                      const AbstractResidue* res,
                                                      std::vector<HBondFlow*> flows);

// The sub-face of the template point nearest to point (given in the model's frame); the
// earlier point wins on equal distances. Null when the residue's type has no built template;
// a type outside the five also writes "ouch!" on standard output.
const t_Property* nearestFace(const AbstractResidue* residue, CPoint3D point);

// p_cis when the glycosidic vectors (C1' minus the base pseudo-atom) of the two residues lie
// on the same side of the line through the two centres (torsion below pi/2), else p_trans,
// which an undefined torsion also gives.
const t_Property* cisTrans(const AbstractResidue* ref, const AbstractResidue* res,
                           const std::pair<CPoint3D, CPoint3D>& centres);

#endif
