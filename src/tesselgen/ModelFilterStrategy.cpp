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

namespace {
// Relative error allowed to a computed RMSD (far above what float rounding gives).
constexpr float kSlack = 1e-3f;

std::shared_ptr<CGatheredAtoms> Gather(const AtomList& list)
{
  return std::make_shared<CGatheredAtoms>(list.begin(), list.end());
}
} // namespace

// What a structure's comparison has found so far: its atoms, its RMSDs to the pivots, how many
// cached models it has met, and whether one of them refuses it (or, when aligning, which one
// lies nearest).
class RmsdModelFilterStrategy::Screened : public ScreenedModel {
public:
  explicit Screened(const AtomList& a) : atoms(Gather(a)) {}
  bool Refused() const override { return refused; }

  std::shared_ptr<CGatheredAtoms> atoms;
  std::vector<float> toPivots;
  std::size_t met = 0;
  bool refused = false;
  // The last RMSD computed, as the level-4 trace tells it.
  float rms = -1.0f;
  float nearest = FLT_MAX;
  CTransfo best;
};

class RmsdModelFilterStrategy::FrozenScreen : public ModelScreen {
public:
  FrozenScreen(const Index& index, float bound, bool align, const AtomSet& atoms)
      : mIndex(index), mBound(bound), mAlign(align), mAtoms(atoms.clone())
  {
  }
  std::unique_ptr<ScreenedModel> Screen(Model& model) const override
  {
    auto s = std::make_unique<Screened>(MakeAtomList(model, *mAtoms));
    Compare(mIndex, mBound, mAlign, *s);
    return s;
  }

private:
  const Index mIndex;
  const float mBound;
  const bool mAlign;
  const std::unique_ptr<const AtomSet> mAtoms;
};

namespace {
// Applies a superposing transform to every residue of the model.
auto Mover(Model& model)
{
  return [&model](const CTransfo& t) {
    for (AbstractResidue& r : model)
      r.Transform(t);
  };
}
} // namespace

bool ModelFilterStrategy::InsertScreened(Model& model, ScreenedModel&)
{
  return InsertModel(model);
}

void RmsdModelFilterStrategy::Index::Clear()
{
  gathered.clear();
  toPivot.clear();
  byFirst.clear();
  unordered.clear();
}

void RmsdModelFilterStrategy::ClearIndex()
{
  mIndex.Clear();
}

void RmsdModelFilterStrategy::Index::Add(std::shared_ptr<const CGatheredAtoms> atoms,
                                         const std::vector<float>& toPivots)
{
  const std::size_t j = gathered.size();
  gathered.push_back(std::move(atoms));
  for (std::size_t p = 0; p < kPivots; ++p)
    toPivot.push_back(p < j ? toPivots[p] : 0.0f);
  if (j < kPivots)
    return;
  const float first = toPivot[kPivots * j];
  if (std::isnan(first))
    unordered.push_back(j);
  else
    byFirst.insert(std::upper_bound(byFirst.begin(), byFirst.end(), std::make_pair(first, j)),
                   std::make_pair(first, j));
}

// Cached models read from a record, or in a copy, are gathered when first compared, and their
// RMSDs to the pivots found then.
void RmsdModelFilterStrategy::IndexUpTo(std::size_t k)
{
  while (mIndex.gathered.size() <= k) {
    const std::size_t j = mIndex.gathered.size();
    std::shared_ptr<const CGatheredAtoms> atoms = Gather(MakeAtomList(mCache[j], *mAtoms));
    std::vector<float> toPivots;
    for (std::size_t p = 0; p < std::min(j, Index::kPivots); ++p)
      toPivots.push_back(AlignedRmsd(*atoms, *mIndex.gathered[p], nullptr));
    mIndex.Add(std::move(atoms), toPivots);
  }
}

float RmsdModelFilterStrategy::Index::LowerBound(const std::vector<float>& toPivots,
                                                 std::size_t k) const
{
  // Less what rounding can take from the RMSDs; a pivot whose RMSDs do not compare bounds
  // nothing.
  float low = 0;
  const float* model = &toPivot[kPivots * k];
  for (std::size_t p = 0; p < kPivots; ++p) {
    const float a = toPivots[p], b = model[p];
    low = std::max(low, std::fabs(a - b) - kSlack * (1 + a + b));
  }
  return low;
}

