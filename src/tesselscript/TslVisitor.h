// TslVisitor: the double dispatch from every syntax-tree node to the evaluator.
#ifndef TESSEL_TSLVISITOR_H
#define TESSEL_TSLVISITOR_H

#include "tesselscript/TslConstraints.h"
#include "tesselscript/TslFGExp.h"
#include "tesselscript/TslModes.h"
#include "tesselscript/TslPStruct.h"
#include "tesselscript/TslQuery.h"
#include "tesselscript/TslStatements.h"

// The visit operations in slot order: row k is visit k, counted from 1 (a listing that counts
// from 2 names the same visits in the same order). This table is the one place that orders
// them: TslVisitor declares one pure visit per row, and accept on each node class calls the
// row of that class.
#define TSL_VISIT_TABLE(X)                                                                         \
  X(1, TslFGRefStruc)                                                                              \
  X(2, TslResRefStruc)                                                                             \
  X(3, TslQTrueFunc)                                                                               \
  X(4, TslQIdentFunc)                                                                              \
  X(5, TslQNotFunc)                                                                                \
  X(6, TslQFaceFunc)                                                                               \
  X(7, TslQAndFunc)                                                                                \
  X(8, TslQOrFunc)                                                                                 \
  X(9, TslQueryStruc)                                                                              \
  X(10, TslAddPdbStat::_FileStruc)                                                                 \
  X(11, TslAddPdbStat)                                                                             \
  X(12, TslAdjacencyCstStat)                                                                       \
  X(13, TslAngleCstStat::_AngleStruc)                                                              \
  X(14, TslAngleCstStat)                                                                           \
  X(15, TslAssignStat)                                                                             \
  X(16, TslBacktrackExpr::_FGStruc)                                                                \
  X(17, TslBacktrackExpr::_BTStruc)                                                                \
  X(18, TslBacktrackExpr::_PlaceStruc)                                                             \
  X(19, TslBacktrackExpr)                                                                          \
  X(20, TslCacheExpr)                                                                              \
  X(21, TslClashCstStat)                                                                           \
  X(22, TslClusteredModelSorterStrategy)                                                           \
  X(23, TslConnectStat::_ConnectStruc)                                                             \
  X(24, TslConnectStat)                                                                            \
  X(25, TslCycleCstStat::_CycleStruc)                                                              \
  X(26, TslCycleCstStat)                                                                           \
  X(27, TslDisplayFGStat)                                                                          \
  X(28, TslDistCstStat::_DistStruc)                                                                \
  X(29, TslDistCstStat)                                                                            \
  X(30, TslFilePdbOutput)                                                                          \
  X(31, TslFileBinaryOutput)                                                                       \
  X(32, TslSocketBinaryOutput)                                                                     \
  X(33, TslFileRnamlOutput)                                                                        \
  X(34, TslFilePdbInput)                                                                           \
  X(35, TslFileBinaryInput)                                                                        \
  X(36, TslSocketBinaryInput)                                                                      \
  X(37, TslFileRnamlInput)                                                                         \
  X(38, TslExploreStat)                                                                            \
  X(39, TslExploreLVStat)                                                                          \
  X(40, TslLibraryExpr::_StripStruc)                                                               \
  X(41, TslLibraryExpr::_ChangeIdStruc)                                                            \
  X(42, TslLibraryExpr)                                                                            \
  X(43, TslSproutExpr)                                                                             \
  X(44, TslSproutQueries)                                                                          \
  X(45, TslNewTagStat)                                                                             \
  X(46, TslNoteStat)                                                                               \
  X(47, TslNotesStat)                                                                              \
  X(48, TslPairStat::_PairStruc)                                                                   \
  X(49, TslPairStat)                                                                               \
  X(50, TslQuitStat)                                                                               \
  X(51, TslRelationCstStat::_RelationStruc)                                                        \
  X(52, TslRelationCstStat)                                                                        \
  X(53, TslRemarkStat)                                                                             \
  X(54, TslResetDBStat)                                                                            \
  X(55, TslResetStat)                                                                              \
  X(56, TslResidueStat::_ResidueStruc)                                                             \
  X(57, TslResidueStat)                                                                            \
  X(58, TslRestoreStat)                                                                            \
  X(59, TslRmsdModelFilterStrategy)                                                                \
  X(60, TslSamplingSize)                                                                           \
  X(61, TslSequenceStat)                                                                           \
  X(62, TslSourceStat)                                                                             \
  X(63, TslTorsionCstStat::_TorsionStruc)                                                          \
  X(64, TslTorsionCstStat)                                                                         \
  X(65, TslVersion)

