// Fragment-generator expression nodes: backtrack, cache, library and sprout, with their items.
#ifndef TESSEL_TSLFGEXP_H
#define TESSEL_TSLFGEXP_H

#include "tesselscript/TslModes.h"
#include "tesselscript/TslPStruct.h"
#include "tesselscript/TslQuery.h"

#include <optional>
#include <ostream>
#include <string>

// The right-hand side of an assignment statement.
class TslFGExp {
public:
  TslFGExp() = default;
  TslFGExp(const TslFGExp&) = default;
  virtual ~TslFGExp() = default;
  // The base part holds nothing to copy.
  virtual TslFGExp& operator=(const TslFGExp&) { return *this; }
  virtual TslFGExp* clone() const = 0;
  virtual void accept(TslVisitor& visitor) = 0;
  virtual void display(std::ostream& os) const = 0;
  // Ends with an end of line: the expression ends its assignment statement.
  virtual void prettyDisplay(std::ostream& os, int indent) const = 0;
};

// Assembles named generators and residues into the levels of a backtracking search, in
// script order. "backtrack (" items ")", or the list layout of statements.
class TslBacktrackExpr : public TslFGExp {
public:
  // An item of the build order. Each field is optional; every kind uses some of them and
  // leaves the others null. The assignment copies all four.
  class _GenBTStruc {
  public:
    _GenBTStruc() = default;
    _GenBTStruc(const _GenBTStruc&) = default;
    virtual ~_GenBTStruc() = default;
    virtual _GenBTStruc& operator=(const _GenBTStruc&) = default;
    virtual _GenBTStruc* clone() const = 0;
    virtual void accept(TslVisitor& visitor) = 0;
    virtual void display(std::ostream& os) const = 0;
    // An end of line, the indentation, then display.
    virtual void prettyDisplay(std::ostream& os, int indent) const;

    TslOwn<TslResRefStruc> first;
    TslOwn<TslResRefStruc> second;
    TslOwn<TslFGRefStruc> generator;
    TslOwn<TslList<TslResRefStruc>> residues;
  };

  // Adds the named generator; printed as the reference.
  class _FGStruc : public _GenBTStruc {
  public:
    _FGStruc() = default;
    explicit _FGStruc(TslFGRefStruc* generator);
    _FGStruc(const _FGStruc&) = default;
    virtual _FGStruc& operator=(const _FGStruc&) = default;
    _GenBTStruc* clone() const override;
    void accept(TslVisitor& visitor) override;
    void display(std::ostream& os) const override;
  };

  // Builds each listed residue from the reference residue first, in list order;
  // "(" first, each residue after a blank, ")".
  class _BTStruc : public _GenBTStruc {
  public:
    _BTStruc() = default;
    // Takes over both; a null list stands for an empty one.
    _BTStruc(TslResRefStruc* first, TslList<TslResRefStruc>* residues);
    _BTStruc(const _BTStruc&) = default;
    virtual _BTStruc& operator=(const _BTStruc&) = default;
    _GenBTStruc* clone() const override;
    void accept(TslVisitor& visitor) override;
    void display(std::ostream& os) const override;
  };

  // Places second from first with the transform generator of that pair, whose subordinate
  // generator becomes the named one; "place (" first second generator ")".
  class _PlaceStruc : public _GenBTStruc {
  public:
    _PlaceStruc() = default;
    _PlaceStruc(TslResRefStruc* first, TslResRefStruc* second, TslFGRefStruc* generator);
    _PlaceStruc(const _PlaceStruc&) = default;
    virtual _PlaceStruc& operator=(const _PlaceStruc&) = default;
    _GenBTStruc* clone() const override;
    void accept(TslVisitor& visitor) override;
    void display(std::ostream& os) const override;
  };

  TslBacktrackExpr() : items(new TslList<_GenBTStruc>) {}
  // Takes over the list; a null list stands for an empty one.
  explicit TslBacktrackExpr(TslList<_GenBTStruc>* items);
  TslBacktrackExpr(const TslBacktrackExpr&) = default;
  virtual TslBacktrackExpr& operator=(const TslBacktrackExpr&) = default;
  TslFGExp* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  // Each builds the item from the pointers it takes over and appends it.
  void addFG(TslFGRefStruc* generator);
  void addBT(TslResRefStruc* first, TslList<TslResRefStruc>* residues);
  void addPlace(TslResRefStruc* first, TslResRefStruc* second, TslFGRefStruc* generator);

  TslOwn<TslList<_GenBTStruc>> items;
};

// Caches the filtered models of the named generator.
// "cache (" generator " " filter ")"; prettyDisplay puts the filter on its own line.
class TslCacheExpr : public TslFGExp {
public:
  TslCacheExpr() = default;
  TslCacheExpr(TslFGRefStruc* generator, TslModelFilterStrategy* filter)
      : generator(generator), filter(filter)
  {
  }
  TslCacheExpr(const TslCacheExpr&) = default;
  virtual TslCacheExpr& operator=(const TslCacheExpr&) = default;
  TslFGExp* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslFGRefStruc> generator;
  TslOwn<TslModelFilterStrategy> filter;
};

