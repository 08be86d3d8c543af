// The pairing-pattern table that NexusInit builds after the property singletons, pattern
// fitting and the AMBER restraints of a pattern.
#include "nexus/PairingPattern.h"

#include "molbase/AbstractResidue.h"
#include "molbase/CException.h"
#include "nexus/HBondFlow.h"

#include <algorithm>
#include <ostream>

// On the heap, so that the table and its patterns stay reachable to the end of the process.
std::vector<PairingPattern*>& gPairingPatterns = *new std::vector<PairingPattern*>;

namespace {
// One hydrogen bond of a table row. The atoms are held as addresses of the singleton pointers, not
// as their values, so the table can be a constant while the singletons are filled in at run time;
// buildPairingPatterns reads through them.
struct PatternBond {
  char direction; // 0 ends a bond list
  t_Atom* const* donor;
  t_Atom* const* hydrogen;
  t_Atom* const* acceptor;
  t_Atom* const* lonePair;
};

// One row of the table. Bonds that a row does not list are zero-initialised by the language, which
// gives them direction 0 and makes them end markers.
struct PatternRow {
  const t_Property* const* property;
  t_Residue* const* type1;
  t_Residue* const* type2;
  // The array sizes cap a row at three required and two optional bonds. Class XIX uses all five; a
  // longer pattern needs larger arrays here.
  PatternBond required[3];
  PatternBond optional[2];
};

// Pastes the a_ prefix onto each atom name: HB('>', N6, 1H6, N1, LP1) becomes {'>', &a_N6, &a_1H6,
// &a_N1, &a_LP1}. Pasting also makes names that start with a digit usable, since 1H6 alone is not
// an identifier.
#define HB(d, D, H, A, L)                                                                          \
  {                                                                                                \
    d, &a_##D, &a_##H, &a_##A, &a_##L                                                              \
  }

// Saenger classes I to XXVIII in class order, then the one-H-bond classes that have a pattern.
// Per row: property, type 1, type 2, required bonds, optional bonds; '>' when the donor lies in
// the residue of type 1, '<' in that of type 2; each bond as donor, hydrogen, acceptor, lone
// pair.
// clang-format off
const PatternRow kPatternRows[] = {
    {&p_I, &r_A, &r_A, {HB('>', N6, 1H6, N1, LP1), HB('<', N6, 1H6, N1, LP1)}, {}},
    {&p_II, &r_A, &r_A, {HB('>', N6, 2H6, N7, LP7), HB('<', N6, 2H6, N7, LP7)}, {}},
    {&p_III, &r_G, &r_G, {HB('>', N1, H1, O6, 2LP6), HB('<', N1, H1, O6, 2LP6)}, {HB('>', N2, 2H2, O6, 2LP6), HB('<', N2, 2H2, O6, 2LP6)}},
    {&p_IV, &r_G, &r_G, {HB('>', N2, 1H2, N3, LP3), HB('<', N2, 1H2, N3, LP3)}, {}},
    {&p_V, &r_A, &r_A, {HB('>', N6, 1H6, N7, LP7), HB('<', N6, 2H6, N1, LP1)}, {}},
    {&p_VI, &r_G, &r_G, {HB('>', N1, H1, O6, 1LP6), HB('>', N2, 2H2, N7, LP7)}, {HB('>', N1, H1, N7, LP7), HB('>', N2, 2H2, O6, 1LP6)}},
    {&p_VII, &r_G, &r_G, {HB('>', N1, H1, N7, LP7), HB('>', N2, 2H2, O6, 1LP6)}, {HB('>', N1, H1, O6, 1LP6), HB('>', N2, 2H2, N7, LP7)}},
    {&p_VIII, &r_A, &r_G, {HB('>', N6, 1H6, O6, 2LP6), HB('<', N1, H1, N1, LP1)}, {HB('<', N2, 2H2, N1, LP1)}},
    {&p_IX, &r_A, &r_G, {HB('>', N6, 2H6, O6, 2LP6), HB('<', N1, H1, N7, LP7)}, {HB('<', N2, 2H2, N7, LP7)}},
    {&p_X, &r_A, &r_G, {HB('>', N6, 1H6, N3, LP3), HB('<', N2, 1H2, N1, LP1)}, {}},
    {&p_XI, &r_A, &r_G, {HB('>', N6, 2H6, N3, LP3), HB('<', N2, 1H2, N7, LP7)}, {}},
    {&p_XII, &r_U, &r_U, {HB('>', N3, H3, O4, 2LP4), HB('<', N3, H3, O4, 2LP4)}, {}},
    {&p_XIII, &r_U, &r_U, {HB('>', N3, H3, O2, 2LP2), HB('<', N3, H3, O2, 2LP2)}, {}},
    {&p_XIV, &r_C, &r_C, {HB('>', N4, 2H4, N3, LP3), HB('<', N4, 2H4, N3, LP3)}, {HB('>', N4, 2H4, O2, 2LP2), HB('<', N4, 2H4, O2, 2LP2)}},
    {&p_XV, &r_C, &r_C, {HB('>', N4, 2H4, O2, 2LP2), HB('<', N4, 2H4, O2, 2LP2)}, {HB('>', N4, 2H4, N3, LP3), HB('<', N4, 2H4, N3, LP3)}},
    {&p_XVI, &r_U, &r_U, {HB('>', N3, H3, O2, 2LP2), HB('<', N3, H3, O4, 2LP4)}, {}},
    {&p_XVII, &r_C, &r_U, {HB('>', N4, 2H4, O2, 2LP2), HB('<', N3, H3, N3, LP3)}, {HB('<', N3, H3, O2, 2LP2)}},
    {&p_XVIII, &r_C, &r_U, {HB('>', N4, 2H4, O4, 2LP4), HB('<', N3, H3, N3, LP3)}, {HB('<', N3, H3, O2, 2LP2)}},
    {&p_XIX, &r_C, &r_G, {HB('>', N4, 2H4, O6, 2LP6), HB('<', N2, 2H2, O2, 2LP2), HB('<', N1, H1, N3, LP3)}, {HB('<', N2, 2H2, N3, LP3), HB('<', N1, H1, O2, 2LP2)}},
    {&p_XX, &r_A, &r_U, {HB('>', N6, 1H6, O4, 2LP4), HB('<', N3, H3, N1, LP1)}, {}},
    {&p_XXI, &r_A, &r_U, {HB('>', N6, 1H6, O2, 2LP2), HB('<', N3, H3, N1, LP1)}, {}},
    {&p_XXII, &r_C, &r_G, {HB('<', N1, H1, O2, 2LP2), HB('<', N2, 2H2, N3, LP3)}, {HB('<', N2, 2H2, O2, 2LP2), HB('<', N1, H1, N3, LP3)}},
    {&p_XXIII, &r_A, &r_U, {HB('>', N6, 2H6, O4, 2LP4), HB('<', N3, H3, N7, LP7)}, {}},
    {&p_XXIV, &r_A, &r_U, {HB('>', N6, 2H6, O2, 2LP2), HB('<', N3, H3, N7, LP7)}, {}},
    {&p_XXV, &r_A, &r_C, {HB('>', N6, 2H6, N3, LP3), HB('<', N4, 2H4, N7, LP7)}, {HB('>', N6, 2H6, O2, 2LP2), HB('>', N6, 1H6, O2, 2LP2)}},
    {&p_XXVI, &r_A, &r_C, {HB('>', N6, 1H6, N3, LP3), HB('<', N4, 2H4, N1, LP1)}, {HB('>', N6, 1H6, O2, 2LP2)}},
    {&p_XXVII, &r_G, &r_U, {HB('>', N1, H1, O4, 2LP4), HB('<', N3, H3, O6, 2LP6)}, {HB('>', N2, 2H2, O4, 1LP4), HB('>', N2, 2H2, O4, 2LP4)}},
    {&p_XXVIII, &r_G, &r_U, {HB('>', N1, H1, O2, 2LP2), HB('<', N3, H3, O6, 2LP6)}, {HB('>', N2, 2H2, O2, 2LP2)}},
    {&p_35, &r_A, &r_A, {HB('>', N6, 1H6, N7, LP7)}, {}},
    {&p_36, &r_A, &r_A, {HB('>', N6, 2H6, N7, LP7)}, {}},
    {&p_37, &r_A, &r_A, {HB('>', N6, 1H6, N1, LP1)}, {}},
    {&p_38, &r_A, &r_A, {HB('>', N6, 2H6, N1, LP1)}, {}},
    {&p_39, &r_A, &r_A, {HB('>', N6, 1H6, N3, LP3)}, {}},
    {&p_41, &r_A, &r_A, {HB('>', N6, 2H6, N3, LP3)}, {}},
    {&p_68, &r_C, &r_A, {HB('>', N4, 1H4, N7, LP7)}, {}},
    {&p_69, &r_C, &r_A, {HB('>', N4, 2H4, N7, LP7)}, {}},
    {&p_70, &r_C, &r_A, {HB('>', N4, 1H4, N1, LP1)}, {}},
    {&p_71, &r_C, &r_A, {HB('>', N4, 2H4, N1, LP1)}, {}},
    {&p_72, &r_C, &r_A, {HB('>', N4, 1H4, N3, LP3)}, {}},
    {&p_73, &r_C, &r_A, {HB('>', N4, 2H4, N3, LP3)}, {}},
    {&p_75, &r_A, &r_C, {HB('>', N6, 1H6, N3, LP3)}, {}},
    {&p_76, &r_A, &r_C, {HB('>', N6, 1H6, O2, 1LP2)}, {}},
    {&p_77, &r_A, &r_C, {HB('>', N6, 2H6, O2, 1LP2)}, {}},
    {&p_78, &r_A, &r_C, {HB('>', N6, 1H6, O2, 2LP2)}, {}},
    {&p_80, &r_A, &r_C, {HB('>', N6, 2H6, O2, 2LP2)}, {}},
    {&p_29, &r_A, &r_G, {HB('>', N6, 2H6, N7, LP7), HB('>', N6, 1H6, O6, 1LP6)}, {}},
    {&p_30, &r_A, &r_G, {HB('>', N6, 1H6, N7, LP7), HB('>', N6, 2H6, O6, 1LP6)}, {}},
    {&p_53, &r_G, &r_A, {HB('>', N2, 1H2, N7, LP7)}, {}},
    {&p_54, &r_G, &r_A, {HB('>', N2, 2H2, N7, LP7)}, {}},
    {&p_55, &r_G, &r_A, {HB('>', N2, 1H2, N1, LP1)}, {}},
    {&p_56, &r_G, &r_A, {HB('>', N2, 2H2, N1, LP1)}, {}},
    {&p_57, &r_G, &r_A, {HB('>', N2, 1H2, N3, LP3)}, {}},
    {&p_58, &r_G, &r_A, {HB('>', N2, 2H2, N3, LP3)}, {}},
    {&p_59, &r_G, &r_A, {HB('>', N1, H1, N3, LP3)}, {}},
    {&p_60, &r_A, &r_G, {HB('>', N6, 1H6, N7, LP7)}, {}},
    {&p_62, &r_A, &r_G, {HB('>', N6, 2H6, N7, LP7)}, {}},
    {&p_63, &r_A, &r_G, {HB('>', N6, 1H6, N3, LP3)}, {}},
    {&p_64, &r_A, &r_G, {HB('>', N6, 1H6, O6, 1LP6)}, {}},
    {&p_65, &r_A, &r_G, {HB('>', N6, 2H6, O6, 1LP6)}, {}},
    {&p_66, &r_A, &r_G, {HB('>', N6, 1H6, O6, 2LP6)}, {}},
    {&p_67, &r_A, &r_G, {HB('>', N6, 2H6, O6, 2LP6)}, {}},
    {&p_42, &r_U, &r_A, {HB('>', N3, H3, N3, LP3)}, {}},
    {&p_44, &r_A, &r_U, {HB('>', N6, 1H6, O2, 1LP2)}, {}},
    {&p_45, &r_A, &r_U, {HB('>', N6, 2H6, O2, 1LP2)}, {}},
    {&p_46, &r_A, &r_U, {HB('>', N6, 1H6, O2, 2LP2)}, {}},
    {&p_47, &r_A, &r_U, {HB('>', N6, 2H6, O2, 2LP2)}, {}},
    {&p_48, &r_A, &r_U, {HB('>', N6, 1H6, O4, 1LP4)}, {}},
    {&p_50, &r_A, &r_U, {HB('>', N6, 2H6, O4, 1LP4)}, {}},
    {&p_51, &r_A, &r_U, {HB('>', N6, 1H6, O4, 2LP4)}, {}},
    {&p_52, &r_A, &r_U, {HB('>', N6, 2H6, O4, 2LP4)}, {}},
    {&p_131, &r_C, &r_C, {HB('>', N4, 2H4, N3, LP3)}, {}},
    {&p_132, &r_C, &r_C, {HB('>', N4, 1H4, O2, 1LP2)}, {}},
    {&p_133, &r_C, &r_C, {HB('>', N4, 2H4, O2, 1LP2)}, {}},
    {&p_134, &r_C, &r_C, {HB('>', N4, 1H4, O2, 2LP2)}, {}},
    {&p_137, &r_C, &r_C, {HB('>', N4, 2H4, O2, 2LP2)}, {}},
    {&p_116, &r_C, &r_G, {HB('>', N4, 1H4, N7, LP7)}, {}},
    {&p_117, &r_C, &r_G, {HB('>', N4, 2H4, N7, LP7)}, {}},
    {&p_119, &r_C, &r_G, {HB('>', N4, 2H4, N3, LP3)}, {}},
    {&p_121, &r_C, &r_G, {HB('>', N4, 1H4, O6, 1LP6)}, {}},
    {&p_122, &r_C, &r_G, {HB('>', N4, 2H4, O6, 1LP6)}, {}},
    {&p_123, &r_C, &r_G, {HB('>', N4, 1H4, O6, 2LP6)}, {}},
    {&p_124, &r_C, &r_G, {HB('>', N4, 2H4, O6, 2LP6)}, {}},
    {&p_125, &r_G, &r_C, {HB('>', N2, 1H2, N3, LP3)}, {}},
    {&p_126, &r_G, &r_C, {HB('>', N2, 1H2, O2, 1LP2)}, {}},
    {&p_127, &r_G, &r_C, {HB('>', N2, 2H2, O2, 1LP2)}, {}},
    {&p_128, &r_G, &r_C, {HB('>', N2, 1H2, O2, 2LP2)}, {}},
    {&p_129, &r_G, &r_C, {HB('>', N2, 2H2, O2, 2LP2)}, {}},
    {&p_130, &r_G, &r_C, {HB('>', N1, H1, O2, 2LP2)}, {}},
    {&p_31, &r_C, &r_G, {HB('>', N4, 1H4, N7, LP7), HB('>', N4, 2H4, O6, 1LP6)}, {}},
    {&p_32, &r_C, &r_G, {HB('>', N4, 2H4, N7, LP7), HB('>', N4, 1H4, O6, 1LP6)}, {}},
    {&p_100, &r_C, &r_U, {HB('>', N4, 2H4, O2, 2LP2)}, {}},
    {&p_101, &r_C, &r_U, {HB('>', N4, 1H4, O4, 1LP4)}, {}},
    {&p_102, &r_C, &r_U, {HB('>', N4, 2H4, O4, 1LP4)}, {}},
    {&p_104, &r_C, &r_U, {HB('>', N4, 1H4, O4, 2LP4)}, {}},
    {&p_105, &r_C, &r_U, {HB('>', N4, 2H4, O4, 2LP4)}, {}},
    {&p_106, &r_U, &r_C, {HB('>', N3, H3, O2, 2LP2)}, {}},
    {&p_97, &r_C, &r_U, {HB('>', N4, 1H4, O2, 1LP2)}, {}},
    {&p_98, &r_C, &r_U, {HB('>', N4, 2H4, O2, 1LP2)}, {}},
    {&p_99, &r_C, &r_U, {HB('>', N4, 1H4, O2, 2LP2)}, {}},
    {&p_108, &r_G, &r_G, {HB('>', N2, 1H2, N7, LP7)}, {}},
    {&p_110, &r_G, &r_G, {HB('>', N2, 2H2, N7, LP7)}, {}},
    {&p_111, &r_G, &r_G, {HB('>', N1, H1, N7, LP7)}, {}},
    {&p_112, &r_G, &r_G, {HB('>', N2, 1H2, O6, 1LP6)}, {}},
    {&p_113, &r_G, &r_G, {HB('>', N2, 2H2, O6, 1LP6)}, {}},
    {&p_114, &r_G, &r_G, {HB('>', N2, 1H2, O6, 2LP6)}, {}},
    {&p_115, &r_G, &r_G, {HB('>', N2, 2H2, O6, 2LP6)}, {}},
    {&p_33, &r_G, &r_G, {HB('>', N2, 1H2, N7, LP7), HB('>', N2, 2H2, O6, 1LP6)}, {}},
    {&p_34, &r_G, &r_G, {HB('>', N2, 2H2, N7, LP7), HB('>', N2, 1H2, O6, 1LP6)}, {}},
    {&p_83, &r_G, &r_U, {HB('>', N2, 1H2, O2, 1LP2)}, {}},
    {&p_84, &r_G, &r_U, {HB('>', N2, 2H2, O2, 1LP2)}, {}},
    {&p_85, &r_G, &r_U, {HB('>', N2, 1H2, O2, 2LP2)}, {}},
    {&p_86, &r_G, &r_U, {HB('>', N2, 1H2, O2, 2LP2), HB('<', N3, H3, N3, LP3)}, {}},
    {&p_87, &r_G, &r_U, {HB('>', N2, 2H2, O2, 2LP2)}, {}},
    {&p_88, &r_G, &r_U, {HB('>', N2, 1H2, O4, 1LP4)}, {}},
    {&p_90, &r_G, &r_U, {HB('>', N2, 2H2, O4, 1LP4)}, {}},
    {&p_91, &r_G, &r_U, {HB('>', N1, H1, O4, 1LP4)}, {}},
    {&p_92, &r_G, &r_U, {HB('>', N2, 1H2, O4, 2LP4)}, {}},
    {&p_93, &r_G, &r_U, {HB('>', N2, 1H2, O4, 2LP4), HB('<', N3, H3, N3, LP3)}, {}},
    {&p_94, &r_G, &r_U, {HB('>', N2, 2H2, O4, 2LP4)}, {}},
    {&p_95, &r_U, &r_G, {HB('>', N3, H3, N7, LP7)}, {}},
    {&p_81, &r_U, &r_U, {HB('>', N3, H3, O4, 1LP4)}, {}},
};
// clang-format on
#undef HB

// Returns the text through the type's conversion to a C string, so that messages and restraints
// print a name instead of a pointer value. The pointer is dereferenced and must not be null.
const char* name(const t_Residue* type)
{
  return *type;
}

const char* name(const t_Property* p)
{
  return *p;
}
} // namespace

