// Double dispatch: accept on each node class calls exactly the visit of that class, with it.
#include "TslSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace samples;

namespace {
// Records every visit it receives: the slot, the class named in the visit table, the node.
class RecordingVisitor : public TslVisitor {
public:
  struct Call {
    int slot;
    std::string node;
    const void* address;
  };
  std::vector<Call> calls;

// #Node turns the class name into text exactly as the table spells it, so the names in kRows must
// use the same spelling, such as TslAddPdbStat::_FileStruc.
#define TSL_RECORD_VISIT(slot, Node)                                                               \
  void visit(Node& node) override                                                                  \
  {                                                                                                \
    calls.push_back({slot, #Node, &node});                                                         \
  }
  // Expands to one override per table entry, so the recorder follows the table without edits;
  // override makes the compiler reject an entry for which the base visitor has no visit.
  TSL_VISIT_TABLE(TSL_RECORD_VISIT)
#undef TSL_RECORD_VISIT
};

// The function returns its results through the parameters: the visits recorded by the visitor and
// the address of the node that accepted it.
struct Row {
  const char* node;
  void (*acceptOnce)(RecordingVisitor&, const void*&);
};

// Makes the sample of T, accepts the visitor on it and reports its address.
template <class T> void AcceptOnce(RecordingVisitor& visitor, const void*& address)
{
  std::unique_ptr<T> node(Sample<T>());
  // The node is freed when the function returns, while the address stays with the caller, who may
  // compare it with the recorded one but must not read through it.
  address = node.get();
  node->accept(visitor);
}

// Statements and the other polymorphic nodes dispatch through their base too.
template <class Base, class T>
void AcceptThroughBase(RecordingVisitor& visitor, const void*& address)
{
  // From here on the node is known only as Base, so reaching the visit of T depends on accept
  // being virtual, and freeing it on a virtual destructor in Base.
  std::unique_ptr<Base> node(Sample<T>());
  // Cast back to T before the address is stored: a Base part can lie at another address than the
  // whole object, and the visitor records the address of the T it is given.
  address = static_cast<T*>(node.get());
  node->accept(visitor);
}

using BT = TslBacktrackExpr;
using Lib = TslLibraryExpr;

// Classes with a polymorphic base go through that base, the others straight through their own
// accept. A class added to the visit table needs a row here too, since the test compares the
// number of slots reached with kTslVisitCount; a second row for the same class would fail on the
// repeated slot.
const Row kRows[] = {
    {"TslFGRefStruc", AcceptOnce<TslFGRefStruc>},
    {"TslResRefStruc", AcceptOnce<TslResRefStruc>},
    {"TslQTrueFunc", AcceptThroughBase<TslQFunc, TslQTrueFunc>},
    {"TslQIdentFunc", AcceptThroughBase<TslQFunc, TslQIdentFunc>},
    {"TslQNotFunc", AcceptThroughBase<TslQFunc, TslQNotFunc>},
    {"TslQFaceFunc", AcceptThroughBase<TslQFunc, TslQFaceFunc>},
    {"TslQAndFunc", AcceptThroughBase<TslQFunc, TslQAndFunc>},
    {"TslQOrFunc", AcceptThroughBase<TslQFunc, TslQOrFunc>},
    {"TslQueryStruc", AcceptOnce<TslQueryStruc>},
    {"TslAddPdbStat::_FileStruc", AcceptOnce<TslAddPdbStat::_FileStruc>},
    {"TslAddPdbStat", AcceptThroughBase<TslPStruct, TslAddPdbStat>},
    {"TslAdjacencyCstStat", AcceptThroughBase<TslPStruct, TslAdjacencyCstStat>},
    {"TslAngleCstStat::_AngleStruc", AcceptOnce<TslAngleCstStat::_AngleStruc>},
    {"TslAngleCstStat", AcceptThroughBase<TslPStruct, TslAngleCstStat>},
    {"TslAssignStat", AcceptThroughBase<TslPStruct, TslAssignStat>},
    {"TslBacktrackExpr::_FGStruc", AcceptThroughBase<BT::_GenBTStruc, BT::_FGStruc>},
    {"TslBacktrackExpr::_BTStruc", AcceptThroughBase<BT::_GenBTStruc, BT::_BTStruc>},
    {"TslBacktrackExpr::_PlaceStruc", AcceptThroughBase<BT::_GenBTStruc, BT::_PlaceStruc>},
    {"TslBacktrackExpr", AcceptThroughBase<TslFGExp, TslBacktrackExpr>},
    {"TslCacheExpr", AcceptThroughBase<TslFGExp, TslCacheExpr>},
    {"TslClashCstStat", AcceptThroughBase<TslPStruct, TslClashCstStat>},
    {"TslClusteredModelSorterStrategy",
     AcceptThroughBase<TslModelSorterStrategy, TslClusteredModelSorterStrategy>},
    {"TslConnectStat::_ConnectStruc", AcceptOnce<TslConnectStat::_ConnectStruc>},
    {"TslConnectStat", AcceptThroughBase<TslPStruct, TslConnectStat>},
    {"TslCycleCstStat::_CycleStruc", AcceptOnce<TslCycleCstStat::_CycleStruc>},
    {"TslCycleCstStat", AcceptThroughBase<TslPStruct, TslCycleCstStat>},
    {"TslDisplayFGStat", AcceptThroughBase<TslPStruct, TslDisplayFGStat>},
    {"TslDistCstStat::_DistStruc", AcceptOnce<TslDistCstStat::_DistStruc>},
    {"TslDistCstStat", AcceptThroughBase<TslPStruct, TslDistCstStat>},
    {"TslFilePdbOutput", AcceptThroughBase<TslOutputMode, TslFilePdbOutput>},
    {"TslFileBinaryOutput", AcceptThroughBase<TslOutputMode, TslFileBinaryOutput>},
    {"TslSocketBinaryOutput", AcceptThroughBase<TslOutputMode, TslSocketBinaryOutput>},
    {"TslFileRnamlOutput", AcceptThroughBase<TslOutputMode, TslFileRnamlOutput>},
    {"TslFilePdbInput", AcceptThroughBase<TslInputMode, TslFilePdbInput>},
    {"TslFileBinaryInput", AcceptThroughBase<TslInputMode, TslFileBinaryInput>},
    {"TslSocketBinaryInput", AcceptThroughBase<TslInputMode, TslSocketBinaryInput>},
    {"TslFileRnamlInput", AcceptThroughBase<TslInputMode, TslFileRnamlInput>},
    {"TslExploreStat", AcceptThroughBase<TslPStruct, TslExploreStat>},
    {"TslExploreLVStat", AcceptThroughBase<TslPStruct, TslExploreLVStat>},
    {"TslLibraryExpr::_StripStruc", AcceptThroughBase<Lib::_LibStruc, Lib::_StripStruc>},
    {"TslLibraryExpr::_ChangeIdStruc", AcceptThroughBase<Lib::_LibStruc, Lib::_ChangeIdStruc>},
    {"TslLibraryExpr", AcceptThroughBase<TslFGExp, TslLibraryExpr>},
    {"TslSproutExpr", AcceptThroughBase<TslFGExp, TslSproutExpr>},
    {"TslSproutQueries", AcceptOnce<TslSproutQueries>},
    {"TslNewTagStat", AcceptThroughBase<TslPStruct, TslNewTagStat>},
    {"TslNoteStat", AcceptThroughBase<TslPStruct, TslNoteStat>},
    {"TslNotesStat", AcceptThroughBase<TslPStruct, TslNotesStat>},
    {"TslPairStat::_PairStruc", AcceptOnce<TslPairStat::_PairStruc>},
    {"TslPairStat", AcceptThroughBase<TslPStruct, TslPairStat>},
    {"TslQuitStat", AcceptThroughBase<TslPStruct, TslQuitStat>},
    {"TslRelationCstStat::_RelationStruc", AcceptOnce<TslRelationCstStat::_RelationStruc>},
    {"TslRelationCstStat", AcceptThroughBase<TslPStruct, TslRelationCstStat>},
    {"TslRemarkStat", AcceptThroughBase<TslPStruct, TslRemarkStat>},
    {"TslResetDBStat", AcceptThroughBase<TslPStruct, TslResetDBStat>},
    {"TslResetStat", AcceptThroughBase<TslPStruct, TslResetStat>},
    {"TslResidueStat::_ResidueStruc", AcceptOnce<TslResidueStat::_ResidueStruc>},
    {"TslResidueStat", AcceptThroughBase<TslPStruct, TslResidueStat>},
    {"TslRestoreStat", AcceptThroughBase<TslPStruct, TslRestoreStat>},
    {"TslRmsdModelFilterStrategy",
     AcceptThroughBase<TslModelFilterStrategy, TslRmsdModelFilterStrategy>},
    {"TslSamplingSize", AcceptOnce<TslSamplingSize>},
    {"TslSequenceStat", AcceptThroughBase<TslPStruct, TslSequenceStat>},
    {"TslSourceStat", AcceptThroughBase<TslPStruct, TslSourceStat>},
    {"TslTorsionCstStat::_TorsionStruc", AcceptOnce<TslTorsionCstStat::_TorsionStruc>},
    {"TslTorsionCstStat", AcceptThroughBase<TslPStruct, TslTorsionCstStat>},
    {"TslVersion", AcceptThroughBase<TslPStruct, TslVersion>},
};
} // namespace

TEST(TslVisitor, AcceptCallsExactlyTheVisitOfItsClass)
{
  std::set<int> slots;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.node);
    // A new recorder for each row, so the number of calls belongs to this one accept.
    RecordingVisitor visitor;
    const void* address = nullptr;
    row.acceptOnce(visitor, address);
    // Exactly one call also means that accept does not walk into children; a visitor that wants
    // them has to go there itself. A failure ends the whole test, because the next lines read
    // calls[0].
    ASSERT_EQ(visitor.calls.size(), 1u) << "accept visits children or nothing";
    EXPECT_EQ(visitor.calls[0].node, row.node);
    EXPECT_EQ(visitor.calls[0].address, address) << "the visit gets another object";
    // insert reports false when the slot is already in the set, so two classes sharing a slot
    // number fail at the second one.
    EXPECT_TRUE(slots.insert(visitor.calls[0].slot).second) << "slot visited twice";
  }
  // One node of every class: the rows reach every visit once.
  EXPECT_EQ(slots.size(), static_cast<size_t>(kTslVisitCount));
  // The set is ordered, so these are the smallest and the largest slot. With kTslVisitCount
  // distinct slots lying between 1 and kTslVisitCount there can be no gap in the numbering, which
  // the size check alone would not show.
  EXPECT_EQ(*slots.begin(), 1);
  EXPECT_EQ(*slots.rbegin(), kTslVisitCount);
}
