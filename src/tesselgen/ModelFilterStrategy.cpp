// Model filters: atom lists, the filter factory and the RMSD filter.
#include "tesselgen/ModelFilterStrategy.h"

#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CTransfo.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"

#include <cfloat>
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
    mCachedLists.clear();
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

const AtomList& RmsdModelFilterStrategy::CachedAtoms(std::size_t k)
{
  while (mCachedLists.size() <= k)
    mCachedLists.push_back(MakeAtomList(mCache[mCachedLists.size()], *mAtoms));
  return mCachedLists[k];
}

template <class Move, class Cache>
bool RmsdModelFilterStrategy::Insert(const AtomList& a, Move move, Cache cache)
{
  float nearest = FLT_MAX;
  float rms = -1.0f;
  CTransfo best;
  for (std::size_t k = 0; k < mCache.size(); ++k) {
    const AtomList& b = CachedAtoms(k);
    CTransfo t;
    rms = rmsd_with_align(a.begin(), a.end(), b.begin(), b.end(), &t);
    if (rms < mBound) {
      gOut->setLevel(4) << "Model not inserted: rms = " << rms << " bound = " << mBound << "."
                        << std::endl;
      return false;
    }
    if (mAlign && rms < nearest) {
      nearest = rms;
      best = t;
    }
  }
  if (mAlign && !mCache.empty())
    move(best);
  cache();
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
  mCachedLists.clear();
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
  mCachedLists.clear();
  delete mAtoms;
  mAtoms = owned.release();
}

void RmsdModelFilterStrategy::Write(oBinstream& os) const
{
  os << kType;
  mCache.Write(os);
  os << mBound << static_cast<char>(mAlign ? 1 : 0) << static_cast<const AtomSet*>(mAtoms);
}
