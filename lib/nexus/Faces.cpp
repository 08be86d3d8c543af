// Hydrogen-bond sites, the face templates of the base types, contact centres, the nearest
// sub-face of a contact and cis/trans.
#include "nexus/Faces.h"

#include "nexus/HBondFlow.h"

#include <cmath>
#include <iostream>

// One point list per face slot. A list stays empty until ensureFaceTemplate has met a complete
// residue of that type, and nearestFace answers null for an empty list.
FaceTemplate gFaceTemplates[kFaceSlotCount];
// A non-null entry marks the slot as settled, so later residues of the type are not examined
// again. It holds an aligned clone, not the caller's residue.
const AbstractResidue* gFaceSamples[kFaceSlotCount];

// The points around each base, in template order: on equal distances the earlier point wins.
// clang-format off
const FaceTemplateRow gFaceTemplateRows[] = {
    {'A', &a_H8, nullptr, &p_C8},
    {'A', &a_H8, &a_LP7, &p_Hh},
    {'A', &a_2H6, &a_LP7, &p_Hh},
    {'A', &a_2H6, nullptr, &p_Hw},
    {'A', &a_1H6, &a_2H6, &p_Bh},
    {'A', &a_1H6, nullptr, &p_Wh},
    {'A', &a_LP1, &a_1H6, &p_Ww},
    {'A', &a_LP1, &a_H2, &p_Ww},
    {'A', &a_H2, nullptr, &p_Bs},
    {'A', &a_H2, &a_LP3, &p_Ss},
    {'A', &a_LP3, nullptr, &p_Ss},
    {'C', &a_H6, nullptr, &p_Hh},
    {'C', &a_1H4, &a_H5, &p_Hh},
    {'C', &a_1H4, nullptr, &p_Hw},
    {'C', &a_1H4, &a_2H4, &p_Bh},
    {'C', &a_2H4, nullptr, &p_Wh},
    {'C', &a_2H4, &a_LP3, &p_Ww},
    {'C', &a_LP3, &a_2LP2, &p_Ww},
    {'C', &a_2LP2, nullptr, &p_Ws},
    {'C', &a_2LP2, &a_1LP2, &p_Bs},
    {'C', &a_1LP2, nullptr, &p_Ss},
    {'G', &a_H8, nullptr, &p_C8},
    {'G', &a_H8, &a_LP7, &p_Hh},
    {'G', &a_1LP6, &a_LP7, &p_Hh},
    {'G', &a_1LP6, nullptr, &p_Hw},
    {'G', &a_1LP6, &a_2LP6, &p_Bh},
    {'G', &a_2LP6, nullptr, &p_Wh},
    {'G', &a_2LP6, &a_H1, &p_Ww},
    {'G', &a_H1, &a_2H2, &p_Ww},
    {'G', &a_2H2, nullptr, &p_Ws},
    {'G', &a_2H2, &a_1H2, &p_Bs},
    {'G', &a_1H2, nullptr, &p_Sw},
    {'G', &a_1H2, &a_LP3, &p_Ss},
    {'U', &a_H6, nullptr, &p_Hh},
    {'U', &a_1LP4, &a_H5, &p_Hh},
    {'U', &a_1LP4, nullptr, &p_Hw},
    {'U', &a_1LP4, &a_2LP4, &p_Bh},
    {'U', &a_2LP4, nullptr, &p_Wh},
    {'U', &a_2LP4, &a_H3, &p_Ww},
    {'U', &a_H3, nullptr, &p_Ww},
    {'U', &a_2LP2, &a_H3, &p_Ws},
    {'U', &a_2LP2, nullptr, &p_Ws},
    {'U', &a_2LP2, &a_1LP2, &p_Bs},
    {'U', &a_1LP2, nullptr, &p_Ss},
    {'T', &a_H6, nullptr, &p_Hh},
    {'T', &a_1LP4, &a_C5M, &p_Hh},
    {'T', &a_1LP4, nullptr, &p_Hw},
    {'T', &a_1LP4, &a_2LP4, &p_Bh},
    {'T', &a_2LP4, nullptr, &p_Wh},
    {'T', &a_2LP4, &a_H3, &p_Ww},
    {'T', &a_H3, nullptr, &p_Ww},
    {'T', &a_2LP2, &a_H3, &p_Ws},
    {'T', &a_2LP2, nullptr, &p_Ws},
    {'T', &a_2LP2, &a_1LP2, &p_Bs},
    {'T', &a_1LP2, nullptr, &p_Ss},
};
// clang-format on
const unsigned gFaceTemplateRowCount = sizeof gFaceTemplateRows / sizeof gFaceTemplateRows[0];

