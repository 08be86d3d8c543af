// Model filters: the filter interface with its record factory, the RMSD filter, and the atom
// lists that the filters and the clustered sorter compare.
#ifndef TESSEL_MODELFILTERSTRATEGY_H
#define TESSEL_MODELFILTERSTRATEGY_H

#include "tesselgen/CResHolder.h"
#include "tesselgen/ModelCache.h"

#include "molbase/AbstractResidue.h"
#include "molbase/CAtom.h"
#include "molbase/Model.h"
#include "molbase/Superposition.h"

#include <memory>
#include <ostream>
#include <vector>

class iBinstream;
class oBinstream;

// The atoms compared by RMSD: the residues in the model's order (for a placed-residue set, in
// set order), in each residue the atoms that the set accepts, in the residue's own order. The
// iterators read the residues' current placed coordinates, so the residues must outlive the
// list.
using AtomList = std::vector<AbstractResidue::ResidueIterator>;
AtomList MakeAtomList(Model& model, const AtomSet& atoms);
AtomList MakeAtomList(const ResidueSet& residues, const AtomSet& atoms);
// CLibException "Rmsd needs at least 3 atoms, only <n> used." below three atoms.
void RequireRmsdAtoms(const AtomList& list);
// The default atom set of the filters and sorters: the pseudo-atoms (C1', PSY, PSZ) without
// hydrogens, named "pse_only no_hydrogen". A new set, owned by the caller.
AtomSet* DefaultRmsdAtomSet();

// A structure compared beforehand, on another thread, with the models a filter had cached then:
// what the filter needs to finish the comparison with the models cached since.
class ScreenedModel {
public:
  virtual ~ScreenedModel() = default;
  // Already refused: a model cached before the screening is too near.
  virtual bool Refused() const = 0;
};

// A frozen copy of what a filter compares structures with. Any number of threads may screen
// through one screen at once, while the filter goes on inserting.
class ModelScreen {
public:
  virtual ~ModelScreen() = default;
  // Compares the model (which the calling thread alone uses) with the models of the screen.
  virtual std::unique_ptr<ScreenedModel> Screen(Model& model) const = 0;
};

// Decides for every structure a search produces whether it differs enough from those kept
// before; keeps a clone of every accepted structure in its cache.
class ModelFilterStrategy {
public:
  ModelFilterStrategy() = default;
  // Copies clone the cached models.
  ModelFilterStrategy(const ModelFilterStrategy&) = default;
  ModelFilterStrategy& operator=(const ModelFilterStrategy&) = default;

  // A new copy owned by the caller.
  virtual ModelFilterStrategy* Clone() const = 0;
  virtual ~ModelFilterStrategy() = default;
  // Offers a model; true when accepted (a clone then enters the cache).
  virtual bool InsertModel(Model& model) = 0;
  // Offers the structure of placed residues recorded by Prepare(ResidueSet).
  virtual bool InsertResidues(const ResidueSet& residues) = 0;
  // Checks that a model of this shape has enough atoms to compare; keeps nothing.
  virtual void Prepare(Model& model) = 0;
  // Records the atoms of the placed residues that InsertResidues will compare.
  virtual void Prepare(const ResidueSet& residues) = 0;
  // Told after every accepted structure.
  virtual void Accepted() = 0;
  // A screen of the models cached now; null when this filter screens nothing beforehand.
  virtual std::shared_ptr<const ModelScreen> MakeScreen() { return nullptr; }
  // Offers a plain model screened by a screen of this filter: the same answer as InsertModel,
  // comparing only what the screening left. An accepted model may move into the cache without
  // a copy, leaving the model given empty: the accepted structure is the cache's last.
  virtual bool InsertScreened(Model& model, ScreenedModel& screened);
  // Forgets every accepted structure: the next one is compared with none.
  virtual void Clear() { mCache.Clear(); }
  // Continues the caller's line and ends it; the indentation is not used.
  virtual void Display(std::ostream& os, int indent) const = 0;
  // The rest of the record after its type.
  virtual void Read(iBinstream& is) = 0;
  // The whole record, type first.
  virtual void Write(oBinstream& os) const = 0;

  // Reads a filter record: type 0 gives none (null), type 1 an RMSD filter; another type
  // throws CFatalIntLibException "Invalid filter strategy: type <n>", a damaged record
  // CLibException. The caller owns the result.
  static ModelFilterStrategy* Create(iBinstream& is);

