// The evaluator's visits of the systematic search and its restart: explore and restore.
#include "tesseleval/CEvalVisitor.h"

#include "tesseleval/OutputObject.h"
#include "tesseleval/SearchReport.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/ModelFilterStrategy.h"
#include "tesselscript/TslStatements.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"

#include <iostream>
#include <memory>

namespace {

// What one run of a search holds; the filter and the output go with it on every path, errors
// included. The status manager keeps the addresses of filter and count.
struct SearchRun {
  SearchRun() = default;
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;
  ~SearchRun() { delete filter; }

  CFragGen* root = nullptr;
  ModelFilterStrategy* filter = nullptr;
  std::unique_ptr<OutputObject> output;
  unsigned int count = 0;
  unsigned int generated = 0;
  ResidueSet residues;
};

// Steps the root until it is exhausted: every structure the filter accepts is counted, shown,
// written with the next number and marked.
void Search(SearchRun& run, const std::vector<std::string>& remarks)
{
  while (run.root->Next()) {
    if (run.filter) {
      if (!run.filter->InsertResidues(run.residues))
        continue;
      run.filter->Accepted();
    }
    ShowSearchProgress(run.count);
    ++run.count;
    if (run.output) {
      Model model = MakeModel(run.residues);
      run.output->write(run.root, &remarks, model, static_cast<int>(run.count));
    }
    ++run.generated;
    ShowSearchMark();
  }
}

// The search with its end lines (ending after the generated count), or the lines of an
// interrupt; then the reports. An interrupted search keeps its last checkpoint.
void SearchAndReport(SearchRun& run, CStatusMgr& status, const std::vector<std::string>& remarks,
                     const char* ending)
{
  try {
    Search(run, remarks);
    gOut->setLevel(2) << std::endl;
    ShowExploredCount(run.count, 3);
    ShowGeneratedCount(run.generated, ending);
    status.RemoveStatusFile();
  } catch (CInterruptException&) {
    gOut->setLevel(2) << std::endl << std::endl;
    ShowExploredCount(run.count, 1);
    gOut->setLevel(2) << "The search was stop with an interrupt signal..." << std::endl;
  }
  ReportSystematicSearch(*run.root, std::cout);
  FinishSearchOutput(run.output.get(), run.generated);
}

} // namespace

void CEvalVisitor::visit(TslExploreStat& node)
{
  SearchRun run;
  node.generator->accept(*this);
  run.root = mFGResult;
  if (node.filter) {
    node.filter->accept(*this);
    run.filter = Take(mFilter);
  }
  if (node.output) {
    node.output->accept(*this);
    run.output.reset(Take(mOutput));
  }
  PrepareSearchTree(*run.root, mPendingCsts);
  CStatusMgr status(run.root, &mResHolder, &run.filter, &run.count);
  run.residues = run.root->GetResidues();
  if (run.filter)
    run.filter->Prepare(run.residues);
  CheckSearchTree(*run.root);
  gOut->setLevel(2) << "Starting exploration on " << run.root->GetName() << std::endl << std::endl;
  run.root->Reset();
  SearchAndReport(run, status, mRemarks, "Search complete.");
}

void CEvalVisitor::visit(TslRestoreStat& node)
{
  SearchRun run;
  if (node.output) {
    node.output->accept(*this);
    run.output.reset(Take(mOutput));
  }
  ResetEvaluator();
  CStatusMgr status(nullptr, &mResHolder, &run.filter, &run.count);
  status.Restore(node.fileName.c_str());
  run.root = status.GetRoot();
  // The table owns the restored tree from here on, so that nothing is lost when the check
  // below fails.
  for (CFragGen* g : run.root->GetAllFGs())
    mFGTable->Append(g);
  CheckSearchTree(*run.root);
  run.count = status.GetRestoredCount();
  if (run.output)
    run.output->Resume(run.count);
  // Coordinates read back exactly need no placing; an older file's are placed again.
  if (!status.IsPlacedExactly())
    run.root->Reposition();
  run.residues = run.root->GetResidues();
  if (run.filter)
    run.filter->Prepare(run.residues);
  gOut->setLevel(2) << "Restarting exploration on " << run.root->GetName() << std::endl;
  ShowReplayedMarks(run.count);
  SearchAndReport(run, status, mRemarks, "The search was complete.");
}
