// A small directed graph with numbered nodes and numbered edges, kept by source and by target.
#ifndef MOLBASE_DIRECTEDGRAPH_H
#define MOLBASE_DIRECTEDGRAPH_H

#include <map>
#include <ostream>
#include <vector>

// Nodes are 0 .. nodeCount() - 1. An edge i to j with number k is stored as outEdges(i)[j] = k
// and inEdges(j)[i] = -k; edges are numbered from 0 in the order they are added, so the first
// edge reads 0 from both sides. Between two nodes there is at most one edge in each direction:
// adding i to j again replaces the stored number. Callers attach their own data to the edge
// numbers.
class DirectedGraph {
public:
  typedef std::map<int, int> EdgeMap;

  // Appends a node without edges and returns its index.
  int addNode();
  // Adds the edge from i to j and returns its number. Both nodes must exist
  // (CFatalIntLibException otherwise, nothing added).
  int addEdge(int i, int j);

  int nodeCount() const { return int(mOut.size()); }
  int edgeCount() const { return mEdgeCount; }
  // Target node to edge number, for the edges leaving node i.
  const EdgeMap& outEdges(int i) const { return mOut.at(i); }
  // Source node to negated edge number, for the edges entering node j.
  const EdgeMap& inEdges(int j) const { return mIn.at(j); }

  // "----", the square table of edge numbers by source row ("-" where there is no edge, every
  // item followed by one blank), "----", the same table of the in-table.
  std::ostream& output(std::ostream& os) const;

private:
  std::vector<EdgeMap> mOut;
  std::vector<EdgeMap> mIn;
  int mEdgeCount = 0;
};

std::ostream& operator<<(std::ostream& os, const DirectedGraph& g);

#endif
