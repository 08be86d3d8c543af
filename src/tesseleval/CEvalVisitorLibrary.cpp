// The evaluator's visits of the cache and library expressions.
#include "tesseleval/CEvalVisitor.h"

#include "tesseleval/InputObject.h"
#include "tesselgen/CCacheFG.h"
#include "tesselgen/CLibraryFG.h"
#include "tesselgen/ModelFilterStrategy.h"
#include "tesselgen/ModelSorterStrategy.h"

#include "molbase/Messagestream.h"
#include "molbase/Model.h"

#include <memory>

// Builds the generators of cache and library expressions. A visited child leaves its result in a
// member of the evaluator, and the parent's visit picks it up and leaves its own generator in
// mFGResult. A library expression runs its operations first, whose visits fill its local change
// list and strip set through two borrowed pointers. It then evaluates the input and the optional
// sorter, and feeds the models it reads to the library generator one by one.
void CEvalVisitor::visit(TslCacheExpr& node)
{
  node.generator->accept(*this);
  CFragGen* sub = mFGResult;
  node.filter->accept(*this);
  mFGResult = new CCacheFG("", sub, Take(mFilter));
}

void CEvalVisitor::visit(TslLibraryExpr::_StripStruc& node)
{
  for (auto& residue : *node.residues) {
    residue->accept(*this);
    const CResId& id = *mResResult;
    gOut->setLevel(3) << "strip ( " << id << " )" << std::endl;
    // Inserted before the next reference is visited, since that visit moves mResResult on.
    mStripResult->insert(id);
  }
}

void CEvalVisitor::visit(TslLibraryExpr::_ChangeIdStruc& node)
{
  // Both chain letters side by side: a change from A to B is stored as "AB".
  std::string change{node.fromChain, node.toChain};
  gOut->setLevel(3) << "chain ( " << change << " )" << std::endl;
  mChangeIdResult->push_back(change);
}

void CEvalVisitor::visit(TslLibraryExpr& node)
{
  std::vector<std::string> changes;
  CResIdSet strip;
  // The parts' results point at the locals for this visit only, whatever way it ends.
  struct Collect {
    CEvalVisitor& eval;
    Collect(CEvalVisitor& e, std::vector<std::string>& c, CResIdSet& s) : eval(e)
    {
      eval.mChangeIdResult = &c;
      eval.mStripResult = &s;
    }
    ~Collect()
    {
      eval.mChangeIdResult = nullptr;
      eval.mStripResult = nullptr;
    }
  } collect(*this, changes, strip);
  // Has to come before the library is built, because its constructor is handed changes and strip
  // as they stand then.
  for (auto& part : *node.operations)
    part->accept(*this);

  node.input->accept(*this);
  std::unique_ptr<InputObject> input(Take(mInput));
  std::unique_ptr<ModelSorterStrategy> sorter;
  if (node.sorter) {
    node.sorter->accept(*this);
    sorter.reset(Take(mSorter));
  }

  // The generator is constructed from a first model, so an input that gives none is an error,
  // while running out later is the normal end.
  std::unique_ptr<Model> model(input->read());
  if (!model) {
    // The input names its first source only when that name could be formed.
    if (*input->GetCurrentName() == '\0')
      throw CEvalException("File ") << input->GetNamePattern() << " not found.";
    throw CEvalException("File ") << input->GetCurrentName() << " not found.";
  }
  gOut->setLevel(3) << "Reading library files: " << input->GetCurrentName() << std::endl;
  model->validate();
  std::unique_ptr<CLibraryFG> library(new CLibraryFG("", mResHolder, input->GetNamePattern(),
                                                     *model, changes, strip, std::move(sorter)));
  int count = 1;
  // The comma tests the new pointer after reset has freed the previous model, so the library must
  // not keep references into a model it was given. Three models make two rounds, and count ends at
  // 3.
  while (model.reset(input->read()), model) {
    ++count;
    model->validate();
    library->AddModel(*model, input->GetCurrentName());
  }
  gOut->setLevel(3) << std::endl << count << " library models read." << std::endl;
  // Released only now, so an exception while reading or adding models frees the unfinished
  // library.
  mFGResult = library.release();
}
