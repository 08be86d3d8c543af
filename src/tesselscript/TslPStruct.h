// The statement base TslPStruct and the leaf nodes that many nodes hold: residue references,
// generator references and sampling sizes.
#ifndef TESSEL_TSLPSTRUCT_H
#define TESSEL_TSLPSTRUCT_H

#include "molbase/Indent.h"
#include "tesselscript/TslOwn.h"

#include <ostream>
#include <string>

class TslVisitor;

// Conventions of every syntax-tree node (the statements here and in TslStatements.h and
// TslConstraints.h, the expressions of TslFGExp.h, the queries of TslQuery.h and the modes
// and strategies of TslModes.h):
// - Fields are public; the evaluator reads them directly.
// - A node owns everything it points to. Constructors take over the node pointers and lists
//   they are given (never copy them); texts are held as strings and passed by value.
// - Copies are deep (TslOwn); `clone` returns a new copy typed as the family's base.
// - `accept` calls the visitor's one visit for the node's own class; it does not visit
//   children, which is the visitor's business.
// - `display` writes the node on one line in script syntax, without an end of line;
//   `prettyDisplay` writes an indented form whose continuation lines start at the given
//   indentation. A statement's prettyDisplay ends with an end of line; an item's begins
//   with one.
// - Nodes check nothing: the fields that are not optional must be present.

// A statement, as a shell hands it to the evaluator.
class TslPStruct {
public:
  TslPStruct() = default;
  TslPStruct(const TslPStruct&) = default;
  TslPStruct& operator=(const TslPStruct&) = default;

  virtual TslPStruct* clone() const = 0;
  virtual ~TslPStruct() = default;
  virtual void accept(TslVisitor& visitor) = 0;
  virtual void display(std::ostream& os) const = 0;
  virtual void prettyDisplay(std::ostream& os, int indent) const = 0;
};

// Writes the statement's prettyDisplay at indentation 0.
std::ostream& operator<<(std::ostream& os, const TslPStruct& statement);

// A residue of the script: chain ' ' when the script gave a bare number.
class TslResRefStruc {
public:
  TslResRefStruc(char chain, int number) : chain(chain), number(number) {}

  void accept(TslVisitor& visitor);

  char chain;
  int number;
};

// A named fragment generator; quoted when the script wrote the name between single quotes.
class TslFGRefStruc {
public:
  TslFGRefStruc(std::string name, bool quoted) : name(std::move(name)), quoted(quoted) {}

  void accept(TslVisitor& visitor);
  void display(std::ostream& os) const;

  std::string name;
  bool quoted;
};

// How many labels of a label set to keep: a count, or a ratio of the set (the script gives
// it as a percentage). One 32-bit word read as one or the other, as the flag says.
class TslSamplingSize {
public:
  union Word {
    int count;
    float ratio;
  };

  TslSamplingSize() { value.count = 0; }
  // A count is value rounded to the nearest integer, halves to even; a percentage is
  // stored as value / 100.
  TslSamplingSize(float value, bool isCount);
  TslSamplingSize(const TslSamplingSize&) = default;
  TslSamplingSize& operator=(const TslSamplingSize&) = default;
  virtual ~TslSamplingSize() = default;
  virtual void accept(TslVisitor& visitor);

  bool isCount() const { return countFlag; }
  int getCount() const;
  float getRatio() const;

  // A count as an integer, a ratio as a percentage followed by "%".
  void display(std::ostream& os) const;
  void prettyDisplay(std::ostream& os, int indent) const;

  Word value;
  bool countFlag = false;
};

#endif
