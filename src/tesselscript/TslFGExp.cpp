// Fragment-generator expression nodes: copying, dispatch and printing.
#include "tesselscript/TslFGExp.h"

#include "tesselscript/TslPrint.h"
#include "tesselscript/TslVisitor.h"

namespace {
// The residues separated by blanks.
void writeResRefs(std::ostream& os, const TslList<TslResRefStruc>& residues)
{
  // Starting empty, the separator puts blanks only between residues: three give two blanks, and an
  // empty list writes nothing.
  const char* separator = "";
  for (const auto& ref : residues) {
    os << separator;
    TslWriteResRef(os, *ref);
    separator = " ";
  }
}
} // namespace

// Backtrack expression and its items.

void TslBacktrackExpr::_GenBTStruc::prettyDisplay(std::ostream& os, int indent) const
{
  // Shared by all three item kinds: display is virtual, so each kind supplies its own text and
  // this supplies only the line.
  TslNewLine(os, indent);
  display(os);
}

TslBacktrackExpr::_FGStruc::_FGStruc(TslFGRefStruc* generator)
{
  // The fields belong to the base class, so a constructor here cannot name them in its initializer
  // list and fills them in the body; "this->" reaches the field behind the parameter of the same
  // name.
  this->generator.reset(generator);
}

TslBacktrackExpr::_GenBTStruc* TslBacktrackExpr::_FGStruc::clone() const
{
  return new _FGStruc(*this);
}

// Each kind repeats this body because the overload of visit is chosen from the static type of
// *this; a single version in the base would not select by kind.
void TslBacktrackExpr::_FGStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// Needs a generator: an item from the default constructor has none until the field is filled, and
// it is dereferenced here untested.
void TslBacktrackExpr::_FGStruc::display(std::ostream& os) const
{
  generator->display(os);
}

TslBacktrackExpr::_BTStruc::_BTStruc(TslResRefStruc* first, TslList<TslResRefStruc>* residues)
{
  this->first.reset(first);
  this->residues.reset(residues ? residues : new TslList<TslResRefStruc>);
}

TslBacktrackExpr::_GenBTStruc* TslBacktrackExpr::_BTStruc::clone() const
{
  return new _BTStruc(*this);
}

void TslBacktrackExpr::_BTStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslBacktrackExpr::_BTStruc::display(std::ostream& os) const
{
  os << '(';
  TslWriteResRef(os, *first);
  // The default constructor leaves the list null, unlike the other one, so it is tested here. With
  // reference R and residues S and T the item prints as (R S T), and without residues as (R).
  if (residues) {
    for (const auto& ref : *residues) {
      os << ' ';
      TslWriteResRef(os, *ref);
    }
  }
  os << ')';
}

TslBacktrackExpr::_PlaceStruc::_PlaceStruc(TslResRefStruc* first, TslResRefStruc* second,
                                           TslFGRefStruc* generator)
{
  this->first.reset(first);
  this->second.reset(second);
  this->generator.reset(generator);
}

TslBacktrackExpr::_GenBTStruc* TslBacktrackExpr::_PlaceStruc::clone() const
{
  return new _PlaceStruc(*this);
}

void TslBacktrackExpr::_PlaceStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// All three fields must be set, since none is tested before use.
void TslBacktrackExpr::_PlaceStruc::display(std::ostream& os) const
{
  os << "place (";
  TslWriteResRef(os, *first);
  os << ' ';
  TslWriteResRef(os, *second);
  os << ' ';
  generator->display(os);
  os << ')';
}

// In the initializer the outer name is the field and the inner ones are the parameter. Since a
// null argument is replaced, display and the add methods can dereference items without a test.
TslBacktrackExpr::TslBacktrackExpr(TslList<_GenBTStruc>* items)
    : items(items ? items : new TslList<_GenBTStruc>)
{
}

TslFGExp* TslBacktrackExpr::clone() const
{
  return new TslBacktrackExpr(*this);
}

void TslBacktrackExpr::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslBacktrackExpr::display(std::ostream& os) const
{
  TslDisplayList(os, "backtrack", *items);
}

void TslBacktrackExpr::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "backtrack", *items, indent);
}

// Appending keeps the build order equal to the order of the calls. The generator passes to the new
// item, so the caller must not delete it.
void TslBacktrackExpr::addFG(TslFGRefStruc* generator)
{
  items->emplace_back(new _FGStruc(generator));
}

// A null residue list is accepted, as the item's constructor turns it into an empty one.
void TslBacktrackExpr::addBT(TslResRefStruc* first, TslList<TslResRefStruc>* residues)
{
  items->emplace_back(new _BTStruc(first, residues));
}