  const ModelCache& GetCache() const { return mCache; }
  ModelCache& GetCache() { return mCache; }

protected:
  ModelCache mCache;
};

// Refuses a structure whose RMSD after optimal superposition to some cached model is strictly
// below the bound (so bound 0 accepts everything, an equal RMSD is accepted and an RMSD that is
// not a number is never below). With the align flag an accepted structure is moved onto the
// first cached model nearest to it before it is cached.
class RmsdModelFilterStrategy : public ModelFilterStrategy {
public:
  static constexpr int kType = 1;

  // Takes the atom set; null gives the default set.
  RmsdModelFilterStrategy(float bound, bool align, AtomSet* atoms);
  RmsdModelFilterStrategy(const RmsdModelFilterStrategy& other);
  RmsdModelFilterStrategy& operator=(const RmsdModelFilterStrategy& other);
  ~RmsdModelFilterStrategy() override;

  ModelFilterStrategy* Clone() const override;
  bool InsertModel(Model& model) override;
  bool InsertResidues(const ResidueSet& residues) override;
  std::shared_ptr<const ModelScreen> MakeScreen() override;
  bool InsertScreened(Model& model, ScreenedModel& screened) override;
  void Prepare(Model& model) override;
  // A list shorter than three atoms stays recorded when it throws.
  void Prepare(const ResidueSet& residues) override;
  void Accepted() override;
  void Clear() override;
  // " Cache size: <n> rmsd_bound: <bound>[ align] <atom set name>" and an end of line.
  void Display(std::ostream& os, int indent) const override;
  // Appends the record's models to the cache and replaces bound, flag and atom set; a damaged
  // record throws CLibException and changes nothing.
  void Read(iBinstream& is) override;
  void Write(oBinstream& os) const override;

  float GetBound() const { return mBound; }
  bool GetAlign() const { return mAlign; }
  const AtomSet& GetAtomSet() const { return *mAtoms; }

private:
  // The cached models as compared: their atoms gathered once (cached models never change, and
  // screens share them), and their RMSDs to the pivots, the first kPivots cached models. By the
  // triangle inequality of the RMSD after superposition, |d(s, p) - d(p, c)| <= d(s, c): a
  // structure s far from a pivot p that lies near model c (or the other way) is far from c,
  // which then needs no superposition. The models after the pivots are also kept sorted by
  // their RMSD to the first pivot, so that a structure is compared only with those whose RMSD
  // to it lies near its own. Made as the models are first compared; copies and a new atom set
  // start again from none.
  struct Index {
    static constexpr std::size_t kPivots = 8;
    std::vector<std::shared_ptr<const CGatheredAtoms>> gathered;
    // toPivot[kPivots * k + p]: the RMSD of model k to pivot p, for k past p; a model's RMSDs
    // side by side.
    std::vector<float> toPivot;
    // The models after the pivots by their RMSD to the first pivot; those whose RMSD to it does
    // not compare, apart.
    std::vector<std::pair<float, std::size_t>> byFirst;
    std::vector<std::size_t> unordered;

    // Enters the next model with its RMSDs to the pivots.
    void Add(std::shared_ptr<const CGatheredAtoms> atoms, const std::vector<float>& toPivots);
    // A lower bound of the RMSD between a structure of those RMSDs to the pivots and model k.
    float LowerBound(const std::vector<float>& toPivots, std::size_t k) const;
    void Clear();
  };
  class Screened;
  class FrozenScreen;
  // Compares a structure with the models of the index that it has not met yet, in the order of
  // the filter's answers: the pivots, then the others.
  static void Compare(const Index& index, float bound, bool align, Screened& s);
  // Finishes the comparison with the cached models and, when accepted, moves, caches and
  // indexes the structure. move applies the superposing transform, cache clones it.
  template <class Move, class Cache> bool Insert(Screened& s, Move move, Cache cache);
  // Gathers and indexes the cached models up to k, with their RMSDs to the pivots.
  void IndexUpTo(std::size_t k);
  void ClearIndex();

  float mBound;
  bool mAlign;
  AtomSet* mAtoms;
  AtomList mRecorded;
  Index mIndex;
};

#endif
