// Maximum flow through a hydrogen-bond network: the edge record Flow and the fair-share
// push-relabel solver MaxFlow.
#ifndef NEXUS_MAXFLOW_H
#define NEXUS_MAXFLOW_H

#include "molbase/DirectedGraph.h"

#include <deque>
#include <vector>

// The flow and capacity of one edge.
class Flow {
public:
  explicit Flow(float capacity = 0) : mFlow(0), mCapacity(capacity) {}
  virtual ~Flow() = default;

  // Orders by flow; false when either flow is not a number.
  virtual bool operator<(const Flow& other) const { return mFlow < other.mFlow; }

  float mFlow;
  float mCapacity;
};

// Computes a maximum flow in its constructor and writes it into the caller's Flow records:
// entry k of flows is the record of edge k of the graph. Flow goes from low distance labels to
// high ones, and the excess of a vertex is shared out evenly over its admissible edges.
// The records must hold finite capacities of at most 1.0 and a record for every edge number.
// A run that needs more than maxDischarges discharges (0: a bound from the network's size,
// far above what any convergent run takes) throws CIntLibException instead of looping on.
class MaxFlow {
public:
  MaxFlow(const DirectedGraph& graph, const std::vector<Flow*>& flows, int source, int sink,
          bool verbose, unsigned long maxDischarges = 0);
  ~MaxFlow() = default;
  MaxFlow(const MaxFlow&) = delete;
  MaxFlow& operator=(const MaxFlow&) = delete;

  // One discharge of the active vertex u: forward pushes, pushes back, relabel. Vertices whose
  // excess becomes positive are appended to active.
  void pushRelabel(int u, std::deque<int>& active);

  // The level L for which the sum of min(residual, L) is the excess; 1.0 when the residuals
  // cannot absorb the excess (every residual then fits under it).
  static float fairShare(std::vector<float> residuals, float excess);

private:
  // Subtracts from the excess of u, clearing what is left under the tolerance.
  void takeFrom(int u, float amount);
  // Adds to the excess of v, which joins active when it rises from exactly 0.
  void giveTo(int v, float amount, std::deque<int>& active);
  void traceExcess() const;
  void traceFlows() const;

  DirectedGraph mGraph;
  std::vector<Flow*> mFlows; // shared with the caller, not owned
  unsigned mSize;
  int mSource;
  int mSink;
  std::vector<int> mDist;
  std::vector<float> mExcess;
  bool mVerbose;
};

#endif
