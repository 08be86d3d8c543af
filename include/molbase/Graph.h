// Graph: a weighted graph of node and edge values with Prim's minimum spanning tree.
#ifndef MOLBASE_GRAPH_H
#define MOLBASE_GRAPH_H

#include <cassert>
#include <climits>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

// Nodes and edges are numbered by insertion (0-based) and carry a value and an int weight.
// Values need not be unique; lookups by value find the first match. The adjacency maps a
// (from, to) pair of node indices to the edge index last entered between them, so a later edge
// between the same nodes hides the earlier one from getEdge, though the earlier one keeps its
// index and still prints. A plain value type: copies are deep.
template <class V, class E> class Graph {
public:
  typedef std::map<int, int> Row;

  Graph() = default;
  Graph(const Graph&) = default;
  Graph& operator=(const Graph&) = default;

  int nodeCount() const { return int(mNodes.size()); }
  int edgeCount() const { return int(mEdges.size()); }

  // Appends the node and returns its index; its adjacency row starts empty (replacing any row
  // already stored under that index).
  int insertNode(const V& value, int weight)
  {
    int index = nodeCount();
    mNodes.push_back(value);
    mNodeWeights.push_back(weight);
    mNodeFlags.push_back(true);
    mAdjacency[index] = Row();
    return index;
  }

  // Index of the first node equal to value, or -1.
  int getNodeIndex(const V& value) const
  {
    for (int i = 0; i < nodeCount(); ++i)
      if (mNodes[i] == value)
        return i;
    return -1;
  }

  // Both nodes must already be in the graph; this is not checked.
  int connectNodes(const V& from, const V& to, const E& value, bool oriented, int weight)
  {
    return connectByIndex(getNodeIndex(from), getNodeIndex(to), value, oriented, weight);
  }

  // Appends the edge and returns its index; an unoriented edge is entered both ways.
  int connectByIndex(int from, int to, const E& value, bool oriented, int weight)
  {
    int index = edgeCount();
    mEdges.push_back(value);
    mEdgeEnds.emplace_back(from, to);
    mEdgeWeights.push_back(weight);
    mEdgeFlags.push_back(true);
    mAdjacency[from][to] = index;
    if (!oriented)
      mAdjacency[to][from] = index;
    return index;
  }

  // Edge index stored from `from` to `to`, or -1.
  int getEdge(int from, int to) const
  {
    auto row = mAdjacency.find(from);
    if (row == mAdjacency.end())
      return -1;
    auto cell = row->second.find(to);
    return cell == row->second.end() ? -1 : cell->second;
  }

  // INT_MAX for an index outside the edges, so an absent edge (-1) weighs "infinitely".
  int getWeight(int edge) const
  {
    if (edge < 0 || edge >= edgeCount())
      return INT_MAX;
    return mEdgeWeights[edge];
  }

  // A missing entry is a programming error: reported, and the program ends with status 1.
  E& getEdgeValue(int from, int to)
  {
    auto row = mAdjacency.find(from);
    if (row == mAdjacency.end())
      outOfRange(__LINE__);
    auto cell = row->second.find(to);
    if (cell == row->second.end())
      outOfRange(__LINE__);
    return mEdges[cell->second];
  }

  // Ends of the first edge with that value, as they were passed; (-1, -1) when none has it.
  std::pair<int, int> getEdgeEnds(const E& value) const
  {
    for (int i = 0; i < edgeCount(); ++i)
      if (mEdges[i] == value)
        return mEdgeEnds[i];
    return std::make_pair(-1, -1);
  }

  V& getNode(int index)
  {
    assert(index >= 0 && index < (int)mNodes.size());
    return mNodes[index];
  }
  const V& getNode(int index) const
  {
    assert(index >= 0 && index < (int)mNodes.size());
    return mNodes[index];
  }

  // Prim's algorithm from node 0 over the nodes reachable from it: the values of the tree's
  // edges in the order they joined. Among equally near candidates the lowest index joins
  // first, and a node keeps the first parent that gave it its distance. Distances are read
  // from j to b and the value from b to j, so edges must be unoriented.
  std::vector<E> minimumSpanningTree()
  {
    const int n = nodeCount();
    std::vector<E> tree;
    std::vector<int> nearest(n, -1);
    std::vector<int> dist(n, INT_MAX);
    for (int i = 1; i < n; ++i) {
      nearest[i] = 0;
      dist[i] = getWeight(getEdge(i, 0));
    }
    for (int step = 1; step < n; ++step) {
      int best = INT_MAX;
      int picked = -1;
      for (int j = 1; j < n; ++j)
        if (dist[j] >= 0 && dist[j] < best) {
          best = dist[j];
          picked = j;
        }
      if (picked < 0)
        continue; // the rest is unreachable from node 0
      tree.push_back(getEdgeValue(nearest[picked], picked));
      dist[picked] = -1;
      for (int j = 1; j < n; ++j) {
        int w = getWeight(getEdge(j, picked));
        if (w < dist[j]) {
          dist[j] = w;
          nearest[j] = picked;
        }
      }
    }
    return tree;
  }

  // Node lines, an empty line, edge lines, an empty line, then the adjacency as a matrix of
  // edge indices ("-" where none); nothing at all for a graph without nodes.
  std::ostream& output(std::ostream& os) const
  {
    if (mNodes.empty())
      return os;
    for (int i = 0; i < nodeCount(); ++i)
      os << "Node[ " << i << " ]: " << mNodes[i] << " (value: " << mNodeWeights[i] << ") "
         << (mNodeFlags[i] ? 1 : 0) << std::endl;
    os << std::endl;
    for (int i = 0; i < edgeCount(); ++i)
      os << "Edge[ " << i << " ]: " << mEdges[i] << " (value: " << mEdgeWeights[i] << ") "
         << (mEdgeFlags[i] ? 1 : 0) << std::endl;
    os << std::endl;
    os << "Matrix:" << std::endl;
    for (int i = 0; i < nodeCount(); ++i) {
      for (int j = 0; j < nodeCount(); ++j) {
        int edge = getEdge(i, j);
        if (edge == -1)
          os << " - ";
        else
          os << std::setw(2) << edge << " ";
      }
      os << "\n";
    }
    return os;
  }

private:
  [[noreturn]] static void outOfRange(int line)
  {
    std::cerr << "Index out of range " << __FILE__ << " " << line << std::endl;
    std::exit(1);
  }

  std::map<int, Row> mAdjacency;
  std::vector<V> mNodes;
  std::vector<int> mNodeWeights;
  std::vector<bool> mNodeFlags;
  std::vector<E> mEdges;
  std::vector<int> mEdgeWeights;
  std::vector<std::pair<int, int>> mEdgeEnds;
  std::vector<bool> mEdgeFlags;
};

template <class V, class E> std::ostream& operator<<(std::ostream& os, const Graph<V, E>& g)
{
  return g.output(os);
}

#endif