namespace {
// The position of a letter is its slot number, so the order has to match faceSlot: A is 0, C 1, G
// 2, U 3 and T 4. The extra element holds the terminating zero.
const char kSlotLetters[kFaceSlotCount + 1] = "ACGUT";

bool rowOfSlot(const FaceTemplateRow& row, int slot)
{
  return row.type == kSlotLetters[slot];
}

bool hasAtom(const AbstractResidue* residue, const t_Atom* type)
{
  return residue->find(type) != residue->end();
}

// Whether the residue holds every atom that the template of its slot reads.
bool canBeSample(const AbstractResidue* residue, int slot)
{
  for (unsigned i = 0; i < gFaceTemplateRowCount; ++i) {
    const FaceTemplateRow& row = gFaceTemplateRows[i];
    if (!rowOfSlot(row, slot))
      continue;
    // A null midpoint means that the point lies on the atom itself. For A, the row of H8 with LP7
    // needs both atoms, the row of H8 alone just the one.
    if (!hasAtom(residue, *row.atom) || (row.midpoint && !hasAtom(residue, *row.midpoint)))
      return false;
  }
  return true;
}

// The result of find is dereferenced untested, so the atom must be known to exist: cisTrans asks
// hasAtom first, and buildFaceTemplate relies on the canBeSample test made before a sample is
// stored.
CPoint3D placed(const AbstractResidue* residue, const t_Atom* type)
{
  return *residue->find(type);
}

enum ContactSide { kLonePair, kAcceptor };

// Averages the contact points on each residue, weighted by flow, so that a weak bond hardly moves
// the centre. Points at x = 0 with flow 0.75 and x = 4 with flow 0.25 give a centre at x = 1.
std::pair<CPoint3D, CPoint3D> contactCentres(const AbstractResidue* ref, const AbstractResidue* res,
                                             const std::vector<HBondFlow*>& flows, ContactSide side)
{
  CPoint3D sumRef(0, 0, 0), sumRes(0, 0, 0);
  float total = 0;
  auto add = [&](const AbstractResidue* owner, const CPoint3D& p) {
    // The sides are told apart by address: the bonds must refer to these same two residue objects,
    // as an equal copy would not match.
    if (owner == ref)
      sumRef += p;
    else if (owner == res)
      sumRes += p;
    else
      std::cout << "hein?" << std::endl;
  };
  for (const HBondFlow* bond : flows) {
    float w = bond->mFlow;
    add(bond->GetDonorResidue(), CPoint3D(bond->GetHydrogen(nullptr)) * w);
    CPoint3D accepting =
        side == kLonePair ? bond->GetLonePair(nullptr) : bond->GetAcceptor(nullptr);
    add(bond->GetAcceptorResidue(), accepting * w);
    // One total serves both sums, because a bond between the two residues adds one weighted point
    // to each. It must not be zero; computePairing asks for centres only when the total flow is at
    // least 0.8.
    total += w;
  }
  return std::make_pair(sumRef / total, sumRes / total);
}
} // namespace

int faceSlot(const t_Residue* type)
{
  if (!type)
    return -1;
  if (type->is_A())
    return 0;
  if (type->is_C())
    return 1;
  if (type->is_G())
    return 2;
  if (type->is_U())
    return 3;
  if (type->is_T())
    return 4;
  return -1;
}

// Appends without clearing, which lets computePairing gather the sites of both residues in the
// same two lists. The sites refer into the residue's atoms, so the residue has to stay unchanged
// while they are in use.
void findHBondSites(const AbstractResidue* residue, HBondSiteList& donors, HBondSiteList& acceptors)
{
  const t_Residue* type = residue->GetType();
  for (AbstractResidue::ResidueConstIterator i = residue->begin(); i != residue->end(); ++i) {
    const t_Atom* heavy = i->GetType();
    if (!heavy->is_SideChain())
      continue;
    if (!heavy->is_Carbon() && !heavy->is_Nitrogen() && !heavy->is_Oxygen())
      continue;
    for (AbstractResidue::ResidueConstIterator j = residue->begin(); j != residue->end(); ++j) {
      const t_Atom* partner = j->GetType();
      if (!heavy->is_connected(partner, type))
        continue;
      // Each connected hydrogen or lone pair is a site of its own: an N6 with 1H6 and 2H6 gives
      // two donor sites that share the heavy atom.
      if (partner->is_Hydrogen())
        donors.push_back(HBondSite{residue, i, j});
      else if (partner->is_LonePair())
        acceptors.push_back(HBondSite{residue, i, j});
    }
  }
}

