// Query conditions: node classes, the three rewrite passes of the normal form, order, evaluation,
// text and binary forms, and CQueryExp.
#include "tesseldb/CQueryFunc.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <memory>

namespace {
// Query conditions are trees of nodes that own their children, held by an expression that replaces
// its tree with a normal form when one is needed. Trees arrive through the recursive reader, or
// grow by wrapping the current tree in a new conjunction. Before comparison, evaluation or binary
// output, three passes run in a fixed order: negations are pushed down, disjunctions are
// distributed over conjunctions, and chains are sorted without duplicates. Each pass returns a
// fresh tree and leaves its input alone, so the caller frees the old one. Evaluation, display and
// writing then walk the tree recursively.
const char* const kSource = "src/CQueryFunc";
// Where the factory reports an unknown tag; the line is part of the message users see.
constexpr int kInvalidStructureLine = 70;

// Holds a fresh tree until release() hands it to a parent node; an early return or an exception
// before that frees the whole subtree.
typedef std::unique_ptr<CQueryFunc> Owned;

// Place of a node's class in the order of nodes.
int Rank(CQueryFunc::Tag tag)
{
  // Ranks are kept apart from the binary tags: true has tag 0 but rank 5, so it sorts behind every
  // other class while the stored tags stay as they are.
  switch (tag) {
  case CQueryFunc::kProperty:
    return 0;
  case CQueryFunc::kNot:
    return 1;
  case CQueryFunc::kFace:
    return 2;
  case CQueryFunc::kOr:
    return 3;
  case CQueryFunc::kAnd:
    return 4;
  case CQueryFunc::kTrue:
    break;
  }
  return 5;
}

// The part of the order that looks at classes only: -1 when a is less, 1 when it is not, 0
// when both are of the same class and their parts decide. a is not the true node.
int CompareClasses(const CQueryFunc* a, const CQueryFunc* b)
{
  // The null test comes first because the callers cast b once they get 0; -1 makes any node passed
  // as a less than null.
  if (!b)
    return -1;
  int ra = Rank(a->GetTag());
  int rb = Rank(b->GetTag());
  if (ra != rb)
    return ra < rb ? -1 : 1;
  return 0;
}

// Lexicographic order of two pairs of children.
bool PairLess(const CQueryFunc* a1, const CQueryFunc* a2, const CQueryFunc* b1,
              const CQueryFunc* b2)
{
  // The second pair is consulted only when the first children are equal. (1, 9) is less than (2,
  // 0) by its first part, and (1, 3) is less than (1, 4) by its second.
  if (*a1 < b1)
    return true;
  if (!(*a1 == b1))
    return false;
  return *a2 < b2;
}

// A face test needs parentheses only under a negation, which is why that caller passes true: "! (a
// / b)" negates the whole test, whereas "! a / b" would read as a negated left side.
bool NeedsParentheses(const CQueryFunc* f, bool faceTests)
{
  CQueryFunc::Tag t = f->GetTag();
  return t == CQueryFunc::kOr || t == CQueryFunc::kAnd || (faceTests && t == CQueryFunc::kFace);
}

std::ostream& DisplaySide(std::ostream& os, const CQueryFunc* f, bool parenthesised)
{
  if (parenthesised)
    return f->Display(os << "(") << ")";
  return f->Display(os);
}

CQueryFunc* MakeChainNode(CQueryFunc::Tag tag, CQueryFunc* l, CQueryFunc* r)
{
  if (tag == CQueryFunc::kOr)
    return new CQueryOFunc(l, r);
  return new CQueryAFunc(l, r);
}

// Chains are right-leaning runs of one binary class (disjunction or conjunction, by tag):
// an element, or (element, chain); a sorted chain has strictly increasing elements.

// s inserted into the sorted chain c; an element equal to s is kept once.
CQueryFunc* InsertIntoChain(CQueryFunc::Tag tag, const CQueryFunc* s, const CQueryFunc* c)
{
  // Walks down the chain until s is equal to or less than the first element. Inserting 2 into (1,
  // 3) passes 1, reaches the last element 3 and gives (1, (2, 3)). The result is built from
  // clones, so s and c still belong to the caller.
  if (c->GetTag() == tag) {
    const CQueryBinaryFunc* node = static_cast<const CQueryBinaryFunc*>(c);
    const CQueryFunc* first = node->GetLeft();
    if (*s == first)
      return c->Clone();
    if (!(*s < first))
      return MakeChainNode(tag, first->Clone(), InsertIntoChain(tag, s, node->GetRight()));
    return MakeChainNode(tag, s->Clone(), c->Clone());
  }
  // Here c is the last or only element, so s is dropped as a duplicate, put before it, or put
  // after it.
  if (*s == c)
    return c->Clone();
  if (*s < c)
    return MakeChainNode(tag, s->Clone(), c->Clone());
  return MakeChainNode(tag, c->Clone(), s->Clone());
}

// The elements of x (a chain of the class of tag, or one element) merged into a sorted chain.
CQueryFunc* MergeIntoChain(CQueryFunc::Tag tag, const CQueryFunc* x, const CQueryFunc* chain)
{
  // The recursion takes both sides of x, so a run that leans left is flattened too. For ((b, a),
  // c), Sort passes c as the chain and (b, a) as x: a goes in first, giving (a, c), then b, giving
  // (a, (b, c)).
  if (x->GetTag() == tag) {
    const CQueryBinaryFunc* node = static_cast<const CQueryBinaryFunc*>(x);
    Owned rest(MergeIntoChain(tag, node->GetRight(), chain));
    return MergeIntoChain(tag, node->GetLeft(), rest.get());
  }
  // An element is sorted inside before it is placed, because its position and the duplicate test
  // depend on its own parts being in final order.
  Owned sorted(x->Sort());
  return InsertIntoChain(tag, sorted.get(), chain);
}

// The member of the set is asked whether it is of p's kind, not the other way round. An empty set
// gives false.
bool AnyIs(const PropertySet& set, const t_Property* p)
{
  for (const t_Property* q : set)
    if (q->is(p))
      return true;
  return false;
}

const PropertySet& EmptySet()
{
  static const PropertySet empty;
  return empty;
}

// Nesting of the tree being read, against kQueryTreeDepthMax.
thread_local int gReadDepth = 0;

// The destructor also runs when a nested read throws, so the counter returns to its earlier value
// and the next read on this thread starts from the right depth.
struct DepthGuard {
  DepthGuard() { ++gReadDepth; }
  ~DepthGuard() { --gReadDepth; }
};

// One node with its tag; null when the stream fails.
CQueryFunc* ReadNode(iBinstream& is)
{
  DepthGuard guard;
  int tag = 0;
  if (!(is >> tag))
    return nullptr;
  // The root counts as level 1, so 2000 levels are accepted and a node on level 2001 throws before
  // its children are read.
  if (gReadDepth > kQueryTreeDepthMax)
    throw CFatalIntLibException("Query tree nested deeper than ", kSource, __LINE__)
        << kQueryTreeDepthMax << " levels.";
  switch (tag) {
  case CQueryFunc::kTrue:
    return new CQueryTFunc;
  case CQueryFunc::kProperty:
    return CQueryIFunc::Read(is);
  case CQueryFunc::kNot:
    return CQueryNFunc::Read(is);
  case CQueryFunc::kFace:
    return CQueryFFunc::Read(is);
  case CQueryFunc::kOr:
    return CQueryOFunc::Read(is);
  case CQueryFunc::kAnd:
    return CQueryAFunc::Read(is);
  }
  throw CFatalIntLibException("Invalid structure ", kSource, kInvalidStructureLine) << tag << ".";
}

// Two subtrees in a row; false (nothing kept) when the stream fails.
bool ReadTwo(iBinstream& is, Owned& first, Owned& second)
{
  // The first subtree must be complete before the second is read, since the stream has no
  // separators or lengths. If the second read throws, the caller's holders free the first.
  first.reset(ReadNode(is));
  if (!first)
    return false;
  second.reset(ReadNode(is));
  return second != nullptr;
}
} // namespace

