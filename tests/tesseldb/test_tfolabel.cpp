// Transform labels: readable and binary forms, equality, distance and reversal.
#include "tesseldb/CLabel.h"

#include "../nexus/helpers.h"
#include "molbase/CException.h"
#include "molbase/ResidueType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

using testbin::encode;
using testbin::hex;
using testbin::Reader;
using testbin::unhex;

namespace {

const float kPi = 3.14159265f;

// A pure shift: the rotation stays that of a new CTransfo, the identity.
CTransfo moved(float x, float y, float z)
{
  CTransfo t;
  t.SetTranslation(CPoint3D(x, y, z));
  return t;
}

// A turn about z, then a shift.
CTransfo turned(float degrees, float x = 0, float y = 0, float z = 0)
{
  CTransfo r;
  r.SetRotation(CPoint3D(0, 0, 1), degrees * kPi / 180);
  // The right factor acts first, so the translation stays exactly x, y, z. In the other order the
  // shift would be turned as well.
  return moved(x, y, z) * r;
}

// A G-C pair seen from the G: every field set.
CTfoL pairLabel()
{
  CTfoL l;
  l.SetFileName(getMiscProperty("1ehz.pdb"));
  // XIX goes in first but is printed last: properties are shown in the order of their set, not in
  // the order they were added.
  l.AddProperty(p_XIX);
  l.AddProperty(p_pairing);
  l.AddProperty(p_cis);
  l.SetTransfo(turned(40, 1, 2, 3));
  l.SetDirection(p_DIR_ANY);
  l.SetRefType(r_rG);
  l.SetResType(r_rC);
  l.GetRefId() = CResId(1, 'A');
  l.GetResId() = CResId(72, 'A');
  l.AddRefFace(p_Ww);
  l.AddResFace(p_Ww);
  l.AddResFace(p_Ws);
  return l;
}

std::string shown(const CLabel& l)
{
  std::ostringstream os;
  os << l;
  return os.str();
}

// Lets the expected texts borrow the transform's own output, so these tests do not fix its format.
std::string transfoText(const CTransfo& t)
{
  std::ostringstream os;
  os << t;
  return os.str();
}

TEST(TfoLabelText, EveryLineInOrder)
{
  CTfoL l = pairLabel();
  // Each face is followed by a space, the last one too, and each property by a line end, with
  // later properties indented under the first.
  EXPECT_EQ(shown(l), "Transfo label:  rG  DIR_ANY  rC\n"
                      "  Ref Id:      A1\n"
                      "  Ref Face(s): Ww \n"
                      "  Res Id:      A72\n"
                      "  Res Face(s): Ww Ws \n"
                      "  FileName:    1ehz.pdb\n"
                      "  Properties:  pairing\n"
                      "               cis\n"
                      "               XIX\n" +
                          transfoText(l.GetTransfo()) + "\n");
}

TEST(TfoLabelText, NoFacesAndNoProperties)
{
  // Identifiers are left unset on purpose; they print as -1.
  CTfoL l;
  l.SetFileName(getMiscProperty("x.pdb"));
  l.SetDirection(p_DIR_5p);
  l.SetRefType(r_rA);
  l.SetResType(r_rU);
  // The empty property list leaves the transform on the same line.
  EXPECT_EQ(shown(l), "Transfo label:  rA  DIR_5'  rU\n"
                      "  Ref Id:      -1\n"
                      "  Ref Face(s): \n"
                      "  Res Id:      -1\n"
                      "  Res Face(s): \n"
                      "  FileName:    x.pdb\n"
                      "  Properties:  " +
                          transfoText(CTransfo()) + "\n");
}

TEST(TfoLabelBinary, FieldsInOrder)
{
  CTfoL l;
  l.SetFileName(getMiscProperty("f"));
  l.AddProperty(p_stack);
  l.SetDirection(p_DIR_5p);
  l.SetRefType(r_rA);
  l.SetResType(r_rG);
  l.GetRefId() = CResId(1, 'A');
  l.GetResId() = CResId(2, 'B', 'C');
  l.AddRefFace(p_Ww);
  // Lists are written as a count and then their codes, and numbers with the high byte first. The
  // transform takes sixteen floats, where 3F 80 00 00 is 1.0, so the diagonal shows the identity.
  // An identifier without a third argument is written with a space (00 20) in that place.
  const char* bytes = "00 00 00 01 00 01 66 "                            // file name
                      "00 00 00 01 00 00 00 03 "                         // properties
                      "3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " // transform
                      "00 00 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 " //
                      "00 00 00 00 00 00 00 00 3F 80 00 00 00 00 00 00 " //
                      "00 00 00 18 "                                     // direction
                      "00 00 00 0E 00 00 00 10 "                         // types
                      "00 00 00 01 00 41 00 20 00 00 00 02 00 42 00 43 " // identifiers
                      "00 00 00 01 00 00 00 B7 "                         // reference faces
                      "00 00 00 00";                                     // second faces
  // Passing the expected text through unhex and hex evens out its spacing, and a mismatch is
  // printed as readable hex.
  EXPECT_EQ(hex(encode([&](oBinstream& os) { os << l; })), hex(unhex(bytes)));

  Reader r(unhex(bytes));
  CTfoL back;
  r.in() >> back;
  EXPECT_TRUE(r.in());
  // The reader must use up the label exactly; a byte left over or missing would shift whatever
  // follows it in a file.
  EXPECT_EQ(r.left(), 0);
  EXPECT_EQ(back.GetFileName(), l.GetFileName());
  EXPECT_EQ(back.GetProperties(), l.GetProperties());
  EXPECT_EQ(back.GetDirection(), p_DIR_5p);
  EXPECT_EQ(back.GetRefType(), r_rA);
  EXPECT_EQ(back.GetResType(), r_rG);
  EXPECT_EQ(back.GetRefId(), CResId(1, 'A'));
  EXPECT_EQ(back.GetResId(), CResId(2, 'B', 'C'));
  EXPECT_EQ(back.GetRefFaces(), PropertySet({p_Ww}));
  EXPECT_TRUE(back.GetResFaces().empty());
  EXPECT_TRUE(back.GetTransfo().isIdentity());
}

TEST(TfoLabelBinary, RoundTripAndReplacement)
{
  CTfoL l = pairLabel();
  std::string bytes = encode([&](oBinstream& os) { os << l; });

  // Reading replaces the file name and the properties of a used label.
  CTfoL back;
  back.SetFileName(getMiscProperty("old.pdb"));
  back.AddProperty(p_stack);
  Reader r(bytes);
  r.in() >> back;
  ASSERT_TRUE(r.in());
  // Equality leaves out the file name, the identifiers and the transform, so these are checked one
  // by one below.
  EXPECT_EQ(back, l);
  EXPECT_EQ(back.GetFileName(), getMiscProperty("1ehz.pdb"));
  EXPECT_FALSE(back.HasProperty(p_stack));
  EXPECT_LT(back.Distance(l), 1e-6f);
  EXPECT_EQ(back.GetRefId(), l.GetRefId());
  // Writing the label again covers every stored field at once, including those that equality
  // passes over.
  EXPECT_EQ(encode([&](oBinstream& os) { os << back; }), bytes);
}

TEST(TfoLabelBinary, DamagedInput)
{
  CTfoL l = pairLabel();
  std::string bytes = encode([&](oBinstream& os) { os << l; });
  // Every proper prefix fails the stream without throwing.
  for (std::size_t n = 0; n < bytes.size(); n += 3) {
    Reader r(bytes.substr(0, n));
    CTfoL back;
    r.in() >> back;
    EXPECT_TRUE(r.in().fail()) << n << " bytes";
  }
  // A negative property count is refused, not looped on.
  Reader r(unhex("00 00 00 01 00 01 66 FF FF FF FE"));
  CTfoL back;
  r.in() >> back;
  EXPECT_TRUE(r.in().fail());
  EXPECT_TRUE(back.GetProperties().empty());

  // A property number of no class passes the property reader's error on.
  Reader bad(unhex("00 00 00 01 00 01 66 00 00 00 01 00 00 00 17"));
  // Short input only fails the stream, but an unknown number throws, so a caller has to be ready
  // for both.
  EXPECT_THROW(bad.in() >> back, CIntLibException);

  // An unfilled label has no binary form: refused rather than written half.
  CTfoL empty;
  std::stringbuf sb;
  oBinstream os(&sb);
  EXPECT_THROW(os << empty, CIntLibException);
  // The refusal comes before the first byte, so the stream holds no half label.
  EXPECT_TRUE(sb.str().empty());
}

TEST(TfoLabelEquality, TypesDirectionFacesAndPropertiesCount)
{
  const CTfoL base = pairLabel();
  const struct {
    // Each edit changes one thing on a copy of the base. The transform, the identifiers and the
    // file name may differ between equal labels; types, direction, faces and properties may not.
    const char* change;
    std::function<void(CTfoL&)> edit;
    bool equal;
  } cases[] = {
      {"nothing", [](CTfoL&) {}, true},
      {"transform", [](CTfoL& l) { l.SetTransfo(moved(9, 9, 9)); }, true},
      {"identifiers", [](CTfoL& l) { l.GetRefId() = CResId(5, 'B'); }, true},
      {"file name", [](CTfoL& l) { l.SetFileName(getMiscProperty("other.pdb")); }, true},
      {"a property", [](CTfoL& l) { l.AddProperty(p_stack); }, false},
      {"reference type", [](CTfoL& l) { l.SetRefType(r_rA); }, false},
      {"second type", [](CTfoL& l) { l.SetResType(r_rU); }, false},
      {"direction", [](CTfoL& l) { l.SetDirection(p_DIR_5p); }, false},
      {"reference faces", [](CTfoL& l) { l.AddRefFace(p_Hh); }, false},
      {"second faces", [](CTfoL& l) { l.AddResFace(p_Sw); }, false},
  };
  for (const auto& c : cases) {
    CTfoL l = base;
    c.edit(l);
    EXPECT_EQ(l == base, c.equal) << c.change;
    // Compared from both sides, since equality must be symmetric.
    EXPECT_EQ(base == l, c.equal) << c.change;
  }
}

TEST(TfoLabelDistance, TranslationAndRotationWeigh)
{
  // Shift and turn are each measured alone: from 2 to -1 along z is 3 units, and from 60 to -30
  // degrees is 90 degrees, which at 30 per unit is 3 as well.
  const struct {
    CTransfo a, b;
    float distance;
  } cases[] = {
      {CTransfo(), CTransfo(), 0},     {turned(40, 1, 2, 3), turned(40, 1, 2, 3), 0},
      {CTransfo(), moved(1, 0, 0), 1}, {moved(0, 0, 2), moved(0, 0, -1), 3},
      {CTransfo(), turned(30), 1}, // 30 degrees weigh as one unit
      {turned(60), turned(-30), 3},
  };
  for (const auto& c : cases) {
    CTfoL a, b;
    a.SetTransfo(c.a);
    b.SetTransfo(c.b);
    // The tolerance takes up the rounding of the rotation's sines and cosines; both calls together
    // check that the distance is symmetric.
    EXPECT_NEAR(a.Distance(b), c.distance, 1e-4);
    EXPECT_NEAR(b.Distance(a), c.distance, 1e-4);
  }
}

TEST(TfoLabelInverse, SeenFromTheSecondResidue)
{
  // The strand directions swap in pairs, while DIR_ANY is its own inverse.
  const struct {
    const t_Property* direction;
    const t_Property* inverse;
  } directions[] = {{p_DIR_5p, p_DIR_3p},
                    {p_DIR_3p, p_DIR_5p},
                    {p_DIR_SH, p_DIR_HS},
                    {p_DIR_HS, p_DIR_SH},
                    {p_DIR_ANY, p_DIR_ANY}};
  for (const auto& d : directions) {
    CTfoL l = pairLabel();
    l.SetDirection(d.direction);
    CTfoL r = l;
    r.Inverse();
    EXPECT_EQ(r.GetDirection(), d.inverse) << *d.direction;
    // Everything that belongs to one side changes places: the label of G 1 with C 72 becomes that
    // of C 72 with G 1. File name and properties describe the pair as a whole and stay.
    EXPECT_EQ(r.GetRefType(), r_rC);
    EXPECT_EQ(r.GetResType(), r_rG);
    EXPECT_EQ(r.GetRefId(), CResId(72, 'A'));
    EXPECT_EQ(r.GetResId(), CResId(1, 'A'));
    EXPECT_EQ(r.GetRefFaces(), l.GetResFaces());
    EXPECT_EQ(r.GetResFaces(), l.GetRefFaces());
    EXPECT_EQ(r.GetFileName(), l.GetFileName());
    EXPECT_EQ(r.GetProperties(), l.GetProperties());
    // The two transforms undo each other.
    CTfoL product;
    product.SetTransfo(r.GetTransfo() * l.GetTransfo());
    EXPECT_LT(product.Distance(CTfoL()), 1e-5f);

    // Inverting twice must give the first label back. Identifiers and transform are checked apart
    // because equality ignores them, and the transform only within rounding.
    r.Inverse();
    EXPECT_EQ(r, l);
    EXPECT_EQ(r.GetRefId(), l.GetRefId());
    EXPECT_LT(r.Distance(l), 1e-5f);
  }
}

TEST(TfoLabelFaces, RangesGoThroughTheSingleAdders)
{
  // A label that refuses one face shows that the range adders call the virtual single adders.
  struct NoHh : CTfoL {
    // Drops one face and passes the others on; a range adder that filled the set directly would
    // let p_Hh in.
    void AddRefFace(const t_Property* f) override
    {
      if (f != p_Hh)
        CTfoL::AddRefFace(f);
    }
  } l;
  PropertySet faces{p_Ww, p_Hh, p_Bs};
  l.AddRefFaces(faces.begin(), faces.end());
  // The second side is not overridden and serves as the control: all three faces arrive.
  l.AddResFaces(faces.begin(), faces.end());
  EXPECT_EQ(l.GetRefFaces(), PropertySet({p_Ww, p_Bs}));
  EXPECT_EQ(l.GetResFaces(), faces);
}

} // namespace
