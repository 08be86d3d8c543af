// Residue conformation labels: readable and binary forms, equality, both distances, ownership
// of the residue.
#include "tesseldb/CLabel.h"

#include "../nexus/helpers.h"
#include "../nexus/trna.h"
#include "molbase/CException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

using testbin::encode;
using testbin::hex;
using testbin::Reader;
using testbin::unhex;

namespace {

const float kPi = 3.14159265f;

CResL label(int number, std::initializer_list<const t_Property*> properties,
            const char* file = "1ehz.pdb")
{
  CResL l;
  l.SetResidue(trna::residue(number));
  l.SetFileName(getMiscProperty(file));
  for (const t_Property* p : properties)
    l.AddProperty(p);
  return l;
}

std::string shown(const CLabel& l)
{
  std::ostringstream os;
  os << l;
  return os.str();
}

// An alanine in a plane: H-N-CA-C trans, N-CA-C-O cis; h and o turn H about N-CA and O about
// CA-C by that many degrees.
std::unique_ptr<CResidue> alanine(float h, float o)
{
  CPoint3D n(0, 0, 0), ca(1.46f, 0, 0), c(2.0f, 1.42f, 0);
  CPoint3D hAt(-0.5f, -0.87f, 0), oAt = c + (n - ca) * 0.85f, cb(1.9f, -0.7f, 1.2f);
  auto turn = [](CPoint3D p, CPoint3D from, CPoint3D to, float degrees) {
    CPoint3D axis = to - from;
    axis /= axis.Length();
    CTransfo r, there, back;
    r.SetRotation(axis, degrees * kPi / 180);
    there.SetTranslation(from);
    back.SetTranslation(-from);
    return p.Transform(there * r * back);
  };
  hAt = turn(hAt, n, ca, h);
  oAt = turn(oAt, ca, c, o);
  std::vector<CAtom> atoms = {CAtom(n.x, n.y, n.z, a_N),       CAtom(ca.x, ca.y, ca.z, a_CA),
                              CAtom(c.x, c.y, c.z, a_C),       CAtom(oAt.x, oAt.y, oAt.z, a_O),
                              CAtom(hAt.x, hAt.y, hAt.z, a_H), CAtom(cb.x, cb.y, cb.z, a_CB)};
  return std::make_unique<CResidue>(r_ALA, atoms, CResId(1));
}

CResL aminoLabel(float h, float o)
{
  CResL l;
  l.SetResidue(*alanine(h, o));
  return l;
}

TEST(ResLabelText, PropertiesThenResidue)
{
  EXPECT_EQ(shown(label(5, {p_anti, p_C3p_endo})), "  FileName:    1ehz.pdb\n"
                                                   "  Properties:  C3'_endo\n"
                                                   "               anti\n"
                                                   "  Residue   :  rA\n"
                                                   "  Residue Id:  A5\n");
  // Without properties the residue line follows on the same line.
  EXPECT_EQ(shown(label(3, {})), "  FileName:    1ehz.pdb\n"
                                 "  Properties:    Residue   :  rG\n"
                                 "  Residue Id:  A3\n");
}

TEST(ResLabelBinary, LabelPartThenTheResidue)
{
  CResL l = label(6, {p_C3p_endo});
  l.SetFileName(getMiscProperty("r"));
  std::string bytes = encode([&](oBinstream& os) { os << l; });
  std::string residue = encode([&](oBinstream& os) { os << l.GetResidue(); });
  EXPECT_EQ(hex(bytes), hex(unhex("00 00 00 01 00 01 72 00 00 00 01 00 00 00 0C") + residue));

  CResL back = label(9, {p_C2p_endo, p_syn}, "old.pdb");
  Reader r(bytes);
  r.in() >> back;
  ASSERT_TRUE(r.in());
  EXPECT_EQ(r.left(), 0);
  EXPECT_EQ(back.GetFileName(), getMiscProperty("r"));
  EXPECT_EQ(back.GetProperties(), PropertySet({p_C3p_endo})) << "reading replaces";
  EXPECT_EQ(back.GetResType(), l.GetResType());
  EXPECT_EQ(static_cast<const CResId&>(back.GetResidue()), CResId(6, 'A'));
  EXPECT_EQ(back, l);
  EXPECT_LT(back.Distance(l), 1e-4f);
  EXPECT_LT(l.Distance(back), 1e-4f);
}

// The binary form holds heavy atoms only: a label read back is validated like every residue
// read, so it carries its hydrogens, lone pairs and base pseudo-atom again, and a residue that
// lacks an obligatory atom comes back with the misc type of its name.
TEST(ResLabelBinary, ReadingValidatesTheResidue)
{
  // Residue 6 of 1EHZ is a uracil.
  std::unique_ptr<AbstractResidue> complete(trna::residue(6).clone());
  complete->validate();
  std::unique_ptr<AbstractResidue> broken(trna::residue(6).clone());
  broken->erase(a_N1);
  const struct {
    const char* what;
    const AbstractResidue* residue;
    bool sameType;
  } cases[] = {{"complete", complete.get(), true}, {"without N1", broken.get(), false}};
  for (const auto& c : cases) {
    CResL l;
    l.SetFileName(getMiscProperty("r"));
    l.SetResidue(*c.residue);
    std::string bytes = encode([&](oBinstream& os) { os << l; });
    CResL back;
    Reader r(bytes);
    r.in() >> back;
    ASSERT_TRUE(r.in()) << c.what;
    const AbstractResidue& read = back.GetResidue();
    EXPECT_EQ(read.GetType() == l.GetResType(), c.sameType) << c.what;
    if (c.sameType) {
      for (const t_Atom* t : {a_PSY, a_H5, a_H6, a_H3, a_1LP4, a_2LP4, a_1LP2})
        EXPECT_TRUE(read.find(t) != read.end()) << c.what << " " << static_cast<const char*>(*t);
      std::vector<const t_Atom*> want, got;
      for (AbstractResidue::ResidueConstIterator i = complete->begin(); i != complete->end(); ++i)
        want.push_back(i->GetType());
      for (AbstractResidue::ResidueConstIterator i = read.begin(); i != read.end(); ++i)
        got.push_back(i->GetType());
      EXPECT_EQ(got, want) << c.what;
    } else {
      EXPECT_TRUE(read.GetType()->is_Misc()) << c.what;
    }
  }
}

TEST(ResLabelBinary, DamagedInput)
{
  std::string bytes = encode([&](oBinstream& os) { os << label(6, {p_C3p_endo}); });
  for (std::size_t n :
       {std::size_t(0), std::size_t(5), std::size_t(14), bytes.size() / 2, bytes.size() - 1}) {
    CResL back;
    Reader r(bytes.substr(0, n));
    r.in() >> back;
    EXPECT_TRUE(r.in().fail()) << n << " bytes";
  }
}

TEST(ResLabelEquality, PropertiesAndResidueType)
{
  const struct {
    const char* what;
    CResL a, b;
    bool equal;
  } cases[] = {
      {"same residue", label(5, {p_anti}), label(5, {p_anti}), true},
      {"other file, other A", label(5, {p_anti}), label(21, {p_anti}, "other.pdb"), true},
      {"A and G", label(5, {p_anti}), label(3, {p_anti}), false},
      {"other properties", label(5, {p_anti}), label(5, {p_syn}), false},
      {"one property more", label(5, {p_anti}), label(5, {p_anti, p_C3p_endo}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
  }
  // A transform label with the same properties is of another kind.
  CResL r = label(5, {p_stack});
  CTfoL t;
  t.AddProperty(p_stack);
  EXPECT_FALSE(r == t);
  EXPECT_FALSE(t == r);
}

TEST(ResLabelDistance, NucleotidesInTheirOwnFrames)
{
  CResL a5 = label(5, {}), a21 = label(21, {}), a9 = label(9, {}), g3 = label(3, {});
  EXPECT_EQ(a5.Distance(a5), 0.f);
  EXPECT_NEAR(a5.Distance(a9), a9.Distance(a5), 1e-5);
  // Two C3'-endo backbones are closer than a C3'-endo and a C2'-endo one.
  EXPECT_LT(a5.Distance(a21), a5.Distance(a9));
  EXPECT_GT(a5.Distance(a9), 0.5f);
  // The backbone atoms of every nucleotide pair up, whatever the base.
  EXPECT_GT(a5.Distance(g3), 0.f);

  // Where the residue sits does not count: each is compared in its own frame.
  std::unique_ptr<AbstractResidue> moved(trna::residue(9).clone());
  CTransfo shift;
  shift.SetRotation(CPoint3D(0, 0.6f, 0.8f), 1.1f);
  CTransfo t;
  t.SetTranslation(CPoint3D(12, -40, 7));
  moved->Transform(t * shift);
  CResL far;
  far.SetResidue(*moved);
  EXPECT_LT(far.Distance(a9), 1e-3f);
  EXPECT_NEAR(far.Distance(a5), a9.Distance(a5), 1e-3);

  // A backbone atom missing on one side is the rmsd's error, passed on.
  std::unique_ptr<AbstractResidue> short5(trna::residue(5).clone());
  short5->erase(a_O3p);
  CResL incomplete;
  incomplete.SetResidue(*short5);
  EXPECT_THROW(incomplete.Distance(a5), CFatalIntLibException);
  EXPECT_THROW(a5.Distance(incomplete), CFatalIntLibException);
}

TEST(ResLabelDistance, AminoAcidsByTwoBackboneAngles)
{
  const struct {
    float h1, o1, h2, o2, distance;
  } cases[] = {
      {0, 0, 0, 0, 0},     {0, 0, 0, 90, kPi / 2},  {0, 0, 90, 0, kPi / 2}, {0, 0, 90, 90, kPi},
      {0, 0, 0, 180, kPi}, {0, 0, 0, 270, kPi / 2}, {0, 45, 0, -45, 0}, // unsigned angles: 45
                                                                        // degrees either way
  };
  for (const auto& c : cases) {
    CResL a = aminoLabel(c.h1, c.o1), b = aminoLabel(c.h2, c.o2);
    EXPECT_NEAR(a.Distance(b), c.distance, 1e-3) << c.h2 << " " << c.o2;
    EXPECT_NEAR(b.Distance(a), c.distance, 1e-3) << c.h2 << " " << c.o2;
  }

  // The method follows the label asked: an amino acid asks for H, N, CA, C and O, which a
  // nucleotide lacks; a nucleotide compares backbones, which do not pair with an amino acid's.
  CResL ala = aminoLabel(0, 0), a5 = label(5, {});
  EXPECT_THROW(ala.Distance(a5), CIntLibException);
  EXPECT_THROW(a5.Distance(ala), CFatalIntLibException);
}

TEST(ResLabelDistance, OtherKindIsABadCast)
{
  CResL r = label(5, {});
  CTfoL t;
  EXPECT_THROW(r.Distance(t), std::bad_cast);
  EXPECT_THROW(t.Distance(r), std::bad_cast);
}

TEST(ResLabelResidue, OwnedCopies)
{
  CResL original = label(5, {p_anti});
  const AbstractResidue* held = &original.GetResidue();
  EXPECT_NE(held, &trna::residue(5)) << "SetResidue keeps a clone";
  CResL added;
  added.AddResidue(trna::residue(5));
  EXPECT_NE(&added.GetResidue(), &trna::residue(5)) << "AddResidue keeps a clone";
  EXPECT_EQ(added.GetResType(), trna::residue(5).GetType());

  CResL copy(original);
  EXPECT_NE(&copy.GetResidue(), held);
  copy.GetResidue().erase(a_C1p);
  EXPECT_TRUE(original.GetResidue().find(a_C1p) != original.GetResidue().end());

  CResL assigned = label(3, {p_syn});
  assigned = original;
  EXPECT_EQ(assigned.GetResType(), original.GetResType());
  EXPECT_EQ(assigned.GetProperties(), original.GetProperties());
  EXPECT_NE(&assigned.GetResidue(), held);
  assigned = assigned;
  EXPECT_EQ(assigned, original);

  // Assigning through the base copies the label part only.
  CResL base = label(3, {p_syn});
  static_cast<CLabel&>(base) = original;
  EXPECT_EQ(base.GetProperties(), original.GetProperties());
  EXPECT_EQ(base.GetResType(), trna::residue(3).GetType());

  CResL fresh;
  EXPECT_EQ(fresh.GetFileName(), nullptr);
  EXPECT_TRUE(fresh.GetProperties().empty());
  EXPECT_EQ(fresh.GetResType(), nullptr);
  EXPECT_EQ(static_cast<const CResId&>(fresh.GetResidue()), CResId());
  EXPECT_TRUE(fresh.GetResidue().empty());
}

} // namespace
