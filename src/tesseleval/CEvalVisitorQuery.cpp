// The evaluator's visits of the query blocks of statements and their formulas.
#include "tesseleval/CEvalVisitor.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CLabel.h"
#include "tesseldb/CQuery.h"
#include "tesseldb/CQueryFunc.h"
#include "tesseldb/LabelSet.h"

#include "molbase/Messagestream.h"

#include "nexus/PropertyType.h"

#include <memory>

namespace {
// Visits a child formula and takes the node it left.
std::unique_ptr<CQueryFunc> Build(CEvalVisitor& eval, TslQFunc& child)
{
  eval.mQFuncResult = nullptr;
  child.accept(eval);
  return std::unique_ptr<CQueryFunc>(CEvalVisitor::Take(eval.mQFuncResult));
}

template <class Node> void BuildBinary(CEvalVisitor& eval, TslQFunc& left, TslQFunc& right)
{
  std::unique_ptr<CQueryFunc> l = Build(eval, left);
  std::unique_ptr<CQueryFunc> r = Build(eval, right);
  eval.mQFuncResult = new Node(l.release(), r.release());
}
} // namespace

void CEvalVisitor::visit(TslQTrueFunc&)
{
  mQFuncResult = new CQueryTFunc;
}

namespace {
// Whether some label of the database comes from the file of that name.
bool IsDatabaseFile(const CDatabase& db, const t_Property* name)
{
  for (const LabelSet* set :
       {static_cast<const LabelSet*>(&db.confos), static_cast<const LabelSet*>(&db.transfos)})
    for (const CLabel* label : *set)
      if (label->GetFileName() == name)
        return true;
  return false;
}
} // namespace

// A name that no property carries is no error: it becomes a run-time property of that name.
// Most often it is a misspelling, which would read like an empty database: it is named. The
// server's database is not at hand to tell its files.
void CEvalVisitor::visit(TslQIdentFunc& node)
{
  const t_Property* property = getProperty(node.name.c_str());
  if (property->is_Misc() && gLocalDatabase && !IsDatabaseFile(*mDatabase, property))
    gOut->setLevel(2) << "Warning: " << node.name
                      << " in a query is neither a property of the catalogue nor a file of the "
                         "database."
                      << std::endl
                      << "The properties are listed in docs/script.md; the files of the labels "
                         "are chosen with file (\"name\") in the braces."
                      << std::endl;
  mQFuncResult = new CQueryIFunc(property);
}

void CEvalVisitor::visit(TslQNotFunc& node)
{
  std::unique_ptr<CQueryFunc> child = Build(*this, *node.operand);
  mQFuncResult = new CQueryNFunc(child.release());
}

void CEvalVisitor::visit(TslQFaceFunc& node)
{
  BuildBinary<CQueryFFunc>(*this, *node.left, *node.right);
}

void CEvalVisitor::visit(TslQAndFunc& node)
{
  BuildBinary<CQueryAFunc>(*this, *node.left, *node.right);
}

void CEvalVisitor::visit(TslQOrFunc& node)
{
  BuildBinary<CQueryOFunc>(*this, *node.left, *node.right);
}

// The expression stays as written; the statement that takes the query normalises it.
void CEvalVisitor::visit(TslQueryStruc& node)
{
  std::unique_ptr<CQuery> query(new CQuery);
  if (node.files)
    for (const std::string& file : *node.files)
      query->AddFileName(getProperty(file.c_str()));
  if (node.func)
    query->SetExp(Build(*this, *node.func).release());
  mQueryResult = query.release();
}
