// The record model: absent values, the rules of setters and adders, the common head,
// the generic operations, and copies, comparisons and frees of any length and depth.
#include "helpers.h"

#include <float.h>
#include <stdint.h>

#include <vector>

namespace {

class Records : public RnamlTest {};

// Integer lists keep the number itself in the member pointer, not an address. Casting through
// intptr_t and narrowing to int gives back negative values too: a stored -1 reads as -1.
std::vector<int> valuesOf(dtdkitOBJECT* list)
{
  std::vector<int> out;
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  while (dtdkithasNext(it))
    out.push_back(static_cast<int>(reinterpret_cast<intptr_t>(dtdkitnext(it))));
  dtdkitdelete(it);
  return out;
}

// The members are C strings passed around as object pointers. Each is copied into a std::string,
// so the result does not depend on the list staying alive.
std::vector<std::string> idsOf(dtdkitOBJECT* list)
{
  std::vector<std::string> out;
  dtdkitOBJECT* it = dtdkitnewIterator(list);
  while (dtdkithasNext(it))
    out.push_back(reinterpret_cast<const char*>(dtdkitnext(it)));
  dtdkitdelete(it);
  return out;
}

// Takes over a malloc'ed string: copies it, then frees it. A null becomes "<null>", so it cannot
// be mistaken for an empty string, and free accepts null.
std::string taken(char* text)
{
  std::string s = text != nullptr ? text : "<null>";
  free(text);
  return s;
}

// Absence has a form per type: -1 for positions, characters and years, null for texts and
// children, an empty list for lists, FLT_MAX for an energy value or a resolution. Lengths and
// flags start at 0 instead, so for them unset and zero look alike.
TEST_F(Records, NewRecordsHoldAbsentValuesAndGettersOfAnotherKindGiveThem)
{
  Rec base(rnamlnewBase()), atom(rnamlnewAtom());
  EXPECT_EQ(base->kind, 7);
  EXPECT_EQ(rnamlgetBasePosition(base.get()), -1);
  EXPECT_EQ(rnamlgetBaseAltLoc(base.get()), -1);
  EXPECT_EQ(rnamlgetBaseInsertion(base.get()), -1);
  EXPECT_EQ(rnamlgetBaseStrand(base.get()), nullptr);
  EXPECT_EQ(rnamlgetBaseBaseType(base.get()), nullptr);
  EXPECT_EQ(dtdkitsize(rnamlgetBaseAtoms(base.get())), 0);
  EXPECT_EQ(rnamlgetBasePosition(atom.get()), -1);
  // An atom coordinate read from a record of another kind gives 0, not FLT_MAX, so a caller cannot
  // tell it from a real 0.
  EXPECT_EQ(rnamlgetAtomX(base.get()), 0.0f);
  // Null here, whereas a Base without atoms gives an empty list: the getter tells a wrong kind
  // from an empty record.
  EXPECT_EQ(rnamlgetBaseAtoms(atom.get()), nullptr);
  Rec energy(rnamlnewFreeEnergy()), resolution(rnamlnewResolution());
  EXPECT_EQ(rnamlgetFreeEnergyValue(energy.get()), FLT_MAX);
  EXPECT_EQ(rnamlgetFreeEnergyValue(base.get()), FLT_MAX);
  // The literal is FLT_MAX written out, which pins the number as well as the macro.
  EXPECT_EQ(rnamlgetResolutionValue(resolution.get()), 3.4028235e38f);
  Rec table(rnamlnewNumberingTable()), sequence(rnamlnewSequence()), ns(rnamlnewNumberingSystem());
  EXPECT_EQ(rnamlgetNumberingTableLength(table.get()), 0);
  EXPECT_EQ(rnamlgetSequenceLength(sequence.get()), 0);
  EXPECT_EQ(rnamlgetSequenceCircular(sequence.get()), 0);
  EXPECT_EQ(rnamlgetNumberingSystemUsedInFile(ns.get()), 0);
  Rec date(rnamlnewDate());
  EXPECT_EQ(rnamlgetDateYear(date.get()), -1);
  // Kind numbers are fixed, 22 before 23 and the late kinds after Volume.
  EXPECT_EQ(rnamlKindFreeEnergy, 22);
  EXPECT_EQ(rnamlKindFile, 23);
  EXPECT_EQ(rnamlKindRnaml, 44);
  EXPECT_EQ(rnamlKindBaseTriple, 68);
  EXPECT_EQ(rnamlKindEnd, 73);
}

TEST_F(Records, SettersOfAnotherKindChangeNothing)
{
  Rec atom(rnamlnewAtom());
  EXPECT_FALSE(rnamlsetBasePosition(atom.get(), 3));
  EXPECT_FALSE(rnamlsetBaseStrand(atom.get(), "A"));
  Rec other(rnamlnewAtom());
  // The refused atom stays with its holder. Had the adder kept it, both would free it.
  EXPECT_FALSE(rnamladdBaseAtom(atom.get(), other.get()));
  EXPECT_FALSE(rnamlsetBasePosition(nullptr, 3));
  Rec fresh(rnamlnewAtom());
  // Comparing with an untouched atom catches a setter that returns false but has already written
  // something.
  EXPECT_TRUE(rnamlequals(atom.get(), fresh.get()));
}

TEST_F(Records, CharFieldsAreSignExtended)
{
  Rec base(rnamlnewBase());
  rnamlsetBaseInsertion(base.get(), 'A');
  EXPECT_EQ(rnamlgetBaseInsertion(base.get()), 'A');
  // Where char is signed, 255 is held as -1 and widens to the int -1, the same value as an
  // insertion never set. The conversion therefore writes no attribute for it.
  rnamlsetBaseInsertion(base.get(), static_cast<char>(255));
  EXPECT_EQ(rnamlgetBaseInsertion(base.get()), -1); // reads back as absent
  EXPECT_EQ(xmlOf(base.get()), "<base/>");
}

TEST_F(Records, TextSettersCopyAndClear)
{
  Rec base(rnamlnewBase());
  std::string strand = "AB";
  rnamlsetBaseStrand(base.get(), strand.c_str());
  // Changing the source afterwards shows that the record holds its own copy.
  strand[0] = 'X';
  EXPECT_STREQ(rnamlgetBaseStrand(base.get()), "AB");
  // The argument is the very buffer the record owns, so a setter that freed the old text before
  // copying the new one would read freed memory.
  rnamlsetBaseStrand(base.get(), rnamlgetBaseStrand(base.get())); // its own text
  EXPECT_STREQ(rnamlgetBaseStrand(base.get()), "AB");
  rnamlsetBaseStrand(base.get(), nullptr);
  EXPECT_EQ(rnamlgetBaseStrand(base.get()), nullptr);
}

TEST_F(Records, ChildSetterRefusesAnotherKindAfterFreeingTheOldChild)
{
  Rec molecule(rnamlnewMolecule());
  EXPECT_TRUE(rnamlsetMoleculeIdentity(molecule.get(), rnamlnewIdentity()));
  rnamlOBJECT* taxonomy = rnamlnewTaxonomy();
  // A refused call is not without effect: the identity held before is freed and the slot is left
  // empty, while the taxonomy is not taken. A caller must not expect the old child to survive a
  // false result.
  EXPECT_FALSE(rnamlsetMoleculeIdentity(molecule.get(), taxonomy));
  EXPECT_EQ(rnamlgetMoleculeIdentity(molecule.get()), nullptr);
  EXPECT_TRUE(rnamldeleteTaxonomy(taxonomy)); // still the caller's

  // The child it holds, given again, stays; the record itself is never its own child.
  rnamlOBJECT* identity = rnamlnewIdentity();
  rnamlsetMoleculeIdentity(molecule.get(), identity);
  // Since the setter frees the old child, it has to notice that old and new are the same record;
  // otherwise it would store a pointer to freed memory.
  EXPECT_TRUE(rnamlsetMoleculeIdentity(molecule.get(), identity));
  EXPECT_EQ(rnamlgetMoleculeIdentity(molecule.get()), identity);
  Rec path(rnamlnewPath());
  // A record that held itself would form a cycle, which a walk over children could never finish
  // and a free would visit twice.
  EXPECT_FALSE(rnamlsetPathChild(path.get(), path.get()));
  Rec analysis(rnamlnewAnalysis());
  EXPECT_FALSE(rnamladdAnalysisChild(analysis.get(), analysis.get()));
  EXPECT_FALSE(rnamlsetMoleculeIdentity(molecule.get(), nullptr)); // clears, storing nothing
  EXPECT_EQ(rnamlgetMoleculeIdentity(molecule.get()), nullptr);
}

// One attempt to give a parent a child: the two constructors, the setter between them and whether
// it should accept.
struct AcceptCase {
  const char* name;
  rnamlOBJECT* (*make)();
  int (*set)(rnamlOBJECT*, rnamlOBJECT*);
  rnamlOBJECT* (*child)();
  bool accepted;
};

void PrintTo(const AcceptCase& c, std::ostream* os)
{
  *os << c.name;
}

// Acceptance depends on the setter, not only on the child: an end is taken by a numbering range
// and refused as a helix length. The base triple rows use three different slots, which share one
// rule.
const AcceptCase kAccepts[] = {
    {"base triple takes a base-pair id", rnamlnewBaseTriple, rnamlsetBaseTripleChild1,
     rnamlnewBasePairId, true},
    {"base triple takes a base pair", rnamlnewBaseTriple, rnamlsetBaseTripleChild3,
     rnamlnewBasePair, true},
    {"base triple refuses a base id", rnamlnewBaseTriple, rnamlsetBaseTripleChild2, rnamlnewBaseId,
     false},
    {"path refuses an atom", rnamlnewPath, rnamlsetPathChild, rnamlnewAtom, false},
    {"path takes a file", rnamlnewPath, rnamlsetPathChild, rnamlnewFile, true},
    {"path takes a url", rnamlnewPath, rnamlsetPathChild, rnamlnewUrl, true},
    {"segment ends with a 3' base id", rnamlnewSegment, rnamlsetSegmentEnd, rnamlnewBaseId3p, true},
    {"segment ends with a length", rnamlnewSegment, rnamlsetSegmentEnd, rnamlnewLength, true},
    {"numbering range ends with an end", rnamlnewNumberingRange, rnamlsetNumberingRangeEnd,
     rnamlnewEnd, true},
    {"numbering range ends with a length", rnamlnewNumberingRange, rnamlsetNumberingRangeEnd,
     rnamlnewLength, true},
    {"helix length takes only a length", rnamlnewHelix, rnamlsetHelixLength, rnamlnewEnd, false},
};

class Accepts : public RnamlTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(Accepts, ChildSetters)
{
  const AcceptCase& c = GetParam();
  Rec parent(c.make());
  rnamlOBJECT* child = c.child();
  EXPECT_EQ(c.set(parent.get(), child) != 0, c.accepted);
  // An accepted child is freed with its parent. A refused one has no other owner, so it is deleted
  // here, and the result also shows that the setter left it intact.
  if (!c.accepted) {
    EXPECT_TRUE(rnamldelete(child)); // left with the caller
  }
}

// No name generator is given, since the case names contain spaces, which googletest does not allow
// in test names. The cases are numbered, and PrintTo supplies the readable text.
INSTANTIATE_TEST_SUITE_P(Records, Accepts, ::testing::ValuesIn(kAccepts));

TEST_F(Records, ListAddersFollowTheirAcceptedKinds)
{
  Rec base(rnamlnewBase());
  Rec notAnAtom(rnamlnewBase());
  EXPECT_FALSE(rnamladdBaseAtom(base.get(), notAnAtom.get()));
  EXPECT_FALSE(rnamladdBaseAtom(base.get(), nullptr));
  // Lists of any record take records of every kind, a settings record included.
  Rec analysis(rnamlnewAnalysis());
  // New records can be passed straight in because an adder that accepts a record also takes
  // ownership of it.
  EXPECT_TRUE(rnamladdAnalysisChild(analysis.get(), rnamlnewMarshaller()));
  EXPECT_TRUE(rnamladdAnalysisChild(analysis.get(), rnamlnewAtom()));
  int notARecord = 0;
  EXPECT_FALSE(rnamladdAnalysisChild(analysis.get(), reinterpret_cast<rnamlOBJECT*>(&notARecord)));
  // The root's and a numbering system's lists take anything but NULL.
  Rec root(rnamlnewRnaml());
  EXPECT_FALSE(rnamladdRnamlChild(root.get(), nullptr));
  EXPECT_TRUE(rnamladdRnamlChild(root.get(), rnamlnewAtom()));
  EXPECT_EQ(dtdkitsize(rnamlgetRnamlChildren(root.get())), 1);
  Rec annotation(rnamlnewSeqAnnotation());
  EXPECT_TRUE(rnamladdSeqAnnotationChild(annotation.get(), rnamlnewSegment()));
  // The getter's name is singular, but it returns the list.
  EXPECT_EQ(dtdkitsize(rnamlgetSeqAnnotationChild(annotation.get())), 1);
}

TEST_F(Records, MoleculeTypeIsOneOfTwoStaticTexts)
{
  Rec molecule(rnamlnewMolecule());
  EXPECT_STREQ(rnamlgetMoleculeType(molecule.get()), "rna");
  const char* rna = rnamlgetMoleculeType(molecule.get());
  char* dna = strdup("dna");
  rnamlsetMoleculeType(molecule.get(), dna);
  // Freeing the argument at once proves that the record does not keep the caller's pointer, only
  // one of its own two texts.
  free(dna);
  EXPECT_STREQ(rnamlgetMoleculeType(molecule.get()), "dna");
  Rec copy(rnamlclone(molecule.get()));
  // Compares addresses, not characters: the copy points to the same static text, so neither record
  // may free it.
  EXPECT_EQ(rnamlgetMoleculeType(copy.get()), rnamlgetMoleculeType(molecule.get()));
  // Only the exact text "dna" selects dna. Different case, an unknown word or null all fall back
  // to rna.
  for (const char* other : {"DNA", "protein", static_cast<const char*>(nullptr)}) {
    rnamlsetMoleculeType(molecule.get(), other);
    EXPECT_EQ(rnamlgetMoleculeType(molecule.get()), rna);
  }
  // The copy was taken while the type was "dna" and the original has since gone back to "rna".
  EXPECT_FALSE(rnamlequals(molecule.get(), copy.get()));
}

TEST_F(Records, NumberingTableValuesKeepTheirOrder)
{
  Rec table(rnamlnewNumberingTable()), reversed(rnamlnewNumberingTable());
  for (int v : {1, 2, 3})
    rnamladdNumberingTableValue(table.get(), v);
  EXPECT_EQ(valuesOf(rnamlgetNumberingTableValues(table.get())), (std::vector<int>{1, 2, 3}));
  Rec copy(rnamlclone(table.get()));
  EXPECT_EQ(valuesOf(rnamlgetNumberingTableValues(copy.get())), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(rnamlequals(table.get(), copy.get()));
  // Both tables hold 1 and 2, in opposite order. The order carries meaning, so they must not be
  // equal.
  Rec a(rnamlnewNumberingTable()), b(rnamlnewNumberingTable());
  rnamladdNumberingTableValue(a.get(), 1);
  rnamladdNumberingTableValue(a.get(), 2);
  rnamladdNumberingTableValue(b.get(), 2);
  rnamladdNumberingTableValue(b.get(), 1);
  EXPECT_FALSE(rnamlequals(a.get(), b.get()));
}

TEST_F(Records, HeadListsCompareByNameAndPosition)
{
  // Builds records that differ at most in their analysis id, so an unequal result can only come
  // from that list.
  auto make = [](const char* analysis) {
    rnamlOBJECT* r = rnamlnewBase();
    rnamladdObjectReferenceId(r, "a");
    rnamladdObjectAnalysisId(r, analysis);
    return Rec(r);
  };
  Rec x1 = make("x"), x2 = make("x"), y = make("y");
  EXPECT_TRUE(rnamlequals(x1.get(), x2.get()));
  EXPECT_TRUE(rnamlequalsObject(x1.get(), x2.get()));
  EXPECT_FALSE(rnamlequals(x1.get(), y.get()));
  // The same entry in another list is another head.
  Rec r(rnamlnewBase()), d(rnamlnewBase());
  rnamladdObjectReferenceId(r.get(), "a");
  rnamladdObjectDatabaseId(d.get(), "a");
  EXPECT_FALSE(rnamlequalsObject(r.get(), d.get()));
  // Until now x2 was equal to x1, so the comment alone makes the difference.
  rnamlsetObjectComment(x2.get(), "c");
  EXPECT_FALSE(rnamlequals(x1.get(), x2.get()));
}

TEST_F(Records, IdListsJoinWithSingleSpaces)
{
  Rec r(rnamlnewAtom());
  EXPECT_EQ(taken(rnamlgetObjectReferenceIdsString(r.get())), "");
  rnamladdObjectReferenceId(r.get(), "r1");
  rnamladdObjectReferenceId(r.get(), nullptr); // ignored
  rnamladdObjectReferenceId(r.get(), "r2");
  EXPECT_EQ(idsOf(rnamlgetObjectReferenceIds(r.get())), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(taken(rnamlgetObjectReferenceIdsString(r.get())), "r1 r2");
  rnamladdObjectAnalysisId(r.get(), "a b");
  // The joined string "a b" could come from one entry or from two. Only the list tells how many
  // there are.
  EXPECT_EQ(dtdkitsize(rnamlgetObjectAnalysisIds(r.get())), 1);
  EXPECT_EQ(taken(rnamlgetObjectAnalysisIdsString(r.get())), "a b");
  // A null record gives a null string, while a real record with no ids gives an empty one, as
  // checked at the start.
  EXPECT_EQ(rnamlgetObjectDatabaseIdsString(nullptr), nullptr);
  EXPECT_EQ(rnamlgetObjectReferenceIds(nullptr), nullptr);

  // Assignment copies the head and nothing else.
  Rec target(rnamlnewBase());
  // Set before the assignment so that its survival shows the target's own fields are left alone.
  rnamlsetBasePosition(target.get(), 4);
  EXPECT_EQ(rnamlassignObject(target.get(), r.get()), target.get());
  EXPECT_TRUE(rnamlequalsObject(target.get(), r.get()));
  EXPECT_EQ(rnamlgetBasePosition(target.get()), 4);
  // The lists are separate objects, so each record can free its own.
  EXPECT_NE(rnamlgetObjectReferenceIds(target.get()), rnamlgetObjectReferenceIds(r.get()));
}

TEST_F(Records, GenericOperationsOnNullAndOnWhatIsNoRecord)
{
  EXPECT_TRUE(rnamlequals(nullptr, nullptr));
  Rec atom(rnamlnewAtom());
  EXPECT_FALSE(rnamlequals(atom.get(), nullptr));
  EXPECT_FALSE(rnamlequals(nullptr, atom.get()));
  EXPECT_FALSE(rnamldelete(nullptr));
  EXPECT_EQ(rnamlclone(nullptr), nullptr);
  EXPECT_FALSE(rnamlisObject(nullptr));
  // A zeroed record on the stack that carries the right marker and an impossible kind.
  // rnamlisObject looks at the marker alone and accepts it, so the generic operations must check
  // the kind themselves before they act on it.
  rnamlOBJECT fake{};
  fake.marker = RNAML_MARKER;
  fake.kind = RNAML_MARKER; // 43 is no kind
  EXPECT_TRUE(rnamlisObject(&fake));
  EXPECT_EQ(rnamlclone(&fake), nullptr);
  // The refusal also matters because this record was never allocated and must not be freed.
  EXPECT_FALSE(rnamldelete(&fake));
  EXPECT_FALSE(rnamlequals(&fake, atom.get()));
}

TEST_F(Records, CopiesShareNothingAndKeepOrder)
{
  // The revision mixes text and an element, so the order of its children is part of its content.
  Rec revision(rnamlnewRevision());
  rnamlOBJECT* text = rnamlnewPcData();
  rnamlsetPcDataValue(text, "revised");
  rnamladdRevisionChild(revision.get(), text);
  rnamlOBJECT* date = rnamlnewDate();
  rnamlsetDateYear(date, 2004);
  rnamladdRevisionChild(revision.get(), date);
  Rec copy(rnamlclone(revision.get()));
  ASSERT_TRUE(rnamlequals(copy.get(), revision.get()));
  dtdkitOBJECT* it = dtdkitnewIterator(rnamlgetRevisionChildren(copy.get()));
  rnamlOBJECT* first = reinterpret_cast<rnamlOBJECT*>(dtdkitnext(it));
  rnamlOBJECT* second = reinterpret_cast<rnamlOBJECT*>(dtdkitnext(it));
  dtdkitdelete(it);
  ASSERT_TRUE(rnamlisPcData(first));
  EXPECT_NE(first, text);
  EXPECT_NE(rnamlgetPcDataValue(first), rnamlgetPcDataValue(text));
  EXPECT_STREQ(rnamlgetPcDataValue(first), "revised");
  ASSERT_TRUE(rnamlisDate(second));
  EXPECT_EQ(rnamlgetDateYear(second), 2004);
  // Changing the copy's date must leave the original at 2004, which proves that nested records are
  // copied too, not just the list.
  rnamlsetDateYear(second, 2005);
  EXPECT_EQ(rnamlgetDateYear(date), 2004);
  EXPECT_FALSE(rnamlequals(copy.get(), revision.get()));
}

TEST_F(Records, CopyOfARootHoldingWhatIsNoRecordFails)
{
  Rec root(rnamlnewRnaml());
  int notARecord = 0;
  // The molecule goes in first, so the clone has already copied something when it meets the second
  // member and has to release it again.
  rnamladdRnamlChild(root.get(), rnamlnewMolecule());
  rnamladdRnamlChild(root.get(), reinterpret_cast<rnamlOBJECT*>(&notARecord));
  EXPECT_EQ(rnamlclone(root.get()), nullptr); // nothing half-copied, nothing leaked
  // Leave the root only what it owns before it is freed.
  dtdkitOBJECT* children = rnamlgetRnamlChildren(root.get());
  dtdkitOBJECT* it = dtdkitnewIterator(children);
  // The removal takes out the member returned last, so two steps forward select the integer and
  // the molecule stays. If the integer remained, freeing the root would treat it as a record.
  dtdkitnext(it);
  dtdkitnext(it);
  dtdkitremove(it);
  dtdkitdelete(it);
}

// Appends to a list in constant time through its last cell (dtdkit's adders walk the
// list), so that a test can build a long one.
class FastList {
public:
  // Starts at the list's first cell and walks to the end once. The cell must exist even in an
  // empty list: the caller below passes one without atoms, and the first add hangs its cell on
  // this one.
  explicit FastList(dtdkitOBJECT* list) : mLast(list->field[0].record)
  {
    while (dtdkitgetPairTail(mLast) != nullptr)
      mLast = dtdkitgetPairTail(mLast);
  }
  // Bypasses the record's own adder, so no kind is checked and the caller must pass an accepted
  // one. The list owns the element afterwards.
  void add(rnamlOBJECT* element)
  {
    dtdkitOBJECT* cell = dtdkitnewPair(reinterpret_cast<dtdkitOBJECT*>(element), nullptr);
    dtdkitsetPairTail(mLast, cell);
    mLast = cell;
  }

private:
  // Borrowed from the list. It goes stale if the list is freed or if anything else appends to it.
  dtdkitOBJECT* mLast;
};

// Lists and nesting of any size are walked without recursion: a recursive walk of this
// chain would overflow the stack.
TEST_F(Records, LongListsAndDeepNestingAreCopiedComparedAndFreed)
{
  // With adders that walk the list, a million atoms would cost about 5 x 10^11 steps, hence
  // FastList.
  const int kAtoms = 1000000, kDepth = 300000;
  Rec base(rnamlnewBase());
  FastList atoms(rnamlgetBaseAtoms(base.get()));
  for (int i = 0; i < kAtoms; ++i) {
    rnamlOBJECT* atom = rnamlnewAtom();
    // Distinct values reveal atoms copied out of order. Whole numbers up to 999999 fit a float
    // exactly, so no two of them collide.
    rnamlsetAtomX(atom, static_cast<float>(i));
    atoms.add(atom);
  }
  Rec copy(rnamlclone(base.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(dtdkitsize(rnamlgetBaseAtoms(copy.get())), kAtoms);
  EXPECT_TRUE(rnamlequals(base.get(), copy.get()));
  // Alters the last atom, from 999999 to -1, so the comparison must reach the end of the list to
  // notice.
  rnamlsetAtomX(reinterpret_cast<rnamlOBJECT*>(dtdkitgetListLast(rnamlgetBaseAtoms(copy.get()))),
                -1.0f);
  EXPECT_FALSE(rnamlequals(base.get(), copy.get()));
  dtdkitOBJECT* tree = rnamltoXML(base.get());
  EXPECT_EQ(dtdkitsize(dtdkitgetContentList(dtdkitgetElementContent(tree))), kAtoms);
  dtdkitdelete(tree);

  Rec chain(rnamlnewAnalysis());
  rnamlOBJECT* inner = chain.get();
  for (int i = 0; i < kDepth; ++i) {
    // The parent owns the new record as soon as it is added, so freeing the outermost one frees
    // the whole chain and inner is only a moving pointer.
    rnamlOBJECT* next = rnamlnewAnalysis();
    ASSERT_TRUE(rnamladdAnalysisChild(inner, next));
    inner = next;
  }
  // The id sits on the innermost record alone, so both the match and the later mismatch are
  // decided 300000 levels down.
  rnamlsetAnalysisId(inner, "innermost");
  Rec chainCopy(rnamlclone(chain.get()));
  ASSERT_NE(chainCopy, nullptr);
  EXPECT_TRUE(rnamlequals(chain.get(), chainCopy.get()));
  rnamlsetAnalysisId(inner, "changed");
  EXPECT_FALSE(rnamlequals(chain.get(), chainCopy.get()));
}

} // namespace
