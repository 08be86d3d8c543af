// Query conditions: boolean trees over properties (CQueryFunc and its six node classes) and
// their owner CQueryExp, which keeps them in a normal form for comparison and storage.
#ifndef TESSEL_CQUERYFUNC_H
#define TESSEL_CQUERYFUNC_H

#include "nexus/PropertyType.h"

#include <ostream>

class iBinstream;
class oBinstream;

// A node of a condition. Every operation that yields a tree returns a new tree owned by the
// caller and leaves the node unchanged. Nodes own their children.
class CQueryFunc {
public:
  // The binary tags of the node classes.
  enum Tag { kTrue = 0, kProperty = 1, kNot = 2, kFace = 3, kOr = 4, kAnd = 5 };

  virtual ~CQueryFunc() {}
  virtual CQueryFunc* Clone() const = 0;
  virtual CQueryFunc* GetFunc() { return this; }
  // Same class and equal parts; leaves hold the same property object.
  virtual bool operator==(const CQueryFunc* other) const = 0;
  // Total order: by class (leaf, negation, face test, disjunction, conjunction, true), then by
  // the parts; leaves by their properties' serial numbers. True is less than nothing; every
  // other node is less than null.
  virtual bool operator<(const CQueryFunc* other) const = 0;
  // Rewrite passes of the normal form: negations down to the literals; disjunctions
  // distributed over conjunctions (true absorbed); chains sorted, duplicates dropped.
  virtual CQueryFunc* PushNegations() const = 0;
  virtual CQueryFunc* Distribute() const = 0;
  virtual CQueryFunc* Sort() const = 0;
  // On a label's properties and its reference and second-residue faces.
  virtual bool Eval(const PropertySet& properties, const PropertySet& refFaces,
                    const PropertySet& resFaces) const = 0;
  // The same condition with the two residues of a pair exchanged.
  virtual CQueryFunc* Swap() const = 0;
  virtual oBinstream& Write(oBinstream& os) const = 0;
  // The condition in script syntax.
  virtual std::ostream& Display(std::ostream& os) const = 0;

  virtual Tag GetTag() const = 0;
};

class CQueryTFunc : public CQueryFunc {
public:
  CQueryTFunc() {}
  CQueryFunc* Clone() const override { return new CQueryTFunc; }
  bool operator==(const CQueryFunc* other) const override;
  bool operator<(const CQueryFunc* other) const override;
  CQueryFunc* PushNegations() const override { return Clone(); }
  CQueryFunc* Distribute() const override { return Clone(); }
  CQueryFunc* Sort() const override { return Clone(); }
  bool Eval(const PropertySet&, const PropertySet&, const PropertySet&) const override
  {
    return true;
  }
  CQueryFunc* Swap() const override { return Clone(); }
  oBinstream& Write(oBinstream& os) const override;
  std::ostream& Display(std::ostream& os) const override;
  Tag GetTag() const override { return kTrue; }
  CQueryTFunc& operator=(const CQueryTFunc&) { return *this; }
};

// A property leaf: true when some property of the set is of the leaf's property's kind.
class CQueryIFunc : public CQueryFunc {
public:
  CQueryIFunc() : property(nullptr) {}
  explicit CQueryIFunc(const t_Property* p) : property(p) {}
  CQueryFunc* Clone() const override { return new CQueryIFunc(property); }
  bool operator==(const CQueryFunc* other) const override;
  bool operator<(const CQueryFunc* other) const override;
  CQueryFunc* PushNegations() const override { return Clone(); }
  CQueryFunc* Distribute() const override { return Clone(); }
  CQueryFunc* Sort() const override { return Clone(); }
  bool Eval(const PropertySet& properties, const PropertySet& refFaces,
            const PropertySet& resFaces) const override;
  CQueryFunc* Swap() const override { return Clone(); }
  oBinstream& Write(oBinstream& os) const override;
  std::ostream& Display(std::ostream& os) const override;
  Tag GetTag() const override { return kProperty; }
  CQueryIFunc& operator=(const CQueryIFunc& other);

