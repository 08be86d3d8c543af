// Query conditions: printing, normal forms, equality and order, evaluation with face tests,
// swapping, binary forms and round trips of random trees, and damaged input.
#include "tesseldb/CQueryFunc.h"

#include "../nexus/helpers.h"
#include "molbase/CException.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using testbin::encode;
using testbin::hex;
using testbin::Reader;
using testbin::unhex;

namespace {

// Builders: each returns a new tree owned by the caller.
CQueryFunc* L(const t_Property* p)
{
  return new CQueryIFunc(p);
}
CQueryFunc* T()
{
  return new CQueryTFunc;
}
CQueryFunc* N(CQueryFunc* f)
{
  return new CQueryNFunc(f);
}
// The first argument is the side tested against the reference faces and the second the side tested
// against the residue faces. The order matters: F(a, b) and F(b, a) are different conditions.
CQueryFunc* F(CQueryFunc* ref, CQueryFunc* res)
{
  return new CQueryFFunc(ref, res);
}
CQueryFunc* O(CQueryFunc* l, CQueryFunc* r)
{
  return new CQueryOFunc(l, r);
}
CQueryFunc* A(CQueryFunc* l, CQueryFunc* r)
{
  return new CQueryAFunc(l, r);
}

// Leaves whose serial order is a < b < c < d.
CQueryFunc* a()
{
  // Each call makes a fresh leaf, so a() can stand twice in one tree, as in A(a(), a()), without
  // two parents owning the same node.
  return L(p_pairing);
}
CQueryFunc* b()
{
  return L(p_stack);
}
CQueryFunc* c()
{
  return L(p_adjacent);
}
CQueryFunc* d()
{
  return L(p_cis);
}

std::string text(const CQueryFunc& f)
{
  std::ostringstream os;
  os << f;
  return os.str();
}

std::string text(const CQueryExp& e)
{
  // Prints the tree as the expression holds it. Since printing does not normalise, the tests can
  // look at an expression both before and after Normalize().
  std::ostringstream os;
  os << e;
  return os.str();
}

CQueryExp expOf(CQueryFunc* f)
{
  // The expression takes the tree over, so a caller must not delete it afterwards; one who still
  // needs the tree passes a Clone(). Set() leaves the tree as built and does not normalise it.
  CQueryExp e;
  e.Set(f);
  return e;
}

std::string normalText(CQueryFunc* f)
{
  CQueryExp e = expOf(f);
  e.Normalize();
  return text(e);
}

PropertySet set(std::initializer_list<const t_Property*> ps)
{
  return PropertySet(ps);
}

std::string errorText(const CException& e)
{
  std::ostringstream os;
  os << e;
  return os.str();
}

// The table pins where parentheses appear. Conjunction binds tighter than disjunction, so only a
// disjunction inside a conjunction needs them, and chains nested to the left print flat. Negation
// wraps every two-sided operand, and a face test wraps conjunctions and disjunctions but leaves a
// negation on its side bare.
TEST(QueryFuncText, ScriptSyntaxWithItsParentheses)
{
  const struct {
    CQueryFunc* tree;
    const char* printed;
  } cases[] = {
      {T(), "true"},
      {d(), "cis"},
      {A(a(), O(b(), c())), "pairing && (stack || adjacent)"},
      {O(a(), A(b(), c())), "pairing || stack && adjacent"},
      {A(O(a(), b()), c()), "(pairing || stack) && adjacent"},
      {O(O(a(), b()), c()), "pairing || stack || adjacent"},
      {A(A(a(), b()), c()), "pairing && stack && adjacent"},
      {N(a()), "! pairing"},
      {N(N(a())), "! ! pairing"},
      {N(O(a(), b())), "! (pairing || stack)"},
      {N(A(a(), b())), "! (pairing && stack)"},
      {N(F(a(), b())), "! (pairing / stack)"},
      {F(L(p_W), L(p_Hh)), "W / Hh"},
      {F(O(a(), b()), N(c())), "(pairing || stack) / ! adjacent"},
      {F(A(a(), b()), T()), "(pairing && stack) / true"},
      {A(F(a(), b()), N(c())), "pairing / stack && ! adjacent"},
      {L(getMiscProperty("1ffk.pdb")), "1ffk.pdb"},
      {L(p_C3p_endo), "C3'_endo"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(text(*k.tree), k.printed);
    // These trees are only printed and never handed to an expression, so the loop has to free them
    // itself.
    delete k.tree;
  }
}

// Negations move down to the literals, disjunctions are distributed over conjunctions, chains are
// flattened and sorted, and duplicates and redundant true terms drop out. For example, (a && b) ||
// (c && d) becomes the four clauses a||c, a||d, b||c and b||d. A negated true is not folded: it
// stays as "! true".
TEST(QueryFuncNormalForm, RewritesToSortedConjunctionsOfDisjunctions)
{
  const struct {
    CQueryFunc* tree;
    const char* normal;
  } cases[] = {
      {T(), "true"},
      {A(T(), a()), "pairing"},
      {A(a(), T()), "pairing"},
      {O(a(), T()), "true"},
      {O(T(), F(a(), b())), "true"},
      {A(T(), T()), "true"},
      {A(a(), a()), "pairing"},
      {A(b(), a()), "pairing && stack"},
      {A(b(), A(a(), b())), "pairing && stack"},
      {O(c(), O(a(), b())), "pairing || stack || adjacent"},
      {O(O(c(), a()), O(b(), a())), "pairing || stack || adjacent"},
      {N(N(a())), "pairing"},
      {N(N(N(a()))), "! pairing"},
      {N(O(a(), b())), "! pairing && ! stack"},
      {N(A(b(), a())), "! pairing || ! stack"},
      {O(A(a(), b()), c()), "(pairing || adjacent) && (stack || adjacent)"},
      {O(c(), A(b(), a())), "(pairing || adjacent) && (stack || adjacent)"},
      {N(A(a(), O(b(), c()))), "(! pairing || ! stack) && (! pairing || ! adjacent)"},
      {O(A(a(), b()), A(c(), d())),
       "(pairing || adjacent) && (pairing || cis) && (stack || adjacent) && (stack || cis)"},
      // Literals of every class in one chain: leaves, negations, face tests.
      {O(F(a(), b()), O(N(c()), d())), "cis || ! adjacent || pairing / stack"},
      {A(F(b(), a()), A(F(a(), b()), a())), "pairing && pairing / stack && stack / pairing"},
      // Face sides are normalised on their own; a negated face test stays a literal.
      {F(N(O(b(), a())), T()), "(! pairing && ! stack) / true"},
      {N(F(a(), b())), "! (pairing / stack)"},
      {N(T()), "! true"},
  };
  // There is no delete here because normalText() gives each tree to an expression.
  for (const auto& k : cases)
    EXPECT_EQ(normalText(k.tree), k.normal);
}

TEST(QueryFuncNormalForm, EqualityAndOrderOfConditions)
{
  // Either of these would satisfy the other's leaf in Eval(), as any misc property does, yet the
  // two leaves must compare unequal: equality asks for the same property, not for the same kind.
  const t_Property* m1 = getMiscProperty("order-1.pdb");
  const t_Property* m2 = getMiscProperty("order-2.pdb");
  const struct {
    CQueryFunc* x;
    CQueryFunc* y;
    bool equal;
  } cases[] = {
      {N(O(a(), b())), A(N(a()), N(b())), true},
      {N(A(a(), b())), O(N(b()), N(a())), true},
      {A(a(), b()), A(b(), a()), true},
      {O(a(), A(b(), c())), A(O(a(), b()), O(c(), a())), true},
      {A(a(), a()), a(), true},
      {O(a(), T()), T(), true},
      {A(a(), T()), a(), true},
      {N(N(F(a(), b()))), F(a(), b()), true},
      {A(a(), b()), O(a(), b()), false},
      {F(a(), b()), F(b(), a()), false},
      {L(m1), L(m2), false},
      {a(), N(a()), false},
      {T(), a(), false},
  };
  for (const auto& k : cases) {
    CQueryExp x = expOf(k.x), y = expOf(k.y);
    // The trace is formatted before the comparisons run, so a failure shows both conditions as
    // they were written in the table.
    SCOPED_TRACE(text(x) + " vs " + text(y));
    EXPECT_EQ(x == y, k.equal);
    EXPECT_EQ(y == x, k.equal);
    // Equality and order must agree: for equal conditions neither is below the other, and for
    // different ones exactly one direction holds. On two bools, != is an exclusive or, so it also
    // fails if both directions claim to be less.
    if (k.equal)
      EXPECT_FALSE(x < y || y < x);
    else
      EXPECT_TRUE((x < y) != (y < x));
  }
}

TEST(QueryFuncOrder, ClassesThenParts)
{
  // Leaf < negation < face test < disjunction < conjunction < true.
  std::vector<CQueryFunc*> ranked = {a(), N(a()), F(a(), a()), O(a(), b()), A(a(), b()), T()};
  // The full square of pairs is tested, including i == j, so the order must be strict: no tree is
  // below itself, and no pair is below in both directions.
  for (std::size_t i = 0; i < ranked.size(); ++i)
    for (std::size_t j = 0; j < ranked.size(); ++j)
      EXPECT_EQ(*ranked[i] < ranked[j], i < j) << text(*ranked[i]) << " < " << text(*ranked[j]);
  // Nothing is above true, and everything but true is below null.
  for (std::size_t i = 0; i < ranked.size(); ++i)
    EXPECT_EQ(*ranked[i] < nullptr, i + 1 < ranked.size()) << text(*ranked[i]);
  for (CQueryFunc* f : ranked)
    delete f;

  // Within one class the first parts decide, and the second parts count only when the first are
  // equal. So b / a is not below a / c although a is below c, because b against a has already
  // settled it.
  const struct {
    CQueryFunc* x;
    CQueryFunc* y;
    bool less;
  } cases[] = {
      {L(p_cis), L(p_syn), true}, // by serial: catalogue order
      {L(p_syn), L(p_cis), false},
      {L(p_Bh), L(getMiscProperty("zzz-made-late")), true}, // misc after every fixed class
      {N(a()), N(b()), true},
      {F(a(), c()), F(b(), a()), true},
      {F(a(), b()), F(a(), c()), true},
      {F(b(), a()), F(a(), c()), false},
      {A(a(), c()), A(a(), b()), false},
      {O(a(), b()), O(a(), c()), true},
  };
  for (const auto& k : cases) {
    // The bare trees are compared here without an expression around them, so their parts count in
    // the order in which they were built.
    EXPECT_EQ(*k.x < k.y, k.less) << text(*k.x) << " < " << text(*k.y);
    delete k.x;
    delete k.y;
  }
}

// A leaf is satisfied by a property of its kind, not just by itself: p_reverse satisfies p_stack,
// but p_stack does not satisfy p_reverse. p_any still needs at least one property, so it fails on
// an empty set. A face test needs both sides to hold, each on its own face set.
TEST(QueryFuncEval, PropertiesByKindAndFacesBySide)
{
  const t_Property* fileA = getMiscProperty("eval-a.pdb");
  const t_Property* fileB = getMiscProperty("eval-b.pdb");
  const PropertySet none;
  const struct {
    CQueryFunc* tree;
    PropertySet properties, refFaces, resFaces;
    bool expected;
  } cases[] = {
      {T(), none, none, none, true},
      {L(p_stack), set({p_reverse}), none, none, true},
      {L(p_reverse), set({p_stack}), none, none, false},
      {L(p_any), set({p_cis}), none, none, true},
      {L(p_any), none, none, none, false},
      {L(p_saenger), set({p_pairing, p_wobblet}), none, none, true},
      {L(fileA), set({fileB}), none, none, true}, // any misc property satisfies a misc leaf
      {L(fileA), set({p_cis}), none, none, false},
      {N(L(p_cis)), set({p_trans}), none, none, true},
      {A(L(p_pairing), L(p_cis)), set({p_cis}), none, none, true},
      {A(L(p_pairing), L(p_trans)), set({p_cis}), none, none, false},
      {O(L(p_trans), L(p_stack)), set({p_reverse}), none, none, true},
      // Face tests read the two face sets, never the properties.
      {F(L(p_W), L(p_Hh)), none, set({p_Ww}), set({p_Hh}), true},
      {F(L(p_W), L(p_Hh)), none, set({p_Hh}), set({p_Ww}), false},
      {F(L(p_W), L(p_H)), set({p_Ww, p_Hh}), none, none, false},
      {F(L(p_W), T()), none, none, set({p_Hh}), false},
      {F(T(), T()), none, none, none, true},
      {F(N(L(p_S)), L(p_any)), none, set({p_Ww}), set({p_Bs}), true},
      // A nested face test sees empty face sets.
      {F(F(L(p_W), T()), T()), none, set({p_Ww}), set({p_Ww}), false},
      {F(F(T(), T()), T()), none, none, none, true},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.tree->Eval(k.properties, k.refFaces, k.resFaces), k.expected) << text(*k.tree);
    // The bare tree is evaluated first and then handed over, which is why this loop has no delete.
    // Both forms must give the same answer.
    CQueryExp e = expOf(k.tree);
    EXPECT_EQ(e.Eval(k.properties, k.refFaces, k.resFaces), k.expected) << text(e);
  }
}

TEST(QueryFuncSwap, ExchangesTheSidesOfFaceTestsOnly)
{
  CQueryExp e = expOf(A(L(p_cis), N(F(L(p_W), O(L(p_Hh), L(p_Sw))))));
  // The reference side W finds p_Ww and the residue side finds p_Hh, so the face test holds and
  // its negation makes the whole condition false. With the two sets exchanged the face test fails
  // and the condition is true.
  EXPECT_FALSE(e.Eval(set({p_cis}), set({p_Ww}), set({p_Hh})));
  EXPECT_TRUE(e.Eval(set({p_cis}), set({p_Hh}), set({p_Ww})));
  // Normalising first sorts the disjunction into Sw || Hh and sets the flag, so that the next
  // checks can show what Swap() does to each.
  e.Normalize();
  e.Swap();
  EXPECT_TRUE(e.IsNormalized()) << "the flag survives although the sides moved";
  EXPECT_EQ(text(e), "cis && ! ((Sw || Hh) / W)");
  EXPECT_TRUE(e.Eval(set({p_cis}), set({p_Ww}), set({p_Hh})));
  EXPECT_FALSE(e.Eval(set({p_cis}), set({p_Hh}), set({p_Ww})));
  e.Swap();
  // A second swap restores the sides. The expected tree lists the disjunction in another order
  // than the first one did, which equality ignores.
  EXPECT_EQ(e, expOf(A(L(p_cis), N(F(L(p_W), O(L(p_Sw), L(p_Hh)))))));
}

TEST(QueryFuncExp, BuildingAndTheNormalisedFlag)
{
  // A new expression is the condition true: it counts as normalised, accepts even empty sets and
  // is written as the single tag 0.
  CQueryExp e;
  EXPECT_TRUE(e.IsNormalized());
  EXPECT_EQ(text(e), "true");
  EXPECT_TRUE(e.Eval(PropertySet(), PropertySet(), PropertySet()));
  EXPECT_EQ(hex(encode([&](oBinstream& os) { os << e; })), "00 00 00 00");

  // The property is joined on the right of the present tree, so the initial true stays visible
  // until something normalises the expression.
  e.AddProperty(p_syn);
  EXPECT_FALSE(e.IsNormalized());
  EXPECT_EQ(text(e), "true && syn");
  e.AddProperty(p_cis);
  // Copied before the write below normalises e, so the copy keeps the unsorted tree with its
  // leading true, which is checked again further down.
  CQueryExp copy(e);
  EXPECT_FALSE(copy.IsNormalized());
  EXPECT_EQ(text(e), "true && syn && cis") << "printing does not normalise";
  // The bytes hold the normal form: a conjunction (tag 5) of leaf 5, cis, and leaf 0x13, syn. The
  // true is gone and cis now precedes syn, although syn was added first.
  EXPECT_EQ(hex(encode([&](oBinstream& os) { os << e; })),
            "00 00 00 05 00 00 00 01 00 00 00 05 00 00 00 01 00 00 00 13");
  EXPECT_TRUE(e.IsNormalized()) << "writing normalises in place";
  EXPECT_EQ(text(e), "cis && syn");

  CQueryExp other = expOf(O(L(p_trans), L(p_cis)));
  e += other;
  EXPECT_EQ(text(e), "cis && syn && (trans || cis)");
  // Adding an expression to itself must not lose or share its tree. Normalising then removes the
  // repeated clauses, but only equal ones: cis || trans stays although cis alone already implies
  // it.
  e += e;
  e.Normalize();
  EXPECT_EQ(text(e), "cis && syn && (cis || trans)");

  e.Clear();
  EXPECT_TRUE(e.IsNormalized());
  EXPECT_EQ(text(e), "true");

  // Self-assignment must leave the tree intact. The text also shows that normalising and clearing
  // e did not reach the copy.
  copy = copy;
  EXPECT_EQ(text(copy), "true && syn && cis");
  CQueryExp assigned;
  assigned = copy;
  EXPECT_FALSE(assigned.IsNormalized());
  EXPECT_EQ(assigned, copy);
}

// Each node is written as a four-byte tag followed by its operands, left before right; a leaf is
// followed by its property. Bare nodes are written as built, without normalising, so the true in
// the last case is kept where an expression would drop it.
TEST(QueryFuncBinary, PreOrderWithTags)
{
  const struct {
    CQueryFunc* tree;
    const char* bytes;
  } cases[] = {
      {T(), "00 00 00 00"},
      {L(p_cis), "00 00 00 01 00 00 00 05"},
      {N(T()), "00 00 00 02 00 00 00 00"},
      {F(L(p_W), L(p_Hh)), "00 00 00 03 00 00 00 01 00 00 00 B3 00 00 00 01 00 00 00 BD"},
      {O(T(), L(p_any)), "00 00 00 04 00 00 00 00 00 00 00 01 00 00 00 00"},
      {A(L(getMiscProperty("x")), T()), "00 00 00 05 00 00 00 01 00 00 00 01 00 01 78 00 00 00 00"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(hex(encode([&](oBinstream& os) { os << *k.tree; })), k.bytes) << text(*k.tree);
    Reader r(unhex(k.bytes));
    // Starts as null so that a read which stores nothing is caught by the assertion below before
    // the pointer is used.
    CQueryFunc* back = nullptr;
    r.in() >> back;
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back == k.tree) << text(*back);
    EXPECT_EQ(r.left(), 0);
    // The tree read through a bare pointer belongs to the caller, just like the one from the
    // table.
    delete back;
    delete k.tree;
  }
}

// A random tree over a few fixed and misc properties, at most depth levels deep.
CQueryFunc* randomTree(std::mt19937& rng, int depth, const std::vector<const t_Property*>& pool)
{
  // At depth 0 only kinds 0 and 1 can be drawn, and both are leaves, so the recursion ends. Above
  // that all six kinds are equally likely.
  int kind = depth <= 0 ? int(rng() % 2) : int(rng() % 6);
  switch (kind) {
  case 0:
    return L(pool[rng() % pool.size()]);
  case 1:
    // One draw in eight of this kind gives true, so that the trees also exercise the rules that
    // remove it.
    return rng() % 8 ? L(pool[rng() % pool.size()]) : T();
  case 2:
    return N(randomTree(rng, depth - 1, pool));
  case 3:
    return F(randomTree(rng, depth - 1, pool), randomTree(rng, depth - 1, pool));
  case 4:
    return O(randomTree(rng, depth - 1, pool), randomTree(rng, depth - 1, pool));
  default:
    return A(randomTree(rng, depth - 1, pool), randomTree(rng, depth - 1, pool));
  }
}

PropertySet randomSet(std::mt19937& rng, const std::vector<const t_Property*>& pool)
{
  PropertySet s;
  // Each property enters with a chance of one in three, so empty sets and sets of several
  // properties both occur.
  for (const t_Property* p : pool)
    if (rng() % 3 == 0)
      s.insert(p);
  return s;
}

TEST(QueryFuncRoundTrip, RandomTreesKeepTheirMeaningAndNormalForm)
{
  // A fixed seed makes a failing round repeatable with the same build.
  std::mt19937 rng(20260611);
  const std::vector<const t_Property*> pool = {p_pairing,
                                               p_cis,
                                               p_trans,
                                               p_stack,
                                               p_reverse,
                                               p_W,
                                               p_Ww,
                                               p_Hh,
                                               p_any,
                                               p_XII,
                                               getMiscProperty("rt-1.pdb"),
                                               getMiscProperty("rt-2.pdb")};
  // Sets to evaluate on: kinds, not only the leaves themselves.
  const std::vector<const t_Property*> values = {p_cis,
                                                 p_trans,
                                                 p_reverse,
                                                 p_stack,
                                                 p_wobble,
                                                 p_Ww,
                                                 p_Ws,
                                                 p_Hh,
                                                 p_C8,
                                                 p_Bs,
                                                 getMiscProperty("rt-3.pdb")};
  for (int round = 0; round < 300; ++round) {
    CQueryFunc* tree = randomTree(rng, 4, pool);
    SCOPED_TRACE(text(*tree));
    // The expression gets a clone because writing it normalises it in place. The original tree
    // stays as built and serves as the yardstick for the evaluations below.
    CQueryExp e = expOf(tree->Clone());

    std::string bytes = encode([&](oBinstream& os) { os << e; });
    CQueryExp back;
    Reader r(bytes);
    r.in() >> back;
    ASSERT_TRUE(r.in()) << "round " << round;
    EXPECT_EQ(r.left(), 0);
    // The bytes hold a normal form, but the reader does not rely on that: an expression that was
    // read counts as not normalised until it is normalised again.
    EXPECT_FALSE(back.IsNormalized());
    EXPECT_TRUE(back == e);
    EXPECT_FALSE(back < e || e < back);
    // The normal form is a fixed point: it writes the same bytes again.
    EXPECT_EQ(encode([&](oBinstream& os) { os << back; }), bytes);

    // The normalised expression must answer like the original tree on random sets. This catches a
    // rewrite that is stable and compares equal but has changed the meaning.
    for (int k = 0; k < 20; ++k) {
      PropertySet ps = randomSet(rng, values), ref = randomSet(rng, values),
                  res = randomSet(rng, values);
      ASSERT_EQ(e.Eval(ps, ref, res), tree->Eval(ps, ref, res)) << "round " << round;
    }
    delete tree;
  }
}

// The valid tags run from 0 to 5, so 6 is the first one refused, and FF FF FF FF being reported as
// -1 shows that the tag is read as signed. The third case fails only at the operand of a negation,
// after a conjunction and its left leaf were read.
TEST(QueryFuncBinary, InvalidStructureIsAnInternalError)
{
  const struct {
    const char* bytes;
    const char* message;
  } cases[] = {
      {"00 00 00 06", "src/CQueryFunc:70: Invalid structure 6.\n\n"},
      {"FF FF FF FF", "src/CQueryFunc:70: Invalid structure -1.\n\n"},
      // Inside a tree: the nodes read before are dropped.
      {"00 00 00 05 00 00 00 01 00 00 00 05 00 00 00 02 00 00 00 09",
       "src/CQueryFunc:70: Invalid structure 9.\n\n"},
  };
  for (const auto& k : cases) {
    CQueryExp e = expOf(L(p_syn));
    Reader r(unhex(k.bytes));
    try {
      r.in() >> e;
      ADD_FAILURE() << "no exception for " << k.bytes;
    } catch (const CFatalIntLibException& ex) {
      EXPECT_EQ(errorText(ex), k.message);
    }
    // The new tree may replace the old one only after it has been read completely.
    EXPECT_EQ(text(e), "syn") << "the expression keeps its tree";
  }

  // A property that names no class passes through the factory.
  CQueryExp e = expOf(L(p_syn));
  // A negation over a leaf with serial 0x16. Both structure tags are valid, so the failure comes
  // from looking up the property, and it must leave the expression untouched as well.
  Reader r(unhex("00 00 00 02 00 00 00 01 00 00 00 16"));
  EXPECT_THROW(r.in() >> e, CIntLibException);
  EXPECT_EQ(text(e), "syn");
}

TEST(QueryFuncBinary, TruncatedAndOverdeepInput)
{
  // The input ends before any tag, within a tag, before the right operand of a conjunction, and
  // within the serial of a leaf. Running out of bytes does not throw: it sets the stream's fail
  // state, which the caller has to check, and the expression keeps its tree.
  for (const char* bytes : {"", "00 00", "00 00 00 05 00 00 00 01 00 00 00 05",
                            "00 00 00 03 00 00 00 00 00 00 00 01 00 00"}) {
    CQueryExp e = expOf(L(p_syn));
    Reader r(unhex(bytes));
    r.in() >> e;
    EXPECT_TRUE(r.in().fail()) << bytes;
    EXPECT_EQ(text(e), "syn") << bytes;
  }

  // Nesting beyond the bound is refused before it can exhaust the stack.
  std::string deep;
  // Every tag 2 is a negation that opens one more level, so this chain goes ten negations beyond
  // the bound before it reaches its closing true.
  for (int i = 0; i < kQueryTreeDepthMax + 10; ++i)
    deep += unhex("00 00 00 02");
  deep += unhex("00 00 00 00");
  CQueryExp e;
  Reader r(deep);
  EXPECT_THROW(r.in() >> e, CFatalIntLibException);
  EXPECT_EQ(text(e), "true");

  std::string fits;
  // One negation fewer than the bound, plus the closing true, makes a chain of exactly
  // kQueryTreeDepthMax nodes, which must still be read.
  for (int i = 0; i < kQueryTreeDepthMax - 1; ++i)
    fits += unhex("00 00 00 02");
  fits += unhex("00 00 00 00");
  Reader ok(fits);
  ok.in() >> e;
  EXPECT_TRUE(ok.in());
  e.Normalize();
  // Negations cancel in pairs, so one is left only when their number, kQueryTreeDepthMax - 1, is
  // odd. The expected text therefore depends on an even bound; with an odd one it would be "true".
  EXPECT_EQ(text(e), "! true");
}

} // namespace
