// CTFile: reading, pair tags and the text and binary forms of a secondary structure.
#include "tesselct/CTFile.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <istream>
#include <memory>
#include <set>

namespace {
// Header words are at most this long; a longer one is not a CT header.
constexpr std::size_t kMaxWord = 255;

[[noreturn]] void corruptedHeader()
{
  throw CException("Fatal Error: corrupted ct file header.");
}

// The next run of non-blank characters, at most kMaxWord of them.
std::string readWord(std::istream& is)
{
  // Peeking before each get leaves the blank that ends the word in the stream. A word of exactly
  // kMaxWord characters passes; one character more, or no word before the end of input, is refused
  // as a corrupted header.
  std::string word;
  is >> std::ws;
  while (is) {
    int c = is.peek();
    if (c == std::char_traits<char>::eof() || std::isspace(c))
      break;
    if (word.size() == kMaxWord)
      corruptedHeader();
    word.push_back(char(is.get()));
  }
  if (word.empty())
    corruptedHeader();
  return word;
}

// value - offset, or nothing when the difference leaves the int range.
bool subtract(int value, int offset, int& result)
{
  // The difference is taken in long long because it can overflow an int: INT_MIN minus 1 is
  // detected here, and result stays untouched.
  long long d = (long long)value - offset;
  if (d < INT_MIN || d > INT_MAX)
    return false;
  result = int(d);
  return true;
}
} // namespace

CTFile::CTFile()
{
  mNumbering[0] = 0;
}

// The offset has to be in place before loadFile, since readCT subtracts it from the neighbour and
// partner columns while reading. clear() does not reset it, so it also applies to later loads into
// the same object.
CTFile::CTFile(const char* path, int offset) : CTFile()
{
  mOffset = offset;
  loadFile(path);
}

// Copies the structure and its pair tags, but neither mOffset nor the graph and edge counter that
// the build methods fill. A loaded target is cleared first, so its old graph does not survive
// beside the new structure.
CTFile& CTFile::operator=(const CTFile& other)
{
  if (this == &other)
    return *this;
  if (mLoaded)
    clear();
  mFileName = other.mFileName;
  mSeqName = other.mSeqName;
  mDeltaG = other.mDeltaG;
  mInitialDeltaG = other.mInitialDeltaG;
  mNumbering = other.mNumbering;
  mSequence = other.mSequence;
  mNeighbours = other.mNeighbours;
  mPartners = other.mPartners;
  mPairTags = other.mPairTags;
  mLoaded = other.mLoaded;
  return *this;
}

// Empties the per-base tables but keeps the file name, which loadFile has already set when readCT
// calls this. Entry 0 of the numbering is put back because position 0 stands for "no base".
void CTFile::resetTables()
{
  mNumbering.clear();
  mNumbering[0] = 0;
  mSequence.clear();
  mNeighbours.clear();
  mPartners.clear();
  mPairTags.clear();
}

// The graph and mEdgeCounter are reset together, so that edge numbers start again at 1 for an
// empty graph.
void CTFile::clear()
{
  mFileName.reset();
  mSeqName.reset();
  resetTables();
  mGraph = Graph<int, int>();
  mEdgeCounter = 1;
  mLoaded = false;
}

// Replaces whatever was loaded before, whereas readCT on its own refuses a loaded object. If the
// read throws, mLoaded stays false and the build methods return null.
void CTFile::loadFile(const char* path)
{
  if (mLoaded)
    clear();
  mFileName = path;
  // Cleared so that a stale error from an earlier call is not reported as the reason when the
  // stream fails to open without setting errno.
  errno = 0;
  std::ifstream in(path);
  if (!in) {
    int error = errno;
    throw CException("Fatal Error: failed to open ")
        << '"' << path << "\":\n\t" << (error ? std::strerror(error) : "cannot read the file");
  }
  readCT(in);
}

