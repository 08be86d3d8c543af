// Model filters: atom lists, the filter factory and the RMSD filter.
#include "tesselgen/ModelFilterStrategy.h"

#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CTransfo.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace {
void AddAtoms(AbstractResidue& r, const AtomSet& atoms, AtomList& list)
{
  AbstractResidue::ResidueIterator end = r.end();
  for (AbstractResidue::ResidueIterator it = r.begin(atoms.clone()); it != end; ++it)
    list.push_back(it);
}
} // namespace

AtomList MakeAtomList(Model& model, const AtomSet& atoms)
{
  AtomList list;
  for (AbstractResidue& r : model)
    AddAtoms(r, atoms, list);
  return list;
}

AtomList MakeAtomList(const ResidueSet& residues, const AtomSet& atoms)
{
  AtomList list;
  for (const Model::model_iterator& r : residues)
    AddAtoms(*r, atoms, list);
  return list;
}

void RequireRmsdAtoms(const AtomList& list)
{
  if (list.size() < 3)
    throw CLibException("Rmsd needs at least 3 atoms, only ")
        << static_cast<unsigned long>(list.size()) << " used.";
}

AtomSet* DefaultRmsdAtomSet()
{
  return new atomset_and(new pse_atom_set, new no_hydrogen_set);
}

ModelFilterStrategy* ModelFilterStrategy::Create(iBinstream& is)
{
  int type = ReadInt(is, "filter strategy");
  if (type == 0)
    return nullptr;
  if (type != RmsdModelFilterStrategy::kType)
    throw CFatalIntLibException("Invalid filter strategy: type ", "src/ModelFilterStrategy",
                                __LINE__)
        << type;
  std::unique_ptr<ModelFilterStrategy> filter(new RmsdModelFilterStrategy(0.0f, false, nullptr));
  filter->Read(is);
  return filter.release();
}

RmsdModelFilterStrategy::RmsdModelFilterStrategy(float bound, bool align, AtomSet* atoms)
    : mBound(bound), mAlign(align), mAtoms(atoms ? atoms : DefaultRmsdAtomSet())
{
}

RmsdModelFilterStrategy::RmsdModelFilterStrategy(const RmsdModelFilterStrategy& other)
    : ModelFilterStrategy(other), mBound(other.mBound), mAlign(other.mAlign),
      mAtoms(other.mAtoms->clone()), mRecorded(other.mRecorded)
{
}

RmsdModelFilterStrategy& RmsdModelFilterStrategy::operator=(const RmsdModelFilterStrategy& other)
{
  if (this != &other) {
    std::unique_ptr<AtomSet> atoms(other.mAtoms->clone());
    ModelFilterStrategy::operator=(other);
    ClearIndex();
    mRecorded = other.mRecorded;
    mBound = other.mBound;
    mAlign = other.mAlign;
    delete mAtoms;
    mAtoms = atoms.release();
  }
  return *this;
}

RmsdModelFilterStrategy::~RmsdModelFilterStrategy()
{
  delete mAtoms;
}

ModelFilterStrategy* RmsdModelFilterStrategy::Clone() const
{
  return new RmsdModelFilterStrategy(*this);
}

void RmsdModelFilterStrategy::ClearIndex()
{
  mGathered.clear();
  mToPivot.clear();
  mByFirst.clear();
  mUnordered.clear();
}

// Cached models read from a record, or in a copy, are gathered when first compared, and their
// RMSDs to the pivots found then.
void RmsdModelFilterStrategy::Index(std::size_t k)
{
  while (mGathered.size() <= k)
    AddCached(nullptr);
}

void RmsdModelFilterStrategy::AddCached(const std::vector<float>* toPivots,
                                        const CGatheredAtoms* atoms)
{
  const std::size_t j = mGathered.size();
  if (atoms) {
    mGathered.push_back(*atoms);
  } else {
    const AtomList list = MakeAtomList(mCache[j], *mAtoms);
    mGathered.emplace_back(list.begin(), list.end());
  }
  for (std::size_t p = 0; p < kPivots; ++p) {
    float d = 0;
    if (p < j)
      d = toPivots ? (*toPivots)[p] : AlignedRmsd(mGathered[j], mGathered[p], nullptr);
    mToPivot.push_back(d);
  }
  if (j < kPivots)
    return;
  const float first = mToPivot[kPivots * j];
  if (std::isnan(first))
    mUnordered.push_back(j);
  else
    mByFirst.insert(std::upper_bound(mByFirst.begin(), mByFirst.end(), std::make_pair(first, j)),
                    std::make_pair(first, j));
}

float RmsdModelFilterStrategy::LowerBound(const std::vector<float>& toPivots, std::size_t k) const
{
  // Less what rounding can take from the RMSDs; a pivot whose RMSDs do not compare bounds
  // nothing.
  float low = 0;
  const float* model = &mToPivot[kPivots * k];
  for (std::size_t p = 0; p < kPivots; ++p) {
    const float a = toPivots[p], b = model[p];
    low = std::max(low, std::fabs(a - b) - kSlack * (1 + a + b));
  }
  return low;
}

