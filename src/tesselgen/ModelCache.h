// The model cache: the owned list of model clones that a model filter keeps, and its record.
#ifndef TESSEL_MODELCACHE_H
#define TESSEL_MODELCACHE_H

#include "molbase/Model.h"

#include <cstddef>
#include <memory>
#include <vector>

class iBinstream;
class oBinstream;
class oPdbstream;

// The structures a filter accepted, in acceptance order. Every model enters as a clone (the
// model's own clone, so a residue holder becomes a plain model) and belongs to the cache;
// nothing reorders or removes single models.
class ModelCache {
public:
  ModelCache() = default;
  // Clones every model of the other cache, in order.
  ModelCache(const ModelCache& other);
  ModelCache& operator=(const ModelCache& other);
  ~ModelCache() = default;

  // Appends a clone; the caller keeps its model.
  void Insert(const Model& model);
  // Appends a plain model (not of a derived class) without copying it: its residues move into
  // the cache, and the model is left empty.
  void Take(Model& model);
  // Moves every model of the other cache after these, leaving the other empty.
  void Append(ModelCache& other);
  // Frees every model.
  void Clear() { mModels.clear(); }

  // int n, then the n model records.
  void Write(oBinstream& os) const;
  // Appends the models of a record (each made with the default residue factory and validated,
  // which restores the hydrogens and lone pairs that the binary form leaves out); a count of 0
  // or less reads none. A truncated or corrupt record throws CLibException and appends
  // nothing.
  void Read(iBinstream& is);

  std::size_t size() const { return mModels.size(); }
  bool empty() const { return mModels.empty(); }
  Model& operator[](std::size_t i) { return *mModels[i]; }
  const Model& operator[](std::size_t i) const { return *mModels[i]; }

private:
  std::vector<std::unique_ptr<Model>> mModels;
};

// Every model in order, each through the model's PDB writer.
oPdbstream& operator<<(oPdbstream& os, const ModelCache& cache);

#endif