// --- true

bool CQueryTFunc::operator==(const CQueryFunc* other) const
{
  return other && other->GetTag() == kTrue;
}

bool CQueryTFunc::operator<(const CQueryFunc*) const
{
  return false;
}

oBinstream& CQueryTFunc::Write(oBinstream& os) const
{
  return os << int(kTrue);
}

std::ostream& CQueryTFunc::Display(std::ostream& os) const
{
  return os << "true";
}

// --- property leaf

bool CQueryIFunc::operator==(const CQueryFunc* other) const
{
  // Equality compares the property pointers while the order compares serial numbers, so sorting
  // relies on distinct property objects having distinct serials.
  return other && other->GetTag() == kProperty &&
         static_cast<const CQueryIFunc*>(other)->property == property;
}

bool CQueryIFunc::operator<(const CQueryFunc* other) const
{
  // Any nonzero result settles the order. The cast below is valid only after 0, which means that
  // other is not null and is of this class; the other node classes use the same pattern.
  if (int c = CompareClasses(this, other))
    return c < 0;
  return property->getSerial() < static_cast<const CQueryIFunc*>(other)->property->getSerial();
}

bool CQueryIFunc::Eval(const PropertySet& properties, const PropertySet&, const PropertySet&) const
{
  return AnyIs(properties, property);
}