void TslBacktrackExpr::addPlace(TslResRefStruc* first, TslResRefStruc* second,
                                TslFGRefStruc* generator)
{
  items->emplace_back(new _PlaceStruc(first, second, generator));
}

// Cache expression.

TslFGExp* TslCacheExpr::clone() const
{
  return new TslCacheExpr(*this);
}

void TslCacheExpr::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslCacheExpr::display(std::ostream& os) const
{
  os << "cache (";
  generator->display(os);
  os << ' ';
  filter->display(os);
  os << ')';
}

void TslCacheExpr::prettyDisplay(std::ostream& os, int indent) const
{
  // No indentation comes first, because the expression continues a line already begun. With an
  // indent of 2, the filter goes on a new line indented by 6.
  os << "cache (";
  generator->display(os);
  TslNewLine(os, indent + 4);
  filter->prettyDisplay(os, indent + 4);
  os << ')' << std::endl;
}

// Library expression and its operations.

void TslLibraryExpr::_LibStruc::prettyDisplay(std::ostream& os, int indent) const
{
  TslNewLine(os, indent);
  display(os);
}

TslLibraryExpr::_LibStruc* TslLibraryExpr::_StripStruc::clone() const
{
  return new _StripStruc(*this);
}

void TslLibraryExpr::_StripStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// A null list, which the default constructor leaves, prints the same as an empty one: strip ().
void TslLibraryExpr::_StripStruc::display(std::ostream& os) const
{
  os << "strip (";
  if (residues)
    writeResRefs(os, *residues);
  os << ')';
}

TslLibraryExpr::_LibStruc* TslLibraryExpr::_ChangeIdStruc::clone() const
{
  return new _ChangeIdStruc(*this);
}

void TslLibraryExpr::_ChangeIdStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslLibraryExpr::_ChangeIdStruc::display(std::ostream& os) const
{
  // The blank before the comma is part of the format: chains A and B print as change_id ("A" ,
  // "B").
  os << "change_id (\"" << fromChain << "\" , \"" << toChain << "\")";
}

// A null sorter is kept as null and means no sorting clause, so both printing methods test it;
// input is not tested and must be set before printing.
TslLibraryExpr::TslLibraryExpr(TslInputMode* input, TslModelSorterStrategy* sorter,
                               TslList<_LibStruc>* operations)
    : input(input), sorter(sorter), operations(operations ? operations : new TslList<_LibStruc>)
{
}

TslFGExp* TslLibraryExpr::clone() const
{
  return new TslLibraryExpr(*this);
}

void TslLibraryExpr::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// The sorter writes its own leading blank.
void TslLibraryExpr::display(std::ostream& os) const
{
  os << "library (";
  input->display(os);
  if (sorter)
    sorter->display(os);
  for (const auto& operation : *operations) {
    os << ' ';
    operation->display(os);
  }
  os << ')';
}

// With an indent of 0, the parentheses stand at indentation 2 and the contents at 4.
void TslLibraryExpr::prettyDisplay(std::ostream& os, int indent) const
{
  os << "library";
  TslNewLine(os, indent + 2);
  os << '(';
  TslNewLine(os, indent + 4);
  input->prettyDisplay(os, indent + 4);
  if (sorter)
    sorter->prettyDisplay(os, indent + 4);
  // Each operation begins its own line and leaves it open, so the loop adds no breaks and the
  // closing parenthesis needs one of its own.
  for (const auto& operation : *operations)
    operation->prettyDisplay(os, indent + 4);
  TslNewLine(os, indent + 2);
  os << ')' << std::endl;
}

void TslLibraryExpr::addStrip(TslList<TslResRefStruc>* residues)
{
  operations->emplace_back(new _StripStruc(residues));
}

void TslLibraryExpr::addChangeId(char fromChain, char toChain)
{
  operations->emplace_back(new _ChangeIdStruc(fromChain, toChain));
}

// Sprout expression and its queries.

namespace {
// The seven clauses, in the order of the script and of the printing.
struct SproutClause {
  const char* keyword;
  // A pointer to member names the field without an object, so one table serves every instance and
  // both printing methods.
  TslOwn<TslSproutQueries::_ItemStruc> TslSproutQueries::*item;
};

// A new clause needs a row here besides its field and constructor parameter; without the row it
// would be silently left out of the printed script.
const SproutClause kSproutClauses[] = {
    {"stem_cg_au_residue", &TslSproutQueries::stemCgAuResidue},
    {"stem_gu_residue", &TslSproutQueries::stemGuResidue},
    {"loop_residue", &TslSproutQueries::loopResidue},
    {"stem_connect", &TslSproutQueries::stemConnect},
    {"loop_connect", &TslSproutQueries::loopConnect},
    {"stem_cg_au_pair", &TslSproutQueries::stemCgAuPair},
    {"stem_gu_pair", &TslSproutQueries::stemGuPair},
};
} // namespace

