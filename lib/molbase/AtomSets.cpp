// The obligatory and optional atom types of the 28 concrete residue types, and the bond-length
// table of the nucleotide backbone.
#include "molbase/MolBase.h"

#include <initializer_list>

namespace {
// Lists hold the addresses of the global type pointers, not their values. The tables are built
// during static initialization, while MakeAtomTypes runs later from MolBaseInit; the pointers are
// therefore read only when the sets are filled.
typedef std::initializer_list<t_Atom**> Types;

// Dereferences each address at the time of the call, so the atom types must already have been
// made. It only adds to the set and clears nothing.
void add(AtomTypeSet& set, Types types)
{
  for (t_Atom** t : types)
    set.insert(*t);
}

// Phosphate, sugar and the two base pseudo-atoms; RNA adds O2'.
const Types kNucleotideObligatory = {&a_P,   &a_O1P, &a_O2P, &a_O5p, &a_C5p, &a_C4p, &a_O4p,
                                     &a_C3p, &a_O3p, &a_C2p, &a_C1p, &a_PSY, &a_PSZ};
const Types kRnaObligatory = {&a_O2p};
// The sugar hydrogens; DNA adds the second C2' hydrogen, RNA the H5' spelling.
const Types kSugarOptional = {&a_H1p,  &a_H2p,  &a_H3p,  &a_H4p, &a_1H5p,
                              &a_2H5p, &a_HO2p, &a_HO3p, &a_1H2p};
// Joins the 1H2p and H2p names of the common list, which both kinds of nucleotide accept.
const Types kDnaOptional = {&a_2H2p};
const Types kRnaOptional = {&a_H5p};

// The base lists hold base atoms only and are shared by the DNA and RNA rows, so a change here
// reaches both dA and rA.
const Types kAdenine = {&a_N9, &a_C8, &a_N7, &a_C5, &a_C6, &a_N6, &a_N1, &a_C2, &a_N3, &a_C4};
const Types kAdenineOptional = {&a_H2, &a_H8, &a_1H6, &a_2H6, &a_LP1, &a_LP3, &a_LP7};
const Types kCytosine = {&a_N1, &a_C2, &a_O2, &a_N3, &a_C4, &a_N4, &a_C5, &a_C6};
const Types kCytosineOptional = {&a_H5, &a_H6, &a_1H4, &a_2H4, &a_LP3, &a_1LP2, &a_2LP2};
const Types kGuanine = {&a_N9, &a_C8, &a_N7, &a_C5, &a_C6, &a_O6,
                        &a_N1, &a_C2, &a_N2, &a_N3, &a_C4};
const Types kGuanineOptional = {&a_H1, &a_H8, &a_1H2, &a_2H2, &a_LP3, &a_LP7, &a_1LP6, &a_2LP6};
// Differs from uracil by C5M; accordingly, the optional list has the three H5M hydrogens where
// uracil has H5.
const Types kThymine = {&a_N1, &a_C2, &a_O2, &a_N3, &a_C4, &a_O4, &a_C5, &a_C5M, &a_C6};
const Types kThymineOptional = {&a_H3,   &a_H6,   &a_1H5M, &a_2H5M, &a_3H5M,
                                &a_1LP2, &a_2LP2, &a_1LP4, &a_2LP4};
const Types kUracil = {&a_N1, &a_C2, &a_O2, &a_N3, &a_C4, &a_O4, &a_C5, &a_C6};
const Types kUracilOptional = {&a_H3, &a_H5, &a_H6, &a_1LP2, &a_2LP2, &a_1LP4, &a_2LP4};

// Describes what is particular to one nucleotide; setAtomSets adds the phosphate, sugar and
// pseudo-atom types common to all.
struct NucleotideRow {
  AtomTypeSet* obligatory;
  AtomTypeSet* optional;
  // Chooses between the RNA and DNA additions to the sugar.
  bool rna;
  // Copying an initializer_list copies no elements. The row refers to the array behind the named
  // list, which must therefore have static lifetime, as the lists above do.
  Types base;
  Types baseOptional;
};

// Adenine, cytosine and guanine appear once for DNA and once for RNA, thymine only for DNA and
// uracil only for RNA. Row order does not affect the resulting sets.
const NucleotideRow kNucleotides[] = {
    {&gdAOblAtomSet, &gdAOptAtomSet, false, kAdenine, kAdenineOptional},
    {&grAOblAtomSet, &grAOptAtomSet, true, kAdenine, kAdenineOptional},
    {&gdCOblAtomSet, &gdCOptAtomSet, false, kCytosine, kCytosineOptional},
    {&grCOblAtomSet, &grCOptAtomSet, true, kCytosine, kCytosineOptional},
    {&gdGOblAtomSet, &gdGOptAtomSet, false, kGuanine, kGuanineOptional},
    {&grGOblAtomSet, &grGOptAtomSet, true, kGuanine, kGuanineOptional},
    {&gdTOblAtomSet, &gdTOptAtomSet, false, kThymine, kThymineOptional},
    {&grUOblAtomSet, &grUOptAtomSet, true, kUracil, kUracilOptional},
};

// Every obligatory set starts with the backbone N, C, O and CA.
const Types kAminoAcidObligatory = {&a_N, &a_C, &a_O, &a_CA};

// Unlike a nucleotide row, this one gives every optional type itself; only the four backbone types
// are added from outside.
struct AminoAcidRow {
  AtomTypeSet* obligatory;
  AtomTypeSet* optional;
  Types sideChain;
  Types optionalTypes; // the whole optional set
};

// Alanine ends up with five obligatory types: N, C, O, CA and CB. Glycine has an empty side chain,
// so its obligatory set is the backbone alone, and it lists HA1 and HA2 instead of HA. Proline
// lists H where the others list H1 and H2. As no optional type is added for all rows, a new common
// hydrogen must be entered in each one.
const AminoAcidRow kAminoAcids[] = {
    {&gALAOblAtomSet, &gALAOptAtomSet, {&a_CB}, {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HB3}},
    {&gARGOblAtomSet,
     &gARGOptAtomSet,
     {&a_CB, &a_CG, &a_CD, &a_NE, &a_CZ, &a_NH1, &a_NH2},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HG1, &a_HG2, &a_HD1, &a_HD2, &a_HE, &a_1HH1, &a_2HH1,
      &a_1HH2, &a_2HH2}},
    {&gASNOblAtomSet,
     &gASNOptAtomSet,
     {&a_CB, &a_CG, &a_OD1, &a_ND2},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_1HD2, &a_2HD2}},
    {&gASPOblAtomSet,
     &gASPOptAtomSet,
     {&a_CB, &a_CG, &a_OD1, &a_OD2},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2}},
    {&gCYSOblAtomSet,
     &gCYSOptAtomSet,
     {&a_CB, &a_SG},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HG}},
    {&gGLNOblAtomSet,
     &gGLNOptAtomSet,
     {&a_CB, &a_CG, &a_CD, &a_OE1, &a_NE2},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HG1, &a_HG2, &a_1HE2, &a_2HE2}},
    {&gGLUOblAtomSet,
     &gGLUOptAtomSet,
     {&a_CB, &a_CG, &a_CD, &a_OE1, &a_OE2},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HG1, &a_HG2}},
    {&gGLYOblAtomSet, &gGLYOptAtomSet, {}, {&a_H1, &a_H2, &a_HA1, &a_HA2}},
    {&gHISOblAtomSet,
     &gHISOptAtomSet,
     {&a_CB, &a_CG, &a_ND1, &a_CD2, &a_CE1, &a_NE2},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HD1, &a_HD2, &a_HE1}},
    {&gILEOblAtomSet,
     &gILEOptAtomSet,
     {&a_CB, &a_CG1, &a_CG2, &a_CD1},
     {&a_H1, &a_H2, &a_HA, &a_HB, &a_1HG1, &a_2HG1, &a_1HG2, &a_2HG2, &a_3HG2, &a_1HD1, &a_2HD1,
      &a_3HD1}},
    {&gLEUOblAtomSet,
     &gLEUOptAtomSet,
     {&a_CB, &a_CG, &a_CD1, &a_CD2},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HG, &a_1HD1, &a_2HD1, &a_3HD1, &a_1HD2, &a_2HD2,
      &a_3HD2}},
    {&gLYSOblAtomSet,
     &gLYSOptAtomSet,
     {&a_CB, &a_CG, &a_CD, &a_CE, &a_NZ},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HG1, &a_HG2, &a_HD1, &a_HD2, &a_HE1, &a_HE2, &a_HZ1,
      &a_HZ2, &a_HZ3}},
    {&gMETOblAtomSet,
     &gMETOptAtomSet,
     {&a_CB, &a_CG, &a_SD, &a_CE},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HG1, &a_HG2, &a_HE1, &a_HE2, &a_HE3}},
    {&gPHEOblAtomSet,
     &gPHEOptAtomSet,
     {&a_CB, &a_CG, &a_CD1, &a_CD2, &a_CE1, &a_CE2, &a_CZ},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HD1, &a_HD2, &a_HE1, &a_HE2, &a_HZ}},
    {&gPROOblAtomSet,
     &gPROOptAtomSet,
     {&a_CB, &a_CG, &a_CD},
     {&a_H, &a_HA, &a_HB1, &a_HB2, &a_HG1, &a_HG2, &a_HD1, &a_HD2}},
    {&gSEROblAtomSet,
     &gSEROptAtomSet,
     {&a_CB, &a_OG},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HG}},
    {&gTHROblAtomSet,
     &gTHROptAtomSet,
     {&a_CB, &a_OG1, &a_CG2},
     {&a_H1, &a_H2, &a_HA, &a_HB, &a_HG1, &a_1HG2, &a_2HG2, &a_3HG2}},
    {&gTRPOblAtomSet,
     &gTRPOptAtomSet,
     {&a_CB, &a_CG, &a_CD1, &a_CD2, &a_NE1, &a_CE2, &a_CE3, &a_CZ2, &a_CZ3, &a_CH2},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HD1, &a_HE1, &a_HE3, &a_HZ2, &a_HZ3, &a_HH2}},
    {&gTYROblAtomSet,
     &gTYROptAtomSet,
     {&a_CB, &a_CG, &a_CD1, &a_CD2, &a_CE1, &a_CE2, &a_CZ, &a_OH},
     {&a_H1, &a_H2, &a_HA, &a_HB1, &a_HB2, &a_HD1, &a_HD2, &a_HE1, &a_HE2, &a_HH}},
    {&gVALOblAtomSet,
     &gVALOptAtomSet,
     {&a_CB, &a_CG1, &a_CG2},
     {&a_H1, &a_H2, &a_HA, &a_HB, &a_1HG1, &a_2HG1, &a_3HG1, &a_1HG2, &a_2HG2, &a_3HG2}},
};