// Leaves property and types null, so such a pattern cannot go to DumpAmberRestraint, which
// dereferences all three for its title line.
PairingPattern::PairingPattern() : PairingPattern(nullptr, nullptr, nullptr) {}

// Starts without bonds; mRequired grows as addHBond adds required ones. The property and types are
// kept as the pointers given, so they have to outlive the pattern.
PairingPattern::PairingPattern(const t_Property* property, const t_Residue* type1,
                               const t_Residue* type2)
    : mProperty(property), mType1(type1), mType2(type2), mRequired(0)
{
}

// Appends to three parallel vectors, so index i means the same bond in mDirections, mHBonds and
// mOptional. Required bonds have to be added before optional ones: DumpAmberRestraint looks at the
// first mRequired entries and would miss a required bond that stands behind an optional one.
void PairingPattern::addHBond(char direction, t_Atom* donor, t_Atom* hydrogen, t_Atom* acceptor,
                              t_Atom* lonePair, bool optional)
{
  mDirections.push_back(direction);
  mHBonds.push_back(HBond(donor, hydrogen, acceptor, lonePair));
  mOptional.push_back(optional);
  if (!optional)
    ++mRequired;
}

// Tells whether each required bond is found among the candidates, with first in the role of the
// residue of type 1 and second in that of type 2. Optional bonds do not influence the answer. A
// pattern without required bonds would fit anything, but classifyPairing passes over it because 0
// does not exceed its starting count.
bool PairingPattern::fits(const std::vector<HBondFlow*>& candidates, const AbstractResidue* first,
                          const AbstractResidue* second) const
{
  for (std::size_t i = 0; i < mHBonds.size(); ++i) {
    if (mOptional[i])
      continue;
    // The direction is turned into a residue address: with '>' the donor must be first, with '<'
    // it must be second. Any other character makes the pattern fit nothing.
    const AbstractResidue* donor = nullptr;
    if (mDirections[i] == '>')
      donor = first;
    else if (mDirections[i] == '<')
      donor = second;
    else
      return false;
    bool found = false;
    // The donor residue is compared as well as the atoms, because in a pair of equal types the
    // same four atoms can form a bond in either direction. The cast selects the comparison of the
    // HBond part, leaving the flow and residues of the record out of it.
    for (const HBondFlow* c : candidates)
      if (c->GetDonorResidue() == donor && static_cast<const HBond&>(*c) == mHBonds[i]) {
        found = true;
        break;
      }
    if (!found)
      return false;
  }
  return true;
}