template <class Move, class Cache>
bool RmsdModelFilterStrategy::Insert(const AtomList& a, Move move, Cache cache)
{
  const CGatheredAtoms s(a.begin(), a.end());
  float nearest = FLT_MAX;
  float rms = -1.0f;
  CTransfo best;
  std::vector<float> toPivots;
  const std::size_t n = mCache.size();
  if (n > 0)
    Index(n - 1);
  auto compare = [&](std::size_t k) {
    CTransfo t;
    rms = AlignedRmsd(s, mGathered[k], &t);
    if (mAlign && rms < nearest) {
      nearest = rms;
      best = t;
    }
    return rms < mBound;
  };
  bool refused = false;
  // The pivots, every one.
  for (std::size_t k = 0; k < std::min(n, kPivots) && !refused; ++k) {
    refused = compare(k);
    toPivots.push_back(rms);
  }
  if (!refused && n > kPivots) {
    // A model the bound puts beyond the filter's bound (and beyond the nearest so far, when
    // aligning) would be neither refused by nor nearer than the superposition found.
    auto needed = [&](std::size_t k) {
      const float low = LowerBound(toPivots, k);
      return !(low > mBound && (!mAlign || low > nearest));
    };
    if (mAlign || std::isnan(toPivots[0])) {
      // The nearest model is wanted: every model in cache order, the first nearest winning.
      for (std::size_t k = kPivots; k < n && !refused; ++k)
        refused = needed(k) && compare(k);
    } else {
      // Only a model within the bound refuses, and its RMSD to the first pivot lies within
      // the bound of the structure's.
      const float reach = mBound + kSlack * (1 + 2 * toPivots[0] + mBound);
      auto from = std::lower_bound(mByFirst.begin(), mByFirst.end(),
                                   std::make_pair(toPivots[0] - reach, std::size_t(0)));
      for (auto it = from; it != mByFirst.end() && it->first <= toPivots[0] + reach && !refused;
           ++it)
        refused = needed(it->second) && compare(it->second);
      for (std::size_t k : mUnordered)
        if (!refused)
          refused = needed(k) && compare(k);
    }
  }
  if (refused) {
    gOut->setLevel(4) << "Model not inserted: rms = " << rms << " bound = " << mBound << "."
                      << std::endl;
    return false;
  }
  if (mAlign && n > 0)
    move(best);
  cache();
  // Unmoved, the cached clone holds the very coordinates gathered.
  AddCached(&toPivots, mAlign && n > 0 ? nullptr : &s);
  gOut->setLevel(4) << "Model inserted: rms = " << rms << " bound = " << mBound << "." << std::endl;
  return true;
}

bool RmsdModelFilterStrategy::InsertModel(Model& model)
{
  AtomList a = MakeAtomList(model, *mAtoms);
  return Insert(
      a,
      [&model](const CTransfo& t) {
        for (AbstractResidue& r : model)
          r.Transform(t);
      },
      [this, &model] { mCache.Insert(model); });
}

bool RmsdModelFilterStrategy::InsertResidues(const ResidueSet& residues)
{
  return Insert(
      mRecorded,
      [&residues](const CTransfo& t) {
        for (const Model::model_iterator& r : residues)
          r->Transform(t);
      },
      [this, &residues] { mCache.Insert(MakeModel(residues)); });
}

void RmsdModelFilterStrategy::Prepare(Model& model)
{
  RequireRmsdAtoms(MakeAtomList(model, *mAtoms));
}

void RmsdModelFilterStrategy::Prepare(const ResidueSet& residues)
{
  mRecorded.clear();
  mRecorded = MakeAtomList(residues, *mAtoms);
  RequireRmsdAtoms(mRecorded);
}

void RmsdModelFilterStrategy::Accepted() {}

void RmsdModelFilterStrategy::Clear()
{
  ClearIndex();
  mCache.Clear();
}

void RmsdModelFilterStrategy::Display(std::ostream& os, int) const
{
  os << " Cache size: " << mCache.size() << " rmsd_bound: " << mBound;
  if (mAlign)
    os << " align";
  os << " " << static_cast<const char*>(*mAtoms) << std::endl;
}

void RmsdModelFilterStrategy::Read(iBinstream& is)
{
  ModelCache read;
  read.Read(is);
  float bound = 0.0f;
  is >> bound;
  bool align = ReadFlag(is, "filter strategy");
  AtomSet* atoms = nullptr;
  is >> atoms;
  std::unique_ptr<AtomSet> owned(atoms);
  if (!owned)
    is.setstate(std::ios::failbit);
  CheckRecord(is, "filter strategy");
  mCache.Append(read);
  mBound = bound;
  mAlign = align;
  ClearIndex();
  delete mAtoms;
  mAtoms = owned.release();
}

void RmsdModelFilterStrategy::Write(oBinstream& os) const
{
  os << kType;
  mCache.Write(os);
  os << mBound << static_cast<char>(mAlign ? 1 : 0) << static_cast<const AtomSet*>(mAtoms);
}
