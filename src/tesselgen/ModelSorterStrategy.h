// The model sorter: models tagged with ids, delivered in an order of the sorter's own or at
// random, with its record factory.
#ifndef TESSEL_MODELSORTERSTRATEGY_H
#define TESSEL_MODELSORTERSTRATEGY_H

#include "molbase/Model.h"

#include <cstddef>
#include <ostream>
#include <vector>

class iBinstream;
class oBinstream;

// Holds models without owning them (the caller keeps them alive while the sorter may deliver
// them) and delivers them in insertion order; ClusteredModelSorterStrategy reorders them. Random
// draws take the C library's random() modulo the number of choices.
class ModelSorterStrategy {
public:
  static constexpr int kType = 0;

  struct Entry {
    Model* model;
    int id;
  };

  // Empty, modified, next id 0, no random position.
  ModelSorterStrategy() = default;
  ModelSorterStrategy(const ModelSorterStrategy&) = default;
  ModelSorterStrategy& operator=(const ModelSorterStrategy&) = default;

  virtual ModelSorterStrategy* Clone() const;
  // Leaves the models alive.
  virtual ~ModelSorterStrategy() = default;
  // Appends (model, id), moves delivery back to the first entry and sets the modified flag.
  // Every other form reaches this one through the virtual call.
  virtual void Insert(Model* model, int id);
  virtual void Insert(Model& model, int id);
  // The id is the next id, which then grows by 1.
  virtual void Insert(Model* model);
  virtual void Insert(Model& model);
  // Delivery to the first entry; the random position to a random entry (none when empty).
  virtual void Rewind();
  // Empties the list without deleting the models; next id 0; sets the modified flag.
  virtual void Clear();
  // Keeps the insertion order; writes "**** <size> ****" on the standard output.
  virtual void Sort();
  virtual bool AtEnd() const;
  // The model at the delivery position, which moves on; null at the end.
  virtual Model* Next();
  // A random entry's model; null when the list is empty.
  virtual Model* RandomNext();
  // The id of the model that the next Next returns; -1 at the end.
  virtual int GetCurrentId() const;
  // The id of the entry last drawn; -1 when there is none.
  virtual int GetRandomId() const;
  // " Cache size: <size>" and an end of line; the indentation is not used.
  virtual void Display(std::ostream& os, int indent) const;
  // The rest of the record after its type: nothing for the plain sorter (it clears).
  virtual void Read(iBinstream& is);
  // The whole record, type first.
  virtual void Write(oBinstream& os) const;

  bool IsModified() const { return mModified; }
  std::size_t size() const { return mEntries.size(); }
  const Entry& operator[](std::size_t i) const { return mEntries[i]; }

  // Reads a sorter record: type 0 a plain sorter, 1 a clustered one; another type throws
  // CFatalIntLibException "Invalid sorter strategy: type <n>", a damaged record CLibException.
  // The caller owns the result.
  static ModelSorterStrategy* Create(iBinstream& is);

protected:
  // Draws the entry of index random() modulo the size of a non-empty list.
  static const Entry& Draw(const std::vector<Entry>& entries);
  void SetRandom(const Entry& e)
  {
    mRandom = e;
    mHasRandom = true;
  }
  void ClearRandom() { mHasRandom = false; }

  std::vector<Entry> mEntries;
  // The entry that the next Next returns; the size of the list at its end.
  std::size_t mDelivery = 0;
  // The random position is kept as a copy of its entry: it may stand in a list of the
  // subclass's own, and insertions move vectors.
  Entry mRandom{nullptr, -1};
  bool mHasRandom = false;
  bool mModified = true;
  int mNextId = 0;
};

#endif