oBinstream& CQueryIFunc::Write(oBinstream& os) const
{
  return os << int(kProperty) << property;
}

std::ostream& CQueryIFunc::Display(std::ostream& os) const
{
  return os << *property;
}

CQueryIFunc& CQueryIFunc::operator=(const CQueryIFunc& other)
{
  property = other.property;
  return *this;
}

CQueryFunc* CQueryIFunc::Read(iBinstream& is)
{
  const t_Property* p = nullptr;
  // A null property counts as a failed read even if the stream is still good, so no leaf without a
  // property enters a tree.
  if (!(is >> p) || !p)
    return nullptr;
  return new CQueryIFunc(p);
}

// --- negation

CQueryNFunc::~CQueryNFunc()
{
  delete func;
}

CQueryFunc* CQueryNFunc::Clone() const
{
  return new CQueryNFunc(func->Clone());
}

bool CQueryNFunc::operator==(const CQueryFunc* other) const
{
  return other && other->GetTag() == kNot && *func == static_cast<const CQueryNFunc*>(other)->func;
}

bool CQueryNFunc::operator<(const CQueryFunc* other) const
{
  if (int c = CompareClasses(this, other))
    return c < 0;
  return *func < static_cast<const CQueryNFunc*>(other)->func;
}

CQueryFunc* CQueryNFunc::PushNegations() const
{
  switch (func->GetTag()) {
  case kNot:
    // Two negations cancel, and the pass goes on from the inner node, which may itself hold
    // negations to push.
    return static_cast<const CQueryNFunc*>(func)->func->PushNegations();
  case kOr:
  case kAnd: {
    // De Morgan: the negations of both sides, joined by the other class.
    const CQueryBinaryFunc* node = static_cast<const CQueryBinaryFunc*>(func);
    // The temporaries own clones of the two sides and free them at the end of the block; only the
    // results of their passes go into the new node. For !(a || !b) the left gives !a and the right
    // gives b, so the result is !a && b.
    CQueryNFunc notLeft(node->GetLeft()->Clone());
    CQueryNFunc notRight(node->GetRight()->Clone());
    CQueryFunc* l = notLeft.PushNegations();
    CQueryFunc* r = notRight.PushNegations();
    if (func->GetTag() == kOr)
      return new CQueryAFunc(l, r);
    return new CQueryOFunc(l, r);
  }
  default:
    // A leaf, true or a face test keeps its negation. A face test is not split, because it needs
    // both sides to hold: !(a / b) is not !a / !b. Its sides are still rewritten within.
    return new CQueryNFunc(func->PushNegations());
  }
}

