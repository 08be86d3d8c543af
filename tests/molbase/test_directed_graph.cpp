// The directed graph: edge numbering from both sides, its text form and independent copies.
#include "molbase/CException.h"
#include "molbase/DirectedGraph.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
std::string text(const DirectedGraph& g)
{
  std::ostringstream os;
  os << g;
  return os.str();
}
} // namespace

TEST(DirectedGraph, TextFormOfBothTables)
{
  DirectedGraph g;
  EXPECT_EQ(text(g), "----\n----\n");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(g.addNode(), i);
  EXPECT_EQ(g.addEdge(0, 1), 0);
  EXPECT_EQ(g.addEdge(1, 2), 1);
  // The first table has a row per source and a column per target. The second swaps them and
  // negates the number, so edge 1 from node 1 to 2 shows as 1 above and -1 below.
  EXPECT_EQ(text(g), "----\n"
                     "- 0 - \n"
                     "- - 1 \n"
                     "- - - \n"
                     "----\n"
                     "- - - \n"
                     "0 - - \n"
                     "- -1 - \n");
  EXPECT_EQ(g.edgeCount(), 2);
  EXPECT_EQ(g.outEdges(1).at(2), 1);
  EXPECT_EQ(g.inEdges(2).at(1), -1);
  // The first edge reads 0 from its target too.
  EXPECT_EQ(g.inEdges(1).at(0), 0);
}

TEST(DirectedGraph, SecondEdgeBetweenTheSameNodesReplacesTheNumber)
{
  DirectedGraph g;
  g.addNode();
  g.addNode();
  g.addEdge(0, 1);
  g.addEdge(1, 0);
  // Numbers 0 and 1 are taken, so the repeated edge gets 2, which replaces 0 in both tables.
  EXPECT_EQ(g.addEdge(0, 1), 2);
  EXPECT_EQ(g.outEdges(0).size(), 1u);
  EXPECT_EQ(g.outEdges(0).at(1), 2);
  EXPECT_EQ(g.inEdges(1).at(0), -2);
  EXPECT_EQ(g.outEdges(1).at(0), 1);
  EXPECT_THROW(g.addEdge(0, 2), CFatalIntLibException);
  EXPECT_THROW(g.addEdge(-1, 0), CFatalIntLibException);
  // Counts numbers handed out, not edges still stored: three, although two remain. The rejected
  // calls used none.
  EXPECT_EQ(g.edgeCount(), 3);
}

TEST(DirectedGraph, CopiesAreIndependent)
{
  DirectedGraph g;
  g.addNode();
  g.addNode();
  g.addEdge(0, 1);
  const std::string before = text(g);
  DirectedGraph copy(g);
  copy.addNode();
  copy.addEdge(1, 2);
  DirectedGraph assigned;
  assigned = g;
  // Numbering continues from the copied count, so this edge becomes 1 in assigned while g still
  // has one edge.
  assigned.addEdge(1, 0);
  EXPECT_EQ(text(g), before);
  EXPECT_EQ(g.edgeCount(), 1);
  EXPECT_EQ(copy.nodeCount(), 3);
  EXPECT_EQ(text(assigned), "----\n- 0 \n1 - \n----\n- -1 \n0 - \n");
}
