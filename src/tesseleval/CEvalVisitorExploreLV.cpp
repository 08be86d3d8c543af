// The evaluator's visits of the multi-process probabilistic search, exploreLV.
#include "tesseleval/CEvalVisitor.h"

#include "tesseldb/CEvalGlobals.h"
#include "tesseleval/OutputObject.h"
#include "tesseleval/ProbabilisticSearch.h"
#include "tesseleval/SearchReport.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/ModelFilterStrategy.h"

#include "molbase/Messagestream.h"

#include <algorithm>

void CEvalVisitor::visit(TslExploreLVStat& node)
{
  // Negative durations would make the search run without the limit it was given.
  if (node.totalTime < 0)
    throw CEvalException("Invalid time limit of ")
        << node.totalTime << " seconds: a search needs a limit of 0 seconds or more.";
  node.generator->accept(*this);
  ProbabilisticRun run;
  run.root = mFGResult;
  std::unique_ptr<ModelFilterStrategy> filter;
  if (node.filter) {
    node.filter->accept(*this);
    filter.reset(Take(mFilter));
  }
  // Kept for the rest of the run.
  if (node.backtrackSize) {
    gMaxBacktrackLevels = node.backtrackSize->first;
    gMaxRetries = node.backtrackSize->second;
  }
  run.jobs = std::max(gJobCount, 1);

  PrepareSearchTree(*run.root, mPendingCsts);

  // The models are counted by the search itself; this search never writes a status file.
  unsigned int count = 0;
  ModelFilterStrategy* filterRef = filter.get();
  gAutosave = false;
  CStatusMgr status(run.root, &mResHolder, &filterRef, &count);

  run.residues = run.root->GetResidues();
  if (filter) {
    Model model = MakeModel(run.residues);
    filter->Prepare(model);
  }
  CheckSearchTree(*run.root);
  gOut->setLevel(3) << "Starting probabilistic search on " << run.root->GetName() << std::endl
                    << std::endl;

  run.filter = filter.get();
  run.remarks = &mRemarks;
  run.timeLimit = node.totalTime;
  std::unique_ptr<OutputObject> output;
  RunProbabilisticSearch(run, [&] {
    if (node.output) {
      node.output->accept(*this);
      output.reset(Take(mOutput));
      run.output = output.get();
    }
  });
  FinishSearchOutput(output.get(), run.written);
}
