// The cache generator: a model filter between a subordinate generator and its user, replaying
// the accepted structures once the subordinate is exhausted.
#ifndef TESSEL_CCACHEFG_H
#define TESSEL_CCACHEFG_H

#include "tesselgen/CFragGen.h"
#include "tesselgen/ModelFilterStrategy.h"

#include <memory>
#include <vector>

// A first systematic pass draws from the subordinate and lets through only the structures the
// filter accepts (the filter caches a model of each). Once the subordinate is exhausted the
// generator is complete: every later pass replays the cached models by copying their
// coordinates onto the residues, with the node count recorded for each, without running the
// subordinate or computing any RMSD. The subordinate is referred to, not owned.
class CCacheFG : public CFragGen {
public:
  // No subordinate, and a filter of its own: bound 0, no superposition, default atom set.
  CCacheFG();
  explicit CCacheFG(const char* name);
  // Takes the filter.
  CCacheFG(const char* name, CFragGen* sub, ModelFilterStrategy* filter);
  // The filter is cloned; the subordinate shared.
  CCacheFG(const CCacheFG& other);
  CCacheFG& operator=(const CCacheFG& other);
  ~CCacheFG() override;

  std::vector<CFragGen*> GetAllFGs() override;
  // The subordinate's sets (empty without one).
  ResidueSet GetResidues() const override;
  ResidueSet GetNeededResidues() const override;
  ResidueSet GetPlacedResidues() const override;
  // Passed on to the subordinate: the cache generator holds no constraint of its own.
  bool AcceptConstraint(CConstraint* c) override;
  void DistributeConstraints(PendingConstraints& pending) override;
  // Once: the subordinate's Init, ready, the subordinate's residues recorded and handed to the
  // filter's Prepare (CLibException below three atoms).
  void Init() override;
  // Resets the subordinate; node count 0 and index -1. A complete generator stays complete, so
  // the next pass replays the cache from its first model; an unfinished pass is forgotten
  // (the filter's cache and the node counts emptied), so the next one starts afresh.
  void Reset() override;
  bool Next() override;
  // The subordinate's RandomNext, unfiltered.
  bool RandomNext() override;
  // The subordinate's Reposition until the generator is complete; nothing after.
  void Reposition() override;
  double GetStructureBound() const override;
  // Always true.
  bool IsClosed() const override;
  // The subordinate's verdict when it is closed; otherwise a warning on gOut and false.
  bool IsConsistent() const override;
  void Report(std::ostream& os) const override;
  void ReportConstraints(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  // Tag 'C', the base record, the filter record, the node counts, the index, the subordinate's
  // whole record and the complete flag.
  void Write(oBinstream& os) const override;
  // Reads the record after its tag; the subordinate is made anew (owned by no one, as the
  // generator factory's subordinates are). A record without a filter, or whose counts and
  // index do not fit its cache, throws CLibException.
  void Read(iBinstream& is, CResHolder& holder) override;

  CFragGen* GetSubFG() const { return mSubFG; }
  const ModelFilterStrategy& GetFilter() const { return *mFilter; }
  // The models replayed once complete; a checkpoint puts back their exact coordinates.
  ModelCache& GetCachedModels() { return mFilter->GetCache(); }
  bool IsComplete() const { return mComplete; }
  int GetIndex() const { return mIndex; }
  const std::vector<int>& GetNodeCounts() const { return mNodeCounts; }

private:
  // The copy's own filter cache when the source replays, else none.
  void TakeReplay(const CCacheFG& other);

  std::unique_ptr<ModelFilterStrategy> mFilter;
  const ModelCache* mReplay = nullptr;
  std::vector<int> mNodeCounts;
  int mIndex = -1;
  CFragGen* mSubFG = nullptr;
  ResidueSet mPlaced;
  bool mComplete = false;
};

#endif
