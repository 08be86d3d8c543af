// The library generator: whole fragments of several residues placed from a library of models.
#ifndef TESSEL_CLIBRARYFG_H
#define TESSEL_CLIBRARYFG_H

#include "tesselgen/CFragGen.h"
#include "tesselgen/ModelSorterStrategy.h"

#include "molbase/CResIdSet.h"

#include <memory>
#include <string>
#include <vector>

// Each step copies the coordinates of one library model onto the holder residues the fragment
// occupies. The models are taken in with their chains changed and some residues stripped, so
// that the residues left correspond one to one, in order, to holder residues. The constraints
// that concern only the fragment's residues remove models once, before the search.
class CLibraryFG : public CFragGen {
public:
  // Name "NO_NAME", no model, index -1, fragment not set.
  CLibraryFG();
  // Takes in the first model (a copy: the caller's model is not changed) and places it. Each
  // chain change is a text whose first character is a chain and whose second the new chain;
  // the strip set names residues after the changes. The sorter of the library expression is
  // neither kept nor used: the models come in reading order; the generator frees it.
  // CLibException when a kept residue has no holder residue of its identifier.
  CLibraryFG(const char* name, CResHolder& holder, const char* pattern, const Model& first,
             std::vector<std::string> changeIds, const CResIdSet& strip,
             std::unique_ptr<ModelSorterStrategy> sorter = nullptr);
  CLibraryFG(const CLibraryFG& other);
  CLibraryFG& operator=(const CLibraryFG& other);
  ~CLibraryFG() override;

  // Takes in a further model (a copy; nothing is placed). A model whose residues left do not
  // match the first model's in number and identifiers throws CLibException and is not added.
  void AddModel(const Model& model, const char* fileName);

  std::vector<CFragGen*> GetAllFGs() override;
  ResidueSet GetResidues() const override;
  ResidueSet GetNeededResidues() const override;
  ResidueSet GetPlacedResidues() const override;
  // Takes a constraint on the fragment's residues alone: every model that fails it is
  // removed, and the constraint is destroyed. CLibException "Library set emptied by
  // constraints." when no model would be left (the models then stay as they were and the
  // constraint is not taken).
  bool AcceptConstraint(CConstraint* c) override;
  void DistributeConstraints(PendingConstraints& pending) override;
  void Init() override;
  void Reset() override;
  // Runs the status check, then places the next model; false once every model was placed,
  // until Reset.
  bool Next() override;
  // Places a random model; false only for a library without models.
  bool RandomNext() override;
  void Reposition() override;
  bool IsClosed() const override;
  bool IsConsistent() const override;
  void Display(std::ostream& os, int n) const override;
  // Remark 220: the pattern expanded with the current model's 1-based number ("Information not
  // avalaible" before the first step; a pattern that is not a name pattern as it stands).
  void WriteRemarks(oPdbstream& os) const override;
  void CollectRemarks(std::vector<char*>& remarks) const override;
  // Tag 'L', the base record, the models, the index, the fragment flag and the pattern.
  void Write(oBinstream& os) const override;
  // Appends the record's models (validated, as the binary form leaves out hydrogens and lone
  // pairs), then finds the holder residues of the current model (model 0
  // before the first step, the last one after the last) and places it. A damaged record, or a
  // residue the holder lacks, throws CLibException.
  void Read(iBinstream& is, CResHolder& holder) override;

  std::size_t GetModelCount() const { return mModels.size(); }
  const Model& GetModel(std::size_t k) const { return *mModels[k]; }
  int GetIndex() const { return mIndex; }
  bool IsFragmentSet() const { return mFragmentSet; }
  const std::vector<Model::model_iterator>& GetFragment() const { return mResidues; }
  const std::vector<int>& GetStrippedPositions() const { return mStrippedPositions; }

private:
  char MapChain(char chain) const;
  void ChangeChain(AbstractResidue& r) const;
  void AddFirstModel(const Model& first, CResHolder& holder);
  // The holder residues take over the atoms and placement of model k.
  void Place(std::size_t k);
  std::string RemarkText() const;

  std::vector<Model::model_iterator> mResidues;
  std::vector<std::unique_ptr<Model>> mModels;
  int mIndex = -1;
  bool mFragmentSet = false;
  std::string mFileName;
  std::vector<std::string> mChangeIds;
  CResIdSet mStrip;
  std::vector<int> mStrippedPositions;
};

#endif
