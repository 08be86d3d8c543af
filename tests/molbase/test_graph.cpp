// The weighted graph: lookups, hidden parallel edges, its text form and Prim's spanning tree.
#include "molbase/Graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

namespace {
// Small integer graphs are built edge by edge and then queried for lookups, printed text and the
// spanning tree. Edges carry a value and a weight: the tree is returned as edge values, in the
// order their nodes join, while lookups return indices. The tree grows from node 0, so only nodes
// reachable from there take part. Besides fixed cases, random graphs are checked against a total
// computed independently in the test, and the death tests cover conditions that end the process.
typedef Graph<int, int> IntGraph;

std::string text(const IntGraph& g)
{
  std::ostringstream os;
  os << g;
  return os.str();
}

// Nodes valued 0 .. n-1 in index order.
IntGraph nodes(int n)
{
  IntGraph g;
  // Value and index coincide here, so the tests can use one number for a node wherever either is
  // expected.
  for (int i = 0; i < n; ++i)
    g.insertNode(i, 0);
  return g;
}
} // namespace

TEST(Graph, EmptyAndSingleNode)
{
  IntGraph empty;
  EXPECT_TRUE(empty.minimumSpanningTree().empty());
  EXPECT_EQ(text(empty), "");

  IntGraph one;
  EXPECT_EQ(one.insertNode(7, 3), 0);
  EXPECT_TRUE(one.minimumSpanningTree().empty());
  EXPECT_EQ(text(one), "Node[ 0 ]: 7 (value: 3) 1\n\n\nMatrix:\n - \n");
}

TEST(Graph, LaterEdgeBetweenTheSameNodesHidesTheEarlierOne)
{
  IntGraph g = nodes(2);
  EXPECT_EQ(g.connectNodes(0, 1, 20, false, 2), 0);
  // The same pair is joined again with its ends swapped. As neither edge is oriented, the later
  // one must take over both directions.
  EXPECT_EQ(g.connectNodes(1, 0, 10, false, 1), 1);
  EXPECT_EQ(g.getEdge(0, 1), 1);
  EXPECT_EQ(g.getEdge(1, 0), 1);
  EXPECT_EQ(g.minimumSpanningTree(), std::vector<int>{10});
  // The hidden edge keeps its index, its ends and its line.
  EXPECT_EQ(g.getEdgeEnds(20), std::make_pair(0, 1));
  EXPECT_EQ(g.getEdgeEnds(10), std::make_pair(1, 0));
  EXPECT_EQ(text(g), "Node[ 0 ]: 0 (value: 0) 1\n"
                     "Node[ 1 ]: 1 (value: 0) 1\n"
                     "\n"
                     "Edge[ 0 ]: 20 (value: 2) 1\n"
                     "Edge[ 1 ]: 10 (value: 1) 1\n"
                     "\n"
                     "Matrix:\n"
                     " -  1 \n"
                     " 1  - \n");
}

TEST(Graph, LookupsOfAbsentThingsNeverFail)
{
  IntGraph g;
  g.insertNode(5, 0);
  g.insertNode(5, 1);
  g.insertNode(6, 0);
  // Two nodes hold the value 5, so the ends are given by index to leave no doubt which one is
  // joined.
  g.connectByIndex(0, 2, 1, false, 1);
  EXPECT_EQ(g.getNodeIndex(5), 0); // the first of the duplicates
  EXPECT_EQ(g.getNodeIndex(9), -1);
  EXPECT_EQ(g.getEdge(0, 1), -1);
  EXPECT_EQ(g.getEdge(8, 0), -1);
  EXPECT_EQ(g.getEdgeEnds(99), std::make_pair(-1, -1));
  EXPECT_EQ(g.getWeight(-1), INT_MAX);
  EXPECT_EQ(g.getWeight(g.edgeCount()), INT_MAX);
  // An absent edge gives index -1, whose weight is INT_MAX, so the two calls can be chained and
  // "no edge" ranks behind any lighter one.
  EXPECT_EQ(g.getWeight(g.getEdge(0, 1)), INT_MAX);
  EXPECT_EQ(g.getWeight(0), 1);
  EXPECT_EQ(g.getNode(1), 5);
  EXPECT_EQ(g.getEdgeValue(2, 0), 1);
}

