// The evaluator's visits of the connect and pair statements: two transform generators per
// residue pair, one for each direction.
#include "tesseleval/CEvalVisitor.h"

#include "tesseldb/CQuery.h"
#include "tesseldb/LabelSet.h"
#include "tesselgen/CTransfoFG.h"

#include "molbase/Messagestream.h"
#include "molbase/ResidueType.h"
#include "nexus/PropertyType.h"

#include <climits>
#include <iomanip>
#include <memory>
#include <string>

namespace {
// The residue types that a transform may take for a residue along the chain: its kind of base,
// pyrimidine or purine, in either nucleic acid.
ResidueTypeSet ConnectClass(const t_Residue* type)
{
  if (type->is_U() || type->is_T() || type->is_C())
    return {r_rC, r_dC, r_rU, r_dT};
  return {r_rA, r_dA, r_rG, r_dG};
}

// The residue types that a transform may take for a paired residue: its own base, in either
// nucleic acid; none for a residue of no catalogued base.
ResidueTypeSet PairClass(const t_Residue* type)
{
  if (type->is_A())
    return {r_rA, r_dA};
  if (type->is_C())
    return {r_rC, r_dC};
  if (type->is_G())
    return {r_rG, r_dG};
  if (type->is_U())
    return {r_rU};
  if (type->is_T())
    return {r_dT};
  return {};
}

// The two queries of a residue pair (r, s): the forward one places s from r, the reverse one
// r from s. The statement's query goes into the reverse one with its sides exchanged.
struct PairQueries {
  CTfoQ forward;
  CTfoQ reverse;

  PairQueries(const ResidueTypeSet& rTypes, const ResidueTypeSet& sTypes)
  {
    forward.Clear();
    reverse.Clear();
    forward.AddRefTypes(rTypes);
    forward.AddResTypes(sTypes);
    reverse.AddRefTypes(sTypes);
    reverse.AddResTypes(rTypes);
  }
  void Merge(const CQuery& written, const CQuery& swapped)
  {
    forward += written;
    reverse += swapped;
    forward.GetExp().Normalize();
    reverse.GetExp().Normalize();
  }
};
// Makes the generators of both directions, each with the residue generator of the residue it
// places as subordinate. Both directions keep the count that the label count rule gives for
// the forward set.
void MakeTransformPair(CEvalVisitor& eval, const PairQueries& q, Model::model_iterator r,
                       Model::model_iterator s, const char* created)
{
  const CResId& rId = *r;
  const CResId& sId = *s;
  const std::string rName = ResidueName(rId.GetChainId(), rId.GetResNo());
  const std::string sName = ResidueName(sId.GetChainId(), sId.GetResNo());

  CTfoLSet& forwardSet = eval.mCache->GetTfoSet(*eval.mDatabase, q.forward, true,
                                                eval.mSamplingCount, eval.mSamplingFraction);
  const unsigned int kept =
      SampledLabelCount(forwardSet.size(), eval.mSamplingCount, eval.mSamplingFraction);
  std::unique_ptr<LabelSet> t1(forwardSet.Truncate(kept));
  eval.mCache->SaveCache();
  CFragGen* sSub = eval.mFGTable->Find(sName.c_str());
  eval.mFGTable->Append(new CTransfoFG((rName + " -> " + sName).c_str(), r, s, sSub,
                                       static_cast<const CTfoLSet&>(*t1)));

  CTfoLSet& reverseSet = eval.mCache->GetTfoSet(*eval.mDatabase, q.reverse, true,
                                                eval.mSamplingCount, eval.mSamplingFraction);
  std::unique_ptr<LabelSet> t2(reverseSet.Truncate(kept));
  eval.mCache->SaveCache();
  gOut->setLevel(3) << std::setw(4) << static_cast<unsigned int>(t1->size()) << " / "
                    << std::setw(4) << static_cast<unsigned int>(forwardSet.size()) << "   "
                    << std::setw(4) << static_cast<unsigned int>(t2->size()) << " / "
                    << std::setw(4) << static_cast<unsigned int>(reverseSet.size()) << "   ";
  CFragGen* rSub = eval.mFGTable->Find(rName.c_str());
  eval.mFGTable->Append(new CTransfoFG((sName + " -> " + rName).c_str(), s, r, rSub,
                                       static_cast<const CTfoLSet&>(*t2)));
  gOut->setLevel(3) << created << rName << " and " << sName << std::endl;
}

// Visits the query of an item and takes it, with a copy whose sides are exchanged.
struct ItemQuery {
  std::unique_ptr<CQuery> written;
  CQuery swapped;

  ItemQuery(CEvalVisitor& eval, TslQueryStruc& node)
  {
    eval.mQueryResult = nullptr;
    node.accept(eval);
    written.reset(CEvalVisitor::Take(eval.mQueryResult));
    swapped = *written;
    swapped.Swap();
  }
};
} // namespace

void CEvalVisitor::visit(TslConnectStat::_ConnectStruc& node)
{
  node.from->accept(*this);
  const Model::model_iterator first = mResResult;
  node.to->accept(*this);
  const Model::model_iterator last = mResResult;
  ItemQuery query(*this, *node.query);
  node.size->accept(*this);

  Model::model_iterator current = first;
  auto following = [this](Model::model_iterator residue) {
    const CResId& id = *residue;
    const long long number = id.GetResNo() + 1LL;
    Model::model_iterator next =
        number > INT_MAX ? mResHolder.end()
                         : mResHolder.find(CResId(static_cast<int>(number), id.GetChainId()));
    if (next == mResHolder.end())
      throw CEvalException("Invalid residue reference ")
          << id.GetChainId() << std::to_string(number).c_str() << " in connect statement.";
    return next;
  };
  Model::model_iterator next = following(current);
  if (current == last)
    throw CEvalException("Invalid residue range in conect statement: ")
        << static_cast<const char*>(static_cast<const CResId&>(*first)) << " "
        << static_cast<const char*>(static_cast<const CResId&>(*last));
  for (;;) {
    PairQueries q(ConnectClass(current->GetType()), ConnectClass(next->GetType()));
    q.forward.AddProperty(p_adjacent);
    q.reverse.AddProperty(p_adjacent);
    q.forward.AddDirection(p_DIR_5p);
    q.reverse.AddDirection(p_DIR_3p);
    q.Merge(*query.written, query.swapped);
    MakeTransformPair(*this, q, current, next, "Created connect between ");
    if (next == last)
      break;
    current = next;
    next = following(current);
  }
}

void CEvalVisitor::visit(TslConnectStat& node)
{
  if (node.items)
    for (TslOwn<TslConnectStat::_ConnectStruc>& item : *node.items)
      if (item)
        item->accept(*this);
}

void CEvalVisitor::visit(TslPairStat::_PairStruc& node)
{
  node.first->accept(*this);
  const Model::model_iterator r = mResResult;
  node.second->accept(*this);
  const Model::model_iterator s = mResResult;
  ItemQuery query(*this, *node.query);
  node.size->accept(*this);

  PairQueries q(PairClass(r->GetType()), PairClass(s->GetType()));
  q.Merge(*query.written, query.swapped);
  MakeTransformPair(*this, q, r, s, "Created pairing between ");
}

void CEvalVisitor::visit(TslPairStat& node)
{
  if (node.items)
    for (TslOwn<TslPairStat::_PairStruc>& item : *node.items)
      if (item)
        item->accept(*this);
}
