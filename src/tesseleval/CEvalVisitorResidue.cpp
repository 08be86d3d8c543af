// The evaluator's visits of the sequence and residue statements, residue references and sampling
// sizes, and the rule that turns a sampling size into a label count.
#include "tesseleval/CEvalVisitor.h"

#include "tesseldb/CQuery.h"
#include "tesseldb/LabelSet.h"
#include "tesselgen/CConfoFG.h"

#include "molbase/Messagestream.h"
#include "molbase/ResidueType.h"

#include <climits>
#include <cmath>
#include <iomanip>
#include <memory>

unsigned int SampledLabelCount(std::size_t n, unsigned int count, float fraction)
{
  if (count != 0)
    return count;
  // The float nearest to a percentage is used as it is: 10% keeps 3 labels of 20.
  const long double wanted = std::ceil(static_cast<long double>(n) * fraction);
  if (!(wanted > 0))
    return 0;
  if (wanted >= static_cast<long double>(UINT_MAX))
    return UINT_MAX;
  return static_cast<unsigned int>(wanted);
}

void CEvalVisitor::visit(TslResRefStruc& node)
{
  Model::model_iterator found = mResHolder.find(CResId(node.number, node.chain));
  if (found == mResHolder.end())
    throw CEvalException("Invalid residue reference ")
        << node.chain << node.number << ", not found in the residue holder.";
  mResResult = found;
}

void CEvalVisitor::visit(TslSamplingSize& node)
{
  // The scanner holds integers past the int range at its ends: INT_MAX stands for any count
  // too large to be one.
  if (node.isCount() && (node.getCount() < 0 || node.getCount() == INT_MAX))
    throw CEvalException("Invalid sampling size ")
        << (node.getCount() < 0 ? std::to_string(node.getCount())
                                : std::string("beyond 2147483646"))
        << ": a count from 0 to 2147483646 labels, or a percentage from 0 to 100, is needed.";
  if (!node.isCount() && !(node.getRatio() >= 0.0f && node.getRatio() <= 1.0f))
    throw CEvalException("Invalid sampling size ")
        << (node.getRatio() < 0.0f ? "below 0%" : "beyond 100%")
        << ": a count from 0 to 2147483646 labels, or a percentage from 0 to 100, is needed.";
  if (node.isCount()) {
    mSamplingCount = static_cast<unsigned int>(node.getCount());
    mSamplingFraction = 1.0f;
  } else {
    mSamplingCount = 0;
    mSamplingFraction = node.getRatio();
  }
}

void CEvalVisitor::visit(TslSequenceStat& node)
{
  if (node.type != 'd' && node.type != 'r')
    throw CEvalException("Sequence statement error, invalid type ") << node.type << ".";
  const char chain = node.first->chain;
  const int first = node.first->number;
  const int count = static_cast<int>(node.sequence.size());
  // Numbers past the int range cannot be given.
  if (count > 0 && first > INT_MAX - (count - 1))
    throw CEvalException("Sequence statement error, residue numbers from ")
        << chain << first << " pass " << INT_MAX << ".";
  // Every number is checked before a residue is made, so an overlap creates nothing.
  for (int i = 0; i < count; ++i)
    if (mResHolder.find(CResId(first + i, chain)) != mResHolder.end())
      throw CEvalException("Sequence statement error, residue ")
          << chain << first + i << " has already been allocated.";
  mResHolder.AddSequence(*mDatabase, *mCache, node.type == 'd', first, node.sequence.c_str(),
                         chain);
}

void CEvalVisitor::visit(TslResidueStat::_ResidueStruc& node)
{
  node.first->accept(*this);
  Model::model_iterator current = mResResult;
  Model::model_iterator last = current;
  if (node.last) {
    node.last->accept(*this);
    last = mResResult;
  }
  const CResId& firstId = *current;
  const CResId& lastId = *last;
  // A range that walking upwards never reaches would make generators up to the end of the
  // chain's numbering before it fails: it is refused before any of them.
  if (lastId.GetChainId() != firstId.GetChainId() || lastId.GetResNo() < firstId.GetResNo()) {
    int number = firstId.GetResNo() + 1;
    while (number < INT_MAX &&
           mResHolder.find(CResId(number, firstId.GetChainId())) != mResHolder.end())
      ++number;
    throw CEvalException("Invalid residue reference ")
        << static_cast<const char*>(CResId(number, firstId.GetChainId()))
        << " in residue statement.";
  }

  mQueryResult = nullptr;
  node.query->accept(*this);
  std::unique_ptr<CQuery> query(Take(mQueryResult));
  node.size->accept(*this);

  for (;;) {
    const CResId& id = *current;
    CResQ resQuery;
    resQuery.Clear();
    resQuery.AddResType(current->GetType());
    resQuery += *query;
    resQuery.GetExp().Normalize();
    const std::string name = ResidueName(id.GetChainId(), id.GetResNo());

    CResLSet& answered =
        mCache->GetResSet(*mDatabase, resQuery, true, mSamplingCount, mSamplingFraction);
    const unsigned int kept =
        node.singleLabel ? 1
                         : SampledLabelCount(answered.size(), mSamplingCount, mSamplingFraction);
    std::unique_ptr<LabelSet> truncated(answered.Truncate(kept));
    mCache->SaveCache();
    mFGTable->Append(new CConfoFG(name.c_str(), current, static_cast<const CResLSet&>(*truncated)));
    gOut->setLevel(3) << std::setw(4) << static_cast<unsigned int>(truncated->size()) << " / "
                      << std::setw(4) << static_cast<unsigned int>(answered.size())
                      << "   Created residue " << name << "." << std::endl;

    if (current == last)
      break;
    const CResId next(id.GetResNo() + 1, id.GetChainId());
    current = mResHolder.find(next);
    if (current == mResHolder.end())
      throw CEvalException("Invalid residue reference ")
          << static_cast<const char*>(next) << " in residue statement.";
  }
}

void CEvalVisitor::visit(TslResidueStat& node)
{
  if (node.items)
    for (TslOwn<TslResidueStat::_ResidueStruc>& item : *node.items)
      if (item)
        item->accept(*this);
}
