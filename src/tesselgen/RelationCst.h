// Relation constraints: the relation of two holder residues (pairing and its faces, stacking,
// adjacency) satisfies a query over properties.
#ifndef TESSEL_RELATIONCST_H
#define TESSEL_RELATIONCST_H

#include "tesselgen/CConstraint.h"

class CQueryExp;

// Passes when the relation of ref (the reference) and res satisfies the query. Each evaluation
// annotates a new relation in full: pairing, stacking and adjacency.
class RelationCst : public CConstraint {
public:
  // For the factory: no query until Read.
  RelationCst() = default;
  // Takes the query (not null).
  RelationCst(Model::model_iterator ref, Model::model_iterator res, CQueryExp* query);
  // Copies hold their own copy of the query.
  RelationCst(const RelationCst& other);
  RelationCst& operator=(const RelationCst& other);
  ~RelationCst() override;

  // Nothing to look up.
  void Init() override;
  // The faces of a paired relation go to the face sets of the query. Lets the relation's
  // CFatalLibException through (a residue missing a phosphate atom) after counting the call;
  // a constraint without query fails.
  bool Evaluate() override;
  ResidueSet GetResidues() const override;
  void Report(std::ostream& os) const override;
  void GlobalReport(std::ostream& os) const override;
  void Display(std::ostream& os, int n) const override;
  std::ostream& Dump(std::ostream& os) const override;
  // Writes the query in normal form, which normalises the constraint's own.
  void Write(oBinstream& os) const override;
  // The residues must be in the holder and the query readable (else an exception, and the
  // constraint keeps its query).
  void Read(iBinstream& is, CResHolder& holder) override;

  const CQueryExp* GetQuery() const { return query; }

  // Class-wide counts of evaluations and failures, over every relation constraint.
  inline static int sCalls = 0;
  inline static int sFailures = 0;

private:
  Model::model_iterator ref;
  Model::model_iterator res;
  CQueryExp* query = nullptr; // owned
};

#endif
