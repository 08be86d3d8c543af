// The conformation generator: one holder residue moved through the conformations of a label set.
#ifndef TESSEL_CCONFOFG_H
#define TESSEL_CCONFOFG_H

#include "tesselgen/CFragGen.h"
#include "tesseldb/LabelSet.h"

// Places its residue in each conformation of its own copy of a label set (the labels are
// shared, not owned). Constraints on its residue alone are not kept: they filter the set once,
// before the search.
class CConfoFG : public CFragGen {
public:
  // No labels, no residue: the form the factory makes for Read.
  CConfoFG();
  explicit CConfoFG(const char* name);
  // An empty set writes "In CConfoFG named "<name>" set size = 0" on standard error and throws
  // CLibException "Initializing residue <name> with an empty set.".
  CConfoFG(const char* name, Model::model_iterator residue, const CResLSet& labels);
  CConfoFG(const CConfoFG& other) = default;
  CConfoFG& operator=(const CConfoFG& other) = default;
  ~CConfoFG() override;

  // By residue identifier, against another conformation generator only.
  bool LessThan(const CFragGen* other) const override;
  std::vector<CFragGen*> GetAllFGs() override;
  ResidueSet GetResidues() const override;
  ResidueSet GetNeededResidues() const override;
  ResidueSet GetPlacedResidues() const override;
  // Takes a constraint on its residue alone: removes the conformations that fail it, then
  // destroys it. CLibException "Confo set emptied by constraints." when none is left (the
  // constraint stays the caller's then).
  bool AcceptConstraint(CConstraint* c) override;
  void DistributeConstraints(PendingConstraints& pending) override;
  // The first call places conformation 0.
  void Init() override;
  void Reset() override;
  bool Next() override;
  // A conformation drawn with random(); false only for a generator without labels.
  bool RandomNext() override;
  void Reposition() override;
  double GetStructureBound() const override;
  bool IsClosed() const override;
  bool IsConsistent() const override;
  void Report(std::ostream& os) const override;
  void ReportConstraints(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  // REMARK 220: "<chain><number> -> <file> <chain><number>" of the residue and its current
  // label.
  void WriteRemarks(oPdbstream& os) const override;
  void CollectRemarks(std::vector<char*>& remarks) const override;
  void Write(oBinstream& os) const override;
  // Places the conformation read (conformation 0 for -1; none for an index past the set, which
  // an exhausted generator has). An empty set, an index below -1 or a residue that the holder
  // lacks throws CLibException.
  void Read(iBinstream& is, CResHolder& holder) override;

  const CResLSet& GetLabels() const { return mLabels; }
  int GetIndex() const { return mIndex; }
  Model::model_iterator GetResidue() const { return mResidue; }

protected:
  void Place(int k);

  CResLSet mLabels;
  int mIndex = -1;
  Model::model_iterator mResidue;
};

#endif
