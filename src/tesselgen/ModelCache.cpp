// The model cache: clones, copies, the binary record and the PDB output.
#include "tesselgen/ModelCache.h"

#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/Pdbstream.h"

ModelCache::ModelCache(const ModelCache& other)
{
  mModels.reserve(other.mModels.size());
  for (const std::unique_ptr<Model>& m : other.mModels)
    mModels.emplace_back(m->clone());
}

ModelCache& ModelCache::operator=(const ModelCache& other)
{
  if (this != &other) {
    // Copy first: a failed clone leaves this cache as it was.
    ModelCache copy(other);
    mModels.swap(copy.mModels);
  }
  return *this;
}

void ModelCache::Insert(const Model& model)
{
  mModels.emplace_back(model.clone());
}

void ModelCache::Take(Model& model)
{
  auto taken = std::make_unique<Model>(model.getResidueFM()->clone());
  taken->splice(taken->end(), model);
  mModels.push_back(std::move(taken));
}

void ModelCache::Append(ModelCache& other)
{
  if (this == &other)
    return;
  for (std::unique_ptr<Model>& m : other.mModels)
    mModels.push_back(std::move(m));
  other.mModels.clear();
}

void ModelCache::Write(oBinstream& os) const
{
  os << static_cast<int>(mModels.size());
  for (const std::unique_ptr<Model>& m : mModels)
    os << *m;
}

void ModelCache::Read(iBinstream& is)
{
  int n = ReadInt(is, "model cache");
  // One model at a time, each checked: a hostile count costs nothing but the stream.
  std::vector<std::unique_ptr<Model>> read;
  for (int k = 0; k < n; ++k) {
    std::unique_ptr<Model> m(new Model);
    is >> *m;
    CheckRecord(is, "model cache");
    // The binary form keeps heavy atoms and pseudo-atoms only: validation gives the models
    // back the hydrogens and lone pairs the cached structures had.
    m->validate();
    read.push_back(std::move(m));
  }
  for (std::unique_ptr<Model>& m : read)
    mModels.push_back(std::move(m));
}

oPdbstream& operator<<(oPdbstream& os, const ModelCache& cache)
{
  for (std::size_t k = 0; k < cache.size(); ++k)
    os << cache[k];
  return os;
}
