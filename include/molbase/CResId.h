// Residue identifiers: number, chain and insertion code, with their text and binary forms.
#ifndef MOLBASE_CRESID_H
#define MOLBASE_CRESID_H

#include <iosfwd>

class iBinstream;
class oBinstream;

// Ordered by chain, number, insertion code (characters as signed 8-bit values, so the blank
// of "no chain" sorts first). Text: 12, A12, '1'12, A12.B.
class CResId {
public:
  CResId(int number = -1, char chain = ' ', char insertion = ' ')
      : mNumber(number), mChain(chain), mInsertion(insertion)
  {
  }
  // Parses the text form. Malformed text writes a level-2 message on gOut and keeps the fields
  // parsed so far; it never throws.
  CResId(const char* text);
  CResId(const CResId& o) : mNumber(o.mNumber), mChain(o.mChain), mInsertion(o.mInsertion) {}
  CResId& operator=(const CResId& o);

  int GetResNo() const { return mNumber; }
  char GetChainId() const { return mChain; }
  char GetInsertionCode() const { return mInsertion; }
  void SetResNo(int n);
  void SetChainId(char c);
  void SetInsertionCode(char c);

  bool operator<(const CResId& o) const;
  bool operator==(const CResId& o) const;
  bool operator!=(const CResId& o) const { return !(*this == o); }

  // The text form, made once and kept until the identifier changes or is destroyed.
  operator const char*() const;

private:
  void changed() { mTextValid = false; }

  int mNumber;
  char mChain;
  char mInsertion;
  // Room for any int: quotes, sign, 10 digits, ".X" and the NUL.
  mutable char mText[20] = {};
  mutable bool mTextValid = false;

  friend iBinstream& operator>>(iBinstream& is, CResId& id);
};

std::ostream& operator<<(std::ostream& os, const CResId& id);
// int number, char chain, char insertion code.
oBinstream& operator<<(oBinstream& os, const CResId& id);
// A failed read leaves the identifier as it was.
iBinstream& operator>>(iBinstream& is, CResId& id);

#endif
