// Adjacency of relations: the O3'-P and C-N links at and beyond their bound, their direction,
// and the check of the phosphate group a nucleotide link forms.
#include "molbase/CException.h"
#include "molbase/CResidue.h"
#include "nexus/Relation.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct Placed {
  t_Atom* const* type;
  float x, y, z;
};

// A residue of that type holding just the atoms given, at their positions. The type is set
// after the atoms, so that no completion judges the residue.
std::unique_ptr<AbstractResidue> residue(t_Residue* type, const std::vector<Placed>& atoms,
                                         int number)
{
  std::vector<CAtom> list;
  for (const Placed& a : atoms)
    list.emplace_back(a.x, a.y, a.z, *a.type);
  std::unique_ptr<AbstractResidue> r(new CResidue(nullptr, list, CResId(number, 'A', ' ')));
  r->setType(type);
  return r;
}

// A nucleotide's phosphate group about its P at (x, 0, 0), and its O3' at (o3, 0, 0); an atom
// type listed in `without` is left out.
std::unique_ptr<AbstractResidue> nucleotide(float x, float o3, int number,
                                            const std::vector<t_Atom*>& without = {})
{
  std::vector<Placed> atoms = {{&a_P, x, 0, 0},
                               {&a_O1P, x, 1.48f, 0},
                               {&a_O2P, x, -0.7f, 1.3f},
                               {&a_O5p, x + 0.6f, -0.7f, -1.3f},
                               {&a_O3p, o3, 0, 0}};
  std::vector<Placed> kept;
  for (const Placed& a : atoms) {
    bool drop = false;
    for (t_Atom* t : without)
      drop = drop || *a.type == t;
    if (!drop)
      kept.push_back(a);
  }
  return residue(r_rA, kept, number);
}

struct LinkCase {
  const char* what;
  float refP, refO3; // the reference nucleotide's P and O3' along x
  float resP, resO3; // the second nucleotide's
  bool adjacent;
  const t_Property* const* direction;
};

TEST(Adjacency, NucleotideLinksAndTheirDirection)
{
  const LinkCase cases[] = {
      // The reference's O3' at 0, the second's P at 2.00: squared distance exactly 4.
      {"O3'-P at 2.00", -20, 0, 2.0f, 30, true, &p_DIR_5p},
      {"O3'-P at 2.01", -20, 0, 2.01f, 30, false, &p_DIR_ANY},
      {"P-O3' at 2.00", 0, -20, 30, 2.0f, true, &p_DIR_3p},
      {"P-O3' at 2.01", 0, -20, 30, 2.01f, false, &p_DIR_ANY},
      // Joined both ways: the O3'-P link is tried first.
      {"both links", 1.0f, 0, 1.0f, 0.5f, true, &p_DIR_5p},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto ref = nucleotide(c.refP, c.refO3, 1);
    auto res = nucleotide(c.resP, c.resO3, 2);
    Relation r(ref.get(), res.get());
    EXPECT_EQ(r.isAdjacent(), c.adjacent);
    EXPECT_EQ(r.getAdjacencyDirection(), *c.direction);
    // The direction is a field, never a property.
    EXPECT_EQ(r.mProperties.size(), std::size_t(c.adjacent));
  }
}

TEST(Adjacency, AskedOnceWhicheverQueryComesFirst)
{
  auto ref = nucleotide(-20, 0, 1);
  auto res = nucleotide(2.0f, 30, 2);
  Relation r(ref.get(), res.get());
  EXPECT_EQ(r.getAdjacencyDirection(), p_DIR_5p);
  // Moved apart after the first query: the recorded answer stands, in copies too.
  *res = CTransfo(1, 0, 0, 40, 0, 1, 0, 0, 0, 0, 1, 0);
  EXPECT_TRUE(r.isAdjacent());
  Relation copy(r);
  EXPECT_TRUE(copy.isAdjacent());

  Relation apart(ref.get(), res.get());
  EXPECT_EQ(apart.getAdjacencyDirection(), p_DIR_ANY);
  EXPECT_EQ(apart.mDirection, p_DIR_ANY);
  EXPECT_EQ(apart.getAdjacencyDirection(), p_DIR_ANY);
  EXPECT_FALSE(apart.isAdjacent());
}