void CTFile::readCT(std::istream& is)
{
  if (mLoaded)
    throw CException("Fatal Error: CTFile object is already loaded.");
  // What a failed read left behind would otherwise shift every position.
  resetTables();
  // Slot 0 is a filler in every table, so a position from the file, counted from 1, indexes them
  // directly and partner 0 can mean unpaired.
  mSequence.push_back('\0');
  mNeighbours.emplace_back();
  mPartners.emplace_back();

  // N, "dG" "=", energy, "[initially", initial energy, "]" name.
  int count = 0;
  if (!(is >> count))
    corruptedHeader();
  // The fixed words are skipped, not compared, so "dG" and "dg" both pass. In "76 dG = -22.3
  // [initially -23.8] x" the second number stops at the bracket, which is then read as a word of
  // its own before the name x.
  readWord(is);
  readWord(is);
  if (!(is >> mDeltaG))
    corruptedHeader();
  readWord(is);
  if (!(is >> mInitialDeltaG))
    corruptedHeader();
  readWord(is);
  mSeqName = readWord(is);

  // The tables grow line by line, so a count larger than the file only costs the lines that
  // are there.
  for (int i = 1; i <= count; ++i) {
    int position = 0, previous = 0, next = 0, partner = 0, natural = 0;
    char base = 0;
    // The position column must count 1, 2, 3 without gaps and is not shifted by the offset; only
    // the neighbour and partner columns are.
    if (!(is >> position) || position != i ||
        !(is >> base >> previous >> next >> partner >> natural))
      throw CException("Fatal Error: corrupted ct file.");
    // A partner of 0 skips the subtraction and stays unpaired. With an offset of 10, partner 25
    // becomes 15, while 0 remains 0 instead of turning into -10.
    int p = 0, n1 = 0, n2 = 0;
    if (!subtract(previous, mOffset, n1) || !subtract(next, mOffset, n2) ||
        (partner != 0 && !subtract(partner, mOffset, p)))
      throw CException("Fatal Error: corrupted ct file.");
    // The partner indexes the tables; the neighbours are checked where they are used.
    if (p < 0 || p > count)
      throw CException("Fatal Error: base ")
          << i << " pairs with " << p << ", outside the sequence range [1," << count << "].";
    mNumbering[i] = natural;
    mSequence.push_back(base);
    mNeighbours.push_back({n1, n2});
    mPartners.push_back({p});
  }
  // 'U' marks a tag that is not worked out yet; getPairTag replaces it on first request.
  mPairTags.assign(mSequence.size(), 'U');
  mPairTags[0] = '\0';
  mLoaded = true;
}

// Works out the tag on first request and keeps it: 'N' for unpaired, 'W' for C-G or A-U, 'B' for
// G-U, 'K' for any other pair. The two bases may come in either order, but only capital letters
// match, so a pair of 'g' and 'c' gets 'K'.
char CTFile::getPairTag(int i)
{
  if (!mLoaded)
    throw CException("Error: CTFile object is inactive.");
  const int n = size();
  if (i <= 0 || i > n)
    throw CException("Error: index ")
        << (unsigned int)i << " out of sequence range [1," << n << "]\n";
  char& tag = mPairTags[i];
  if (tag == 'U') {
    const int p = mPartners[i][0];
    if (p == 0) {
      tag = 'N';
    } else {
      const char a = mSequence[i], b = mSequence[p];
      auto is = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
      if (is('C', 'G') || is('A', 'U'))
        tag = 'W';
      else if (is('G', 'U'))
        tag = 'B';
      else
        tag = 'K';
      // Both bases of a pair share one tag, so the partner is filled in at the same time and needs
      // no second comparison.
      mPairTags[p] = tag;
    }
  }
  return tag;
}

