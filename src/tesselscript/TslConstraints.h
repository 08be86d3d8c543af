// Constraint statement nodes: adjacency, angle, res_clash, cycle, distance, relation, torsion.
#ifndef TESSEL_TSLCONSTRAINTS_H
#define TESSEL_TSLCONSTRAINTS_H

#include "tesselscript/TslPStruct.h"
#include "tesselscript/TslQuery.h"

#include <ostream>
#include <string>

// The item shape of the angle, distance and torsion statements: N residues, each with the
// name of one of its atoms as the script wrote it, then the bounds as written (degrees for
// angles, Angstroms for distances). Printed as each residue, ":" and its atom followed by a
// blank, then minimum, a blank and maximum: A1:P A2:P 5 7.5.
template <int N> class TslAtomBoundsStruc {
public:
  void display(std::ostream& os) const;
  // An end of line, the indentation, then display.
  void prettyDisplay(std::ostream& os, int indent) const;

  TslOwn<TslResRefStruc> residues[N];
  std::string atoms[N];
  float minimum = 0;
  float maximum = 0;
};

// O3'-P distance bounds between consecutive residues of the generator.
// "adjacency (" generator " " minimum " " maximum ")"; prettyDisplay adds only an end of
// line, at any indentation.
class TslAdjacencyCstStat : public TslPStruct {
public:
  TslAdjacencyCstStat() = default;
  TslAdjacencyCstStat(TslFGRefStruc* generator, float minimum, float maximum)
      : generator(generator), minimum(minimum), maximum(maximum)
  {
  }
  TslAdjacencyCstStat(const TslAdjacencyCstStat&) = default;
  virtual TslAdjacencyCstStat& operator=(const TslAdjacencyCstStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslFGRefStruc> generator;
  float minimum = 0;
  float maximum = 0;
};

class TslAngleCstStat : public TslPStruct {
public:
  class _AngleStruc : public TslAtomBoundsStruc<3> {
  public:
    // Takes over the residue references.
    _AngleStruc(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
                std::string secondAtom, TslResRefStruc* third, std::string thirdAtom, float minimum,
                float maximum);
    void accept(TslVisitor& visitor);
  };

  TslAngleCstStat() : items(new TslList<_AngleStruc>) {}
  // Takes over the list; a null list stands for an empty one.
  explicit TslAngleCstStat(TslList<_AngleStruc>* items);
  TslAngleCstStat(const TslAngleCstStat&) = default;
  virtual TslAngleCstStat& operator=(const TslAngleCstStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void add(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
           std::string secondAtom, TslResRefStruc* third, std::string thirdAtom, float minimum,
           float maximum);

  TslOwn<TslList<_AngleStruc>> items;
};

// Residues of the generator that come too close: by van der Waals radii (vdw) or by a fixed
// distance. "res_clash (" generator, " vdw_distance " or " fixed_distance ", distance, the
// atom-set word, [" no_hydrogen"], ")".
class TslClashCstStat : public TslPStruct {
public:
  TslClashCstStat() = default;
  TslClashCstStat(TslFGRefStruc* generator, bool vdw, float distance, int atomSet, int hydrogen)
      : generator(generator), vdw(vdw), distance(distance), atomSet(atomSet), hydrogen(hydrogen)
  {
  }
  TslClashCstStat(const TslClashCstStat&) = default;
  virtual TslClashCstStat& operator=(const TslClashCstStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslFGRefStruc> generator;
  bool vdw = false;
  float distance = 0;
  // 0 all, 1 base only, 2 backbone only, 3 and any other value pse only.
  int atomSet = 3;
  // 5 leaves the hydrogens out, 4 keeps them.
  int hydrogen = 4;
};

// Repeating the transform from first to second repeat times must close a cycle within cutoff.
class TslCycleCstStat : public TslPStruct {
public:
  class _CycleStruc {
  public:
    _CycleStruc(TslResRefStruc* first, TslResRefStruc* second, float cutoff, int repeat)
        : first(first), second(second), cutoff(cutoff), repeat(repeat)
    {
    }
    _CycleStruc(const _CycleStruc&) = default;
    _CycleStruc& operator=(const _CycleStruc&) = default;