// Tests the pattern against the strongest-ordered bonds of the pair, in both residue orders. It
// sorts info.mHBonds in place, which is why info is not const: after the call the caller's list is
// in ascending order.
const t_Property* PairingPattern::match(PairingInfo& info) const
{
  std::vector<HBondFlow*>& bonds = info.mHBonds;
  std::sort(bonds.begin(), bonds.end(),
            [](const HBondFlow* a, const HBondFlow* b) { return *a < *b; });
  // A negative count is treated as zero before the conversion, which would otherwise turn it into
  // a huge unsigned number.
  std::size_t k = info.mHBondCount < 0 ? 0 : std::size_t(info.mHBondCount);
  // Takes the last k bonds of the ascending order. With five bonds and a count of 2 these are the
  // fourth and fifth; with one bond and a count of 3 the minimum keeps the start from falling
  // before the beginning of the list.
  std::vector<HBondFlow*> candidates(bonds.end() - std::min(k, bonds.size()), bonds.end());

  const t_Residue* refType = info.mRef->GetType();
  const t_Residue* resType = info.mRes->GetType();
  // The type tests come first, so the bond search is skipped for patterns of other base types.
  bool direct =
      refType->is(mType1) && resType->is(mType2) && fits(candidates, info.mRef, info.mRes);
  // Tries the pair with its roles exchanged. For a G as reference and a C as partner, class XIX
  // (C, G) fails the direct test on its types and is matched here, with the C passed as first.
  // Pairs of equal types need both tries too: class V has different bonds in its two directions.
  bool swapped =
      resType->is(mType1) && refType->is(mType2) && fits(candidates, info.mRes, info.mRef);
  return direct || swapped ? mProperty : nullptr;
}