void CTFile::display(std::ostream& os) const
{
  if (!mLoaded) {
    os << "inactive CTFile object." << std::endl;
    return;
  }
  const int n = size();
  os << "CT file:  " << mFileName.value_or("") << std::endl;
  os << "Sequence: " << mSeqName.value_or("") << std::endl;
  os << "deltaG:   " << mDeltaG << " / " << mInitialDeltaG << std::endl << std::endl;
  for (int i = 1; i <= n; ++i)
    os << mSequence[i];
  os << std::endl << std::endl;
  // Tags are printed as stored, so a base that getPairTag was never asked about shows as 'U'.
  for (int i = 1; i <= n; ++i)
    os << mPairTags[i];
  os << std::endl << std::endl;
  for (int i = 1; i <= n; ++i) {
    os << "{";
    for (int v : mNeighbours[i])
      os << v << " ";
    os << "}";
  }
  os << std::endl << std::endl;
  for (int i = 1; i <= n; ++i) {
    os << "{";
    for (int v : mPartners[i])
      os << v << " ";
    os << "}";
  }
  os << std::endl;
}

void CTFile::dump(std::ostream& os) const
{
  if (mSequence.empty()) {
    std::cerr << "Warning: trying to dump empty CTFile object" << std::endl;
    return;
  }
  // The header words fall where readCT expects them, so a dump of a named structure has a header
  // that it can parse again. The neighbours and partners are the stored values, with the offset
  // already subtracted.
  const int n = size();
  os << " " << std::setw(4) << n << "\tdg = " << mDeltaG << "\t[initially    " << mInitialDeltaG
     << "]\t" << mSeqName.value_or("") << std::endl;
  for (int i = 1; i <= n; ++i) {
    os << " " << std::setw(4) << i << " " << mSequence[i] << "    ";
    for (int v : mNeighbours[i])
      os << std::setw(4) << v << " ";
    os << std::setw(4) << mPartners[i][0] << " " << std::setw(4) << i << std::endl;
  }
}

std::ostream& operator<<(std::ostream& os, const CTFile& ct)
{
  ct.dump(os);
  return os;
}

oBinstream& operator<<(oBinstream& os, const CTFile& ct)
{
  if (!ct.mLoaded)
    throw CException("Error: CTFile object is inactive.");
  os << ct.mFileName.value_or("").c_str() << ct.mSeqName.value_or("").c_str() << ct.mDeltaG
     << ct.mInitialDeltaG;
  // Each table is preceded by its length, which counts the filler slot 0: a structure of 4 bases
  // writes 5. The reader requires the same length for all tables. The natural numbering is not
  // part of the record, so after reading it back naturalNumber returns the position itself.
  os << int(ct.mSequence.size());
  for (char c : ct.mSequence)
    os << c;
  for (const auto* table : {&ct.mNeighbours, &ct.mPartners}) {
    os << int(table->size());
    for (const std::vector<int>& values : *table) {
      os << int(values.size());
      for (int v : values)
        os << v;
    }
  }
  os << int(ct.mPairTags.size());
  for (char c : ct.mPairTags)
    os << c;
  return os;
}

namespace {
// A count of the record, which must equal `expected` once the sequence fixed it.
bool readCount(iBinstream& is, int& count, int expected)
{
  // The first count has nothing to be compared with and passes -1 as expected. It must be at least
  // 1, because slot 0 is written even for a structure without bases.
  return bool(is >> count) && count >= 1 && (expected < 0 || count == expected);
}

bool readText(iBinstream& is, std::optional<std::string>& text)
{
  // Starts as null so that the delete below is valid even when the read fails before a buffer is
  // allocated.
  char* buffer = nullptr;
  bool ok = bool(is >> &buffer);
  if (ok)
    text = buffer;
  delete[] buffer;
  return ok;
}

// A per-base table of int lists: element 0 empty, the others `width` values each.
bool readLists(iBinstream& is, std::vector<std::vector<int>>& table, int count, int width)
{
  int n = 0;
  if (!readCount(is, n, count))
    return false;
  for (int i = 0; i < n; ++i) {
    int values = 0;
    // The width is checked before the list is allocated, so a corrupted length cannot request a
    // huge vector. It also guarantees that later code can use element 0 of a partner list and
    // element 1 of a neighbour list without a test.
    if (!(is >> values) || values != (i == 0 ? 0 : width))
      return false;
    std::vector<int> list(values);
    for (int& v : list)
      if (!(is >> v))
        return false;
    table.push_back(std::move(list));
  }
  return true;
}
} // namespace

