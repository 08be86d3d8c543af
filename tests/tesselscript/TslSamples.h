// Populated sample nodes of every syntax-tree class, and short builders, for the tessel tests.
#ifndef TESSEL_TESTS_TSLSAMPLES_H
#define TESSEL_TESTS_TSLSAMPLES_H

#include "tesselscript/TslVisitor.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace samples {

// Shifts every residue number and suffixes every name the builders make, so that two samples
// of one class can differ (variant 0 is the plain one).
inline int gVariant = 0;

// gVariant is read when the name is built, so a node keeps its names after the variable changes;
// set it before the second sample and back to 0 afterwards. The suffix goes at the very end, past
// any extension: at variant 2, a.pdb becomes a.pdb2.
inline std::string Name(const char* base)
{
  return gVariant ? std::string(base) + std::to_string(gVariant) : std::string(base);
}

// The chain stays as given: at variant 1, R('A', 12) makes residue 13 of chain A.
inline TslResRefStruc* R(char chain, int number)
{
  return new TslResRefStruc(chain, number + gVariant);
}

inline TslFGRefStruc* G(const char* name, bool quoted = false)
{
  return new TslFGRefStruc(Name(name), quoted);
}

inline TslQFunc* Id(const char* name)
{
  return new TslQIdentFunc(Name(name));
}

// T is deduced from the pointers in the braces, so they must all have one type; a list of a base
// type needs T written out. The elements take over the pointers, so pass a fresh node for each
// place.
template <class T> TslList<T>* L(std::initializer_list<T*> elements)
{
  auto* list = new TslList<T>;
  for (T* element : elements)
    list->emplace_back(element);
  return list;
}

// An empty list of texts gives an empty vector, not null, which is what Q passes on when no files
// are named.
inline std::vector<std::string>* Texts(std::initializer_list<const char*> texts)
{
  auto* list = new std::vector<std::string>;
  for (const char* text : texts)
    list->push_back(Name(text));
  return list;
}

// A query block with the files (maybe none) and the expression.
inline TslQueryStruc* Q(TslQFunc* func, std::initializer_list<const char*> files = {})
{
  return new TslQueryStruc(Texts(files), func);
}

// Neither this nor Percent looks at gVariant, so a sample that has nothing else to vary must shift
// the number itself.
inline TslSamplingSize* Count(float n)
{
  return new TslSamplingSize(n, true);
}

inline TslSamplingSize* Percent(float p)
{
  return new TslSamplingSize(p, false);
}

// One populated instance of each node class; the caller owns it.
template <class T> T* Sample();

// The template is declared without a body, so asking for a class that has no specialization fails
// at link time. A new node class needs its own specialization here.
template <> inline TslFGRefStruc* Sample()
{
  return G("g", true);
}
template <> inline TslResRefStruc* Sample()
{
  return R('A', 12);
}
template <> inline TslQTrueFunc* Sample()
{
  return new TslQTrueFunc;
}
template <> inline TslQIdentFunc* Sample()
{
  return new TslQIdentFunc(Name("anti"));
}
template <> inline TslQNotFunc* Sample()
{
  // The disjunction under the negation corresponds to ! ( a || b ); without the parentheses a
  // script would negate a alone, as "!" binds tightest.
  return new TslQNotFunc(new TslQOrFunc(Id("a"), Id("b")));
}
template <> inline TslQFaceFunc* Sample()
{
  return new TslQFaceFunc(new TslQNotFunc(Id("a")), Id("b"));
}
template <> inline TslQAndFunc* Sample()
{
  // A disjunction inside a conjunction: written without parentheses, a || b && c would group as a
  // || ( b && c ), a different tree.
  return new TslQAndFunc(new TslQOrFunc(Id("a"), Id("b")), Id("c"));
}
template <> inline TslQOrFunc* Sample()
{
  // This tree follows plain precedence, a && b || ! c, and so needs no parentheses, unlike the
  // conjunction above.
  return new TslQOrFunc(new TslQAndFunc(Id("a"), Id("b")), new TslQNotFunc(Id("c")));
}
template <> inline TslQueryStruc* Sample()
{
  return Q(new TslQAndFunc(new TslQOrFunc(Id("a"), Id("b")), Id("c")), {"f1.pdb", "f2.pdb"});
}
template <> inline TslSamplingSize* Sample()
{
  // Percent does not vary by itself, so the shift is added here: 33 at variant 0, 34 at variant 1.
  return Percent(33.0f + gVariant);
}