// Writes two AMBER restraints for each required bond: a distance between donor and acceptor, and
// an angle from donor over hydrogen to acceptor. The ids and types go together, id1 with type1 and
// id2 with type2, and may come in either order relative to the pattern. Optional bonds are not
// written.
void PairingPattern::DumpAmberRestraint(std::ostream& os, const CResId& id1, const CResId& id2,
                                        const t_Residue* type1, const t_Residue* type2) const
{
  // The title is written ahead of the type check, so it is already in the stream when the
  // exception is thrown.
  os << " " << name(mProperty) << " " << name(mType1) << " - " << name(mType2) << "\n";
  bool swapped;
  if (type1->is(mType2) && type2->is(mType1))
    swapped = true;
  else if (type1->is(mType1) && type2->is(mType2))
    swapped = false;
  else
    throw CException("Pairing type ")
        << name(mProperty) << " does not fit residue types " << name(type1) << ", " << name(type2)
        << " (" << name(mType1) << ", " << name(mType2) << " expected)";

  for (int i = 0; i < mRequired; ++i) {
    if (mOptional[i])
      continue;
    // Exchanging the residues reverses the meaning of the arrows. For class XX (A, U) called with
    // U as type1 and A as type2, swapped is true, so the '<' bond from N3 of the U has its donor
    // in id1, and the '>' bond from N6 of the A has it in id2.
    bool donorFirst = (!swapped && mDirections[i] == '>') || (swapped && mDirections[i] == '<');
    const CResId& donor = donorFirst ? id1 : id2;
    const CResId& acceptor = donorFirst ? id2 : id1;
    const HBond& b = mHBonds[i];
    const char* d = b.getDonor()->getAmberRep();
    const char* h = b.getHydro()->getAmberRep();
    const char* a = b.getAcceptor()->getAmberRep();
    // Both restraints are flat between r2 and r3, here 1.5 to 3.0 for the distance and 170 to 190
    // degrees for the angle. With rk2 at zero, a distance below r2 costs nothing and only the long
    // side pulls; the angle is held from both sides. Setting iresid=1 makes the iat values residue
    // numbers, with the atoms named by atnam.
    os << " &rst iresid=1,\n"
       << "      iat(1)=" << donor << ", iat(2)=" << acceptor << ",\n"
       << "      atnam(1)= '" << d << "', atnam(2)= '" << a << "',\n"
       << "      r1= 1.0, r2= 1.5, r3= 3.0, r4= 5.0,\n"
       << "      rk2=0.0, rk3=32.0\n"
       << " &end\n"
       << " &rst iresid=1,\n"
       << "      iat(1)=" << donor << ", iat(2)=" << donor << ", iat(3)=" << acceptor << ",\n"
       << "      atnam(1)= '" << d << "', atnam(2)= '" << h << "', atnam(3)= '" << a << "',\n"
       << "      r1= 150, r2= 170, r3= 190, r4= 210,\n"
       << "      rk2=20.0, rk3=20.0\n"
       << " &end\n";
  }
}