iBinstream& operator>>(iBinstream& is, CTFile& ct)
{
  // Reads what the matching output operator wrote, in the same order. Once ok turns false the
  // remaining steps are skipped, and the object ends up empty and not loaded.
  ct.clear();
  int count = 0;
  bool ok = readText(is, ct.mFileName) && readText(is, ct.mSeqName) && is >> ct.mDeltaG &&
            is >> ct.mInitialDeltaG && readCount(is, count, -1);
  // Characters are appended one at a time, so a count larger than the record fails at the end of
  // the data instead of reserving memory for it up front.
  for (int i = 0; ok && i < count; ++i) {
    char c = 0;
    ok = bool(is >> c);
    if (ok)
      ct.mSequence.push_back(c);
  }
  ok = ok && readLists(is, ct.mNeighbours, count, 2) && readLists(is, ct.mPartners, count, 1);
  // Partners index the sequence and tags without a further test, so they must lie in 0 to count -
  // 1. The loop starts at 1 because the list in slot 0 is empty.
  for (int i = 1; ok && i < count; ++i)
    ok = ct.mPartners[i][0] >= 0 && ct.mPartners[i][0] < count;
  int tags = 0;
  ok = ok && readCount(is, tags, count);
  for (int i = 0; ok && i < count; ++i) {
    char c = 0;
    ok = bool(is >> c);
    if (ok)
      ct.mPairTags.push_back(c);
  }
  if (!ok) {
    ct.clear();
    // Set by hand because the record can be inconsistent while every single read succeeded, for
    // example when two table lengths differ.
    is.setstate(std::ios::failbit);
    return is;
  }
  ct.mLoaded = true;
  return is;
}

// Positions without an entry stand for themselves, which is the case for every base of a structure
// read from the binary form.
int CTFile::naturalNumber(int i) const
{
  auto found = mNumbering.find(i);
  return found == mNumbering.end() ? i : found->second;
}

// Returns a new object that the caller must take over; the build methods pass it straight on to
// the statement they are filling.
TslResRefStruc* CTFile::residueId(int i) const
{
  return new TslResRefStruc(mChainId, naturalNumber(i));
}

// ---- Statements from the structure.

namespace {
// The seven sprout queries, in the order of TslSproutQueries.
enum SproutRole {
  // The values index kSproutDefaults, so an enumerator and its row there have to be moved
  // together.
  kStemCgAuResidue,
  kStemGuResidue,
  kLoopResidue,
  kStemConnect,
  kLoopConnect,
  kStemCgAuPair,
  kStemGuPair
};

// What an absent sprout query stands for: a property (null for the always-true query) and a
// sampling size.
struct SproutDefault {
  const char* property;
  float size;
  bool isCount;
};
const SproutDefault kSproutDefaults[] = {
    {"helix", 10, true},   // stem_cg_au_residue
    {"helix", 10, true},   // stem_gu_residue
    {nullptr, 100, false}, // loop_residue
    {"helix", 10, true},   // stem_connect
    {nullptr, 100, false}, // loop_connect
    {"wc", 10, true},      // stem_cg_au_pair
    {"wobble", 10, true},  // stem_gu_pair
};

// A copy of the given query and size, or fresh defaults for whatever is absent.
struct QueryCopy {
  // Query and size are chosen independently: an item with a query but no size keeps its query and
  // gets the default size of its role. Copies are needed because one item serves many bases, and
  // each generated statement takes its own pair through release().
  QueryCopy(const TslSproutQueries::_ItemStruc* item, SproutRole role)
  {
    const SproutDefault& d = kSproutDefaults[role];
    if (item && item->query)
      query.reset(new TslQueryStruc(*item->query));
    else
      query.reset(new TslQueryStruc(nullptr, d.property ? (TslQFunc*)new TslQIdentFunc(d.property)
                                                        : new TslQTrueFunc));
    if (item && item->size)
      size.reset(new TslSamplingSize(*item->size));
    else
      size.reset(new TslSamplingSize(d.size, d.isCount));
  }
  std::unique_ptr<TslQueryStruc> query;
  std::unique_ptr<TslSamplingSize> size;
};

// getPairTag itself assigns only W, B, K and N. Another letter can come from the binary form,
// whose tags are stored as they were read.
[[noreturn]] void unhandledTag(char tag)
{
  throw CException("Fatal Error: pair tag '") << tag << "' not handled.";
}
} // namespace

