// The evaluator's visits of the model filter and sorter options.
#include "tesseleval/CEvalVisitor.h"

#include "tesselgen/ClusteredModelSorterStrategy.h"
#include "tesselgen/ModelFilterStrategy.h"

#include <limits>

// A filter or sorter that no statement took is replaced by the next one of its kind.
void CEvalVisitor::visit(TslClusteredModelSorterStrategy& node)
{
  AtomSet* atoms = MakeAtomSet(node.atomSet, node.hydrogen);
  delete Take(mSorter);
  // A distance alone ends the merging (down to one cluster at most); a count alone otherwise.
  if (node.distance >= 0)
    mSorter = new ClusteredModelSorterStrategy(1, node.distance, atoms);
  else
    mSorter =
        new ClusteredModelSorterStrategy(node.count, std::numeric_limits<float>::max(), atoms);
}

void CEvalVisitor::visit(TslRmsdModelFilterStrategy& node)
{
  AtomSet* atoms = MakeAtomSet(node.atomSet, node.hydrogen);
  delete Take(mFilter);
  mFilter = new RmsdModelFilterStrategy(node.cutoff, node.align, atoms);
}

void CEvalVisitor::DeleteStrategies()
{
  delete Take(mFilter);
  delete Take(mSorter);
}