// Fills the shared table that classifyPairing walks. The atom, residue type and property
// singletons must exist beforehand, because their pointers are read here once and stored in the
// patterns.
void buildPairingPatterns()
{
  // A repeated call does nothing; otherwise each pattern would be in the table twice.
  if (!gPairingPatterns.empty())
    return;
  // Table order matters: classifyPairing replaces its best answer only by a pattern with more
  // required bonds, so among equals the earlier row wins. An A-A pair that fits both II and 36
  // gets II, with two required bonds against one.
  for (const PatternRow& row : kPatternRows) {
    PairingPattern* p = new PairingPattern(*row.property, *row.type1, *row.type2);
    // Required bonds go in first, as addHBond expects. Entries with direction 0 are skipped
    // because their atom addresses are null and must not be dereferenced.
    for (const PatternBond& b : row.required)
      if (b.direction)
        p->addHBond(b.direction, *b.donor, *b.hydrogen, *b.acceptor, *b.lonePair, false);
    for (const PatternBond& b : row.optional)
      if (b.direction)
        p->addHBond(b.direction, *b.donor, *b.hydrogen, *b.acceptor, *b.lonePair, true);
    // The table holds the pattern by plain pointer from here on, and its address stays the same
    // while the vector grows.
    gPairingPatterns.push_back(p);
  }
}
