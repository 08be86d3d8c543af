// CTFile: an RNA secondary structure read from a connectivity-table (CT) file, and the script
// statements built from it.
#ifndef TESSEL_CTFILE_H
#define TESSEL_CTFILE_H

#include "tesselscript/TslFGExp.h"
#include "tesselscript/TslStatements.h"

#include "molbase/Graph.h"

#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class iBinstream;
class oBinstream;

// Positions are 1-based: element 0 of every per-base table is a placeholder, so with N bases
// each table has N+1 elements once a file is loaded. Every failure throws CException with the
// message the user sees, and leaves the object as it was at that point.
class CTFile {
public:
  CTFile();
  // Loads the file at once; the offset is subtracted from the previous, next and pairing
  // columns.
  CTFile(const char* path, int offset);
  CTFile(const CTFile&) = default;
  // Copies the file data only: the target keeps its chain id, graph, edge counter and offset.
  CTFile& operator=(const CTFile& other);
  ~CTFile() = default;

  // Back to not loaded, with an empty graph and the edge counter at 1; the energies, the
  // chain id and the offset stay.
  void clear();
  // Clears a loaded object, then reads the file.
  void loadFile(const char* path);
  // Reads a CT text into an object that is not loaded.
  void readCT(std::istream& is);

  // 'N' unpaired, 'W' Watson-Crick, 'B' wobble, 'K' any other pair; computed on first use,
  // for both partners at once.
  char getPairTag(int i);

  // Labelled summary of the structure.
  void display(std::ostream& os) const;
  // A CT text that readCT reads back, numbering the bases 1..N.
  void dump(std::ostream& os) const;

  bool isLoaded() const { return mLoaded; }
  int size() const { return int(mSequence.size()) - 1; }

  // Script statements from the structure. Each returns a new node owned by the caller, or
  // null when nothing is loaded. The queries given are copied (null ones take the defaults).
  // The first three fill the graph and must run once each, in this order, before the
  // backtrack expression.
  TslResidueStat* buildResidueStats(const TslSproutQueries::_ItemStruc* stemCgAuResidue,
                                    const TslSproutQueries::_ItemStruc* stemGuResidue,
                                    const TslSproutQueries::_ItemStruc* loopResidue);
  TslConnectStat* buildConnectStats(const TslSproutQueries::_ItemStruc* stemConnect,
                                    const TslSproutQueries::_ItemStruc* loopConnect);
  TslPairStat* buildPairStats(const TslSproutQueries::_ItemStruc* stemCgAuPair,
                              const TslSproutQueries::_ItemStruc* stemGuPair);
  // The levels of the graph's minimum spanning tree from position 1; null without nodes.
  TslBacktrackExpr* buildBacktrackExpr();
  // One RNA sequence statement per run of consecutive natural numbers.
  TslList<TslSequenceStat>* buildSequenceStats();
  // name = the backtrack expression; null when there is none.
  TslAssignStat* buildAssignStat(const char* name);

  std::optional<std::string> mFileName;
  std::optional<std::string> mSeqName;
  float mDeltaG = 0;
  float mInitialDeltaG = 0;
  char mChainId = ' ';
  // CT position to the base's natural number (the sixth column); always holds 0 to 0.
  std::map<int, int> mNumbering;
  std::vector<char> mSequence;
  // Previous and next columns, less the offset.
  std::vector<std::vector<int>> mNeighbours;
  // Pairing column less the offset, 0 for unpaired; always within 0..N.
  std::vector<std::vector<int>> mPartners;
  std::vector<char> mPairTags;
  Graph<int, int> mGraph;
  int mEdgeCounter = 1;
  bool mLoaded = false;
  int mOffset = 0;

private:
  // Empties the numbering (back to 0 to 0) and the per-base tables.
  void resetTables();
  // The natural number of position i; the position itself where the numbering has no entry
  // (after a binary read, which does not carry it).
  int naturalNumber(int i) const;
  TslResRefStruc* residueId(int i) const;
  void checkNumbering() const;

  friend oBinstream& operator<<(oBinstream& os, const CTFile& ct);
  friend iBinstream& operator>>(iBinstream& is, CTFile& ct);
};

// CT-like listing (dump).
std::ostream& operator<<(std::ostream& os, const CTFile& ct);
// Names, energies and the four per-base tables; the object must be loaded.
oBinstream& operator<<(oBinstream& os, const CTFile& ct);
// Clears the object and reads it back. A short read or an inconsistent record (tables of
// unequal lengths, a neighbour or partner entry of the wrong size, a partner outside the
// sequence) sets the stream's fail state and leaves the object empty and not loaded.
iBinstream& operator>>(iBinstream& is, CTFile& ct);

#endif
