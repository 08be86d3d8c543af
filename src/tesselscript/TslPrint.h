// Printing pieces that the syntax-tree nodes share: references, quoted texts, option words
// and the layout of statements that hold a list of items.
#ifndef TESSEL_TSLPRINT_H
#define TESSEL_TSLPRINT_H

#include "molbase/Indent.h"
#include "tesselscript/TslPStruct.h"

#include <ostream>
#include <string>

// The chain unless it is blank, then the number: A12, or 12.
void TslWriteResRef(std::ostream& os, const TslResRefStruc& ref);

// The text between double-quote characters, unescaped.
void TslWriteQuoted(std::ostream& os, const std::string& text);

// The atom-set word of filters, sorters and clash statements (" all", " base_only",
// " backbone_only", " pse_only"; nothing outside 0-3), then " no_hydrogen" for hydrogen 5.
void TslWriteAtomOptions(std::ostream& os, int atomSet, int hydrogen);

// Where an item's prettyDisplay starts: an end of line and the indentation.
inline void TslNewLine(std::ostream& os, int indent)
{
  os << std::endl;
  Indent(os, indent);
}

// display of a list statement: the keyword, " (", the items separated by blanks, ")".
template <class List> void TslDisplayList(std::ostream& os, const char* keyword, const List& items)
{
  os << keyword << " (";
  const char* separator = "";
  for (const auto& item : items) {
    os << separator;
    item->display(os);
    separator = " ";
  }
  os << ')';
}

// prettyDisplay of a list statement at indentation i: the keyword; "(" on its own line after
// i + 2 blanks; each item at i + 4; ")" on its own line after i + 2 blanks.
template <class List>
void TslPrettyDisplayList(std::ostream& os, const char* keyword, const List& items, int indent)
{
  os << keyword;
  TslNewLine(os, indent + 2);
  os << '(';
  for (const auto& item : items)
    item->prettyDisplay(os, indent + 4);
  TslNewLine(os, indent + 2);
  os << ')' << std::endl;
}

#endif
