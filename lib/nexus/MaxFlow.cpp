// The fair-share push-relabel maximum flow of hydrogen-bond networks.
#include "nexus/MaxFlow.h"

#include "molbase/CException.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

namespace {
const char* const kSource = "lib/MaxFlow";
// The label of a vertex that the breadth-first search does not reach.
constexpr int kUnreached = INT_MAX;
// Excesses smaller than this are rounding remainders and are cleared.
constexpr double kTolerance = 1e-05;
} // namespace

// Runs the whole computation and leaves the result in the caller's Flow records; entry k of flows
// must belong to edge k. Only the source's edges are given a starting flow here, the others keep
// the one they came with. The initialisers of mDist and mExcess read mSize, so the class has to
// declare it before them.
MaxFlow::MaxFlow(const DirectedGraph& graph, const std::vector<Flow*>& flows, int source, int sink,
                 bool verbose, unsigned long maxDischarges)
    : mGraph(graph), mFlows(flows), mSize(unsigned(graph.nodeCount())), mSource(source),
      mSink(sink), mDist(mSize, kUnreached), mExcess(mSize, 0.f), mVerbose(verbose)
{
  // Labels: breadth-first distances from the source, edges taken both ways.
  std::deque<int> queue;
  mDist[mSource] = 0;
  queue.push_back(mSource);
  while (!queue.empty()) {
    int u = queue.front();
    int d = mDist[u] + 1;
    for (const auto& e : mGraph.outEdges(u))
      if (d < mDist[e.first]) {
        mDist[e.first] = d;
        queue.push_back(e.first);
      }
    // Edges into u count as well, because flow can later be pushed back along them and those
    // neighbours need comparable labels.
    for (const auto& e : mGraph.inEdges(u))
      if (d < mDist[e.first]) {
        mDist[e.first] = d;
        queue.push_back(e.first);
      }
    queue.pop_front();
  }
  if (mVerbose) {
    for (unsigned i = 0; i < mSize; ++i)
      std::cout << i << " : " << mDist[i] << ", ";
    std::cout << std::endl;
  }

  // Saturate the source's edges. The sink gains excess but never becomes active.
  std::deque<int> active;
  for (const auto& e : mGraph.outEdges(mSource)) {
    Flow* f = mFlows[e.second];
    f->mFlow = f->mCapacity;
    mExcess[e.first] = f->mCapacity;
    // The source's excess goes negative by what it sent out; flow that is pushed back to it raises
    // the value again.
    mExcess[mSource] -= f->mCapacity;
    if (e.first != mSink && e.first != mSource)
      active.push_back(e.first);
  }
  if (mVerbose)
    traceExcess();

  if (maxDischarges == 0) {
    unsigned long n = mSize + static_cast<unsigned long>(mGraph.edgeCount());
    // The default limit grows with the square of vertices plus edges: 6 vertices and 7 edges give
    // n = 13 and 16 * 169 + 1024 = 3728 discharges.
    maxDischarges = 16 * n * n + 1024;
  }
  unsigned long discharges = 0;
  while (!active.empty()) {
    int u = active.front();
    if (++discharges > maxDischarges)
      throw CIntLibException("MaxFlow: no convergence after ", kSource, __LINE__)
          << maxDischarges << " discharges";
    if (mVerbose)
      std::cout << "active " << u << std::endl;
    pushRelabel(u, active);
    // A vertex with excess left stays at the front and is discharged again with its new label. The
    // exact comparison with zero works because takeFrom clears rounding remainders.
    if (mExcess[u] == 0)
      active.pop_front();
  }
  if (mVerbose)
    traceFlows();
}

void MaxFlow::takeFrom(int u, float amount)
{
  mExcess[u] -= amount;
  if (std::fabs(mExcess[u]) < kTolerance)
    mExcess[u] = 0;
}

void MaxFlow::giveTo(int v, float amount, std::deque<int>& active)
{
  // A vertex with nonzero excess is already queued, so testing for zero before the amount is added
  // keeps it from being queued twice.
  if (v != mSink && v != mSource && mExcess[v] == 0) {
    if (mVerbose)
      std::cout << "         Adding " << v << std::endl;
    active.push_back(v);
  }
  mExcess[v] += amount;
}