// Models read from an input, optionally sorted, edited by strip and chain-change operations
// in script order.
class TslLibraryExpr : public TslFGExp {
public:
  // A library operation; the assignment copies all three fields.
  class _LibStruc {
  public:
    _LibStruc() = default;
    // Takes over the list (null when the operation has none).
    _LibStruc(TslList<TslResRefStruc>* residues, char fromChain, char toChain)
        : residues(residues), fromChain(fromChain), toChain(toChain)
    {
    }
    _LibStruc(const _LibStruc&) = default;
    virtual ~_LibStruc() = default;
    virtual _LibStruc& operator=(const _LibStruc&) = default;
    virtual _LibStruc* clone() const = 0;
    virtual void accept(TslVisitor& visitor) = 0;
    virtual void display(std::ostream& os) const = 0;
    // An end of line, the indentation, then display.
    virtual void prettyDisplay(std::ostream& os, int indent) const;

    TslOwn<TslList<TslResRefStruc>> residues;
    char fromChain = 0;
    char toChain = 0;
  };

  // Drops the residues from the models; "strip (" residues separated by blanks ")".
  class _StripStruc : public _LibStruc {
  public:
    _StripStruc() = default;
    explicit _StripStruc(TslList<TslResRefStruc>* residues) : _LibStruc(residues, 0, 0) {}
    _StripStruc(const _StripStruc&) = default;
    virtual _StripStruc& operator=(const _StripStruc&) = default;
    _LibStruc* clone() const override;
    void accept(TslVisitor& visitor) override;
    void display(std::ostream& os) const override;
  };

  // Gives the residues of chain fromChain the chain toChain;
  // "change_id (" quoted from " , " quoted to ")".
  class _ChangeIdStruc : public _LibStruc {
  public:
    _ChangeIdStruc() = default;
    _ChangeIdStruc(char fromChain, char toChain) : _LibStruc(nullptr, fromChain, toChain) {}
    _ChangeIdStruc(const _ChangeIdStruc&) = default;
    virtual _ChangeIdStruc& operator=(const _ChangeIdStruc&) = default;
    _LibStruc* clone() const override;
    void accept(TslVisitor& visitor) override;
    void display(std::ostream& os) const override;
  };

  TslLibraryExpr() : operations(new TslList<_LibStruc>) {}
  // Takes over all three; sorter may be null, a null list stands for an empty one.
  TslLibraryExpr(TslInputMode* input, TslModelSorterStrategy* sorter,
                 TslList<_LibStruc>* operations);
  TslLibraryExpr(const TslLibraryExpr&) = default;
  virtual TslLibraryExpr& operator=(const TslLibraryExpr&) = default;
  TslFGExp* clone() const override;
  void accept(TslVisitor& visitor) override;
  // "library (" input [sorter] each operation after a blank ")".
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void addStrip(TslList<TslResRefStruc>* residues);
  void addChangeId(char fromChain, char toChain);

  TslOwn<TslInputMode> input;
  TslOwn<TslModelSorterStrategy> sorter;
  TslOwn<TslList<_LibStruc>> operations;
};

// The seven optional query clauses of a sprout expression, each a query and a sampling size;
// the evaluator's script generator copies them into the statements it builds.
class TslSproutQueries {
public:
  class _ItemStruc {
  public:
    _ItemStruc(TslQueryStruc* query, TslSamplingSize* size) : query(query), size(size) {}
    _ItemStruc(const _ItemStruc&) = default;
    _ItemStruc& operator=(const _ItemStruc&) = default;

    TslOwn<TslQueryStruc> query;
    TslOwn<TslSamplingSize> size;
  };

  TslSproutQueries() = default;
  // Takes over the seven items (each may be null), in the order of the fields.
  TslSproutQueries(_ItemStruc* stemCgAuResidue, _ItemStruc* stemGuResidue, _ItemStruc* loopResidue,
                   _ItemStruc* stemConnect, _ItemStruc* loopConnect, _ItemStruc* stemCgAuPair,
                   _ItemStruc* stemGuPair);
  TslSproutQueries(const TslSproutQueries&) = default;
  TslSproutQueries& operator=(const TslSproutQueries&) = default;
  virtual ~TslSproutQueries() = default;
  virtual void accept(TslVisitor& visitor);

  // For each present clause: a blank, its keyword, a blank, the query and at once the size.
  void display(std::ostream& os) const;
  // For each present clause a line: the indentation, the keyword, a blank, the query, a
  // blank and the size.
  void prettyDisplay(std::ostream& os, int indent) const;

  TslOwn<_ItemStruc> stemCgAuResidue;
  TslOwn<_ItemStruc> stemGuResidue;
  TslOwn<_ItemStruc> loopResidue;
  TslOwn<_ItemStruc> stemConnect;
  TslOwn<_ItemStruc> loopConnect;
  TslOwn<_ItemStruc> stemCgAuPair;
  TslOwn<_ItemStruc> stemGuPair;
};

// Derives a whole building script from the secondary structure that mfold predicts.
// The numbers are negative when the script leaves them out.
class TslSproutExpr : public TslFGExp {
public:
  TslSproutExpr() : queries(new TslSproutQueries) {}
  // Takes over queries.
  TslSproutExpr(std::optional<std::string> range, int secStruct, TslSproutQueries* queries,
                int mfoldEpc, int mfoldWin, std::optional<std::string> mfoldOutput);
  TslSproutExpr(const TslSproutExpr&) = default;
  virtual TslSproutExpr& operator=(const TslSproutExpr&) = default;
  TslFGExp* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  // Two residue identifiers or two integers joined by "-", as the grammar writes it.
  std::optional<std::string> range;
  int secStruct = -1;
  TslOwn<TslSproutQueries> queries;
  int mfoldEpc = -1;
  int mfoldWin = -1;
  std::optional<std::string> mfoldOutput;
};

#endif
