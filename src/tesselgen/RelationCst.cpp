// Relation constraints.
#include "tesselgen/RelationCst.h"

#include "tesseldb/CQueryFunc.h"
#include "tesselgen/CstSupport.h"
#include "molbase/Indent.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "nexus/Relation.h"

#include <memory>

namespace {
// Checks one residue pair against a property query. Evaluate builds a Relation from the residues
// behind ref and res, has it annotate itself and hands its properties and faces to the query,
// while the class-wide counters record calls and failures. Write and Read keep the same field
// order, so a change in one needs the same change in the other. The object owns its query through
// a raw pointer, which copying, assignment, Read and the destructor each manage by hand.
const char kRecord[] = "relation constraint";

// The query in script syntax; nothing for a constraint without one.
struct ShownQuery {
  const CQueryExp* query;
};

std::ostream& operator<<(std::ostream& os, const ShownQuery& q)
{
  if (q.query)
    os << *q.query;
  return os;
}
} // namespace

RelationCst::RelationCst(Model::model_iterator ref, Model::model_iterator res, CQueryExp* query)
    : ref(ref), res(res), query(query)
{
}

RelationCst::RelationCst(const RelationCst& other)
    : CConstraint(other), ref(other.ref), res(other.res),
      query(other.query ? new CQueryExp(*other.query) : nullptr)
{
}

RelationCst& RelationCst::operator=(const RelationCst& other)
{
  if (this != &other) {
    // Cloning comes before any member changes, so a throw while copying the query leaves this
    // constraint as it was.
    std::unique_ptr<CQueryExp> copy(other.query ? new CQueryExp(*other.query) : nullptr);
    CConstraint::operator=(other);
    ref = other.ref;
    res = other.res;
    delete query;
    query = copy.release();
  }
  return *this;
}

RelationCst::~RelationCst()
{
  delete query;
}

void RelationCst::Init()
{
  mReady = true;
}

bool RelationCst::Evaluate()
{
  Relation relation(&*ref, &*res);
  PropertySet refFaces;
  PropertySet resFaces;
  CountCall(sCalls);
  bool paired = relation.isPairing();
  // The results are dropped on purpose: these calls are made so that the relation's properties are
  // complete before the query looks at them.
  relation.isStacking();
  relation.isAdjacent();
  // A pair can be paired without a face where its base has no face template.
  if (paired) {
    if (relation.mRefFace)
      refFaces.insert(relation.mRefFace);
    if (relation.mResFace)
      resFaces.insert(relation.mResFace);
  }
  // A null query short-circuits to false, so it is counted as a failure like an unsatisfied one.
  return CountVerdict(query && query->Eval(relation.mProperties, refFaces, resFaces), sFailures);
}

ResidueSet RelationCst::GetResidues() const
{
  return cst::SetOf({ref, res});
}

void RelationCst::Report(std::ostream& os) const
{
  os << "Relation constraint { ";
  CConstraint::Report(os);
  os << cst::IdOf(ref) << " - " << cst::IdOf(res) << " { " << ShownQuery{query} << "}}"
     << std::endl;
}

void RelationCst::GlobalReport(std::ostream& os) const
{
  os << "RelationCst:  " << std::endl
     << sCalls << " calls  " << sFailures << " failures" << std::endl;
}

void RelationCst::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "+ Relation cst: " << cst::IdOf(ref) << " " << cst::IdOf(res) << " {" << ShownQuery{query}
     << "}" << std::endl;
  CConstraint::Display(os, n + 3);
}

std::ostream& RelationCst::Dump(std::ostream& os) const
{
  return os << "RelationCst: " << std::endl
            << "ref   : " << cst::ResidueText{ref} << std::endl
            << "res   : " << cst::ResidueText{res} << std::endl
            << "query : {" << ShownQuery{query} << "}" << std::endl;
}

void RelationCst::Write(oBinstream& os) const
{
  // Read does not consume this tag, so the caller must have taken it from the stream before
  // calling Read.
  os << 'R';
  CConstraint::Write(os);
  WriteResidueRef(os, ref);
  WriteResidueRef(os, res);
  // An empty query stands in for a missing one, because Read extracts a query unconditionally.
  if (query)
    os << *query;
  else
    os << CQueryExp();
}

void RelationCst::Read(iBinstream& is, CResHolder& holder)
{
  CConstraint::Read(is, holder);
  Model::model_iterator readRef = ReadResidueRef(is, holder, kRecord);
  Model::model_iterator readRes = ReadResidueRef(is, holder, kRecord);
  std::unique_ptr<CQueryExp> readQuery(new CQueryExp);
  is >> *readQuery;
  CheckRecord(is, kRecord);
  // ref, res and query change only once the whole record has passed the check; the old query is
  // freed last, when its replacement is ready.
  ref = readRef;
  res = readRes;
  delete query;
  query = readQuery.release();
}