CQueryFunc* CQueryNFunc::Distribute() const
{
  // After the first pass no disjunction or conjunction stands directly under a negation, but a
  // face test may, and its sides still need distributing.
  return new CQueryNFunc(func->Distribute());
}

CQueryFunc* CQueryNFunc::Sort() const
{
  return new CQueryNFunc(func->Sort());
}

bool CQueryNFunc::Eval(const PropertySet& properties, const PropertySet& refFaces,
                       const PropertySet& resFaces) const
{
  return !func->Eval(properties, refFaces, resFaces);
}

CQueryFunc* CQueryNFunc::Swap() const
{
  return new CQueryNFunc(func->Swap());
}

oBinstream& CQueryNFunc::Write(oBinstream& os) const
{
  return func->Write(os << int(kNot));
}

std::ostream& CQueryNFunc::Display(std::ostream& os) const
{
  return DisplaySide(os << "! ", func, NeedsParentheses(func, true));
}

CQueryNFunc& CQueryNFunc::operator=(const CQueryNFunc& other)
{
  if (this != &other) {
    // The copy is made before the delete, so a failed clone leaves this node as it was, and other
    // may even lie inside the subtree being replaced.
    CQueryFunc* copy = other.func->Clone();
    delete func;
    func = copy;
  }
  return *this;
}

CQueryFunc* CQueryNFunc::Read(iBinstream& is)
{
  CQueryFunc* child = ReadNode(is);
  return child ? new CQueryNFunc(child) : nullptr;
}

// --- face test

CQueryFFunc::~CQueryFFunc()
{
  delete refFunc;
  delete resFunc;
}

CQueryFunc* CQueryFFunc::Clone() const
{
  return new CQueryFFunc(refFunc->Clone(), resFunc->Clone());
}

bool CQueryFFunc::operator==(const CQueryFunc* other) const
{
  if (!other || other->GetTag() != kFace)
    return false;
  const CQueryFFunc* o = static_cast<const CQueryFFunc*>(other);
  return *refFunc == o->refFunc && *resFunc == o->resFunc;
}

bool CQueryFFunc::operator<(const CQueryFunc* other) const
{
  if (int c = CompareClasses(this, other))
    return c < 0;
  const CQueryFFunc* o = static_cast<const CQueryFFunc*>(other);
  return PairLess(refFunc, resFunc, o->refFunc, o->resFunc);
}

CQueryFunc* CQueryFFunc::PushNegations() const
{
  // Each side is a condition of its own, so every pass normalises the two separately and nothing
  // moves across the face test.
  return new CQueryFFunc(refFunc->PushNegations(), resFunc->PushNegations());
}

CQueryFunc* CQueryFFunc::Distribute() const
{
  return new CQueryFFunc(refFunc->Distribute(), resFunc->Distribute());
}

CQueryFunc* CQueryFFunc::Sort() const
{
  return new CQueryFFunc(refFunc->Sort(), resFunc->Sort());
}

bool CQueryFFunc::Eval(const PropertySet&, const PropertySet& refFaces,
                       const PropertySet& resFaces) const
{
  // Each side sees its residue's faces as its properties, and no faces of its own.
  return refFunc->Eval(refFaces, EmptySet(), EmptySet()) &&
         resFunc->Eval(resFaces, EmptySet(), EmptySet());
}

CQueryFunc* CQueryFFunc::Swap() const
{
  // The sides change places but are not swapped within, since each speaks of the faces of one
  // residue and not of a pair.
  return new CQueryFFunc(resFunc->Clone(), refFunc->Clone());
}

