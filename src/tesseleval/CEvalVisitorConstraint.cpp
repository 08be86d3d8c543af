// The evaluator's visits of the constraint statements.
#include "tesseleval/CEvalVisitor.h"

#include "tesseldb/CQuery.h"
#include "tesselgen/CAngleCst.h"
#include "tesselgen/CClashCst.h"
#include "tesselgen/CCycleCst.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CTorsionCst.h"
#include "tesselgen/CstSupport.h"
#include "tesselgen/RelationCst.h"

#include "molbase/AtomType.h"
#include "molbase/CPoint3D.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"

#include <algorithm>
#include <cctype>
#include <memory>

AtomSet* MakeAtomSet(int atomSet, int hydrogen)
{
  AtomSet* set = nullptr;
  switch (atomSet) {
  case 0:
    set = new all_atom_set;
    break;
  case 1:
    set = new base_atom_set;
    break;
  case 2:
    set = new backbone_atom_set;
    break;
  default:
    set = new pse_atom_set;
    break;
  }
  // The all, base and backbone choices take real atoms: lone pairs and pseudo-atoms sit
  // between the partners of every base pair and would make each pair a clash.
  if (atomSet >= 0 && atomSet <= 2)
    set = new atomset_and(set, new no_pse_lp_atom_set);
  if (hydrogen == 5)
    set = new atomset_and(set, new no_hydrogen_set);
  return set;
}

namespace {

// The residues and atom types of an angle, distance or torsion item: every residue reference
// first, then each atom name looked up as the PDB reader does and checked against its residue.
template <int N> struct ItemAtoms {
  Model::model_iterator residues[N];
  t_Atom* types[N];
};

template <int N>
ItemAtoms<N> ResolveItem(CEvalVisitor& eval, TslAtomBoundsStruc<N>& item, const char* what)
{
  ItemAtoms<N> found;
  for (int k = 0; k < N; ++k) {
    item.residues[k]->accept(eval);
    found.residues[k] = eval.mResResult;
  }
  for (int k = 0; k < N; ++k) {
    // Normalised as the PDB reader's lookup does (it upper-cases and turns ' into *), so that a
    // name longer than the lookup takes shows the same way in the message. Such a name is no
    // atom name, and must not reach the catalogue of uncatalogued names, whose keys are cut.
    std::string name = item.atoms[k];
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
      return c == '\'' ? '*' : static_cast<char>(std::toupper(c));
    });
    const bool fits = !name.empty() && name.size() <= at_Misc::kTextMax;
    if (fits)
      found.types[k] = iPdbstream::GetAtomType(name.data(), nullptr);
    AbstractResidue::ResidueIterator atom;
    if (!fits || !cst::FindAtom(found.residues[k], found.types[k], atom))
      throw CEvalException("Residue ")
          << static_cast<const char*>(cst::IdOf(found.residues[k])) << " in " << what
          << " constraint does not contain atom " << name << ".";
  }
  return found;
}

} // namespace

void CEvalVisitor::visit(TslAdjacencyCstStat& node)
{
  node.generator->accept(*this);
  CFragGen* generator = mFGResult;
  gOut->setLevel(3) << "Adjacency (" << node.minimum << ", " << node.maximum << ") -> "
                    << generator->GetName() << std::endl;
  generator->Init();
  GenerateDistCsts(node.minimum, node.maximum, generator, mPendingCsts);
}

void CEvalVisitor::visit(TslAngleCstStat::_AngleStruc& node)
{
  ItemAtoms<3> a = ResolveItem(*this, node, "angle");
  mCstResult = new CAngleCst(a.residues[0], a.residues[1], a.residues[2], a.types[0], a.types[1],
                             a.types[2], DegToRadian(node.minimum), DegToRadian(node.maximum));
}

void CEvalVisitor::visit(TslClashCstStat& node)
{
  node.generator->accept(*this);
  GenerateClashCsts(node.distance, mFGResult, MakeAtomSet(node.atomSet, node.hydrogen), node.vdw,
                    node.distance, mPendingCsts);
}

void CEvalVisitor::visit(TslCycleCstStat::_CycleStruc& node)
{
  node.first->accept(*this);
  Model::model_iterator a = mResResult;
  node.second->accept(*this);
  mCstResult = new CCycleCst(a, mResResult, node.repeat, node.cutoff);
}

void CEvalVisitor::visit(TslDistCstStat::_DistStruc& node)
{
  ItemAtoms<2> a = ResolveItem(*this, node, "distance");
  mCstResult = new CDistCst(a.residues[0], a.residues[1], a.types[0], a.types[1], node.minimum,
                            node.maximum);
}

void CEvalVisitor::visit(TslRelationCstStat::_RelationStruc& node)
{
  node.first->accept(*this);
  Model::model_iterator a = mResResult;
  node.second->accept(*this);
  Model::model_iterator b = mResResult;
  node.query->accept(*this);
  std::unique_ptr<CQuery> query(Take(mQueryResult));
  mCstResult = new RelationCst(a, b, new CQueryExp(query->GetExp()));
}

void CEvalVisitor::visit(TslTorsionCstStat::_TorsionStruc& node)
{
  ItemAtoms<4> a = ResolveItem(*this, node, "torsion");
  mCstResult = new CTorsionCst(a.residues[0], a.residues[1], a.residues[2], a.residues[3],
                               a.types[0], a.types[1], a.types[2], a.types[3],
                               DegToRadian(node.minimum), DegToRadian(node.maximum));
}

// The list statements: each item's constraint is pending as soon as it is made, so an error in
// a later item leaves those of the earlier ones.
template <class Items> void CEvalVisitor::AddItemConstraints(Items& items)
{
  for (auto& item : items) {
    mCstResult = nullptr;
    item->accept(*this);
    mPendingCsts.push_back(Take(mCstResult));
  }
}

void CEvalVisitor::visit(TslAngleCstStat& node)
{
  AddItemConstraints(*node.items);
}

void CEvalVisitor::visit(TslCycleCstStat& node)
{
  AddItemConstraints(*node.items);
}

void CEvalVisitor::visit(TslDistCstStat& node)
{
  AddItemConstraints(*node.items);
}

void CEvalVisitor::visit(TslRelationCstStat& node)
{
  AddItemConstraints(*node.items);
}

void CEvalVisitor::visit(TslTorsionCstStat& node)
{
  AddItemConstraints(*node.items);
}
