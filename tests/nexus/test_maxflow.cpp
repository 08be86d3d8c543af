// The fair-share push-relabel maximum flow on small networks, and its sharing level.
#include "nexus/MaxFlow.h"

#include "molbase/CException.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct Edge {
  int from;
  int to;
  float capacity;
};

// A network in the form the solver takes: vertex 0 is the source, 1 the sink.
class Network {
public:
  Network(int vertices, const std::vector<Edge>& edges)
  {
    for (int i = 0; i < vertices; ++i)
      mGraph.addNode();
    for (const Edge& e : edges) {
      EXPECT_EQ(mGraph.addEdge(e.from, e.to), int(mRecords.size()));
      mRecords.push_back(std::make_unique<Flow>(e.capacity));
      mFlows.push_back(mRecords.back().get());
    }
  }

  void solve(bool verbose = false, unsigned long maxDischarges = 0)
  {
    MaxFlow solver(mGraph, mFlows, 0, 1, verbose, maxDischarges);
  }

  std::vector<float> flows() const
  {
    std::vector<float> f;
    for (const Flow* r : mFlows)
      f.push_back(r->mFlow);
    return f;
  }

private:
  DirectedGraph mGraph;
  std::vector<std::unique_ptr<Flow>> mRecords;
  std::vector<Flow*> mFlows;
};

struct FlowCase {
  const char* name;
  int vertices;
  std::vector<Edge> edges;
  std::vector<float> expected; // by edge number
};

class MaxFlowNetworks : public ::testing::TestWithParam<FlowCase> {};

TEST_P(MaxFlowNetworks, FinalFlows)
{
  const FlowCase& c = GetParam();
  Network n(c.vertices, c.edges);
  n.solve();
  std::vector<float> got = n.flows();
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t k = 0; k < got.size(); ++k)
    EXPECT_NEAR(got[k], c.expected[k], 1e-5) << "edge " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Networks, MaxFlowNetworks,
    ::testing::Values(
        // Nothing leaves the source: nothing becomes active.
        FlowCase{"NoSourceEdge", 3, {{2, 1, 1.0f}}, {0.0f}},
        // source -> a -> b -> sink: a pushes 0.6 on, and the 0.4 it cannot pass goes back.
        FlowCase{"Chain", 4, {{0, 2, 1.0f}, {2, 3, 0.6f}, {3, 1, 1.0f}}, {0.6f, 0.6f, 0.6f}},
        // Two hydrogens (2, 4) compete for one lone pair (3), edges made in the order of the
        // pairing analysis: each bond gets half of the lone pair's unit.
        FlowCase{"TwoHydrogensOneLonePair",
                 5,
                 {{0, 2, 1.0f}, {3, 1, 1.0f}, {2, 3, 0.9f}, {0, 4, 1.0f}, {4, 3, 0.9f}},
                 {0.5f, 1.0f, 0.5f, 0.5f, 0.5f}},
        // One hydrogen with two lone pairs that nobody else wants: the unit splits evenly.
        FlowCase{"OneHydrogenTwoLonePairs",
                 5,
                 {{0, 2, 1.0f}, {3, 1, 1.0f}, {2, 3, 0.9f}, {4, 1, 1.0f}, {2, 4, 0.9f}},
                 {1.0f, 0.5f, 0.5f, 0.5f, 0.5f}},
        // Vertices 2 and 3 are not connected to the source: they never receive flow.
        FlowCase{
            "Disconnected", 5, {{2, 3, 1.0f}, {0, 4, 1.0f}, {4, 1, 0.7f}}, {0.0f, 0.7f, 0.7f}}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST(MaxFlow, ChainPushesOnThenBackToTheSource)
{
  Network n(4, {{0, 2, 1.0f}, {2, 3, 0.6f}, {3, 1, 1.0f}});
  std::ostringstream trace;
  std::streambuf* saved = std::cout.rdbuf(trace.rdbuf());
  n.solve(true);
  std::cout.rdbuf(saved);
  std::string t = trace.str();
  // Share level 1.0: the single residual 0.6 fits under the excess.
  EXPECT_NE(t.find("eq = 1\nPushing 0.6 from 2 to 3\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Relabel[2] from 1 to -1 (excess = 0.4)\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Pushing back 0.4 from 2 to 0\n"), std::string::npos) << t;
  EXPECT_NE(t.find("From 0 (-0.6):\n  to 2 0.6/1\n"), std::string::npos) << t;
}

TEST(MaxFlow, RemainderUnderTheToleranceIsCleared)
{
  // a passes 0.999995 of its unit; the 0.000005 left is cleared instead of going back.
  Network n(3, {{0, 2, 1.0f}, {2, 1, 0.999995f}});
  n.solve();
  EXPECT_EQ(n.flows(), (std::vector<float>{1.0f, 0.999995f}));
}

TEST(MaxFlow, DischargeBoundIsAnInternalError)
{
  Network n(4, {{0, 2, 1.0f}, {2, 3, 0.6f}, {3, 1, 1.0f}});
  try {
    n.solve(false, 2);
    FAIL() << "no exception";
  } catch (const CIntLibException& e) {
    std::ostringstream text;
    text << e;
    EXPECT_NE(text.str().find("MaxFlow: no convergence after 2 discharges"), std::string::npos)
        << text.str();
  }
}

struct ShareCase {
  std::vector<float> residuals;
  float excess;
  float level;
};

TEST(MaxFlow, FairShare)
{
  const ShareCase cases[] = {
      // 0.2 < 1.0/3 and 0.3 < 0.8/2 are taken whole; 0.9 is not below 0.5.
      {{0.2f, 0.3f, 0.9f}, 1.0f, 0.5f},
      {{0.9f, 0.2f, 0.3f}, 1.0f, 0.5f},
      {{}, 0.7f, 1.0f},
      // Everything fits: the level that saturates every edge.
      {{0.5f, 0.5f}, 2.0f, 1.0f},
      {{0.4f, 0.4f}, 0.4f, 0.2f},
  };
  for (const ShareCase& c : cases)
    EXPECT_FLOAT_EQ(MaxFlow::fairShare(c.residuals, c.excess), c.level)
        << c.residuals.size() << " residuals, excess " << c.excess;
}
} // namespace