// Item structures come before the statements whose samples call them, because an explicit
// specialization must be declared before its first use.
template <> inline TslAddPdbStat::_FileStruc* Sample()
{
  return new TslAddPdbStat::_FileStruc(0.3f, 0.5f, Texts({"a.pdb", "b.pdb"}));
}
template <> inline TslAddPdbStat* Sample()
{
  // The first item enters through the constructor's list and the second through add(), so the
  // sample exercises both ways of filling a statement. Several statements below follow the same
  // pattern.
  auto* s = new TslAddPdbStat(L({Sample<TslAddPdbStat::_FileStruc>()}));
  s->add(0.5f, 0.25f, Texts({"c.pdb"}));
  return s;
}
template <> inline TslAdjacencyCstStat* Sample()
{
  return new TslAdjacencyCstStat(G("g"), 1.5f, 2.5f);
}
template <> inline TslAngleCstStat::_AngleStruc* Sample()
{
  // Only the first atom name goes through Name; the others are fixed. At variant 1 the atoms are
  // C4'1 of A2, N1 of A2 and C1' of A3. The repeated residue gets a second R() node rather than a
  // shared pointer.
  return new TslAngleCstStat::_AngleStruc(R('A', 1), Name("C4'"), R('A', 1), "N1", R('A', 2), "C1'",
                                          90, 120);
}
template <> inline TslAngleCstStat* Sample()
{
  auto* s = new TslAngleCstStat(L({Sample<TslAngleCstStat::_AngleStruc>()}));
  s->add(R('B', 1), "P", R('B', 2), "P", R('B', 3), "P", -10.5f, 10.5f);
  return s;
}
template <> inline TslBacktrackExpr::_FGStruc* Sample()
{
  // The node is built directly, without the scanner, so it can hold the unquoted name g1, which a
  // script would read as a residue.
  return new TslBacktrackExpr::_FGStruc(G("g1"));
}
template <> inline TslBacktrackExpr::_BTStruc* Sample()
{
  return new TslBacktrackExpr::_BTStruc(R('A', 1), L({R('A', 2), R('A', 3)}));
}
template <> inline TslBacktrackExpr::_PlaceStruc* Sample()
{
  return new TslBacktrackExpr::_PlaceStruc(R('A', 3), R('A', 4), G("t"));
}
template <> inline TslBacktrackExpr* Sample()
{
  // The expression starts empty and is filled by one call for each kind of part. The generator
  // placed last is quoted, while the _PlaceStruc sample above leaves it unquoted.
  auto* e = new TslBacktrackExpr;
  e->addFG(G("g1"));
  e->addBT(R('A', 1), L({R('A', 2), R('A', 3)}));
  e->addPlace(R('A', 3), R('A', 4), G("t", true));
  return e;
}
template <> inline TslRmsdModelFilterStrategy* Sample()
{
  // There is no name or residue in this node, so the variant has to go into the number, or two
  // samples would be equal.
  return new TslRmsdModelFilterStrategy(1.5f + gVariant, true, 1, 5);
}
template <> inline TslClusteredModelSorterStrategy* Sample()
{
  return new TslClusteredModelSorterStrategy(2.5f + gVariant, 2, 5);
}
template <> inline TslCacheExpr* Sample()
{
  return new TslCacheExpr(G("g"), Sample<TslRmsdModelFilterStrategy>());
}
template <> inline TslAssignStat* Sample()
{
  return new TslAssignStat(Name("gen"), Sample<TslBacktrackExpr>());
}
template <> inline TslClashCstStat* Sample()
{
  return new TslClashCstStat(G("g"), true, 0.5f, 0, 5);
}
template <> inline TslConnectStat::_ConnectStruc* Sample()
{
  return new TslConnectStat::_ConnectStruc(R('A', 1), R('A', 4), Sample<TslQueryStruc>(), Count(5));
}
template <> inline TslConnectStat* Sample()
{
  auto* s = new TslConnectStat(L({Sample<TslConnectStat::_ConnectStruc>()}));
  // The first item has a count and this one a percentage, so both kinds of sampling size occur in
  // one statement.
  s->add(R('B', 1), R('B', 2), Q(new TslQTrueFunc), Percent(10));
  return s;
}
template <> inline TslCycleCstStat::_CycleStruc* Sample()
{
  return new TslCycleCstStat::_CycleStruc(R('A', 1), R('A', 5), 3.0f, 2);
}
template <> inline TslCycleCstStat* Sample()
{
  auto* s = new TslCycleCstStat(L({Sample<TslCycleCstStat::_CycleStruc>()}));
  // The blank chain covers residues given without one. A cutoff of 1.25 is possible because the
  // node is built directly; the grammar takes an integer in that place.
  s->add(R(' ', 7), R(' ', 9), 1.25f, 4);
  return s;
}
template <> inline TslDisplayFGStat* Sample()
{
  // The blank inside the name is why it is quoted.
  return new TslDisplayFGStat(G("g x", true));
}
template <> inline TslDistCstStat::_DistStruc* Sample()
{
  return new TslDistCstStat::_DistStruc(R('A', 1), Name("P"), R('A', 2), "P", 5, 7.5f);
}
template <> inline TslDistCstStat* Sample()
{
  auto* s = new TslDistCstStat(L({Sample<TslDistCstStat::_DistStruc>()}));
  s->add(R('A', 1), "O3'", R('A', 2), "P", 1, 2);
  return s;
}
template <> inline TslFilePdbOutput* Sample()
{
  return new TslFilePdbOutput(Name("out.pdb"), true);
}
template <> inline TslFileBinaryOutput* Sample()
{
  return new TslFileBinaryOutput(Name("out.bin"), false);
}
template <> inline TslSocketBinaryOutput* Sample()
{
  // All three values move together: at variant 1 they are h1, 6007 and m1.
  return new TslSocketBinaryOutput(Name("h"), 6006 + gVariant, Name("m"));
}
template <> inline TslFileRnamlOutput* Sample()
{
  return new TslFileRnamlOutput(Name("out.xml"), true);
}
template <> inline TslFilePdbInput* Sample()
{
  // The suffix lands after the extension, so the %d stays intact: lib%d.pdb1 at variant 1.
  return new TslFilePdbInput(Name("lib%d.pdb"));
}
template <> inline TslFileBinaryInput* Sample()
{
  return new TslFileBinaryInput(Name("in.bin"));
}
template <> inline TslSocketBinaryInput* Sample()
{
  return new TslSocketBinaryInput(Name("h"), 6006 + gVariant, Name("m"));
}
template <> inline TslFileRnamlInput* Sample()
{
  return new TslFileRnamlInput(Name("in.xml"));
}
template <> inline TslExploreStat* Sample()
{
  return new TslExploreStat(G("g"), Sample<TslRmsdModelFilterStrategy>(),
                            Sample<TslFilePdbOutput>());
}
template <> inline TslExploreLVStat* Sample()
{
  // Two durations are given so that their sum differs from either one: 60 and 30 make 90 seconds
  // at variant 0. The vector and the pair are allocated here and handed over with the node.
  return new TslExploreLVStat(
      G("g"), Sample<TslRmsdModelFilterStrategy>(), Sample<TslSocketBinaryOutput>(),
      new std::vector<int>{60, 30 + gVariant}, new std::pair<int, int>(3, 10 + gVariant));
}
template <> inline TslLibraryExpr::_StripStruc* Sample()
{
  return new TslLibraryExpr::_StripStruc(L({R('A', 1), R(' ', 2)}));
}
template <> inline TslLibraryExpr::_ChangeIdStruc* Sample()
{
  // Adding the int gives an int, hence the cast back to char. Variant 1 gives C, and the result
  // stays a capital letter up to variant 24.
  return new TslLibraryExpr::_ChangeIdStruc('A', static_cast<char>('B' + gVariant));
}
template <> inline TslLibraryExpr* Sample()
{
  // T is written out because the element is a _StripStruc while the list holds _LibStruc;
  // deduction would give a list of the wrong type.
  auto* e =
      new TslLibraryExpr(Sample<TslFilePdbInput>(), Sample<TslClusteredModelSorterStrategy>(),
                         L<TslLibraryExpr::_LibStruc>({Sample<TslLibraryExpr::_StripStruc>()}));
  e->addChangeId('A', 'B');
  return e;
}
template <> inline TslSproutQueries::_ItemStruc* Sample()
{
  return new TslSproutQueries::_ItemStruc(Q(Id("x")), Count(10));
}
template <> inline TslSproutQueries* Sample()
{
  using Item = TslSproutQueries::_ItemStruc;
  // Places 1, 3 and 7 of the seven are filled and the rest are null, so code that walks the
  // queries meets both cases.
  return new TslSproutQueries(Sample<Item>(), nullptr, new Item(Q(Id("loop")), Percent(50)),
                              nullptr, nullptr, nullptr, new Item(Q(Id("gu")), Count(3)));
}
template <> inline TslSproutExpr* Sample()
{
  // The range is a text here, not two residue nodes, so the suffix joins its last number: A1-A201
  // at variant 1.
  return new TslSproutExpr(Name("A1-A20"), 2, Sample<TslSproutQueries>(), 5, 3, Name("mfold"));
}
template <> inline TslNewTagStat* Sample()
{
  return new TslNewTagStat(false, Name("tag"), L({Q(Id("a")), Sample<TslQueryStruc>()}));
}
template <> inline TslNoteStat* Sample()
{
  return new TslNoteStat(Name("a note"));
}
// Built without arguments, like the quit, reset, reset_db and version samples below, so gVariant
// cannot make two of them differ.
template <> inline TslNotesStat* Sample()
{
  return new TslNotesStat;
}
template <> inline TslPairStat::_PairStruc* Sample()
{
  return new TslPairStat::_PairStruc(R('A', 1), R('B', 1), Sample<TslQueryStruc>(), Percent(50));
}
template <> inline TslPairStat* Sample()
{
  auto* s = new TslPairStat(L({Sample<TslPairStat::_PairStruc>()}));
  s->add(R('A', 2), R('B', 2), Q(Id("cis")), Count(1));
  return s;
}
template <> inline TslQuitStat* Sample()
{
  return new TslQuitStat;
}
template <> inline TslRelationCstStat::_RelationStruc* Sample()
{
  return new TslRelationCstStat::_RelationStruc(R('A', 1), R('A', 10), Sample<TslQueryStruc>());
}
template <> inline TslRelationCstStat* Sample()
{
  // Both items go in through the list here, with no call to add().
  return new TslRelationCstStat(
      L({Sample<TslRelationCstStat::_RelationStruc>(),
         new TslRelationCstStat::_RelationStruc(R('A', 2), R('A', 9), Q(Id("pairing")))}));
}
template <> inline TslRemarkStat* Sample()
{
  return new TslRemarkStat(Name("a remark"));
}
template <> inline TslResetDBStat* Sample()
{
  return new TslResetDBStat;
}
template <> inline TslResetStat* Sample()
{
  return new TslResetStat;
}
template <> inline TslResidueStat::_ResidueStruc* Sample()
{
  return new TslResidueStat::_ResidueStruc(R('A', 2), R('A', 5), Sample<TslQueryStruc>(),
                                           Percent(33), true);
}
template <> inline TslResidueStat* Sample()
{
  auto* s = new TslResidueStat(L({Sample<TslResidueStat::_ResidueStruc>()}));
  // The second residue is null because LAST is optional in the statement's form; code that visits
  // an item must test it before use.
  s->add(R('A', 1), nullptr, Q(Id("anti")), Count(10));
  return s;
}
template <> inline TslRestoreStat* Sample()
{
  return new TslRestoreStat(Name("status.stz"), Sample<TslFileBinaryOutput>());
}
template <> inline TslSequenceStat* Sample()
{
  return new TslSequenceStat('r', R('A', 1), Name("GGCAUUCG"));
}
template <> inline TslSourceStat* Sample()
{
  return new TslSourceStat(Name("other.tsl"));
}
template <> inline TslTorsionCstStat::_TorsionStruc* Sample()
{
  // As with angles, only the first atom name takes the suffix, while all four residue numbers
  // shift.
  return new TslTorsionCstStat::_TorsionStruc(R('A', 1), Name("O3'"), R('A', 2), "P", R('A', 2),
                                              "O5'", R('A', 2), "C5'", -180, 180);
}
template <> inline TslTorsionCstStat* Sample()
{
  auto* s = new TslTorsionCstStat(L({Sample<TslTorsionCstStat::_TorsionStruc>()}));
  s->add(R('A', 3), "C1'", R('A', 3), "N9", R('A', 3), "C4", R('A', 3), "C5", 0, 45);
  return s;
}
template <> inline TslVersion* Sample()
{
  return new TslVersion;
}

