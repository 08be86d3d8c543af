// Transform queries and the query base: matching, order as map keys, merging, swapping, and the
// binary and readable forms.
#include "tesseldb/CLabel.h"
#include "tesseldb/CQuery.h"

#include "../nexus/helpers.h"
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

// Builds a label from just the parts a query can test; identifiers and transform keep their
// defaults. Without face lists the label has no faces.
CTfoL label(const char* file, t_Residue* ref, const t_Property* dir, t_Residue* res,
            std::initializer_list<const t_Property*> properties,
            std::initializer_list<const t_Property*> refFaces = {},
            std::initializer_list<const t_Property*> resFaces = {})
{
  CTfoL l;
  l.SetFileName(getMiscProperty(file));
  l.SetRefType(ref);
  l.SetResType(res);
  l.SetDirection(dir);
  for (const t_Property* p : properties)
    l.AddProperty(p);
  for (const t_Property* f : refFaces)
    l.AddRefFace(f);
  for (const t_Property* f : resFaces)
    l.AddResFace(f);
  return l;
}

std::string shown(const CTfoQ& q)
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

// A label of neither kind.
struct OtherLabel : CLabel {
  float Distance(const CLabel&) const override { return 0; }
};

TEST(TfoQueryMatch, EachPartNarrowsTheSelection)
{
  // The two labels differ in direction, types, file and properties, and only this one has faces,
  // so most single conditions pick out one of them.
  const CTfoL gc =
      label("m-1.pdb", r_rG, p_DIR_5p, r_rC, {p_pairing, p_cis, p_XIX}, {p_Ww}, {p_Ww});
  const CTfoL stack = label("m-2.pdb", r_rA, p_DIR_3p, r_rG, {p_stack, p_adjacent});
  const struct {
    const char* what;
    std::function<void(CTfoQ&)> build;
    bool gcMatches, stackMatches;
  } cases[] = {
      {"new query", [](CTfoQ&) {}, true, true},
      {"direction 5'", [](CTfoQ& q) { q.AddDirection(p_DIR_5p); }, true, false},
      {"either direction",
       [](CTfoQ& q) {
         // Directions in one query are alternatives: a label needs to have only one of them.
         q.AddDirection(p_DIR_5p);
         q.AddDirection(p_DIR_3p);
       },
       true, true},
      {"reference G", [](CTfoQ& q) { q.AddRefType(r_rG); }, true, false},
      {"second G", [](CTfoQ& q) { q.AddResType(r_rG); }, false, true},
      {"reference A or G",
       [](CTfoQ& q) {
         // Types on the same side are alternatives too, while the different parts of a query must
         // all hold.
         q.AddRefTypes(ResidueTypeSet{r_rA, r_rG});
       },
       true, true},
      {"file m-2", [](CTfoQ& q) { q.AddFileName(getMiscProperty("m-2.pdb")); }, false, true},
      {"file m-3", [](CTfoQ& q) { q.AddFileName(getMiscProperty("m-3.pdb")); }, false, false},
      {"pairing", [](CTfoQ& q) { q.AddProperty(p_pairing); }, true, false},
      {"saenger kind", [](CTfoQ& q) { q.AddProperty(p_saenger); }, true, false},
      {"not pairing", [](CTfoQ& q) { q.SetExp(new CQueryNFunc(new CQueryIFunc(p_pairing))); },
       false, true},
      {"faces W / W",
       [](CTfoQ& q) { q.SetExp(new CQueryFFunc(new CQueryIFunc(p_W), new CQueryIFunc(p_W))); },
       true, false},
      {"faces H / W",
       [](CTfoQ& q) { q.SetExp(new CQueryFFunc(new CQueryIFunc(p_H), new CQueryIFunc(p_W))); },
       false, false},
  };
  for (const auto& c : cases) {
    // A new query for each case, because additions pile up and would narrow the next one.
    CTfoQ q;
    c.build(q);
    EXPECT_EQ(q.Match(gc), c.gcMatches) << c.what;
    EXPECT_EQ(q.Match(stack), c.stackMatches) << c.what;
  }
}

