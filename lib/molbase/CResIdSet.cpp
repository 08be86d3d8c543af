// Residue identifier sets: list parsing with ranges, the cursor, compressed text, binary form.
#include "molbase/CResIdSet.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>

namespace {
// Fills a set of residue identifiers from list text or a binary stream, walks it with a cursor and
// prints it with runs joined into ranges. Parsing goes through CResId, so the syntax of a single
// item is decided there, while separators and ranges are handled here. The cursor is a position
// counted from begin(), and the accessors read the identifier it stands on.
const char* const kSource = "lib/CResIdSet";
} // namespace

CResIdSet::CResIdSet(int number, char chain)
{
  insert(number, chain);
}

void CResIdSet::insert(int number, char chain)
{
  insert(CResId(number, chain, ' '));
}

// Items are split at commas and blanks: "A1-A3,B5" inserts A1, A2, A3 and B5. Null text inserts
// nothing.
void CResIdSet::_parse_and_insert(const char* text)
{
  if (text == nullptr)
    return;
  std::string list(text);
  std::string::size_type start = 0;
  // After the last item start is one past the size, which ends the loop; a trailing comma makes
  // start equal to the size and yields one empty item.
  while (start <= list.size()) {
    std::string::size_type end = list.find_first_of(", ", start);
    if (end == std::string::npos)
      end = list.size();
    std::string item = list.substr(start, end - start);
    start = end + 1;
    // "A1, A2" leaves an empty item between the comma and the blank: it names nothing.
    if (item.empty())
      continue;

    std::string::size_type dash = item.find('-');
    std::string first = item.substr(0, dash);
    CResId from(first.c_str());
    // Inserted before the second end is checked, so when a range throws, its first identifier and
    // the earlier items are already in the set.
    insert(from);
    if (dash == std::string::npos)
      continue;
    std::string second = item.substr(dash + 1);
    second.erase(std::min(second.find('-'), second.size())); // past a second '-' is ignored
    CResId to(second.c_str());
    // The chain must be given at both ends and the numbers must rise: "A1-3" and "A5-A5" both
    // throw. A second end without a valid number holds -1 and is refused too.
    if (from.GetChainId() != to.GetChainId() || from.GetResNo() >= to.GetResNo())
      throw CIntLibException("Malformed residue id range", kSource, __LINE__) << text;
    for (int n = from.GetResNo() + 1; n <= to.GetResNo(); ++n)
      insert(n, from.GetChainId());
  }
}

const CResId& CResIdSet::current() const
{
  // The increments do not check the end; reading past it is caught here.
  if (mCursor >= size())
    throw CFatalIntLibException("Residue id set cursor past the end", kSource, __LINE__);
  // The cursor is a count, not an iterator, so each access steps from the beginning.
  return *std::next(begin(), static_cast<std::ptrdiff_t>(mCursor));
}

CResIdSet& CResIdSet::operator++()
{
  ++mCursor;
  return *this;
}

CResIdSet CResIdSet::operator++(int)
{
  CResIdSet before(*this);
  ++mCursor;
  return before;
}

char CResIdSet::GetChainId() const
{
  return current().GetChainId();
}

int CResIdSet::GetResNo() const
{
  return current().GetResNo();
}

// A1, A2, A3, A5 prints as A1-A3,A5: A1 opens the run, A2 prints nothing, A3 closes it, and the
// last identifier is written without a comma.
std::ostream& operator<<(std::ostream& os, const CResIdSet& set)
{
  bool inRun = false;
  for (auto it = set.begin(); it != set.end(); ++it) {
    auto next = std::next(it);
    if (next == set.end()) {
      os << *it;
      break;
    }
    // The sum is done in long long, so the largest int cannot overflow.
    bool follows = next->GetChainId() == it->GetChainId() &&
                   static_cast<long long>(next->GetResNo()) == it->GetResNo() + 1LL;
    if (!follows) {
      os << *it << ",";
      inRun = false;
    } else if (!inRun) {
      os << *it << "-";
      inRun = true;
    }
  }
  return os;
}

oBinstream& operator<<(oBinstream& os, const CResIdSet& set)
{
  os << static_cast<int>(set.size());
  for (const CResId& id : set)
    os << id;
  return os;
}

iBinstream& operator>>(iBinstream& is, CResIdSet& set)
{
  // The old content goes first, so a failed read leaves just the identifiers read before the
  // failure.
  set.clear();
  int count = 0;
  is >> count;
  // The count comes from outside: the loop ends at the first read that fails.
  for (int i = 0; i < count && !is.fail(); ++i) {
    CResId id;
    is >> id;
    if (!is.fail())
      set.insert(id);
  }
  return is;
}