TEST(Adjacency, IncompletePhosphateGroupOfALink)
{
  const std::string message = "Missing atom in phosphate group, try validating residues";
  struct Missing {
    const char* what;
    bool fromRef; // the atom is left out of the reference nucleotide
    t_Atom* const* atom;
    bool forward; // link 1 (reference 5') rather than link 2
  };
  const Missing cases[] = {
      {"no O1P on the 3' partner", false, &a_O1P, true},
      {"no O5' on the 3' partner", false, &a_O5p, true},
      {"no O2P on the 3' partner, seen from it", true, &a_O2P, false},
  };
  for (const Missing& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<t_Atom*> without = {*c.atom};
    auto ref = c.forward ? nucleotide(-20, 0, 1, c.fromRef ? without : std::vector<t_Atom*>{})
                         : nucleotide(0, -20, 1, c.fromRef ? without : std::vector<t_Atom*>{});
    auto res = c.forward ? nucleotide(2.0f, 30, 2, c.fromRef ? std::vector<t_Atom*>{} : without)
                         : nucleotide(30, 2.0f, 2, c.fromRef ? std::vector<t_Atom*>{} : without);
    Relation r(ref.get(), res.get());
    try {
      r.isAdjacent();
      ADD_FAILURE() << "no error";
    } catch (const CFatalLibException& e) {
      std::ostringstream text;
      text << e;
      EXPECT_EQ(text.str(), message);
    }
    // The link stays recorded, the annotation is not done: it runs, and fails, again.
    EXPECT_TRUE(r.hasProperty(p_adjacent));
    EXPECT_EQ(r.mDirection, c.forward ? p_DIR_5p : p_DIR_3p);
    EXPECT_FALSE(r.mAdjacencyDone);
    EXPECT_THROW(r.getAdjacencyDirection(), CFatalLibException);
  }
}

TEST(Adjacency, NucleotideWithoutPhosphorusIsNoThreePrimePartner)
{
  // A chain's first nucleotide has no P: nothing links to it, and nothing fails.
  auto first = nucleotide(0, 5, 1, {a_P, a_O1P, a_O2P});
  auto before = nucleotide(-20, 0.5f, 0);
  Relation r(before.get(), first.get());
  EXPECT_FALSE(r.isAdjacent());
  EXPECT_EQ(r.getAdjacencyDirection(), p_DIR_ANY);
}

TEST(Adjacency, PeptideLinkHasNoPhosphateToCheck)
{
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward);
    // The carbonyl C of one amino acid 1.33 from the N of the other.
    auto upstream = residue(r_ALA, {{&a_N, -2.4f, 0, 0}, {&a_CA, -1.5f, 0, 0}, {&a_C, 0, 0, 0}}, 1);
    auto downstream =
        residue(r_GLY, {{&a_N, 1.33f, 0, 0}, {&a_CA, 2.8f, 0, 0}, {&a_C, 4.0f, 0, 0}}, 2);
    Relation r(forward ? upstream.get() : downstream.get(),
               forward ? downstream.get() : upstream.get());
    EXPECT_TRUE(r.isAdjacent());
    EXPECT_EQ(r.getAdjacencyDirection(), forward ? p_DIR_5p : p_DIR_3p);
  }
}

TEST(Adjacency, NucleotideAndAminoAcidAreNeverAdjacent)
{
  auto nt = nucleotide(-20, 0, 1);
  // Its N on the nucleotide's O3' and its C on the P: no link is tried between the kinds.
  auto aa = residue(r_ALA, {{&a_N, 0, 0, 0}, {&a_C, -20, 0, 0}}, 2);
  for (bool ntFirst : {true, false}) {
    Relation r(ntFirst ? nt.get() : aa.get(), ntFirst ? aa.get() : nt.get());
    EXPECT_FALSE(r.isAdjacent());
    EXPECT_EQ(r.getAdjacencyDirection(), p_DIR_ANY);
  }
}
} // namespace