void RmsdModelFilterStrategy::Compare(const Index& index, float bound, bool align, Screened& s)
{
  constexpr std::size_t kPivots = Index::kPivots;
  const std::size_t n = index.gathered.size();
  auto compare = [&](std::size_t k) {
    CTransfo t;
    s.rms = AlignedRmsd(*s.atoms, *index.gathered[k], &t);
    if (align && s.rms < s.nearest) {
      s.nearest = s.rms;
      s.best = t;
    }
    s.refused = s.rms < bound;
  };
  // The pivots, every one.
  for (; s.met < std::min(n, kPivots) && !s.refused; ++s.met) {
    compare(s.met);
    s.toPivots.push_back(s.rms);
  }
  if (s.refused || s.met >= n)
    return;
  // A model the bound puts beyond the filter's bound (and beyond the nearest so far, when
  // aligning) would be neither refused by nor nearer than the superposition found.
  auto needed = [&](std::size_t k) {
    const float low = index.LowerBound(s.toPivots, k);
    return !(low > bound && (!align || low > s.nearest));
  };
  if (align || std::isnan(s.toPivots[0]) || s.met > kPivots) {
    // The nearest model is wanted (every model in cache order, the first nearest winning), or
    // only the models cached since the structure was screened are left.
    for (; s.met < n && !s.refused; ++s.met)
      if (needed(s.met))
        compare(s.met);
    return;
  }
  // Only a model within the bound refuses, and its RMSD to the first pivot lies within the
  // bound of the structure's.
  const float reach = bound + kSlack * (1 + 2 * s.toPivots[0] + bound);
  auto from = std::lower_bound(index.byFirst.begin(), index.byFirst.end(),
                               std::make_pair(s.toPivots[0] - reach, std::size_t(0)));
  for (auto it = from; it != index.byFirst.end() && it->first <= s.toPivots[0] + reach &&
                       !s.refused;
       ++it)
    if (needed(it->second))
      compare(it->second);
  for (std::size_t k : index.unordered)
    if (!s.refused && needed(k))
      compare(k);
  s.met = n;
}

template <class Move, class Cache>
bool RmsdModelFilterStrategy::Insert(Screened& s, Move move, Cache cache)
{
  const std::size_t n = mCache.size();
  if (n > 0)
    IndexUpTo(n - 1);
  if (!s.refused)
    Compare(mIndex, mBound, mAlign, s);
  if (s.refused) {
    gOut->setLevel(4) << "Model not inserted: rms = " << s.rms << " bound = " << mBound << "."
                      << std::endl;
    return false;
  }
  const bool moved = mAlign && n > 0;
  if (moved)
    move(s.best);
  cache();
  // Unmoved, the cached clone holds the very coordinates gathered.
  if (moved)
    s.atoms = Gather(MakeAtomList(mCache[n], *mAtoms));
  mIndex.Add(std::move(s.atoms), s.toPivots);
  gOut->setLevel(4) << "Model inserted: rms = " << s.rms << " bound = " << mBound << "."
                    << std::endl;
  return true;
}

bool RmsdModelFilterStrategy::InsertModel(Model& model)
{
  Screened s(MakeAtomList(model, *mAtoms));
  return Insert(s, Mover(model), [this, &model] { mCache.Insert(model); });
}

bool RmsdModelFilterStrategy::InsertScreened(Model& model, ScreenedModel& screened)
{
  return Insert(static_cast<Screened&>(screened), Mover(model),
                [this, &model] { mCache.Take(model); });
}

bool RmsdModelFilterStrategy::InsertResidues(const ResidueSet& residues)
{
  Screened s(mRecorded);
  return Insert(
      s,
      [&residues](const CTransfo& t) {
        for (const Model::model_iterator& r : residues)
          r->Transform(t);
      },
      [this, &residues] { mCache.Insert(MakeModel(residues)); });
}

std::shared_ptr<const ModelScreen> RmsdModelFilterStrategy::MakeScreen()
{
  if (!mCache.empty())
    IndexUpTo(mCache.size() - 1);
  return std::make_shared<const FrozenScreen>(mIndex, mBound, mAlign, *mAtoms);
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
