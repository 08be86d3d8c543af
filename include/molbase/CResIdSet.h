// Ordered sets of residue identifiers, read from lists with ranges and written back compressed.
#ifndef MOLBASE_CRESIDSET_H
#define MOLBASE_CRESIDSET_H

#include "molbase/CResId.h"

#include <cstddef>
#include <iosfwd>
#include <set>

class iBinstream;
class oBinstream;

// A std::set of identifiers with a cursor (a position in the set) for operator++, GetChainId
// and GetResNo. The cursor starts on the first identifier and keeps its position on copy.
class CResIdSet : public std::set<CResId> {
public:
  CResIdSet() = default;
  CResIdSet(int number, char chain);
  CResIdSet(const CResIdSet&) = default;
  CResIdSet& operator=(const CResIdSet&) = default;
  CResIdSet(CResIdSet&&) = default;
  CResIdSet& operator=(CResIdSet&&) = default;

  using std::set<CResId>::insert;
  // Adds (number, chain, no insertion code) when absent.
  void insert(int number, char chain);
  // Adds the identifiers of a list such as "A1-A10,B3 C5": items separated by commas or
  // blanks, ranges of one chain going upward. Empty items are skipped. A bad range throws
  // CIntLibException; the identifiers inserted before it stay. A null text adds nothing.
  void _parse_and_insert(const char* text);

  CResIdSet& operator++();
  CResIdSet operator++(int);
  // The identifier under the cursor; a cursor past the end throws CFatalIntLibException.
  char GetChainId() const;
  int GetResNo() const;

private:
  const CResId& current() const;
  std::size_t mCursor = 0;
};

// Compressed: runs of consecutive numbers in one chain as "A1-A3", items joined by ",".
std::ostream& operator<<(std::ostream& os, const CResIdSet& set);
// int count, then the identifiers in order.
oBinstream& operator<<(oBinstream& os, const CResIdSet& set);
// Empties the set, then reads the count and the identifiers; stops at the first failed read.
iBinstream& operator>>(iBinstream& is, CResIdSet& set);

#endif
