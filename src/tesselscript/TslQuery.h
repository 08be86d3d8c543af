// Query nodes: the query block TslQueryStruc and its boolean tree of TslQFunc nodes.
#ifndef TESSEL_TSLQUERY_H
#define TESSEL_TSLQUERY_H

#include "tesselscript/TslOwn.h"

#include <ostream>
#include <string>
#include <vector>

class TslVisitor;

// A node of the boolean expression of a query block. Every node owns its operands; assigning
// a node replaces its operands by clones of the source's.
class TslQFunc {
public:
  TslQFunc() = default;
  TslQFunc(const TslQFunc&) = default;
  virtual ~TslQFunc() = default;
  // The base part holds nothing to copy.
  virtual TslQFunc& operator=(const TslQFunc&) { return *this; }
  virtual TslQFunc* clone() const = 0;
  virtual void accept(TslVisitor& visitor) = 0;
  virtual void display(std::ostream& os) const = 0;
  virtual void prettyDisplay(std::ostream& os, int indent) const = 0;
};

// Always true: the word any, or a block without an expression. Prints nothing.
class TslQTrueFunc : public TslQFunc {
public:
  TslQTrueFunc() = default;
  TslQTrueFunc(const TslQTrueFunc&) = default;
  virtual TslQTrueFunc& operator=(const TslQTrueFunc&) = default;
  TslQFunc* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;
};

// The label has the property of this name.
class TslQIdentFunc : public TslQFunc {
public:
  TslQIdentFunc() = default;
  explicit TslQIdentFunc(std::string name) : name(std::move(name)) {}
  TslQIdentFunc(const TslQIdentFunc&) = default;
  virtual TslQIdentFunc& operator=(const TslQIdentFunc&) = default;
  TslQFunc* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void setName(std::string newName) { name = std::move(newName); }

  std::string name;
};

class TslQNotFunc : public TslQFunc {
public:
  TslQNotFunc() = default;
  explicit TslQNotFunc(TslQFunc* operand) : operand(operand) {}
  TslQNotFunc(const TslQNotFunc&) = default;
  virtual TslQNotFunc& operator=(const TslQNotFunc&) = default;
  TslQFunc* clone() const override;
  void accept(TslVisitor& visitor) override;
  // "! (" operand ")".
  void display(std::ostream& os) const override;
  // "! " then the operand, bare when it is a name or a negation, else in parentheses.
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslQFunc* getChild() const { return operand.get(); }
  // Frees the old operand and takes over the new one.
  void setChild(TslQFunc* child) { operand.reset(child); }

  TslOwn<TslQFunc> operand;
};

// Face test: left concerns the reference residue, right the second one.
class TslQFaceFunc : public TslQFunc {
public:
  TslQFaceFunc() = default;
  TslQFaceFunc(TslQFunc* left, TslQFunc* right) : left(left), right(right) {}
  TslQFaceFunc(const TslQFaceFunc&) = default;
  virtual TslQFaceFunc& operator=(const TslQFaceFunc&) = default;
  TslQFunc* clone() const override;
  void accept(TslVisitor& visitor) override;
  // "(" left " / " right ")".
  void display(std::ostream& os) const override;
  // left " / " right, without parentheses.
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslQFunc> left;
  TslOwn<TslQFunc> right;
};

class TslQAndFunc : public TslQFunc {
public:
  TslQAndFunc() = default;
  TslQAndFunc(TslQFunc* left, TslQFunc* right) : left(left), right(right) {}
  TslQAndFunc(const TslQAndFunc&) = default;
  virtual TslQAndFunc& operator=(const TslQAndFunc&) = default;
  TslQFunc* clone() const override;
  void accept(TslVisitor& visitor) override;
  // left " && " right, without parentheses.
  void display(std::ostream& os) const override;
  // As display, with a disjunction operand in parentheses.
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslQFunc> left;
  TslOwn<TslQFunc> right;
};

class TslQOrFunc : public TslQFunc {
public:
  TslQOrFunc() = default;
  TslQOrFunc(TslQFunc* left, TslQFunc* right) : left(left), right(right) {}
  TslQOrFunc(const TslQOrFunc&) = default;
  virtual TslQOrFunc& operator=(const TslQOrFunc&) = default;
  TslQFunc* clone() const override;
  void accept(TslVisitor& visitor) override;
  // left " || " right, both forms.
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslQFunc> left;
  TslOwn<TslQFunc> right;
};

// A query block: the label files it names, in script order, and its expression (never null;
// a TslQTrueFunc when the block has none).
class TslQueryStruc {
public:
  // Takes over both; a null list stands for no files.
  TslQueryStruc(std::vector<std::string>* files, TslQFunc* func);
  TslQueryStruc(const TslQueryStruc&) = default;
  TslQueryStruc& operator=(const TslQueryStruc&) = default;
  ~TslQueryStruc() = default;

  void accept(TslVisitor& visitor);
  // "{", each file as " file (" quoted name ")", a blank, the expression, " }". One line in
  // both forms; prettyDisplay passes the indentation to the expression.
  void display(std::ostream& os) const;
  void prettyDisplay(std::ostream& os, int indent) const;

  TslOwn<std::vector<std::string>> files;
  TslOwn<TslQFunc> func;
};

#endif