oBinstream& CQueryFFunc::Write(oBinstream& os) const
{
  // The innermost call runs first, so the stream gets the tag, the reference side, then the second
  // side, the order in which Read takes them back.
  return resFunc->Write(refFunc->Write(os << int(kFace)));
}

std::ostream& CQueryFFunc::Display(std::ostream& os) const
{
  DisplaySide(os, refFunc, NeedsParentheses(refFunc, false)) << " / ";
  return DisplaySide(os, resFunc, NeedsParentheses(resFunc, false));
}

CQueryFFunc& CQueryFFunc::operator=(const CQueryFFunc& other)
{
  if (this != &other) {
    // Both copies exist before either old side is freed, so a clone that throws leaves the old
    // sides in place.
    CQueryFunc* ref = other.refFunc->Clone();
    CQueryFunc* res = other.resFunc->Clone();
    delete refFunc;
    delete resFunc;
    refFunc = ref;
    resFunc = res;
  }
  return *this;
}

CQueryFunc* CQueryFFunc::Read(iBinstream& is)
{
  Owned ref, res;
  if (!ReadTwo(is, ref, res))
    return nullptr;
  // Ownership passes to the node only once both sides have been read.
  return new CQueryFFunc(ref.release(), res.release());
}

// --- disjunction and conjunction

CQueryBinaryFunc::~CQueryBinaryFunc()
{
  delete left;
  delete right;
}

bool CQueryBinaryFunc::operator==(const CQueryFunc* other) const
{
  if (!other || other->GetTag() != GetTag())
    return false;
  const CQueryBinaryFunc* o = static_cast<const CQueryBinaryFunc*>(other);
  return *left == o->left && *right == o->right;
}

bool CQueryBinaryFunc::operator<(const CQueryFunc* other) const
{
  if (int c = CompareClasses(this, other))
    return c < 0;
  const CQueryBinaryFunc* o = static_cast<const CQueryBinaryFunc*>(other);
  return PairLess(left, right, o->left, o->right);
}

CQueryFunc* CQueryBinaryFunc::PushNegations() const
{
  // Make supplies the class of the new node, so one body serves disjunction and conjunction.
  return Make(left->PushNegations(), right->PushNegations());
}

CQueryFunc* CQueryBinaryFunc::Sort() const
{
  // The right side must be sorted first because merging expects a sorted chain; a right side of
  // another class serves as a chain of one element. The result may be of a different class: a && a
  // becomes a.
  Owned sortedRight(right->Sort());
  return MergeIntoChain(GetTag(), left, sortedRight.get());
}

CQueryFunc* CQueryBinaryFunc::Swap() const
{
  return Make(left->Swap(), right->Swap());
}

oBinstream& CQueryBinaryFunc::Write(oBinstream& os) const
{
  return right->Write(left->Write(os << int(GetTag())));
}

void CQueryBinaryFunc::Assign(const CQueryBinaryFunc& other)
{
  if (this == &other)
    return;
  CQueryFunc* l = other.left->Clone();
  CQueryFunc* r = other.right->Clone();
  delete left;
  delete right;
  left = l;
  right = r;
}

CQueryFunc* CQueryOFunc::Clone() const
{
  return new CQueryOFunc(left->Clone(), right->Clone());
}

CQueryFunc* CQueryOFunc::Distribute() const
{
  // The children are distributed first, so any conjunction left in them stands at their top, where
  // DistributeOverAnd looks for it.
  Owned l(left->Distribute());
  Owned r(right->Distribute());
  // True absorbs a disjunction, so a || true becomes true and both distributed children are freed
  // by their holders.
  if (l->GetTag() == kTrue || r->GetTag() == kTrue)
    return new CQueryTFunc;
  CQueryOFunc both(l.release(), r.release());
  return both.DistributeOverAnd();
}