TEST(TfoQueryMatch, SwapExchangesOnlyTheFaceSides)
{
  const CTfoL hw = label("s.pdb", r_rA, p_DIR_ANY, r_rU, {p_pairing}, {p_Hh}, {p_Ww});
  CTfoQ q;
  q.AddRefType(r_rA);
  // Asks for W on the reference side and H on the second, just the reverse of the label's Hh and
  // Ww.
  q.SetExp(new CQueryFFunc(new CQueryIFunc(p_W), new CQueryIFunc(p_H)));
  EXPECT_FALSE(q.Match(hw));
  q.Swap();
  EXPECT_TRUE(q.Match(hw)) << "faces exchanged";
  // Swapping a query is thus less than inverting a label: CTfoL::Inverse exchanges the types as
  // well.
  EXPECT_EQ(q.GetRefTypes(), ResidueTypeSet({r_rA})) << "types stay";
}

TEST(TfoQueryMatch, WrongLabelKind)
{
  CTfoQ q;
  OtherLabel other;
  try {
    q.Match(other);
    // FAIL records the failure and returns instead of throwing, so the handler below cannot hide
    // it.
    FAIL() << "no exception";
  } catch (const CIntLibException& e) {
    EXPECT_EQ(errorText(e), "src/CTfoQ:171: Match: Wrong label type passed.\n\n");
  }
}

TEST(QueryMatch, FileNamesBeforeTheCondition)
{
  OtherLabel l;
  l.SetFileName(getMiscProperty("base-1.pdb"));
  l.AddProperty(p_syn);
  CQuery q;
  // An empty list of files means any file, not none.
  EXPECT_TRUE(q.Match(l));
  q.AddProperty(p_syn);
  EXPECT_TRUE(q.Match(l));
  q.AddFileName(getMiscProperty("base-2.pdb"));
  // Once a file is listed, the name must fit as well, even though the condition still holds.
  EXPECT_FALSE(q.Match(l));
  q.AddFileName(getMiscProperty("base-1.pdb"));
  // File names are alternatives, so adding the right one lets the label in again.
  EXPECT_TRUE(q.Match(l));
  // A label without a file name comes from no listed file.
  OtherLabel anonymous;
  anonymous.AddProperty(p_syn);
  EXPECT_FALSE(q.Match(anonymous));
  // The condition sees no faces.
  q.SetExp(new CQueryFFunc(new CQueryTFunc, new CQueryTFunc));
  EXPECT_TRUE(q.Match(l));
  // The constant conditions above hold without any face, but p_any needs a face to look at and
  // finds none.
  q.SetExp(new CQueryFFunc(new CQueryIFunc(p_any), new CQueryTFunc));
  EXPECT_FALSE(q.Match(l));
}

// Queries meant as different keys, and equal ones built in other ways.
std::vector<CTfoQ> keyQueries()
{
  // The first query stays empty. The last shares its direction with the second, so only the
  // condition tells these two apart.
  std::vector<CTfoQ> qs(8);
  qs[1].AddDirection(p_DIR_5p);
  qs[2].AddDirection(p_DIR_3p);
  qs[3].AddRefType(r_rG);
  qs[4].AddResType(r_rG);
  qs[5].AddProperty(p_cis);
  qs[6].AddFileName(getMiscProperty("key.pdb"));
  qs[7].AddDirection(p_DIR_5p);
  qs[7].AddProperty(p_stack);
  return qs;
}