void ensureFaceTemplate(const AbstractResidue* residue)
{
  const t_Residue* type = residue->GetType();
  int slot = faceSlot(type);
  if (slot < 0) {
    std::cerr << "------  ouch! (" << (type ? static_cast<const char*>(*type) : "") << ")"
              << std::endl;
    return;
  }
  if (gFaceSamples[slot])
    return;
  // A point read from a missing atom would sit at the origin and skew every face lookup of the
  // type for the rest of the run: wait for a complete residue instead.
  if (!canBeSample(residue, slot))
    return;
  AbstractResidue* sample = residue->clone();
  sample->Align();
  // Stored before the build, since buildFaceTemplate returns at once for a slot without a sample.
  gFaceSamples[slot] = sample;
  buildFaceTemplate(type);
}

// Appends to the slot's list, so a second run for the same type would double its points. The
// sample test in ensureFaceTemplate keeps it to one run.
void buildFaceTemplate(const t_Residue* type)
{
  int slot = faceSlot(type);
  if (slot < 0 || !gFaceSamples[slot])
    return;
  const AbstractResidue* sample = gFaceSamples[slot];
  FaceTemplate& points = gFaceTemplates[slot];
  for (unsigned i = 0; i < gFaceTemplateRowCount; ++i) {
    const FaceTemplateRow& row = gFaceTemplateRows[i];
    if (!rowOfSlot(row, slot))
      continue;
    CPoint3D p = placed(sample, *row.atom);
    if (row.midpoint)
      p = (p + placed(sample, *row.midpoint)) / 2.0f;
    points.push_back(FacePoint{p, *row.face});
  }
}

std::pair<CPoint3D, CPoint3D> hydrogenLonePairCentres(const AbstractResidue* ref,
                                                      const AbstractResidue* res,
                                                      std::vector<HBondFlow*> flows)
{
  return contactCentres(ref, res, flows, kLonePair);
}

std::pair<CPoint3D, CPoint3D> hydrogenAcceptorCentres(const AbstractResidue* ref,
                                                      const AbstractResidue* res,
                                                      std::vector<HBondFlow*> flows)
{
  return contactCentres(ref, res, flows, kAcceptor);
}

const t_Property* nearestFace(const AbstractResidue* residue, CPoint3D point)
{
  int slot = faceSlot(residue->GetType());
  if (slot < 0) {
    std::cout << "ouch!" << std::endl;
    return nullptr;
  }
  const FaceTemplate& points = gFaceTemplates[slot];
  if (points.empty())
    return nullptr;
  // The template points come from an aligned sample, while the contact point is given in the frame
  // the residue is placed in. The inverse of the residue's own transform brings the point to the
  // template; the by-value parameter keeps the caller's point intact.
  CTransfo toLocal(static_cast<const CTransfo&>(*residue));
  toLocal.Inverse();
  point.Transform(toLocal);
  float best = 3.4028235e38f;
  std::size_t bestIndex = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    float d = points[i].point | point;
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return points[bestIndex].face;
}

const t_Property* cisTrans(const AbstractResidue* ref, const AbstractResidue* res,
                           const std::pair<CPoint3D, CPoint3D>& centres)
{
  // Without these four atoms no angle can be formed, and trans is the default answer.
  if (!hasAtom(ref, a_C1p) || !hasAtom(ref, a_PSY) || !hasAtom(res, a_C1p) || !hasAtom(res, a_PSY))
    return p_trans;
  CPoint3D vA = placed(ref, a_C1p) - placed(ref, a_PSY);
  CPoint3D vB = placed(res, a_C1p) - placed(res, a_PSY);
  const CPoint3D& p1 = centres.first;
  const CPoint3D& p2 = centres.second;
  // Both base-to-sugar vectors are attached to the contact centres, so the torsion about the line
  // between the centres tells whether the sugars lie on the same side. An angle of 0.6 is below
  // pi/2 (about 1.57) and gives cis, 2.5 gives trans.
  float theta = p1.TorsionAngle(p1 + vA, p2, p2 + vB);
  return theta < float(M_PI / 2) ? p_cis : p_trans;
}
