// The evaluator's visits of generator references, assignments and backtrack expressions.
#include "tesseleval/CEvalVisitor.h"

#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CTransfoFG.h"

#include "molbase/Messagestream.h"

void CEvalVisitor::visit(TslFGRefStruc& node)
{
  mFGResult = mFGTable->Find(node.name.c_str());
}

// The name is not looked up first: a second generator of a name already there is never found.
void CEvalVisitor::visit(TslAssignStat& node)
{
  struct Naming {
    const char*& name;
    const char* saved;
    Naming(const char*& n, const char* value) : name(n), saved(n) { name = value; }
    ~Naming() { name = saved; }
  } naming(mAssignName, node.name.c_str());
  mFGResult = nullptr;
  node.expr->accept(*this);
  CFragGen* made = mFGResult;
  made->SetName(node.name.c_str());
  mFGTable->Append(made);
  gOut->setLevel(3) << "Inserted fragGen {" << node.name << "} into the lib." << std::endl;
}

namespace {
// The generator name of the residue of the last residue reference.
std::string ReferencedName(const CEvalVisitor& eval)
{
  const CResId& id = *eval.mResResult;
  return ResidueName(id.GetChainId(), id.GetResNo());
}

// The first generator or residue of an expression becomes its global reference, its first level.
void AddGlobalReference(CEvalVisitor& eval, CFragGen* level)
{
  eval.mBacktrack->AddLevel(level);
  eval.mBTRefAdded = true;
}

void ReportGlobalReference(const std::string& name)
{
  gOut->setLevel(2) << "Adding global reference " << name << " to backtrack." << std::endl;
}
} // namespace

void CEvalVisitor::visit(TslBacktrackExpr::_FGStruc& node)
{
  if (mBTRefAdded)
    return;
  node.generator->accept(*this);
  ReportGlobalReference(node.generator->name);
  AddGlobalReference(*this, mFGResult);
}

void CEvalVisitor::visit(TslBacktrackExpr::_BTStruc& node)
{
  node.first->accept(*this);
  std::string previous = ReferencedName(*this);
  if (!mBTRefAdded) {
    ReportGlobalReference(previous);
    AddGlobalReference(*this, mFGTable->Find(previous.c_str()));
  }
  if (!node.residues)
    return;
  for (TslOwn<TslResRefStruc>& residue : *node.residues) {
    residue->accept(*this);
    const std::string name = ReferencedName(*this);
    const std::string level = previous + " -> " + name;
    gOut->setLevel(2) << "Adding build order: " << level << std::endl;
    mBacktrack->AddLevel(mFGTable->Find(level.c_str()));
    previous = name;
  }
}

// The level is a copy of the transform generator of the pair with another subordinate; the
// table keeps the copy, and the generator of that name stays as it was.
void CEvalVisitor::visit(TslBacktrackExpr::_PlaceStruc& node)
{
  node.first->accept(*this);
  const std::string from = ReferencedName(*this);
  node.second->accept(*this);
  const std::string level = from + " -> " + ReferencedName(*this);
  node.generator->accept(*this);
  CFragGen* sub = mFGResult;
  CTransfoFG* transform = dynamic_cast<CTransfoFG*>(mFGTable->Find(level.c_str()));
  if (transform == nullptr)
    throw CEvalException("Invalid CTranfoFG in backtrack.");
  CTransfoFG* copy = new CTransfoFG(*transform);
  mFGTable->Keep(copy);
  copy->SetSubFG(sub);
  mBacktrack->AddLevel(copy);
  gOut->setLevel(2) << "Adding build order: " << level << " from " << sub->GetName() << std::endl;
}

// The table keeps the generator from the start, so that one abandoned by an error is freed
// with the others.
void CEvalVisitor::visit(TslBacktrackExpr& node)
{
  mBacktrack = new CBacktrackFG;
  mFGTable->Keep(mBacktrack);
  mBTRefAdded = false;
  if (node.items)
    for (TslOwn<TslBacktrackExpr::_GenBTStruc>& item : *node.items)
      if (item)
        item->accept(*this);
  mFGResult = mBacktrack;
}