CQueryFunc* CQueryOFunc::DistributeOverAnd() const
{
  // (a1 && a2) || b  =  (a1 || b) && (a2 || b), and the mirror image.
  const CQueryFunc* conj = nullptr;
  const CQueryFunc* other = nullptr;
  bool conjOnLeft = false;
  if (left->GetTag() == kAnd) {
    conj = left;
    other = right;
    conjOnLeft = true;
  } else if (right->GetTag() == kAnd) {
    conj = right;
    other = left;
  } else {
    // With no conjunction on top of either side the disjunction is finished. This relies on both
    // sides being distributed already, as a conjunction deeper inside is not searched for.
    return Clone();
  }
  const CQueryAFunc* a = static_cast<const CQueryAFunc*>(conj);
  // Joins one part of the conjunction with the other side, keeping left and right in place, and
  // distributes again because the other side may be a conjunction as well. (a && b) || (c && d)
  // first splits on the left, then each half splits on the right, giving a || c, a || d, b || c
  // and b || d. Sides with n and m conjuncts yield n times m disjunctions.
  auto side = [&](const CQueryFunc* part) {
    CQueryOFunc o(conjOnLeft ? part->Clone() : other->Clone(),
                  conjOnLeft ? other->Clone() : part->Clone());
    return o.DistributeOverAnd();
  };
  CQueryFunc* first = side(a->GetLeft());
  return new CQueryAFunc(first, side(a->GetRight()));
}

bool CQueryOFunc::Eval(const PropertySet& properties, const PropertySet& refFaces,
                       const PropertySet& resFaces) const
{
  return left->Eval(properties, refFaces, resFaces) || right->Eval(properties, refFaces, resFaces);
}

std::ostream& CQueryOFunc::Display(std::ostream& os) const
{
  // No side needs parentheses, since && binds tighter than || and the children of a disjunction
  // can be printed as they are.
  return right->Display(left->Display(os) << " || ");
}

CQueryOFunc& CQueryOFunc::operator=(const CQueryOFunc& other)
{
  Assign(other);
  return *this;
}

CQueryFunc* CQueryOFunc::Read(iBinstream& is)
{
  Owned l, r;
  if (!ReadTwo(is, l, r))
    return nullptr;
  return new CQueryOFunc(l.release(), r.release());
}

CQueryFunc* CQueryAFunc::Clone() const
{
  return new CQueryAFunc(left->Clone(), right->Clone());
}

CQueryFunc* CQueryAFunc::Distribute() const
{
  Owned l(left->Distribute());
  Owned r(right->Distribute());
  // True is neutral in a conjunction, so the other side alone is the result. This removes the
  // initial true of an expression: true && p becomes p.
  if (l->GetTag() == kTrue)
    return r.release();
  if (r->GetTag() == kTrue)
    return l.release();
  return new CQueryAFunc(l.release(), r.release());
}

bool CQueryAFunc::Eval(const PropertySet& properties, const PropertySet& refFaces,
                       const PropertySet& resFaces) const
{
  return left->Eval(properties, refFaces, resFaces) && right->Eval(properties, refFaces, resFaces);
}

std::ostream& CQueryAFunc::Display(std::ostream& os) const
{
  // Only a disjunction is put in parentheses here; without them (a || b) && c would read as a ||
  // (b && c).
  DisplaySide(os, left, left->GetTag() == kOr) << " && ";
  return DisplaySide(os, right, right->GetTag() == kOr);
}

CQueryAFunc& CQueryAFunc::operator=(const CQueryAFunc& other)
{
  Assign(other);
  return *this;
}

CQueryFunc* CQueryAFunc::Read(iBinstream& is)
{
  Owned l, r;
  if (!ReadTwo(is, l, r))
    return nullptr;
  return new CQueryAFunc(l.release(), r.release());
}

// --- stream operators

std::ostream& operator<<(std::ostream& os, const CQueryFunc& f)
{
  return f.Display(os);
}

oBinstream& operator<<(oBinstream& os, const CQueryFunc& f)
{
  return f.Write(os);
}

