// Residue identifiers: parsing of their short text, text form, order and binary form.
#include "molbase/CResId.h"

#include "molbase/Binstream.h"
#include "molbase/Messagestream.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace {
// Reads, orders, prints and streams a residue identifier made of a chain character, a number and
// an insertion code, where a blank means no chain or no insertion code. Parsing never throws: it
// reports bad text on gOut and keeps the defaults for what it could not read. The text form is
// built on demand and cached, so code that alters a field of a finished identifier must call
// changed() afterwards, as the setters, assignment and binary reader do.
bool isLetter(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}
} // namespace

// "A12.B" gives chain A, number 12 and insertion code B; "12" leaves the chain blank; "'1'5" gives
// chain 1 and number 5. Null is read as empty text, which is reported as a malformed number.
CResId::CResId(const char* text) : mNumber(-1), mChain(' '), mInsertion(' ')
{
  if (text == nullptr) text = "";
  const char* rest = text;
  if (text[0] == '\'') {
    // The length test comes first, so text[2] is read only when it exists. Four characters are the
    // two quotes, the chain and at least one more.
    if (std::strlen(text) < 4 || text[2] != '\'') {
      gOut->setLevel(2) << "Malformed residue id " << text << std::endl;
      return;
    }
    mChain = text[1];
    rest = text + 3;
  } else if (isLetter(text[0])) {
    mChain = text[0];
    rest = text + 1;
  }

  std::string number(rest);
  std::string insertion;
  bool hasDot = false;
  std::string::size_type dot = number.find('.');
  if (dot != std::string::npos) {
    hasDot = true;
    insertion = number.substr(dot + 1);
    number.erase(dot);
  }

  // Four digits at most keep the value within 9999, so the sum below cannot overflow; a minus sign
  // is refused as a non-digit.
  bool digits = !number.empty() && number.size() <= 4;
  for (char c : number)
    digits = digits && isDigit(c);
  if (!digits) {
    Messagestream& m = gOut->setLevel(2);
    m << "Malformed residue number in residue id " << '\'' << mChain << '\'' << number.c_str();
    if (hasDot && !insertion.empty())
      m << "." << insertion.c_str();
    m << std::endl;
    // A chain already read is kept: "Ax" ends with chain A and number -1.
    return;
  }
  mNumber = 0;
  for (char c : number)
    mNumber = mNumber * 10 + (c - '0');

  if (!hasDot)
    return;
  if (insertion.size() == 1) {
    mInsertion = insertion[0];
    return;
  }
  // Reached for "12." as well as "12.AB"; the number stays valid. The text cached by this
  // conversion remains right because no field changes after it.
  gOut->setLevel(2) << "Malformed insertion code in residue id " << static_cast<const char*>(*this)
                    << "." << insertion.c_str() << std::endl;
}

CResId& CResId::operator=(const CResId& o)
{
  if (this != &o) {
    mNumber = o.mNumber;
    mChain = o.mChain;
    mInsertion = o.mInsertion;
    changed();
  }
  return *this;
}

void CResId::SetResNo(int n)
{
  mNumber = n;
  changed();
}

void CResId::SetChainId(char c)
{
  mChain = c;
  changed();
}

void CResId::SetInsertionCode(char c)
{
  mInsertion = c;
  changed();
}

bool CResId::operator<(const CResId& o) const
{
  // Comparing as signed char gives the same order whether plain char is signed or not; bytes from
  // 0x80 up sort before ASCII.
  signed char a = static_cast<signed char>(mChain), b = static_cast<signed char>(o.mChain);
  if (a != b)
    return a < b;
  if (mNumber != o.mNumber)
    return mNumber < o.mNumber;
  return static_cast<signed char>(mInsertion) < static_cast<signed char>(o.mInsertion);
}

bool CResId::operator==(const CResId& o) const
{
  return mNumber == o.mNumber && mChain == o.mChain && mInsertion == o.mInsertion;
}

// The pointer leads into this object's own buffer, so a later conversion after a change overwrites
// the text it shows.
CResId::operator const char*() const
{
  if (!mTextValid) {
    int n;
    // A chain that is not a letter is quoted so the parser can tell it from the number: chain 1
    // with number 5 is '1'5, not 15.
    if (mChain == ' ')
      n = std::snprintf(mText, sizeof mText, "%d", mNumber);
    else if (isLetter(mChain))
      n = std::snprintf(mText, sizeof mText, "%c%d", mChain, mNumber);
    else
      n = std::snprintf(mText, sizeof mText, "'%c'%d", mChain, mNumber);
    // snprintf returns the length it wanted, so n is checked before it serves as an offset into
    // the buffer.
    if (mInsertion != ' ' && n > 0 && static_cast<size_t>(n) < sizeof mText)
      std::snprintf(mText + n, sizeof mText - n, ".%c", mInsertion);
    mTextValid = true;
  }
  return mText;
}

std::ostream& operator<<(std::ostream& os, const CResId& id)
{
  return os << static_cast<const char*>(id);
}

oBinstream& operator<<(oBinstream& os, const CResId& id)
{
  return os << id.GetResNo() << id.GetChainId() << id.GetInsertionCode();
}

iBinstream& operator>>(iBinstream& is, CResId& id)
{
  int number = 0;
  char chain = ' ', insertion = ' ';
  is >> number >> chain >> insertion;
  if (!is.fail()) {
    id.mNumber = number;
    id.mChain = chain;
    id.mInsertion = insertion;
    id.changed();
  }
  return is;
}