// One discharge in three steps, each run only if excess is left: push forward to neighbours with a
// higher label, return flow to higher-labelled predecessors, then lower the label of u. Since
// labels count up from the source, flow moves towards higher labels.
void MaxFlow::pushRelabel(int u, std::deque<int>& active)
{
  if (mVerbose)
    std::cout << "Relabeling [" << u << "]" << std::endl;

  if (mExcess[u] > 0) {
    std::vector<std::pair<int, Flow*>> edges;
    std::vector<float> residuals;
    for (const auto& e : mGraph.outEdges(u)) {
      Flow* f = mFlows[e.second];
      if (mDist[e.first] > mDist[u] && f->mCapacity > f->mFlow) {
        edges.emplace_back(e.first, f);
        residuals.push_back(f->mCapacity - f->mFlow);
      }
    }
    float s = fairShare(residuals, mExcess[u]);
    if (mVerbose)
      std::cout << "eq = " << s << std::endl;
    for (const auto& e : edges) {
      Flow* f = e.second;
      float r = f->mCapacity - f->mFlow;
      float a = r < s ? r : s;
      if (mVerbose)
        std::cout << "Pushing " << a << " from " << u << " to " << e.first << std::endl;
      f->mFlow += a;
      takeFrom(u, a);
      giveTo(e.first, a, active);
    }
  }

  if (mExcess[u] > 0) {
    std::vector<std::pair<int, Flow*>> edges;
    std::vector<float> flows;
    for (const auto& e : mGraph.inEdges(u)) {
      // The in-edge list carries the edge index negated, so the sign is turned to reach the same
      // record that the out-edge uses.
      Flow* f = mFlows[-e.second];
      if (mDist[e.first] > mDist[u] && f->mFlow > 0) {
        edges.emplace_back(e.first, f);
        flows.push_back(f->mFlow);
      }
    }
    float s = fairShare(flows, mExcess[u]);
    for (const auto& e : edges) {
      Flow* f = e.second;
      float a = f->mFlow < s ? f->mFlow : s;
      if (mVerbose)
        std::cout << "Pushing back " << a << " from " << u << " to " << e.first << std::endl;
      f->mFlow -= a;
      takeFrom(u, a);
      giveTo(e.first, a, active);
    }
  }

  if (mExcess[u] > 0) {
    int m = -2 * int(mSize);
    for (const auto& e : mGraph.outEdges(u)) {
      const Flow* f = mFlows[e.second];
      if (f->mCapacity - f->mFlow > 0 && mDist[e.first] > m) {
        m = mDist[e.first];
        if (mVerbose)
          std::cout << "  max_dist forward residual = " << f->mCapacity - f->mFlow << std::endl;
      }
    }
    for (const auto& e : mGraph.inEdges(u)) {
      const Flow* f = mFlows[-e.second];
      if (f->mFlow > 0 && mDist[e.first] > m) {
        m = mDist[e.first];
        if (mVerbose)
          std::cout << "  max_dist back residual = " << f->mFlow << std::endl;
      }
    }
    if (mVerbose) {
      std::cout << "Relabel[" << u << "] from " << mDist[u] << " to " << m - 1;
      std::cout.flush();
      std::cout << " (excess = " << mExcess[u] << ")" << std::endl;
    }
    // One below the highest neighbour that can still take flow, so the next discharge has
    // somewhere to push. With usable neighbours at 1 and 2, u gets label 1 and can push to the one
    // at 2.
    mDist[u] = m - 1;
  }
}

// Finds the cap s for which the sum of min(residual, s) equals the excess. Residuals 0.25, 0.5 and
// 1.0 with excess 1.25: 0.25 is below 1.25 / 3 and is taken whole, then 1.0 / 2 = 0.5 is the cap,
// and 0.25 + 0.5 + 0.5 = 1.25. Sorting is needed because the small residuals must be settled
// first.
float MaxFlow::fairShare(std::vector<float> residuals, float excess)
{
  std::sort(residuals.begin(), residuals.end());
  std::size_t n = residuals.size();
  std::size_t i = 0;
  while (i < n && residuals[i] < excess / float(n - i)) {
    excess -= residuals[i];
    ++i;
  }
  // No edge is left to share among, which also covers an empty list. The callers still take the
  // smaller of this value and each residual, so residuals up to 1 are used whole.
  if (i == n)
    return 1.0f;
  return excess / float(n - i);
}

void MaxFlow::traceExcess() const
{
  for (unsigned i = 0; i < mSize; ++i)
    std::cout << i << " : " << mExcess[i] << ", ";
  std::cout << std::endl;
}

void MaxFlow::traceFlows() const
{
  for (unsigned u = 0; u < mSize; ++u) {
    std::cout << "From " << u;
    // Once the queue has run empty, the vertices between source and sink have no excess, so after
    // a finished run a value appears just for those two.
    if (mExcess[u] != 0)
      std::cout << " (" << mExcess[u] << ")";
    std::cout << ":" << std::endl;
    for (const auto& e : mGraph.outEdges(int(u))) {
      const Flow* f = mFlows[e.second];
      std::cout << "  to " << e.first << " " << f->mFlow << "/" << f->mCapacity << std::endl;
    }
  }
}
