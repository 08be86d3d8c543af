// The plain model sorter and the sorter factory.
#include "tesselgen/ModelSorterStrategy.h"

#include "tesselgen/ClusteredModelSorterStrategy.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <cfloat>
#include <cstdlib>
#include <iostream>
#include <memory>

// Keeps a flat list of model pointers with ids and walks it by one index, while a random draw is
// held as a copied entry apart from that walk. Inserting restarts the walk but leaves the drawn
// entry alone. Create reads the leading type, builds the matching sorter and lets its virtual Read
// take the rest of the record.
ModelSorterStrategy* ModelSorterStrategy::Clone() const
{
  return new ModelSorterStrategy(*this);
}

void ModelSorterStrategy::Insert(Model* model, int id)
{
  mEntries.push_back(Entry{model, id});
  mDelivery = 0;
  mModified = true;
}

void ModelSorterStrategy::Insert(Model& model, int id)
{
  Insert(&model, id);
}

void ModelSorterStrategy::Insert(Model* model)
{
  int id = mNextId++;
  Insert(model, id);
}

void ModelSorterStrategy::Insert(Model& model)
{
  int id = mNextId++;
  Insert(model, id);
}

const ModelSorterStrategy::Entry& ModelSorterStrategy::Draw(const std::vector<Entry>& entries)
{
  // The unsigned remainder is a valid index: a draw of 17 from 5 entries gives entry 2. An empty
  // list would divide by zero, so Rewind and RandomNext test for it first.
  return entries[static_cast<unsigned long>(random()) % entries.size()];
}

// On a non-empty list this uses up one random() value, which shifts the draws that follow.
void ModelSorterStrategy::Rewind()
{
  mDelivery = 0;
  if (mEntries.empty())
    ClearRandom();
  else
    SetRandom(Draw(mEntries));
}

void ModelSorterStrategy::Clear()
{
  mEntries.clear();
  mNextId = 0;
  mDelivery = 0;
  ClearRandom();
  mModified = true;
}

void ModelSorterStrategy::Sort()
{
  std::cout << "**** " << mEntries.size() << " ****" << std::endl;
}

bool ModelSorterStrategy::AtEnd() const
{
  return mDelivery >= mEntries.size();
}

Model* ModelSorterStrategy::Next()
{
  if (AtEnd())
    return nullptr;
  return mEntries[mDelivery++].model;
}

Model* ModelSorterStrategy::RandomNext()
{
  if (mEntries.empty()) {
    ClearRandom();
    return nullptr;
  }
  SetRandom(Draw(mEntries));
  return mRandom.model;
}

int ModelSorterStrategy::GetCurrentId() const
{
  // Reads without advancing, so ask before Next: afterwards it names the following entry.
  return AtEnd() ? -1 : mEntries[mDelivery].id;
}

int ModelSorterStrategy::GetRandomId() const
{
  return mHasRandom ? mRandom.id : -1;
}

void ModelSorterStrategy::Display(std::ostream& os, int) const
{
  os << " Cache size: " << mEntries.size() << std::endl;
}

void ModelSorterStrategy::Read(iBinstream&)
{
  Clear();
}

void ModelSorterStrategy::Write(oBinstream& os) const
{
  // The entries are not written, so a plain sorter reads back empty.
  os << kType;
}

ModelSorterStrategy* ModelSorterStrategy::Create(iBinstream& is)
{
  int type = ReadInt(is, "sorter strategy");
  std::unique_ptr<ModelSorterStrategy> sorter;
  if (type == kType)
    sorter.reset(new ModelSorterStrategy);
  else if (type == ClusteredModelSorterStrategy::kType)
    sorter.reset(new ClusteredModelSorterStrategy(1, FLT_MAX, nullptr));
  else
    throw CFatalIntLibException("Invalid sorter strategy: type ", "src/ModelSorterStrategy",
                                __LINE__)
        << type;
  // If Read throws, the unique_ptr frees the half-read sorter.
  sorter->Read(is);
  return sorter.release();
}
