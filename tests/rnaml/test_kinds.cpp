// Every record kind through its whole family: made, filled through each accessor,
// copied, compared field by field, converted and freed (leaks fail under the sanitiser).
#include "helpers.h"

#include <functional>
#include <vector>

namespace {

// A value for each field, and a second one that must make the record compare unequal.
#define FILL_Int(K, F) EXPECT_TRUE(rnamlset##K##F(r, 7));
// Count and flag fields share the integer fill of 7. What matters is that the value differs from
// both the absent one and the one the matching MUT_ macro writes.
#define FILL_Count FILL_Int
#define FILL_Bool FILL_Int
#define FILL_Char(K, F) EXPECT_TRUE(rnamlset##K##F(r, 'c'));
#define FILL_Float(K, F) EXPECT_TRUE(rnamlset##K##F(r, 1.5f));
#define FILL_Huge FILL_Float
// The text is the field's own name, so two text fields of one record hold different values, and a
// copy that swapped them would compare unequal.
#define FILL_Text(K, F) EXPECT_TRUE(rnamlset##K##F(r, #F));
// A new molecule's type is "rna", so filling with "dna" changes the record and MUT_Static's "rna"
// changes it again.
#define FILL_Static(K, F) EXPECT_TRUE(rnamlset##K##F(r, "dna"));
#define MUT_Int(K, F) rnamlset##K##F(r, 8);
#define MUT_Count MUT_Int
// The second flag value is 0 rather than 8, because 7 and 8 are both true and a setter that keeps
// only truth would store the same thing twice.
#define MUT_Bool(K, F) rnamlset##K##F(r, 0);
#define MUT_Char(K, F) rnamlset##K##F(r, 'd');
#define MUT_Float(K, F) rnamlset##K##F(r, 2.5f);
#define MUT_Huge MUT_Float
#define MUT_Text(K, F) rnamlset##K##F(r, "other");
#define MUT_Static(K, F) rnamlset##K##F(r, "rna");

// A Path and a BaseTriple are written only with the children they must have.
rnamlOBJECT* complete(rnamlOBJECT* r)
{
  // The kind is tested at run time so that NEW_One can wrap any kind. Records that are neither a
  // Path nor a BaseTriple pass through unchanged.
  if (rnamlisPath(r))
    rnamlsetPathChild(r, rnamlnewUrl());
  if (rnamlisBaseTriple(r))
    for (auto set : {rnamlsetBaseTripleChild1, rnamlsetBaseTripleChild2, rnamlsetBaseTripleChild3})
      set(r, rnamlnewBasePairId());
  return r;
}

// A child of an accepted kind (the second of two), and list members.
#define NEW_One(k) complete(rnamlnew##k())
// The first kind is ignored on purpose. Passing the second one proves that the setter accepts more
// than the first kind it lists.
#define NEW_Two(a, b) rnamlnew##b()
#define NEW_AnyRecord rnamlnewLength()
#define NEW_Anything rnamlnewMolecule()
#define LISTNEW_One(k) rnamlnew##k()
#define LISTNEW_AnyRecord rnamlnewDate()
#define LISTNEW_Anything rnamlnewMolecule()
// Reads a variable i from the place of expansion. The fill loop stores 3 and then -1; MUTATION_L
// sets i to 0, so a third member 3 is added and the list becomes 3, -1, 3.
#define LISTNEW_IntValues (i == 0 ? 3 : -1)

// Marks a replacement child. Without the changed comment, the new child would be equal to the one
// the fill stored, and the mutation would not show.
rnamlOBJECT* commented(rnamlOBJECT* r)
{
  rnamlsetObjectComment(r, "changed");
  return r;
}

// One change to one field. The name is kept only for the failure message.
struct Mutation {
  const char* field;
  std::function<void(rnamlOBJECT*)> apply;
};

// One row of the table: the functions that belong to a kind, plus how to fill it and how to alter
// it. KIND_CASE initialises the members by position, so their order here and there must agree.
struct KindCase {
  const char* name;
  int kind;
  rnamlOBJECT* (*make)();
  rnamlOBJECT* (*clone)(rnamlOBJECT*);
  int (*destroy)(rnamlOBJECT*);
  int (*is)(rnamlOBJECT*);
  int (*equals)(rnamlOBJECT*, rnamlOBJECT*);
  dtdkitOBJECT* (*toXML)(rnamlOBJECT*);
  std::function<void(rnamlOBJECT*)> fill;
  std::vector<Mutation> mutations;
};

// Found by googletest through argument-dependent lookup, so a failure shows the kind's name
// instead of the bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os)
{
  *os << c.name;
}

/* Lists get two members; a mutation adds a third. */
#define CASE_S(K, F, T, X, N) FILL_##T(K, F)
// An accepted child belongs to the record from here on, so nothing frees it separately.
#define CASE_C(K, F, A, X) EXPECT_TRUE(rnamlset##K##F(r, NEW_##A));
// The loop variable must be called i, because LISTNEW_IntValues refers to it by name.
#define CASE_L(K, P, S, A, X)                                                                      \
  for (int i = 0; i < 2; ++i)                                                                      \
    EXPECT_TRUE(rnamladd##K##S(r, LISTNEW_##A));

#define MUTATION_S(K, F, T, X, N) {#F, [](rnamlOBJECT* r) { MUT_##T(K, F) }},
// The setter frees the child the clone held before it stores the new one, so the swap leaks
// nothing.
#define MUTATION_C(K, F, A, X) {#F, [](rnamlOBJECT* r) { rnamlset##K##F(r, commented(NEW_##A)); }},
// The cast to void keeps compilers quiet about i when the member macro does not use it.
#define MUTATION_L(K, P, S, A, X)                                                                  \
  {#P, [](rnamlOBJECT* r) {                                                                        \
     int i = 0;                                                                                    \
     rnamladd##K##S(r, LISTNEW_##A);                                                               \
     (void)i;                                                                                      \
   }},

// Expands the field list of a kind twice: once into statements that fill a record, once into
// initialisers for the mutations. The trailing comma lets rows follow one another without a
// separator.
#define KIND_CASE(N, K, E)                                                                         \
  {#K,                                                                                             \
   N,                                                                                              \
   rnamlnew##K,                                                                                    \
   rnamlclone##K,                                                                                  \
   rnamldelete##K,                                                                                 \
   rnamlis##K,                                                                                     \
   rnamlequals##K,                                                                                 \
   rnamltoXML##K,                                                                                  \
   [](rnamlOBJECT* r) { RNAML_FIELDS_##K(CASE_S, CASE_C, CASE_L) },                                \
   {RNAML_FIELDS_##K(MUTATION_S, MUTATION_C, MUTATION_L)}},
// Expands to nothing, so settings records get no row in the table.
#define SKIP_SETTINGS(N, K, E)

const std::vector<KindCase>& kindCases()
{
  // A function-local static is built on the first call, so the table is ready when the suite is
  // instantiated during static initialisation.
  static const std::vector<KindCase> cases = {RNAML_ELEMENT_KINDS(KIND_CASE, SKIP_SETTINGS)};
  return cases;
}

class EveryKind : public RnamlTest, public ::testing::WithParamInterface<KindCase> {};

// Takes one record through its whole life. It stays a raw pointer because the kind's own delete
// function, checked at the end, must be what frees it.
TEST_P(EveryKind, MadeFilledCopiedComparedConvertedAndFreed)
{
  const KindCase& c = GetParam();
  rnamlOBJECT* r = c.make();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, c.kind);
  EXPECT_TRUE(c.is(r));
  EXPECT_TRUE(rnamlisObject(r));
  // Cloned before the fill, so it stays an untouched record for the comparisons and for the
  // conversion without required children further down.
  Rec fresh(rnamlclone(r));
  EXPECT_TRUE(c.equals(r, fresh.get()));

  c.fill(r);
  rnamlsetObjectComment(r, "a comment");
  rnamladdObjectReferenceId(r, "r1");
  // The space does not split the text: this is one entry.
  rnamladdObjectAnalysisId(r, "a1 a2");
  rnamladdObjectDatabaseId(r, "d1");
  // Holds even for a kind without fields of its own, because the comment and id lists above
  // already differ.
  EXPECT_FALSE(c.equals(r, fresh.get()));

  Rec copy(c.clone(r));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), r);
  EXPECT_TRUE(c.equals(r, copy.get()));
  // The generic comparison, with the arguments swapped, must agree with the kind's own.
  EXPECT_TRUE(rnamlequals(copy.get(), r));
  EXPECT_NE(rnamlgetObjectComment(copy.get()), rnamlgetObjectComment(r)); // not shared

  // Each field takes part in the comparison.
  for (const Mutation& m : c.mutations) {
    // A new clone for each mutation keeps the changes apart, so a failure points at exactly one
    // field.
    Rec changed(rnamlclone(r));
    m.apply(changed.get());
    EXPECT_FALSE(c.equals(r, changed.get())) << "field " << m.field;
  }

  dtdkitOBJECT* tree = c.toXML(r);
  EXPECT_NE(tree, nullptr);
  dtdkitdelete(tree);
  // Only a Path or a BaseTriple lacks a child it must have.
  std::string err = stderrOf([&] { tree = c.toXML(fresh.get()); });
  bool required = c.kind == rnamlKindPath || c.kind == rnamlKindBaseTriple;
  EXPECT_EQ(tree == nullptr, required);
  // A BaseTriple lacks three children here and still gives a single report.
  if (required)
    EXPECT_EQ(countReports(err, "librnaml/object", "Invalid rnaml structure."), 1) << err;
  else
    EXPECT_EQ(err, "");
  dtdkitdelete(tree);

  EXPECT_TRUE(c.destroy(r));
}

TEST_P(EveryKind, RefusesRecordsOfAnotherKind)
{
  const KindCase& c = GetParam();
  // An Atom serves as the foreign record, except when Atom is the kind under test; then a Base
  // takes its place.
  Rec other(c.kind == rnamlKindAtom ? rnamlnewBase() : rnamlnewAtom());
  EXPECT_FALSE(c.is(other.get()));
  EXPECT_FALSE(c.is(nullptr));
  EXPECT_EQ(c.clone(other.get()), nullptr);
  // A refused delete must leave the record alive, since it is used again below and still belongs
  // to its holder.
  EXPECT_FALSE(c.destroy(other.get()));
  EXPECT_FALSE(c.destroy(nullptr));
  EXPECT_EQ(c.toXML(other.get()), nullptr);
  Rec own(c.make());
  EXPECT_FALSE(c.equals(own.get(), other.get()));
  EXPECT_FALSE(rnamlequals(own.get(), other.get()));
}

// The kind names are plain identifiers, which googletest requires of a test name suffix.
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryKind, ::testing::ValuesIn(kindCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