// A bond is listed once, in either order; the insertion stores both directions.
struct BondRow {
  t_Atom** a;
  t_Atom** b;
  float length;
};

// Ideal lengths (Å) of the glycosidic and backbone bonds of nucleotides.
const BondRow kBonds[] = {
    {&a_N1, &a_C1p, 1.47f},  {&a_N9, &a_C1p, 1.46f},  {&a_C1p, &a_C2p, 1.53f},
    {&a_C2p, &a_O2p, 1.42f}, {&a_C1p, &a_O4p, 1.41f}, {&a_O4p, &a_C4p, 1.45f},
    {&a_C2p, &a_C3p, 1.52f}, {&a_C3p, &a_C4p, 1.52f}, {&a_C4p, &a_C5p, 1.51f},
    {&a_C5p, &a_O5p, 1.44f}, {&a_O5p, &a_P, 1.59f},   {&a_C3p, &a_O3p, 1.42f},
    {&a_O3p, &a_P, 1.60f},   {&a_O1P, &a_P, 1.485f},  {&a_O2P, &a_P, 1.485f},
};
} // namespace

// Must run after MakeAtomTypes, because add reads the type pointers. For rA the obligatory set
// receives 13 common types, 10 of adenine and O2', 24 in all; the optional set receives 9 sugar
// types, H5' and 7 of the base, 17 in all.
void setAtomSets()
{
  for (const NucleotideRow& row : kNucleotides) {
    add(*row.obligatory, kNucleotideObligatory);
    add(*row.obligatory, row.base);
    add(*row.optional, kSugarOptional);
    // The sugar differences go to different sets: O2' is obligatory for RNA, while H5' and the
    // second C2' hydrogen are merely optional.
    if (row.rna) {
      add(*row.obligatory, kRnaObligatory);
      add(*row.optional, kRnaOptional);
    } else {
      add(*row.optional, kDnaOptional);
    }
    add(*row.optional, row.baseOptional);
  }
  // The backbone and side chain together form the obligatory set; the optional set comes from the
  // row alone.
  for (const AminoAcidRow& row : kAminoAcids) {
    add(*row.obligatory, kAminoAcidObligatory);
    add(*row.obligatory, row.sideChain);
    add(*row.optional, row.optionalTypes);
  }
}

// Stores the length under both orders, so a lookup need not know which atom comes first. A pair
// already in the table gets the new length.
void atomicBondSymetricInsertion(t_Atom* a, t_Atom* b, AtomicBondMap& table, float length)
{
  table[a][b] = length;
  table[b][a] = length;
}

// Needs the atom types to exist, like setAtomSets. The 15 rows give 30 directed entries. Keys are
// atom types without a residue: N1-C1' is in the table although in a purine C1' is bonded to N9,
// so an entry gives a length but does not prove that two atoms are bonded.
void setAtomicGeometry()
{
  for (const BondRow& row : kBonds)
    atomicBondSymetricInsertion(*row.a, *row.b, gAtomicBond, row.length);
}
