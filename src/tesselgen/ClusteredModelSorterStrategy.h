// The clustered model sorter: complete-linkage RMSD clustering of the models, delivered by a
// round robin over the clusters, and the cluster tree it builds.
#ifndef TESSEL_CLUSTEREDMODELSORTERSTRATEGY_H
#define TESSEL_CLUSTEREDMODELSORTERSTRATEGY_H

#include "tesselgen/ModelFilterStrategy.h"
#include "tesselgen/ModelSorterStrategy.h"

#include "molbase/SymmetricalMatrix.h"

#include <memory>
#include <ostream>
#include <set>
#include <vector>

class ClusteredModelSorterStrategy;

// A node of the cluster tree: a leaf holds one model position, an inner node the union of its
// two children, merged at the node's height. Owns its children.
class ClusterNode {
public:
  ClusterNode(float height, int member, const ClusteredModelSorterStrategy* owner);
  // Throws CLibException "Invalid node cluster specification." for a missing child, and
  // "<left> and <right> cannot be merged because their intersection is not empty." for
  // children that share a member.
  ClusterNode(float height, std::unique_ptr<ClusterNode> left, std::unique_ptr<ClusterNode> right,
              const ClusteredModelSorterStrategy* owner);
  ClusterNode(const ClusterNode& other);
  ClusterNode& operator=(const ClusterNode& other);
  ~ClusterNode() = default;

  // Complete linkage: the largest model distance between a member of each node, 0 at least.
  float Distance(const ClusterNode& other) const;

  float GetHeight() const { return mHeight; }
  const std::set<int>& GetMembers() const { return mMembers; }
  const ClusterNode* GetLeft() const { return mLeft.get(); }
  const ClusterNode* GetRight() const { return mRight.get(); }

private:
  float mHeight;
  std::set<int> mMembers;
  std::unique_ptr<ClusterNode> mLeft;
  std::unique_ptr<ClusterNode> mRight;
  const ClusteredModelSorterStrategy* mOwner;
};

// "Cluster[" then every member followed by ",", then "]".
std::ostream& operator<<(std::ostream& os, const ClusterNode& node);

// Sort clusters the models by complete linkage of their RMSD after superposition, merging the
// two closest clusters until the partition target is reached or the closest two lie farther
// apart than the bound; Next then takes the clusters in turn (round robin), RandomNext a random
// member of each cluster in turn. The models must stay alive, and are compared with their
// coordinates at the time of Sort.
class ClusteredModelSorterStrategy : public ModelSorterStrategy {
public:
  static constexpr int kType = 1;
  using Cluster = std::vector<Entry>;

  // Takes the atom set; null gives the default set of the filters.
  ClusteredModelSorterStrategy(int partitions, float bound, AtomSet* atoms);
  ClusteredModelSorterStrategy(const ClusteredModelSorterStrategy& other);
  ClusteredModelSorterStrategy& operator=(const ClusteredModelSorterStrategy& other);
  ~ClusteredModelSorterStrategy() override;

  ModelSorterStrategy* Clone() const override;
  using ModelSorterStrategy::Insert;
  // The plain insertion, then the model's atom list; CLibException "Rmsd needs at least 3
  // atoms, only <n> used." when it is shorter (the entry and its list stay).
  void Insert(Model* model, int id) override;
  void Rewind() override;
  void Clear() override;
  // Clusters when the modified flag is set; CFatalIntLibException "Could not sort models:
  // empty cache." on an empty list. A sort after further insertions clusters every model
  // again.
  void Sort() override;
  // Write a trace line on the standard output, then deliver.
  Model* Next() override;
  Model* RandomNext() override;
  // " Cache size: <n> cut in <k> partitions [using a rmsd bound of <b> Angstroms ]<set>".
  void Display(std::ostream& os, int indent) const override;
  // Clears, then takes the partition target, the bound and the atom set of the record; a
  // damaged record throws CLibException and changes nothing.
  void Read(iBinstream& is) override;
  void Write(oBinstream& os) const override;

  // 0 for i == j, else the distance matrix's value of the pair.
  float ModelDistance(int i, int j) const;
  // The RMSD after superposition of every pair of models, with progress lines on gOut.
  void BuildMatrix();

  int GetPartitions() const { return mPartitions; }
  float GetBound() const { return mBound; }
  const AtomSet& GetAtomSet() const { return *mAtoms; }
  const std::vector<Cluster>& GetClusters() const { return mClusters; }

protected:
  // The merging, the clusters and the new delivery order over the current matrix (Sort after
  // BuildMatrix).
  void MergeClusters();

  int mPartitions;
  float mBound;
  AtomSet* mAtoms;
  // One list per entry, in the entries' order.
  std::vector<AtomList> mAtomLists;
  SymmetricalMatrix<float> mMatrix{1};
  std::vector<Cluster> mClusters;
  unsigned int mClusterCursor = 0;
};

#endif
