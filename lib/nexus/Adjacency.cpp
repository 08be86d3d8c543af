// The adjacency annotation of a relation: the backbone link between the two residues, its
// direction and the check of the phosphate group it forms.
#include "nexus/Relation.h"

#include "molbase/AbstractResidue.h"
#include "molbase/CException.h"

namespace {
// The link holds within 2.0 Å: compared squared, inclusive.
constexpr float kMaxLinkSquared = 4.0f;

struct Link {
  t_Atom* const* refAtom;
  t_Atom* const* resAtom;
  const t_Property* const* direction;
};

// Tried in order; the first that holds is the link.
const Link kNucleotideLinks[] = {{&a_O3p, &a_P, &p_DIR_5p}, {&a_P, &a_O3p, &p_DIR_3p}};
const Link kPeptideLinks[] = {{&a_C, &a_N, &p_DIR_5p}, {&a_N, &a_C, &p_DIR_3p}};

bool linked(const AbstractResidue& ref, const AbstractResidue& res, const Link& link)
{
  AbstractResidue::ResidueConstIterator a = ref.find(*link.refAtom);
  if (a == ref.end())
    return false;
  AbstractResidue::ResidueConstIterator b = res.find(*link.resAtom);
  if (b == res.end())
    return false;
  return (*a || *b) <= kMaxLinkSquared;
}

// A phosphodiester link needs the O3' of its 5' partner and the P, O1P, O2P and O5' of its 3'
// partner.
void checkPhosphate(const AbstractResidue& fivePrime, const AbstractResidue& threePrime)
{
  bool complete = fivePrime.exists(a_O3p);
  for (const t_Atom* t : {a_O1P, a_O2P, a_O5p, a_P})
    complete = complete && threePrime.exists(t);
  if (!complete)
    throw CFatalLibException("Missing atom in phosphate group, try validating residues");
}
} // namespace

void Relation::computeAdjacency()
{
  const t_Residue* refType = mRef->GetType();
  const t_Residue* resType = mRes->GetType();
  if (!refType || !resType)
    return;
  const Link* links = nullptr;
  bool nucleotides = refType->is_NucleicAcid() && resType->is_NucleicAcid();
  if (nucleotides)
    links = kNucleotideLinks;
  else if (refType->is_AminoAcid() && resType->is_AminoAcid())
    links = kPeptideLinks;
  else
    return;
  for (int i = 0; i < 2; ++i) {
    const Link& link = links[i];
    if (!linked(*mRef, *mRes, link))
      continue;
    mProperties.insert(p_adjacent);
    mDirection = *link.direction;
    // A peptide link has no phosphate: the check is the nucleotides' alone.
    if (nucleotides) {
      bool refIsFivePrime = mDirection == p_DIR_5p;
      checkPhosphate(refIsFivePrime ? *mRef : *mRes, refIsFivePrime ? *mRes : *mRef);
    }
    return;
  }
}

void Relation::ensureAdjacency()
{
  // Set only once the annotation returned: after a phosphate error the next query runs it
  // again.
  if (!mAdjacencyDone) {
    computeAdjacency();
    mAdjacencyDone = true;
  }
}

bool Relation::isAdjacent()
{
  ensureAdjacency();
  return hasProperty(p_adjacent);
}

const t_Property* Relation::getAdjacencyDirection()
{
  ensureAdjacency();
  if (!mDirection)
    mDirection = p_DIR_ANY;
  return mDirection;
}
