// CEvalVisitor: the evaluator of the modelling script and the state that statements build up.
#ifndef TESSEL_CEVALVISITOR_H
#define TESSEL_CEVALVISITOR_H

#include "tesseldb/CDatabase.h"
#include "tesseldb/CSetCache.h"
#include "tesselgen/CConstraint.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CResHolder.h"
#include "tesselscript/CEvalException.h"
#include "tesselscript/TslVisitor.h"

#include "molbase/CResIdSet.h"

#include <memory>
#include <string>
#include <vector>

class AtomSet;
class CBacktrackFG;
class CQuery;
class CQueryFunc;
class InputObject;
class ModelFilterStrategy;
class ModelSorterStrategy;
class OutputObject;

// Turns each statement into database queries, generators, constraints, filters and output
// objects. The shells call accept on each statement node with the evaluator, which lands in
// one visit below. The visits of a statement family live in a source file of their own
// (CEvalVisitor<Family>.cpp); this class's own file holds construction, the simple statements
// (note, notes, remark, version, quit, source, reset, reset_db, display_fg, new_tag, add_pdb).
//
// A sub-structure visit (a residue or generator reference, a query, a sampling size, a mode, a
// filter, a sorter) leaves its result in one of the result members, which the enclosing visit
// reads right after. The state is public so that every statement's visits and their tests
// reach it the same way.
class CEvalVisitor : public TslVisitor {
public:
  // Makes an empty database and set cache; in local mode (gLocalDatabase) loads the database
  // file and then the cache file. A failing load throws its CException.
  CEvalVisitor();
  CEvalVisitor(const CEvalVisitor&) = delete;
  CEvalVisitor& operator=(const CEvalVisitor&) = delete;
  ~CEvalVisitor() override;

#define CEVAL_DECLARE_VISIT(slot, Node) void visit(Node& node) override;
  TSL_VISIT_TABLE(CEVAL_DECLARE_VISIT)
#undef CEVAL_DECLARE_VISIT

  // reset_db: removes the database file, makes a new empty database and empties the set
  // cache and its file.
  void ResetDatabase();
  // reset: empties the residue holder, the generator table, the pending constraints, the
  // remarks, what the sprout route made and a filter or sorter that no statement took. The
  // database, the cache, the modes and the sampling size stay.
  void ResetEvaluator();
  // remark: keeps a copy of the text for the header of every model written.
  void AddRemark(const char* text);

  // Hands over what a result member holds and clears it, so that each object has one owner.
  // Every statement takes mOutput, mInput, mFilter and mSorter this way.
  template <class T> static T* Take(T*& member)
  {
    T* taken = member;
    member = nullptr;
    return taken;
  }

  // Nested source statements beyond this depth are refused (a script that sources itself
  // would otherwise exhaust the stack and the file descriptors).
  static constexpr int kMaxSourceDepth = 64;

  std::unique_ptr<CDatabase> mDatabase;
  std::unique_ptr<CSetCache> mCache;
  CResHolder mResHolder;
  // Owns the named generators; reset replaces it by an empty table.
  std::unique_ptr<CFragGenTable> mFGTable;
  // Texts of the remark statements, in order.
  std::vector<std::string> mRemarks;
  // What the sprout route made, kept until the next sprout, reset or the end.
  std::vector<std::unique_ptr<TslPStruct>> mSproutStatements;
  std::vector<std::unique_ptr<TslFGExp>> mSproutExpressions;

  // Results of the last sub-structure visits (not owned unless said).
  CFragGen* mFGResult = nullptr;
  Model::model_iterator mResResult;
  CQueryFunc* mQFuncResult = nullptr;
  // Made by the query visit; the statement that takes it deletes it.
  CQuery* mQueryResult = nullptr;
  CConstraint* mCstResult = nullptr;
  CBacktrackFG* mBacktrack = nullptr;
  bool mBTRefAdded = false;
  // Valid during a library expression only.
  std::vector<std::string>* mChangeIdResult = nullptr;
  CResIdSet* mStripResult = nullptr;
  // The objects of the last mode, filter and sorter visits; owned by the evaluator until a
  // statement takes them (Take), deleted at the end when still here.
  OutputObject* mOutput = nullptr;
  InputObject* mInput = nullptr;
  ModelFilterStrategy* mFilter = nullptr;
  ModelSorterStrategy* mSorter = nullptr;

  // Owns the constraints stated and not yet taken by a generator tree.
  PendingConstraints mPendingCsts;
  // The last sampling size: a count (fraction 1.0), or 0 and a fraction of the label set.
  unsigned int mSamplingCount = 0;
  float mSamplingFraction = 1.0f;
  // The name being assigned, during an assignment only.
  const char* mAssignName = nullptr;

private:
  // Visits each item of a list statement and appends its constraint to mPendingCsts.
  template <class Items> void AddItemConstraints(Items& items);
  void DeletePendingConstraints();
  // Delete what mOutput and mInput, and mFilter and mSorter, still hold (each defined with the
  // visits that make those objects).
  void DeleteModes();
  void DeleteStrategies();
  int mSourceDepth = 0;
  // Databases that reset_db replaced: generators made before it still share their labels,
  // so they are deleted only once the generators are gone (reset, or the end).
  std::vector<std::unique_ptr<CDatabase>> mRetiredDatabases;
};

// Thrown by the visits of the statements that this build does not carry out yet:
// CEvalException "<what> is not available in this version of tessel.".
[[noreturn]] void ThrowNotAvailable(const char* what);

// The atoms of the script's atom-set codes: 0 all, 1 base, 2 backbone (each real atoms only, no
// lone pairs or pseudo-atoms), any other the pseudo-atom representation (C1', PSY, PSZ);
// hydrogen code 5 leaves the hydrogens out. A new set, owned by the caller.
AtomSet* MakeAtomSet(int atomSet, int hydrogen);

// The number of labels that a sampling size keeps of a set of n: the count when it is not 0,
// else the smallest integer not below n * fraction (0 for a fraction of 0 or less).
unsigned int SampledLabelCount(std::size_t n, unsigned int count, float fraction);

// The text of a generator name for a residue: its chain character and number ("%c%d").
std::string ResidueName(char chain, int number);

#endif
