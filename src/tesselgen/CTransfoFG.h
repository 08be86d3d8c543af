// The transformation generator: a subordinate fragment placed by residue-pair transforms from a
// reference residue.
#ifndef TESSEL_CTRANSFOFG_H
#define TESSEL_CTRANSFOFG_H

#include "tesselgen/CFragGen.h"
#include "tesseldb/LabelSet.h"

#include <ostream>

// For every transform of its set (the labels are shared) and every structure of its
// subordinate generator (referred to, not owned), moves the subordinate's residues rigidly so
// that the second residue sits where the transform puts it from the reference residue, which
// another generator places.
class CTransfoFG : public CFragGen {
public:
  // No subordinate, no labels, no residues: the form the factory makes for Read.
  CTransfoFG();
  // An empty set throws CLibException "Initializing FG named "<name>" with an empty set.".
  CTransfoFG(const char* name, Model::model_iterator ref, Model::model_iterator res, CFragGen* sub,
             const CTfoLSet& labels);
  // The copy refers to the same subordinate.
  CTransfoFG(const CTransfoFG& other) = default;
  // Everything but the number of tries per random step.
  CTransfoFG& operator=(const CTransfoFG& other);
  ~CTransfoFG() override;

  // By the smaller of the first needed and the first involved residue, against another
  // transformation generator only.
  bool LessThan(const CFragGen* other) const override;
  std::vector<CFragGen*> GetAllFGs() override;
  // The subordinate's residues and the reference.
  ResidueSet GetResidues() const override;
  // The reference.
  ResidueSet GetNeededResidues() const override;
  // The subordinate's residues.
  ResidueSet GetPlacedResidues() const override;
  // A constraint on the reference alone stays here; one within the subordinate goes to it
  // when it takes it, else stays here; any other is refused.
  bool AcceptConstraint(CConstraint* c) override;
  void DistributeConstraints(PendingConstraints& pending) override;
  // The first call initialises the subordinate and records the residues it moves.
  void Init() override;
  // Resets the subordinate; the first transform, five subordinate draws per random step.
  void Reset() override;
  // Transforms outside, subordinate structures inside. False before the first Reset.
  bool Next() override;
  // One transform drawn with random(), then a bounded number of subordinate draws.
  bool RandomNext() override;
  // Re-applies the current transform on the current placements, then the status check.
  void Reposition() override;
  double GetStructureBound() const override;
  bool IsClosed() const override;
  // The subordinate's verdict when it is closed; else a warning and false.
  bool IsConsistent() const override;
  void ReportConstraints(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  // REMARK 220: the two residues, the file and the two source residues of the current
  // transform.
  void WriteRemarks(oPdbstream& os) const override;
  void CollectRemarks(std::vector<char*>& remarks) const override;
  void Write(oBinstream& os) const override;
  // Makes its subordinate through the generator factory (the caller releases it: GetAllFGs
  // lists it). An index outside the set (-1 and the set's size allowed), an empty set or a
  // residue that the holder lacks throws CLibException.
  void Read(iBinstream& is, CResHolder& holder) override;
  // Replaces the subordinate; the previous one is left alone.
  virtual void SetSubFG(CFragGen* sub);

  CFragGen* GetSubFG() const { return mSubFG; }
  Model::model_iterator GetRef() const { return mRef; }
  Model::model_iterator GetRes() const { return mRes; }
  const CTfoLSet& GetLabels() const { return mLabels; }
  int GetIndex() const { return mIndex; }

protected:
  // Moves the residues of the subordinate so that the second residue's placement becomes the
  // reference's placement after transform k.
  void Place(int k);
  bool HasTransform() const;

  Model::model_iterator mRef;
  CFragGen* mSubFG = nullptr;
  Model::model_iterator mRes;
  std::vector<Model::model_iterator> mMoved;
  CTfoLSet mLabels;
  int mIndex = -1;
  int mTries = 1;
};

// For each label, "Transfo #<k> (ready|not ready)" and the label's text, each on a line.
std::ostream& operator<<(std::ostream& os, const CTransfoFG& g);

#endif