iBinstream& operator>>(iBinstream& is, CQueryFunc*& f)
{
  // The old value of f is overwritten and not freed, so a caller that owned a tree there must keep
  // its own pointer to it.
  if (CQueryFunc* node = ReadNode(is))
    f = node;
  return is;
}

// --- CQueryExp

CQueryExp::CQueryExp() : func(new CQueryTFunc), normalized(true) {}

// The tree is copied as it stands together with its flag; neither expression is normalised by
// copying.
CQueryExp::CQueryExp(const CQueryExp& other)
    : func(other.func->Clone()), normalized(other.normalized)
{
}

CQueryExp& CQueryExp::operator=(const CQueryExp& other)
{
  if (this != &other) {
    CQueryFunc* copy = other.func->Clone();
    delete func;
    func = copy;
    normalized = other.normalized;
  }
  return *this;
}

CQueryExp::~CQueryExp()
{
  delete func;
}

void CQueryExp::Set(CQueryFunc* f)
{
  // Handing the expression its own tree changes nothing; without this test the delete would leave
  // func pointing at freed memory.
  if (f == func)
    return;
  delete func;
  func = f;
  normalized = false;
}

void CQueryExp::Clear()
{
  delete func;
  func = new CQueryTFunc;
  normalized = true;
}

void CQueryExp::AddProperty(const t_Property* p)
{
  // The old tree becomes the left child, so it is neither copied nor freed.
  func = new CQueryAFunc(func, new CQueryIFunc(p));
  normalized = false;
}

CQueryExp& CQueryExp::operator+=(const CQueryExp& other)
{
  // The clone gives e += e two separate trees, where sharing one would have it freed twice.
  CQueryFunc* copy = other.func->Clone();
  func = new CQueryAFunc(func, copy);
  normalized = false;
  return *this;
}

void CQueryExp::Normalize() const
{
  if (normalized)
    return;
  // The order matters: pushing a negation can turn a disjunction into a conjunction that
  // Distribute must see, and distribution creates duplicates that Sort drops. With a's serial
  // below b's, !(b && a) || c becomes (!b || !a) || c and then c || !a || !b, as leaves precede
  // negations.
  Owned pushed(func->PushNegations());
  Owned distributed(pushed->Distribute());
  pushed.reset();
  CQueryFunc* sorted = distributed->Sort();
  // The old tree is freed only after all three passes have succeeded, so an exception leaves the
  // expression unchanged. Though the method is const, a pointer obtained earlier from GetFunc is
  // invalid from here on.
  delete func;
  func = sorted;
  normalized = true;
}

bool CQueryExp::operator==(const CQueryExp& other) const
{
  Normalize();
  other.Normalize();
  // This compares normal forms node by node, not full logical equivalence: a && (a || b) is not
  // reduced to a, so the two differ.
  return *func == other.func;
}

bool CQueryExp::operator<(const CQueryExp& other) const
{
  Normalize();
  other.Normalize();
  return *func < other.func;
}

bool CQueryExp::Eval(const PropertySet& properties, const PropertySet& refFaces,
                     const PropertySet& resFaces) const
{
  Normalize();
  return func->Eval(properties, refFaces, resFaces);
}

void CQueryExp::Swap()
{
  CQueryFunc* swapped = func->Swap();
  delete func;
  func = swapped;
}

std::ostream& operator<<(std::ostream& os, const CQueryExp& e)
{
  return e.GetFunc()->Display(os);
}

oBinstream& operator<<(oBinstream& os, const CQueryExp& e)
{
  // Normalising first makes expressions that compare equal write the same sequence of nodes.
  e.Normalize();
  return e.GetFunc()->Write(os);
}

iBinstream& operator>>(iBinstream& is, CQueryExp& e)
{
  CQueryFunc* f = nullptr;
  is >> f;
  // A null f means the read failed. After a successful read Set clears the flag, so a tree stored
  // in normal form still goes through the passes at its next use.
  if (f)
    e.Set(f);
  return is;
}