    void accept(TslVisitor& visitor);
    // first second cutoff repeat.
    void display(std::ostream& os) const;
    void prettyDisplay(std::ostream& os, int indent) const;

    TslOwn<TslResRefStruc> first;
    TslOwn<TslResRefStruc> second;
    float cutoff;
    int repeat;
  };

  TslCycleCstStat() : items(new TslList<_CycleStruc>) {}
  explicit TslCycleCstStat(TslList<_CycleStruc>* items);
  TslCycleCstStat(const TslCycleCstStat&) = default;
  // The one statement whose assignment is not virtual.
  TslCycleCstStat& operator=(const TslCycleCstStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void add(TslResRefStruc* first, TslResRefStruc* second, float cutoff, int repeat);

  TslOwn<TslList<_CycleStruc>> items;
};

class TslDistCstStat : public TslPStruct {
public:
  class _DistStruc : public TslAtomBoundsStruc<2> {
  public:
    _DistStruc(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
               std::string secondAtom, float minimum, float maximum);
    void accept(TslVisitor& visitor);
  };

  TslDistCstStat() : items(new TslList<_DistStruc>) {}
  explicit TslDistCstStat(TslList<_DistStruc>* items);
  TslDistCstStat(const TslDistCstStat&) = default;
  virtual TslDistCstStat& operator=(const TslDistCstStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void add(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
           std::string secondAtom, float minimum, float maximum);

  TslOwn<TslList<_DistStruc>> items;
};

// Residue pairs that must show the relation properties of the query. The grammar fills the
// list directly.
class TslRelationCstStat : public TslPStruct {
public:
  class _RelationStruc {
  public:
    _RelationStruc(TslResRefStruc* first, TslResRefStruc* second, TslQueryStruc* query)
        : first(first), second(second), query(query)
    {
    }
    _RelationStruc(const _RelationStruc&) = default;
    _RelationStruc& operator=(const _RelationStruc&) = default;

    void accept(TslVisitor& visitor);
    // first second query.
    void display(std::ostream& os) const;
    void prettyDisplay(std::ostream& os, int indent) const;

    TslOwn<TslResRefStruc> first;
    TslOwn<TslResRefStruc> second;
    TslOwn<TslQueryStruc> query;
  };

  TslRelationCstStat() : items(new TslList<_RelationStruc>) {}
  explicit TslRelationCstStat(TslList<_RelationStruc>* items);
  TslRelationCstStat(const TslRelationCstStat&) = default;
  virtual TslRelationCstStat& operator=(const TslRelationCstStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslList<_RelationStruc>> items;
};

class TslTorsionCstStat : public TslPStruct {
public:
  class _TorsionStruc : public TslAtomBoundsStruc<4> {
  public:
    _TorsionStruc(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
                  std::string secondAtom, TslResRefStruc* third, std::string thirdAtom,
                  TslResRefStruc* fourth, std::string fourthAtom, float minimum, float maximum);
    void accept(TslVisitor& visitor);
  };

  TslTorsionCstStat() : items(new TslList<_TorsionStruc>) {}
  explicit TslTorsionCstStat(TslList<_TorsionStruc>* items);
  TslTorsionCstStat(const TslTorsionCstStat&) = default;
  virtual TslTorsionCstStat& operator=(const TslTorsionCstStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void add(TslResRefStruc* first, std::string firstAtom, TslResRefStruc* second,
           std::string secondAtom, TslResRefStruc* third, std::string thirdAtom,
           TslResRefStruc* fourth, std::string fourthAtom, float minimum, float maximum);

  TslOwn<TslList<_TorsionStruc>> items;
};

#endif