// All seven parameters have the same type, so the compiler will not notice two swapped arguments.
TslSproutQueries::TslSproutQueries(_ItemStruc* stemCgAuResidue, _ItemStruc* stemGuResidue,
                                   _ItemStruc* loopResidue, _ItemStruc* stemConnect,
                                   _ItemStruc* loopConnect, _ItemStruc* stemCgAuPair,
                                   _ItemStruc* stemGuPair)
    : stemCgAuResidue(stemCgAuResidue), stemGuResidue(stemGuResidue), loopResidue(loopResidue),
      stemConnect(stemConnect), loopConnect(loopConnect), stemCgAuPair(stemCgAuPair),
      stemGuPair(stemGuPair)
{
}

void TslSproutQueries::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslSproutQueries::display(std::ostream& os) const
{
  for (const SproutClause& clause : kSproutClauses) {
    // The member access in clause.item binds tighter than ->*, so the field pointer is read from
    // the row first and then applied to this object.
    const TslOwn<_ItemStruc>& item = this->*clause.item;
    if (!item)
      continue;
    os << ' ' << clause.keyword << ' ';
    item->query->display(os);
    item->size->display(os);
  }
}

void TslSproutQueries::prettyDisplay(std::ostream& os, int indent) const
{
  for (const SproutClause& clause : kSproutClauses) {
    const TslOwn<_ItemStruc>& item = this->*clause.item;
    if (!item)
      continue;
    Indent(os, indent);
    os << clause.keyword << ' ';
    item->query->prettyDisplay(os, indent);
    os << ' ';
    // The size uses plain display even here, to stay on the line of its query.
    item->size->display(os);
    os << std::endl;
  }
}

// The strings arrive by value and are moved into the fields, which saves a second copy. Queries
// must not be null, as both printing methods dereference it untested; a sprout without clauses
// passes an empty object.
TslSproutExpr::TslSproutExpr(std::optional<std::string> range, int secStruct,
                             TslSproutQueries* queries, int mfoldEpc, int mfoldWin,
                             std::optional<std::string> mfoldOutput)
    : range(std::move(range)), secStruct(secStruct), queries(queries), mfoldEpc(mfoldEpc),
      mfoldWin(mfoldWin), mfoldOutput(std::move(mfoldOutput))
{
}

TslFGExp* TslSproutExpr::clone() const
{
  return new TslSproutExpr(*this);
}

void TslSproutExpr::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslSproutExpr::display(std::ostream& os) const
{
  os << "sprout (";
  if (range)
    os << ' ' << *range;
  // Only negative numbers count as left out, so a 0 is printed.
  if (secStruct >= 0)
    os << " sec_struct (" << secStruct << ')';
  // This blank is written even when no clause follows: with nothing set, the result is sprout ( ).
  // Each present clause adds its own leading blank after it.
  os << ' ';
  queries->display(os);
  if (mfoldEpc >= 0)
    os << " mfold_epc (" << mfoldEpc << ')';
  if (mfoldWin >= 0)
    os << " mfold_win (" << mfoldWin << ')';
  // The test is for presence, not content, so an empty name that was given is still printed.
  if (mfoldOutput) {
    os << " mfold_output (";
    TslWriteQuoted(os, *mfoldOutput);
    os << ')';
  }
  os << ')';
}

// Unlike the library layout, each part here indents itself and ends its own line, so an absent
// part leaves no empty line. With an indent of 2, the parentheses are indented by 2 and the parts
// by 4.
void TslSproutExpr::prettyDisplay(std::ostream& os, int indent) const
{
  os << "sprout" << std::endl;
  Indent(os, indent);
  os << '(' << std::endl;
  if (range) {
    Indent(os, indent + 2);
    os << *range << std::endl;
  }
  if (secStruct >= 0) {
    Indent(os, indent + 2);
    os << "sec_struct (" << secStruct << ')' << std::endl;
  }
  queries->prettyDisplay(os, indent + 2);
  if (mfoldEpc >= 0) {
    Indent(os, indent + 2);
    os << "mfold_epc (" << mfoldEpc << ')' << std::endl;
  }
  if (mfoldWin >= 0) {
    Indent(os, indent + 2);
    os << "mfold_win (" << mfoldWin << ')' << std::endl;
  }
  if (mfoldOutput) {
    Indent(os, indent + 2);
    os << "mfold_output (";
    TslWriteQuoted(os, *mfoldOutput);
    os << ')' << std::endl;
  }
  Indent(os, indent);
  os << ')' << std::endl;
}