TEST(TfoQueryOrder, AStrictTotalOrderForMapKeys)
{
  std::vector<CTfoQ> qs = keyQueries();
  for (std::size_t i = 0; i < qs.size(); ++i)
    for (std::size_t j = 0; j < qs.size(); ++j) {
      SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
      EXPECT_EQ(qs[i] == qs[j], i == j);
      if (i == j) {
        EXPECT_FALSE(qs[i] < qs[j]);
      } else {
        // Exactly one of the two comparisons must hold; were both false, a map would take
        // different queries for the same key.
        EXPECT_NE(qs[i] < qs[j], qs[j] < qs[i]);
      }
      // Tries every third query for transitivity, which a map needs to find its keys again.
      for (std::size_t k = 0; k < qs.size(); ++k) {
        if (qs[i] < qs[j] && qs[j] < qs[k]) {
          EXPECT_TRUE(qs[i] < qs[k]) << k;
        }
      }
    }

  // Directions decide before the condition.
  EXPECT_TRUE(qs[7] < qs[2]) << "DIR_5' before DIR_3' although the condition differs";

  std::map<CTfoQ, int> keys;
  for (std::size_t i = 0; i < qs.size(); ++i)
    keys[qs[i]] = int(i);
  // The same query as number 7, with its parts added in another order and one property given
  // twice.
  CTfoQ again;
  again.AddProperty(p_stack);
  again.AddDirection(p_DIR_5p);
  again.AddProperty(p_stack);
  // Counted before the lookup below, because operator[] would insert a missing key.
  EXPECT_EQ(keys.count(again), 1u);
  EXPECT_EQ(keys[again], 7);
  EXPECT_EQ(keys.size(), qs.size());
}

TEST(TfoQueryOrder, SameQueryBuiltInDifferentOrders)
{
  // Both get the same parts, in a different order; the order of building must not show in any
  // comparison.
  CTfoQ a, b;
  a.AddProperty(p_pairing);
  a.AddProperty(p_cis);
  a.AddRefType(r_rA);
  a.AddRefType(r_rG);
  b.AddRefType(r_rG);
  b.AddProperty(p_cis);
  b.AddRefType(r_rA);
  b.AddProperty(p_pairing);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(a < b || b < a);
  // A query of another kind is never equal to a transform query, and never after one.
  CQuery plain;
  EXPECT_FALSE(a == plain);
  EXPECT_FALSE(a < plain);
}

TEST(TfoQueryMerge, UnionOfSetsConjunctionOfConditions)
{
  CTfoQ a, b;
  a.AddDirection(p_DIR_5p);
  a.AddRefType(r_rA);
  a.AddFileName(getMiscProperty("merge-1.pdb"));
  a.AddProperty(p_pairing);
  b.AddDirection(p_DIR_3p);
  b.AddResType(r_rU);
  b.AddFileName(getMiscProperty("merge-2.pdb"));
  b.AddProperty(p_cis);
  // Joining the sets can also narrow a query: a had no second type and so took any, but now
  // accepts only U.
  a += b;
  EXPECT_EQ(a.GetDirections(), PropertySet({p_DIR_5p, p_DIR_3p}));
  EXPECT_EQ(a.GetRefTypes(), ResidueTypeSet({r_rA}));
  EXPECT_EQ(a.GetResTypes(), ResidueTypeSet({r_rU}));
  EXPECT_EQ(a.GetFileNames().size(), 2u);
  // Built with cis first, the other way round from the merge, since conditions compare equal
  // whatever their order.
  CQueryExp both;
  both.AddProperty(p_cis);
  both.AddProperty(p_pairing);
  EXPECT_TRUE(a.GetExp() == both);

  // Merging a plain query adds its file names and condition only.
  CQuery plain;
  plain.AddProperty(p_stack);
  a += plain;
  EXPECT_EQ(a.GetDirections().size(), 2u);
  // The condition now asks for pairing, cis and stack together. The first label has nothing that
  // counts as stack; the second meets all three by kind, without naming pairing or stack itself.
  EXPECT_FALSE(a.Match(label("merge-1.pdb", r_rA, p_DIR_5p, r_rU, {p_cis})));
  EXPECT_TRUE(a.Match(label("merge-1.pdb", r_rA, p_DIR_5p, r_rU, {p_cis, p_reverse})));

  a.Clear();
  // Clearing empties the sets and the condition alike, which leaves a query equal to a new one.
  EXPECT_TRUE(a == CTfoQ());
}

