// Residue queries: matching by residue type, file and condition, the wrong label kind, order as
// map keys, merging, and the binary and readable forms.
#include "tesseldb/CLabel.h"
#include "tesseldb/CQuery.h"

#include "../nexus/helpers.h"
#include "../nexus/trna.h"
#include "molbase/CException.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using testbin::encode;
using testbin::hex;
using testbin::Reader;
using testbin::unhex;

namespace {

// Checks CResQ by building small queries and comparing the outcome with fixed expectations. Labels
// made here from tRNA residues, a file name and conformation properties are passed to Match, while
// the ordering tests compare queries with one another and use them as map keys. The text and
// binary tests stream a query out and compare the exact characters or bytes, and the binary one
// also reads those bytes back into another query. Tests share no query or label, so they can run
// in any order.
CResL label(int number, const char* file, std::initializer_list<const t_Property*> properties)
{
  CResL l;
  l.SetResidue(trna::residue(number));
  l.SetFileName(getMiscProperty(file));
  for (const t_Property* p : properties)
    l.AddProperty(p);
  return l;
}

std::string shown(const CResQ& q)
{
  std::ostringstream os;
  os << q;
  return os.str();
}

std::string errorText(const CException& e)
{
  std::ostringstream os;
  os << e;
  return os.str();
}

TEST(ResQueryMatch, TypesFilesAndCondition)
{
  const CResL a = label(5, "q-1.pdb", {p_C3p_endo, p_anti});  // rA
  const CResL g = label(18, "q-2.pdb", {p_C2p_endo, p_anti}); // rG
  const t_Residue* typeA = a.GetResType();
  const t_Residue* typeG = g.GetResType();
  const struct {
    const char* what;
    // Each row edits a fresh query in place, so a row shows the effect of its own constraints
    // alone. Types within one query are alternatives: with G and A both added, either label
    // matches.
    std::function<void(CResQ&)> build;
    bool aMatches, gMatches;
  } cases[] = {
      {"new query", [](CResQ&) {}, true, true},
      {"type A", [&](CResQ& q) { q.AddResType(typeA); }, true, false},
      {"type A or G",
       [&](CResQ& q) {
         q.AddResType(typeG);
         q.AddResType(typeA);
       },
       true, true},
      {"type U", [](CResQ& q) { q.AddResType(r_rU); }, false, false},
      {"file q-2", [](CResQ& q) { q.AddFileName(getMiscProperty("q-2.pdb")); }, false, true},
      {"C3'-endo", [](CResQ& q) { q.AddProperty(p_C3p_endo); }, true, false},
      {"anti", [](CResQ& q) { q.AddProperty(p_anti); }, true, true},
      {"syn", [](CResQ& q) { q.AddProperty(p_syn); }, false, false},
      {"C2'-endo or C3'-endo",
       [&](CResQ& q) {
         // The nodes are handed over as raw pointers and are not deleted here. SetExp is used
         // because AddProperty can only narrow: adding both puckers that way would demand both at
         // once, and neither label has both.
         q.SetExp(new CQueryOFunc(new CQueryIFunc(p_C2p_endo), new CQueryIFunc(p_C3p_endo)));
       },
       true, true},
      {"faces are never there",
       [](CResQ& q) { q.SetExp(new CQueryFFunc(new CQueryIFunc(p_any), new CQueryTFunc)); }, false,
       false},
  };
  for (const auto& c : cases) {
    CResQ q;
    c.build(q);
    EXPECT_EQ(q.Match(a), c.aMatches) << c.what;
    EXPECT_EQ(q.Match(g), c.gMatches) << c.what;
  }
}

TEST(ResQueryMatch, WrongLabelKindEvenWhenEmpty)
{
  // An empty query accepts both residue labels in the table above, so a throw here comes from the
  // kind of label and not from an unmet constraint.
  const CResQ q;
  CTfoL t;
  try {
    q.Match(t);
    FAIL() << "no exception";
  } catch (const CIntLibException& e) {
    // The whole text is compared, including the source position, so the 87 is part of the
    // expectation.
    EXPECT_EQ(errorText(e), "src/CResQ:87: Match: Wrong label type passed.\n\n");
  }
  CTfoQ tq;
  CResL r = label(5, "q-1.pdb", {});
  try {
    tq.Match(r);
    FAIL() << "no exception";
  } catch (const CIntLibException& e) {
    EXPECT_EQ(errorText(e), "src/CTfoQ:171: Match: Wrong label type passed.\n\n");
  }
}

TEST(ResQueryOrder, KeysOfTheSetCache)
{
  std::vector<CResQ> qs(6);
  qs[1].AddResType(r_rA);
  qs[2].AddResType(r_rG);
  qs[3].AddResType(r_rA);
  qs[3].AddResType(r_rG);
  qs[4].AddProperty(p_syn);
  qs[5].AddFileName(getMiscProperty("key-r.pdb"));
  for (std::size_t i = 0; i < qs.size(); ++i)
    for (std::size_t j = 0; j < qs.size(); ++j) {
      SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
      EXPECT_EQ(qs[i] == qs[j], i == j);
      if (i == j) {
        EXPECT_FALSE(qs[i] < qs[j]);
      } else {
        // Exactly one direction must hold for two different queries. If both or neither did, a map
        // could lose keys or treat distinct queries as the same one.
        EXPECT_NE(qs[i] < qs[j], qs[j] < qs[i]);
      }
    }
  // Differing only by residue types: ordered by the types.
  EXPECT_TRUE(qs[0] < qs[1]);
  // The sorted type sets compare element by element: {A} is a prefix of {A, G} and comes first,
  // and {A, G} precedes {G} because A sorts before G.
  EXPECT_TRUE(qs[1] < qs[3]);
  EXPECT_TRUE(qs[3] < qs[2]);

  // Before a query of any other kind.
  CTfoQ t;
  CQuery plain;
  EXPECT_TRUE(qs[0] < t);
  EXPECT_TRUE(qs[0] < plain);
  EXPECT_FALSE(qs[0] == t);

  std::map<CResQ, int> keys;
  for (std::size_t i = 0; i < qs.size(); ++i)
    keys[qs[i]] = int(i);
  CResQ again;
  again.AddResType(r_rG);
  again.AddResType(r_rA);
  // The types were added in the opposite order to qs[3], yet the same entry is found. A failed
  // lookup would insert a new key with value 0, which the size check below would also reveal.
  EXPECT_EQ(keys[again], 3);
  CResQ same;
  // Adding the same property twice must give the same key as adding it once, as in qs[4].
  same.AddProperty(p_syn);
  same.AddProperty(p_syn);
  EXPECT_EQ(keys[same], 4);
  EXPECT_EQ(keys.size(), qs.size());
}

TEST(ResQueryOrder, PropertiesAddedInAnyOrder)
{
  CResQ a, b;
  a.AddProperty(p_C3p_endo);
  a.AddProperty(p_anti);
  b.AddProperty(p_anti);
  b.AddProperty(p_C3p_endo);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(a < b || b < a);
}

TEST(ResQueryMerge, TypesWidenConditionsNarrow)
{
  CResQ a, b;
  a.AddResType(r_rA);
  a.AddProperty(p_anti);
  b.AddResType(r_rG);
  b.AddProperty(p_C3p_endo);
  b.AddFileName(getMiscProperty("merge-r.pdb"));
  // Types are united to {A, G}, while the conditions are joined so that both anti and C3'-endo are
  // required. The left side named no file, hence accepted any, and now takes on the file
  // restriction of the right side.
  a += b;
  EXPECT_EQ(a.GetResTypes(), ResidueTypeSet({r_rA, r_rG}));
  EXPECT_EQ(a.GetFileNames(), PropertySet({getMiscProperty("merge-r.pdb")}));
  EXPECT_FALSE(a.Match(label(5, "merge-r.pdb", {p_anti})));
  EXPECT_TRUE(a.Match(label(5, "merge-r.pdb", {p_anti, p_C3p_endo})));
  EXPECT_TRUE(a.Match(label(3, "merge-r.pdb", {p_anti, p_C3p_endo})));
  EXPECT_FALSE(a.Match(label(6, "merge-r.pdb", {p_anti, p_C3p_endo}))) << "U not accepted";

  a.Clear();
  EXPECT_TRUE(a == CResQ());
  // A uracil from another file without properties fails all three former constraints, so this
  // match shows that each was cleared.
  EXPECT_TRUE(a.Match(label(6, "any.pdb", {})));
}

TEST(ResQueryText, ReadableForm)
{
  EXPECT_EQ(shown(CResQ()), "Residue Query:    Filenames:\n"
                            "  Properties: true\n");
  CResQ q;
  // G goes in first but A is printed first: the types come out in set order, not in order of
  // insertion.
  q.AddResType(r_rG);
  q.AddResType(r_rA);
  q.AddFileName(getMiscProperty("text-r.pdb"));
  q.SetExp(new CQueryAFunc(new CQueryIFunc(p_anti), new CQueryOFunc(new CQueryIFunc(p_C3p_endo),
                                                                    new CQueryIFunc(p_C2p_endo))));
  EXPECT_EQ(shown(q), "Residue Query:  rA\n"
                      "                rG\n"
                      "  Filenames: text-r.pdb\n"
                      "  Properties: anti && (C3'_endo || C2'_endo)\n");
}

TEST(ResQueryBinary, WritesANormalisedCopy)
{
  CResQ q;
  q.AddProperty(p_syn);
  q.AddProperty(p_C2p_endo);
  q.AddResType(r_rG);
  const char* bytes = "00 00 00 00 "                                                 // file names
                      "00 00 00 05 00 00 00 01 00 00 00 0A 00 00 00 01 00 00 00 13 " // condition
                      "00 00 00 01 00 00 00 10";                                     // types
  EXPECT_EQ(hex(encode([&](oBinstream& os) { os << q; })), hex(unhex(bytes)));
  // Each AddProperty appended to the initial true, giving three terms. Writing must normalise a
  // copy, since the query printed below still has the redundant true.
  EXPECT_FALSE(q.GetExp().IsNormalized());
  std::ostringstream os;
  os << q.GetExp();
  EXPECT_EQ(os.str(), "true && syn && C2'_endo") << "the query itself is unchanged";

  CResQ back;
  // The target starts with A so that reading can be seen to merge: the G from the stream joins it
  // instead of replacing it.
  back.AddResType(r_rA);
  Reader r(unhex(bytes));
  r.in() >> back;
  ASSERT_TRUE(r.in());
  EXPECT_EQ(r.left(), 0);
  EXPECT_EQ(back.GetResTypes(), ResidueTypeSet({r_rA, r_rG})) << "reading adds";
  back.GetResTypes().erase(r_rA);
  // With the extra A removed, the query read from the normalised form equals the original, whose
  // own expression is not normalised.
  EXPECT_TRUE(back == q);
}

} // namespace