  const t_Property* GetProperty() const { return property; }
  // The fields after the tag; null when the stream fails.
  static CQueryFunc* Read(iBinstream& is);

private:
  const t_Property* property; // shared
};

class CQueryNFunc : public CQueryFunc {
public:
  CQueryNFunc() : func(nullptr) {}
  // Takes the node.
  explicit CQueryNFunc(CQueryFunc* f) : func(f) {}
  CQueryNFunc(const CQueryNFunc&) = delete;
  ~CQueryNFunc() override;
  CQueryFunc* Clone() const override;
  bool operator==(const CQueryFunc* other) const override;
  bool operator<(const CQueryFunc* other) const override;
  CQueryFunc* PushNegations() const override;
  CQueryFunc* Distribute() const override;
  CQueryFunc* Sort() const override;
  bool Eval(const PropertySet& properties, const PropertySet& refFaces,
            const PropertySet& resFaces) const override;
  CQueryFunc* Swap() const override;
  oBinstream& Write(oBinstream& os) const override;
  std::ostream& Display(std::ostream& os) const override;
  Tag GetTag() const override { return kNot; }
  CQueryNFunc& operator=(const CQueryNFunc& other);

  const CQueryFunc* GetChild() const { return func; }
  static CQueryFunc* Read(iBinstream& is);

private:
  CQueryFunc* func;
};

// A face test: refFunc on the reference residue's faces, resFunc on the second residue's.
class CQueryFFunc : public CQueryFunc {
public:
  CQueryFFunc() : refFunc(nullptr), resFunc(nullptr) {}
  // Takes both nodes.
  CQueryFFunc(CQueryFunc* ref, CQueryFunc* res) : refFunc(ref), resFunc(res) {}
  CQueryFFunc(const CQueryFFunc&) = delete;
  ~CQueryFFunc() override;
  CQueryFunc* Clone() const override;
  bool operator==(const CQueryFunc* other) const override;
  bool operator<(const CQueryFunc* other) const override;
  CQueryFunc* PushNegations() const override;
  CQueryFunc* Distribute() const override;
  CQueryFunc* Sort() const override;
  bool Eval(const PropertySet& properties, const PropertySet& refFaces,
            const PropertySet& resFaces) const override;
  CQueryFunc* Swap() const override;
  oBinstream& Write(oBinstream& os) const override;
  std::ostream& Display(std::ostream& os) const override;
  Tag GetTag() const override { return kFace; }
  CQueryFFunc& operator=(const CQueryFFunc& other);

  const CQueryFunc* GetRefFunc() const { return refFunc; }
  const CQueryFunc* GetResFunc() const { return resFunc; }
  static CQueryFunc* Read(iBinstream& is);

private:
  CQueryFunc* refFunc;
  CQueryFunc* resFunc;
};

// What disjunction and conjunction share: two owned children.
class CQueryBinaryFunc : public CQueryFunc {
public:
  CQueryBinaryFunc(const CQueryBinaryFunc&) = delete;
  ~CQueryBinaryFunc() override;
  bool operator==(const CQueryFunc* other) const override;
  bool operator<(const CQueryFunc* other) const override;
  CQueryFunc* PushNegations() const override;
  CQueryFunc* Sort() const override;
  CQueryFunc* Swap() const override;
  oBinstream& Write(oBinstream& os) const override;

  CQueryFunc* GetLeft() const { return left; }
  CQueryFunc* GetRight() const { return right; }

protected:
  CQueryBinaryFunc(CQueryFunc* l, CQueryFunc* r) : left(l), right(r) {}
  void Assign(const CQueryBinaryFunc& other);
  // A node of this class over the two given (taken) children.
  virtual CQueryFunc* Make(CQueryFunc* l, CQueryFunc* r) const = 0;

  CQueryFunc* left;
  CQueryFunc* right;
};