TEST(Graph, SpanningTreeOrderAndTies)
{
  struct Edge {
    int from, to, value, weight;
  };
  struct Case {
    const char* what;
    int nodes;
    std::vector<Edge> edges;
    std::vector<int> tree;
  };
  // In the second case nodes 1 and 2 are both 1 away from node 0. Node 1 joins first through the
  // edge valued 2, hence {2, 1}. In the fourth, node 2 starts at distance 5, but once node 1 has
  // joined it is only 1 away, so edge 3 replaces edge 2.
  const Case cases[] = {
      {"a path joins in order", 4, {{0, 1, 1, 2}, {1, 2, 2, 2}, {2, 3, 3, 2}}, {1, 2, 3}},
      {"equally near candidates: the lower index first", 3, {{0, 2, 1, 1}, {0, 1, 2, 1}}, {2, 1}},
      // Node 3 is 1 from node 1 and from node 2; node 1 joins first and stays its parent.
      {"a tie keeps the earlier parent",
       4,
       {{0, 1, 1, 1}, {0, 2, 2, 1}, {1, 3, 3, 1}, {2, 3, 4, 1}},
       {1, 2, 3}},
      {"a lighter edge replaces a nearer parent",
       3,
       {{0, 1, 1, 1}, {0, 2, 2, 5}, {1, 2, 3, 1}},
       {1, 3}},
      {"nodes cut off from node 0 are left out",
       5,
       {{0, 1, 1, 2}, {2, 3, 2, 1}, {3, 4, 3, 1}},
       {1}},
      {"node 0 alone", 3, {{1, 2, 1, 1}}, {}},
  };
  for (const Case& c : cases) {
    IntGraph g = nodes(c.nodes);
    for (const Edge& e : c.edges)
      g.connectNodes(e.from, e.to, e.value, false, e.weight);
    EXPECT_EQ(g.minimumSpanningTree(), c.tree) << c.what;
  }
}

// Against a Kruskal total on random connected graphs: the tree spans every node at the least
// total weight.
TEST(Graph, SpanningTreeIsMinimal)
{
  // The fixed seed repeats the same graphs in each run, so a reported round can be reproduced.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    const int n = 2 + int(random() % 9);
    IntGraph g = nodes(n);
    std::vector<std::tuple<int, int, int>> edges; // weight, a, b
    int value = 0;
    // Node i is tied to some lower-numbered node, so by induction all of them reach node 0.
    for (int i = 1; i < n; ++i) { // a random tree keeps the graph connected
      int a = int(random() % i), w = 1 + int(random() % 5);
      edges.emplace_back(w, a, i);
    }
    for (int extra = int(random() % (2 * n)); extra > 0; --extra) {
      int a = int(random() % n), b = int(random() % n), w = 1 + int(random() % 5);
      if (a != b && g.getEdge(a, b) == -1)
        edges.emplace_back(w, a, b);
    }
    std::vector<int> weightOf;
    // Pairs already joined are skipped, so no edge gets hidden. The value is advanced only on
    // insertion and thus equals the edge's index, which lets weightOf be indexed by the values in
    // the tree.
    for (auto& [w, a, b] : edges)
      if (g.getEdge(a, b) == -1) {
        g.connectNodes(a, b, value++, false, w);
        weightOf.push_back(w);
      }
    std::vector<int> tree = g.minimumSpanningTree();
    ASSERT_EQ(int(tree.size()), n - 1);
    int total = 0;
    for (int e : tree)
      total += weightOf[e];

    std::vector<std::tuple<int, int, int>> sorted;
    for (int e = 0; e < g.edgeCount(); ++e) {
      auto ends = g.getEdgeEnds(e);
      sorted.emplace_back(weightOf[e], ends.first, ends.second);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    // Finds the representative of a node's group, shortening the path as it climbs so that later
    // searches stay short.
    auto root = [&](int x) {
      while (parent[x] != x)
        x = parent[x] = parent[parent[x]];
      return x;
    };
    int best = 0;
    // Going from light to heavy, an edge counts only if it joins two separate groups. Ties allow
    // several minimal trees, so totals are compared rather than edges.
    for (auto& [w, a, b] : sorted)
      if (root(a) != root(b)) {
        parent[root(a)] = root(b);
        best += w;
      }
    EXPECT_EQ(total, best) << "round " << round;
  }
}

TEST(Graph, CopiesAreIndependent)
{
  IntGraph g = nodes(3);
  g.connectNodes(0, 1, 1, false, 1);
  IntGraph copy(g);
  copy.connectNodes(1, 2, 2, false, 1);
  // getNode returns a reference, so this writes into the copy. The original must still hold 0.
  copy.getNode(0) = 42;
  EXPECT_EQ(g.edgeCount(), 1);
  EXPECT_EQ(g.getEdge(1, 2), -1);
  EXPECT_EQ(g.getNode(0), 0);
  EXPECT_EQ(g.minimumSpanningTree(), std::vector<int>{1});
  EXPECT_EQ(copy.minimumSpanningTree(), (std::vector<int>{1, 2}));
}

// An oriented edge entered only towards node 0 leaves no entry from node 0 for the tree to
// read: the graph reports it and ends the program.
TEST(GraphDeathTest, MissingAdjacencyEntryEndsTheProgram)
{
  // In this style the test binary is started afresh for the child process instead of continuing
  // from a fork, which matters if threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  IntGraph g = nodes(2);
  g.connectNodes(1, 0, 1, true, 1);
  EXPECT_EXIT(g.minimumSpanningTree(), ::testing::ExitedWithCode(1), "Index out of range .*Graph");
  // Index 5 lies beyond the two nodes. Unlike getEdge, which answers -1, getEdgeValue ends the
  // process.
  EXPECT_EXIT(g.getEdgeValue(5, 0), ::testing::ExitedWithCode(1), "Index out of range ");
}