TEST(TfoQueryText, ReadableForm)
{
  CTfoQ empty;
  // The line ends come with the values, so a query without any puts its headings on one line. An
  // empty condition reads as true.
  EXPECT_EQ(shown(empty), "Transfo Query:\n"
                          "  Direction:     RefType:     ResType:   Filenames:\n"
                          "  Properties: true\n");
  CTfoQ q;
  // Added before DIR_5' but printed after it: the output follows the order of the set.
  q.AddDirection(p_DIR_3p);
  q.AddDirection(p_DIR_5p);
  q.AddRefType(r_rG);
  q.AddResType(r_rC);
  q.AddResType(r_rU);
  q.AddFileName(getMiscProperty("t-1.pdb"));
  q.AddFileName(getMiscProperty("t-2.pdb"));
  q.AddProperty(p_pairing);
  // The condition is shown as it was built, still with the "true" it started from.
  EXPECT_EQ(shown(q), "Transfo Query:\n"
                      "  Direction: DIR_5'\n"
                      "             DIR_3'\n"
                      "    RefType: rG\n"
                      "    ResType: rC\n"
                      "             rU\n"
                      "  Filenames: t-1.pdb t-2.pdb\n"
                      "  Properties: true && pairing\n");
}

TEST(TfoQueryBinary, FieldsAndRoundTrip)
{
  CTfoQ q;
  q.AddFileName(getMiscProperty("b"));
  // Added before cis but written after it: the binary form holds the normalised condition, so
  // equal queries give equal bytes.
  q.AddProperty(p_syn);
  q.AddProperty(p_cis);
  q.AddDirection(p_DIR_HS);
  q.AddRefType(r_rA);
  q.AddResType(r_rC);
  q.AddResType(r_rG);
  const char* bytes = "00 00 00 01 00 00 00 01 00 01 62 "                            // file names
                      "00 00 00 05 00 00 00 01 00 00 00 05 00 00 00 01 00 00 00 13 " // cis && syn
                      "00 00 00 01 00 00 00 1C "                                     // directions
                      "00 00 00 01 00 00 00 0E "             // reference types
                      "00 00 00 02 00 00 00 0F 00 00 00 10"; // second types
  EXPECT_EQ(hex(encode([&](oBinstream& os) { os << q; })), hex(unhex(bytes)));
  // A transform query must therefore normalise a copy when it is written, unlike the plain query
  // further down.
  EXPECT_FALSE(q.GetExp().IsNormalized()) << "the query written is left as it was";

  CTfoQ back;
  back.AddFileName(getMiscProperty("already.pdb"));
  Reader r(unhex(bytes));
  r.in() >> back;
  ASSERT_TRUE(r.in());
  EXPECT_EQ(r.left(), 0);
  EXPECT_EQ(back.GetFileNames().size(), 2u) << "reading adds to the file names";
  // The name that was there before the read has to go, or the two queries could not be equal.
  back.GetFileNames().erase(getMiscProperty("already.pdb"));
  EXPECT_TRUE(back == q);

  // A plain query normalises its own condition when written.
  CQuery plain;
  plain.AddProperty(p_syn);
  // The bytes are of no interest here; writing is done for its effect on the query.
  encode([&](oBinstream& os) { os << plain; });
  EXPECT_TRUE(plain.GetExp().IsNormalized());
}

TEST(TfoQueryBinary, DamagedInput)
{
  // A negative count and a residue code of no type fail the stream.
  for (const char* bytes :
       {"FF FF FF FF", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 7F"}) {
    // The first input is a count of -1 in place of the file names. The second is valid up to the
    // reference types: no files, an empty condition, no directions, then one type with the code
    // 7F.
    CTfoQ q;
    Reader r(unhex(bytes));
    r.in() >> q;
    EXPECT_TRUE(r.in().fail()) << bytes;
    // The faulty type must not be left in the query, although the stream failed only when it came
    // to that code.
    EXPECT_TRUE(q.GetRefTypes().empty());
  }
  CTfoQ q;
  // No file names, then a 7 where the condition starts. An unknown kind of condition throws
  // instead of just failing the stream.
  Reader r(unhex("00 00 00 00 00 00 00 07"));
  EXPECT_THROW(r.in() >> q, CFatalIntLibException);
}

} // namespace
