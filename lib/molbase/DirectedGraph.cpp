// The directed graph: adding nodes and edges, and its text form.
#include "molbase/DirectedGraph.h"

#include "molbase/CException.h"

// Builds a directed graph whose nodes are numbered from 0 and whose edges share one running
// number, and prints it as two tables. Each edge is entered twice, under its source in mOut and
// under its target in mIn, so both lists must grow together.
int DirectedGraph::addNode()
{
  mOut.emplace_back();
  mIn.emplace_back();
  return int(mOut.size()) - 1;
}

int DirectedGraph::addEdge(int i, int j)
{
  if (i < 0 || j < 0 || i >= nodeCount() || j >= nodeCount())
    throw CFatalIntLibException("DirectedGraph: no such node for the edge ", __FILE__, __LINE__)
        << i << " -> " << j;
  mOut[i][j] = mEdgeCount;
  // The incoming side holds the negated number: edge 3 from 0 to 2 is 3 in mOut[0] and -3 in
  // mIn[2].
  mIn[j][i] = -mEdgeCount;
  return mEdgeCount++;
}

namespace {
void table(std::ostream& os, const std::vector<DirectedGraph::EdgeMap>& rows)
{
  for (const DirectedGraph::EdgeMap& row : rows) {
    for (int j = 0; j < int(rows.size()); ++j) {
      auto it = row.find(j);
      if (it == row.end())
        os << "-";
      else
        os << it->second;
      os << " ";
    }
    os << "\n";
  }
}
} // namespace

std::ostream& DirectedGraph::output(std::ostream& os) const
{
  os << "----\n";
  table(os, mOut);
  os << "----\n";
  table(os, mIn);
  return os;
}

std::ostream& operator<<(std::ostream& os, const DirectedGraph& g)
{
  return g.output(os);
}
