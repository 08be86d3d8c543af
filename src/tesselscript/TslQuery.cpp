// Query nodes: copying, dispatch and printing of query blocks and their expressions.
#include "tesselscript/TslQuery.h"

#include "tesselscript/TslPrint.h"
#include "tesselscript/TslVisitor.h"

TslQFunc* TslQTrueFunc::clone() const
{
  return new TslQTrueFunc(*this);
}

void TslQTrueFunc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

// The always-true condition has no text, so a query holding only files prints just its file list
// between the braces.
void TslQTrueFunc::display(std::ostream&) const {}

void TslQTrueFunc::prettyDisplay(std::ostream&, int) const {}

TslQFunc* TslQIdentFunc::clone() const
{
  return new TslQIdentFunc(*this);
}

void TslQIdentFunc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslQIdentFunc::display(std::ostream& os) const
{
  os << name;
}

void TslQIdentFunc::prettyDisplay(std::ostream& os, int) const
{
  os << name;
}

// The copy constructor does the work; the result is typed as the base so that an owner can copy an
// operand without knowing its class.
TslQFunc* TslQNotFunc::clone() const
{
  return new TslQNotFunc(*this);
}

void TslQNotFunc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslQNotFunc::display(std::ostream& os) const
{
  os << "! (";
  operand->display(os);
  os << ')';
}

// Drops the parentheses where the operand binds tightly enough by itself: a name gives ! a and a
// nested negation ! ! a, while a conjunction gives ! (a && b). display writes them in every case,
// as in ! (a).
void TslQNotFunc::prettyDisplay(std::ostream& os, int indent) const
{
  os << "! ";
  // The test is on the operand's runtime class, so a new expression class gets parentheses unless
  // it is added here.
  bool bare = dynamic_cast<const TslQIdentFunc*>(operand.get()) ||
              dynamic_cast<const TslQNotFunc*>(operand.get());
  if (!bare)
    os << '(';
  operand->prettyDisplay(os, indent);
  if (!bare)
    os << ')';
}

TslQFunc* TslQFaceFunc::clone() const
{
  return new TslQFaceFunc(*this);
}

void TslQFaceFunc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslQFaceFunc::display(std::ostream& os) const
{
  os << '(';
  left->display(os);
  os << " / ";
  right->display(os);
  os << ')';
}

// Unlike display, writes no parentheres of its own; an enclosing negation adds them.
void TslQFaceFunc::prettyDisplay(std::ostream& os, int indent) const
{
  left->prettyDisplay(os, indent);
  os << " / ";
  right->prettyDisplay(os, indent);
}

TslQFunc* TslQAndFunc::clone() const
{
  return new TslQAndFunc(*this);
}

void TslQAndFunc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslQAndFunc::display(std::ostream& os) const
{
  left->display(os);
  os << " && ";
  right->display(os);
}

namespace {
// An operand of a conjunction: a disjunction goes between parentheses.
void prettyConjunct(std::ostream& os, const TslQFunc& operand, int indent)
{
  // Since && binds tighter than ||, a disjunction a || b joined with c must print as (a || b) &&
  // c; without the parentheses it would read as a || (b && c).
  bool parenthesised = dynamic_cast<const TslQOrFunc*>(&operand) != nullptr;
  if (parenthesised)
    os << '(';
  operand.prettyDisplay(os, indent);
  if (parenthesised)
    os << ')';
}
} // namespace

void TslQAndFunc::prettyDisplay(std::ostream& os, int indent) const
{
  prettyConjunct(os, *left, indent);
  os << " && ";
  prettyConjunct(os, *right, indent);
}

TslQFunc* TslQOrFunc::clone() const
{
  return new TslQOrFunc(*this);
}

void TslQOrFunc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslQOrFunc::display(std::ostream& os) const
{
  left->display(os);
  os << " || ";
  right->display(os);
}

// Needs no parentheses here, because an enclosing conjunction or negation puts them around the
// whole disjunction.
void TslQOrFunc::prettyDisplay(std::ostream& os, int indent) const
{
  left->prettyDisplay(os, indent);
  os << " || ";
  right->prettyDisplay(os, indent);
}

// A null file list becomes an empty one, so printing can dereference files without a test. func
// gets no such replacement and must not be null, since both print forms call through it.
TslQueryStruc::TslQueryStruc(std::vector<std::string>* files, TslQFunc* func)
    : files(files ? files : new std::vector<std::string>), func(func)
{
}

void TslQueryStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

namespace {
// Opens the brace that the caller closes after the expression. One file a and the name x give {
// file ("a") x } in full.
void writeFiles(std::ostream& os, const std::vector<std::string>& files)
{
  os << '{';
  for (const std::string& file : files) {
    os << " file (";
    TslWriteQuoted(os, file);
    os << ')';
  }
  os << ' ';
}
} // namespace

void TslQueryStruc::display(std::ostream& os) const
{
  writeFiles(os, *files);
  func->display(os);
  os << " }";
}

void TslQueryStruc::prettyDisplay(std::ostream& os, int indent) const
{
  writeFiles(os, *files);
  func->prettyDisplay(os, indent);
  os << " }";
}