// Number of visit operations.
constexpr int kTslVisitCount = 65;

// Turns the row list above into one overloaded interface that evaluators of the syntax tree
// implement. A call to visit is settled in two steps: the compiler picks the overload from the
// static type of the argument, then the virtual call picks the visitor that runs it. A node's
// accept passes itself as its own class, which is how a call on a general node ends in the row for
// its exact kind. The same rows also fill an array of numbers that is checked while compiling, so
// a list whose numbering has slipped stops the build before any visitor can run.
class TslVisitor {
public:
  // Spelled out because the copy constructor declared below counts as a user-declared constructor,
  // which takes away the implicit default one that derived visitors need.
  TslVisitor() = default;
  // Runs only for the base part of a derived visitor, since a class with pure functions has no
  // objects of its own. Declaring it also means there is no implicit move, so moving a derived
  // visitor copies this part.
  TslVisitor(const TslVisitor&) = default;
  // Virtual, so that deleting a concrete visitor through a TslVisitor pointer runs the derived
  // destructor first and releases what the derived class holds.
  virtual ~TslVisitor() = default;
  // A visitor holds nothing the base could copy.
  virtual TslVisitor& operator=(const TslVisitor&) { return *this; }

// The slot number is dropped here and only the class name is used, so the functions differ by
// parameter type alone. Row 10 becomes visit(TslAddPdbStat::_FileStruc&) and row 11
// visit(TslAddPdbStat&). The semicolon belongs to the macro because the table puts nothing between
// its rows. Nested names such as these need the enclosing class to be complete, so the statement
// headers are included rather than forward declared.
#define TSL_DECLARE_VISIT(slot, Node) virtual void visit(Node& node) = 0;
  // A class stays abstract until it overrides the overload of each row, so a new row breaks the
  // build of concrete visitors that lack it. A derived class that declares some visit overloads
  // hides the others from calls made on its own type; calls through a TslVisitor reference still
  // see them all.
  TSL_VISIT_TABLE(TSL_DECLARE_VISIT)
#undef TSL_DECLARE_VISIT
};

namespace tsl_detail {
// The rows must number 1, 2, ... without gaps, so that a row's number is its position.
constexpr int kVisitRows[] = {
#define TSL_VISIT_ROW(slot, Node) slot,
    TSL_VISIT_TABLE(TSL_VISIT_ROW)
#undef TSL_VISIT_ROW
};
// Compares each stored number with its index plus one. If the numbers 7 and 8 changed places,
// kVisitRows[6] would hold 8 where 7 is expected and the result would be false. Only the numbers
// are compared: exchanging two class names while the numbers stay put goes unnoticed here.
constexpr bool visitRowsInOrder()
{
  // The bound is the declared count, not the length of the array. With 64 correctly numbered rows,
  // k = 64 would read past the end, which is not allowed in a constant expression, so the build
  // still stops, though with the compiler's own error instead of the message below.
  for (int k = 0; k < kTslVisitCount; ++k)
    if (kVisitRows[k] != k + 1)
      return false;
  // Catches surplus rows, which the loop never reaches: with 66 rows the first 65 pass, then 66 ==
  // 65 gives false.
  return sizeof(kVisitRows) / sizeof(kVisitRows[0]) == kTslVisitCount;
}
// Evaluated during compilation wherever the header is included, at no cost when the program runs.
// To add a node class, give its row the next number and raise kTslVisitCount with it. The 65 in
// the message is plain text and does not follow the constant.
static_assert(visitRowsInOrder(), "TSL_VISIT_TABLE rows must be numbered 1.."
                                  "65 in order");
} // namespace tsl_detail

#endif