// The node in one text: its display and its prettyDisplay at an indentation (the residue
// reference by its fields, the sprout item by its query and size).
template <class T> std::string Dump(const T& node)
{
  std::ostringstream os;
  if constexpr (std::is_same_v<T, TslResRefStruc>) {
    // The brackets keep a blank chain visible: residue 12 of chain A gives [A]12, and residue 7
    // without a chain gives [ ]7.
    os << '[' << node.chain << ']' << node.number;
  } else if constexpr (std::is_same_v<T, TslSproutQueries::_ItemStruc>) {
    // Query and size are both dereferenced, so an item must have both.
    node.query->display(os);
    node.size->display(os);
  } else if constexpr (std::is_same_v<T, TslFGRefStruc>) {
    node.display(os);
  } else {
    // Both printed forms go into the text, split by a bar, so a difference in either one shows
    // when two dumps are compared.
    node.display(os);
    os << '|';
    node.prettyDisplay(os, 3);
  }
  // What the printed forms leave out.
  if constexpr (std::is_same_v<T, TslSamplingSize>)
    os << "|count " << node.isCount();
  // The printed item drops the label that theo or T sets, so without this two items differing only
  // there would give the same text.
  if constexpr (std::is_same_v<T, TslResidueStat::_ResidueStruc>)
    os << "|single " << node.singleLabel;
  if constexpr (std::is_same_v<T, TslExploreLVStat>)
    os << "|total " << node.totalTime;
  return os.str();
}

} // namespace samples

#endif