class CQueryOFunc : public CQueryBinaryFunc {
public:
  CQueryOFunc() : CQueryBinaryFunc(nullptr, nullptr) {}
  // Takes both nodes.
  CQueryOFunc(CQueryFunc* l, CQueryFunc* r) : CQueryBinaryFunc(l, r) {}
  CQueryFunc* Clone() const override;
  CQueryFunc* Distribute() const override;
  bool Eval(const PropertySet& properties, const PropertySet& refFaces,
            const PropertySet& resFaces) const override;
  std::ostream& Display(std::ostream& os) const override;
  Tag GetTag() const override { return kOr; }
  CQueryOFunc& operator=(const CQueryOFunc& other);
  // This disjunction with conjunctions on either side distributed out: a conjunction of
  // disjunctions.
  CQueryFunc* DistributeOverAnd() const;

  static CQueryFunc* Read(iBinstream& is);

protected:
  CQueryFunc* Make(CQueryFunc* l, CQueryFunc* r) const override { return new CQueryOFunc(l, r); }
};

class CQueryAFunc : public CQueryBinaryFunc {
public:
  CQueryAFunc() : CQueryBinaryFunc(nullptr, nullptr) {}
  // Takes both nodes.
  CQueryAFunc(CQueryFunc* l, CQueryFunc* r) : CQueryBinaryFunc(l, r) {}
  CQueryFunc* Clone() const override;
  CQueryFunc* Distribute() const override;
  bool Eval(const PropertySet& properties, const PropertySet& refFaces,
            const PropertySet& resFaces) const override;
  std::ostream& Display(std::ostream& os) const override;
  Tag GetTag() const override { return kAnd; }
  CQueryAFunc& operator=(const CQueryAFunc& other);

  static CQueryFunc* Read(iBinstream& is);

protected:
  CQueryFunc* Make(CQueryFunc* l, CQueryFunc* r) const override { return new CQueryAFunc(l, r); }
};

// Deepest tree the reader accepts: deeper input can only come from a damaged file or reply,
// and would exhaust the stack of every recursive pass.
constexpr int kQueryTreeDepthMax = 2000;

std::ostream& operator<<(std::ostream& os, const CQueryFunc& f);
oBinstream& operator<<(oBinstream& os, const CQueryFunc& f);
// The node factory: reads a tag and its node. A tag outside 0 to 5 throws
// CFatalIntLibException "Invalid structure <tag>.", a tree deeper than kQueryTreeDepthMax
// throws it too; a failed stream leaves f unchanged. Nodes read before a failure are freed.
iBinstream& operator>>(iBinstream& is, CQueryFunc*& f);

// The owner of one condition. Comparison, evaluation and binary output bring the tree into
// normal form in place first: the normal form is a cached property of the expression, so
// those operations are const.
class CQueryExp {
public:
  // The condition true, normalised.
  CQueryExp();
  CQueryExp(const CQueryExp& other);
  CQueryExp& operator=(const CQueryExp& other);
  ~CQueryExp();

  // Takes the tree (not null).
  void Set(CQueryFunc* f);
  void Clear();
  // The condition becomes (old condition) && p.
  void AddProperty(const t_Property* p);
  // The condition becomes (old condition) && (other's condition).
  CQueryExp& operator+=(const CQueryExp& other);
  void Normalize() const;
  bool IsNormalized() const { return normalized; }

  bool operator==(const CQueryExp& other) const;
  bool operator!=(const CQueryExp& other) const { return !(*this == other); }
  bool operator<(const CQueryExp& other) const;
  bool Eval(const PropertySet& properties, const PropertySet& refFaces,
            const PropertySet& resFaces) const;
  // Exchanges the sides of every face test; the normalised flag is kept.
  void Swap();

  const CQueryFunc* GetFunc() const { return func; }

private:
  mutable CQueryFunc* func; // owned, never null
  mutable bool normalized;
};

// The tree as it stands, not normalised.
std::ostream& operator<<(std::ostream& os, const CQueryExp& e);
// The normal form.
oBinstream& operator<<(oBinstream& os, const CQueryExp& e);
// Reads a tree and Sets it; on failure the expression keeps its tree.
iBinstream& operator>>(iBinstream& is, CQueryExp& e);

#endif