void CTFile::checkNumbering() const
{
  std::set<int> seen;
  for (int i = 1; i <= size(); ++i)
    if (!seen.insert(naturalNumber(i)).second)
      throw CException("Fatal Error: duplications found in ct file base numbering.");
}

TslResidueStat* CTFile::buildResidueStats(const TslSproutQueries::_ItemStruc* stemCgAuResidue,
                                          const TslSproutQueries::_ItemStruc* stemGuResidue,
                                          const TslSproutQueries::_ItemStruc* loopResidue)
{
  if (!mLoaded)
    return nullptr;
  // Two bases under one residue id would make two generators of one name.
  checkNumbering();
  // Held by a unique_ptr until the end, so a throw from getPairTag or unhandledTag frees the
  // half-built statement.
  std::unique_ptr<TslResidueStat> statement(new TslResidueStat);
  for (int i = 1; i <= size(); ++i) {
    const char tag = getPairTag(i);
    const TslSproutQueries::_ItemStruc* item = nullptr;
    SproutRole role;
    switch (tag) {
    case 'W':
      item = stemCgAuResidue, role = kStemCgAuResidue;
      break;
    case 'B':
      item = stemGuResidue, role = kStemGuResidue;
      break;
    case 'K':
    case 'N':
    case 'U':
      item = loopResidue, role = kLoopResidue;
      break;
    default:
      unhandledTag(tag);
    }
    QueryCopy q(item, role);
    // This is where the bases enter the graph. The connect and pair builders add edges between
    // them and buildBacktrackExpr walks the result, so this method has to run first.
    mGraph.insertNode(i, 0);
    statement->add(residueId(i), nullptr, q.query.release(), q.size.release());
  }
  return statement.release();
}

// A step counts as stem only when both bases are in W or B pairs. With tags W, W, N the step from
// 1 to 2 uses the stem query and the step from 2 to 3 the loop query. A next column of 0 ends a
// strand and gives no connection.
TslConnectStat* CTFile::buildConnectStats(const TslSproutQueries::_ItemStruc* stemConnect,
                                          const TslSproutQueries::_ItemStruc* loopConnect)
{
  if (!mLoaded)
    return nullptr;
  std::unique_ptr<TslConnectStat> statement(new TslConnectStat);
  auto stem = [](char t) { return t == 'W' || t == 'B'; };
  for (int i = 1; i < size(); ++i) {
    const int next = mNeighbours[i][1];
    if (next == 0)
      continue;
    // getPairTag refuses a next column outside the sequence.
    const char from = getPairTag(i), to = getPairTag(next);
    const bool both = stem(from) && stem(to);
    QueryCopy q(both ? stemConnect : loopConnect, both ? kStemConnect : kLoopConnect);
    // The edge counter runs on through buildPairStats, so connections and pairs in the one graph
    // never share an edge number.
    mGraph.connectNodes(i, next, mEdgeCounter++, false, 2);
    statement->add(residueId(i), residueId(next), q.query.release(), q.size.release());
  }
  return statement.release();
}

TslPairStat* CTFile::buildPairStats(const TslSproutQueries::_ItemStruc* stemCgAuPair,
                                    const TslSproutQueries::_ItemStruc* stemGuPair)
{
  if (!mLoaded)
    return nullptr;
  std::unique_ptr<TslPairStat> statement(new TslPairStat);
  // A pair is handled once, from its lower position; unpaired bases once against 0.
  std::vector<std::set<int>> seen(size() + 1);
  for (int i = 1; i <= size(); ++i) {
    const int p = mPartners[i][0];
    // For a pair 1-9, position 1 enters 9 in seen[1] and 1 in seen[9], both new, so it is handled.
    // At position 9 both inserts find their entry and the pair is skipped. Partner 0 uses seen[0],
    // which is why the vector has one element more than there are bases.
    const bool fresh = seen[i].insert(p).second;
    if (!(seen[p].insert(i).second && fresh))
      continue;
    const char tag = getPairTag(i);
    // Pairs tagged 'K' get neither a statement nor an edge, so the backtrack expression cannot
    // place a base through them.
    if (tag == 'K' || tag == 'N' || tag == 'U')
      continue;
    if (tag != 'W' && tag != 'B')
      unhandledTag(tag);
    QueryCopy q(tag == 'W' ? stemCgAuPair : stemGuPair, tag == 'W' ? kStemCgAuPair : kStemGuPair);
    statement->add(residueId(i), residueId(p), q.query.release(), q.size.release());
    mGraph.connectNodes(i, p, mEdgeCounter++, false, 1);
  }
  return statement.release();
}

// Turns the spanning tree into placement steps, each adding one base relative to a base already
// placed. It depends on the edges that the connect and pair builders left in mGraph, and returns
// null when no node was inserted.
TslBacktrackExpr* CTFile::buildBacktrackExpr()
{
  if (!mLoaded || mGraph.nodeCount() == 0)
    return nullptr;
  std::cerr << mGraph << std::endl;
  const std::vector<int> tree = mGraph.minimumSpanningTree();
  std::cerr << "spanning tree size -> " << tree.size() << std::endl;

  std::unique_ptr<TslBacktrackExpr> expression(new TslBacktrackExpr);
  std::set<int> placed;
  for (int edge : tree) {
    const std::pair<int, int> ends = mGraph.getEdgeEnds(edge);
    int reference, added;
    // The first edge has no placed end, so its first end serves as the reference. After 1-2, an
    // edge 5-2 finds 5 missing but 2 placed, so 2 becomes the reference and 5 is added. An edge
    // touching neither throws, so the tree has to list its edges in connected order.
    if (placed.empty() || placed.count(ends.first)) {
      reference = ends.first, added = ends.second;
    } else if (placed.count(ends.second)) {
      reference = ends.second, added = ends.first;
    } else {
      throw CIntLibException("Fatal Error: unable to build a valid backtrack statement", __FILE__,
                             __LINE__);
    }
    placed.insert(ends.first);
    placed.insert(ends.second);
    auto* residues = new TslList<TslResRefStruc>;
    residues->emplace_back(residueId(mGraph.getNode(added)));
    expression->addBT(residueId(mGraph.getNode(reference)), residues);
  }
  return expression.release();
}

// Splits the bases into runs: natural numbers 1, 2, 3, 10, 11 give one statement from 1 with three
// bases and one from 10 with two. A loaded structure without bases gives an empty list, not null.
TslList<TslSequenceStat>* CTFile::buildSequenceStats()
{
  if (!mLoaded)
    return nullptr;
  std::unique_ptr<TslList<TslSequenceStat>> statements(new TslList<TslSequenceStat>);
  const int n = size();
  int start = 1;
  for (int i = 1; i <= n; ++i) {
    // A gap in the natural numbering starts a new sequence; going down or repeating does not.
    if (i == n || (long long)naturalNumber(i + 1) - naturalNumber(i) > 1) {
      statements->emplace_back(
          new TslSequenceStat('r', residueId(start),
                              std::string(mSequence.begin() + start, mSequence.begin() + i + 1)));
      start = i + 1;
    }
  }
  return statements.release();
}

// Passes on the null of buildBacktrackExpr, so no assignment is made without an expression;
// otherwise the new statement receives it.
TslAssignStat* CTFile::buildAssignStat(const char* name)
{
  TslBacktrackExpr* expression = buildBacktrackExpr();
  return expression ? new TslAssignStat(name, expression) : nullptr;
}
