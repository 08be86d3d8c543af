// The fragment-generator interface: default behaviour, base record, factory and named table.
#include "tesselgen/CFragGen.h"

#include "molbase/Indent.h"
#include "tesselgen/CBacktrackFG.h"
#include "tesselgen/CCacheFG.h"
#include "tesselgen/CConfoFG.h"
#include "tesselgen/CLibraryFG.h"
#include "tesselgen/CTransfoFG.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>

namespace {
// The generator classes by record tag.
struct FragGenKind {
  // Must match the character that the class writes first in its own Write, since the factory
  // selects the class by it alone.
  char tag;
  CFragGen* (*make)();
};

template <class FG> CFragGen* Make()
{
  return new FG;
}

const FragGenKind kFragGenKinds[] = {
    {'B', Make<CBacktrackFG>}, {'C', Make<CCacheFG>},   {'D', Make<CConfoFG>},
    {'L', Make<CLibraryFG>},   {'T', Make<CTransfoFG>},
};
} // namespace

CFragGen::CFragGen() : mName("NO_NAME") {}

CFragGen::CFragGen(const char* name) : mName(name) {}

CFragGen::~CFragGen() = default;

bool CFragGen::LessThan(const CFragGen*) const
{
  return false;
}

std::vector<CFragGen*> CFragGen::GetAllFGs()
{
  return std::vector<CFragGen*>();
}

ResidueSet CFragGen::GetResidues() const
{
  return ResidueSet();
}

ResidueSet CFragGen::GetNeededResidues() const
{
  return ResidueSet();
}

ResidueSet CFragGen::GetPlacedResidues() const
{
  return ResidueSet();
}

ResidueSet CFragGen::Outside(const CConstraint& c, const ResidueSet& among)
{
  // set_difference needs both sets sorted by the order it is given, hence the comparator taken
  // from the set itself. A constraint on A1 and A2 against a set holding only A1 leaves A2.
  ResidueSet mine = c.GetResidues();
  ResidueSet left;
  std::set_difference(mine.begin(), mine.end(), among.begin(), among.end(),
                      std::inserter(left, left.end()), mine.value_comp());
  return left;
}

bool CFragGen::AcceptConstraint(CConstraint* c)
{
  // A constraint that refers to no residue leaves nothing outside and is taken by any generator
  // that uses this version. On false, ownership stays with the caller; on true, the shared pointer
  // below holds it.
  if (!Outside(*c, GetResidues()).empty())
    return false;
  mConstraints.emplace_back(c);
  return true;
}

void CFragGen::DistributeConstraints(PendingConstraints& pending)
{
  // The iterator moves on by erase or by increment, never both, so no constraint is skipped.
  // Erasing drops only the pointer, as the generator now owns the object. Constraints are taken in
  // pending order, which becomes their first test order.
  for (PendingConstraints::iterator it = pending.begin(); it != pending.end();)
    if (AcceptConstraint(*it))
      it = pending.erase(it);
    else
      ++it;
}

void CFragGen::Init()
{
  mReady = true;
}

void CFragGen::Reset()
{
  mNodeCount = 0;
}

bool CFragGen::Next()
{
  return false;
}

bool CFragGen::RandomNext()
{
  return false;
}

void CFragGen::Reposition() {}

double CFragGen::GetStructureBound() const
{
  return HUGE_VAL;
}

bool CFragGen::IsClosed() const
{
  // These calls are virtual, so a subclass that describes its residues correctly needs no version
  // of its own. With the empty sets of the base the answer is true.
  if (!GetNeededResidues().empty())
    return false;
  return GetPlacedResidues() == GetResidues();
}

bool CFragGen::IsConsistent() const
{
  return true;
}

void CFragGen::Report(std::ostream& os) const
{
  os << std::endl << mName << ": Node count= " << mNodeCount << std::endl;
}

void CFragGen::ReportConstraints(std::ostream& os) const
{
  os << "Reporting constraints for " << mName << std::endl;
  for (const std::shared_ptr<CConstraint>& c : mConstraints)
    c->Report(os);
}

void CFragGen::Display(std::ostream& os, int n) const
{
  os << mName << std::endl;
  Indent(os, n);
  os << "Ready: " << (mReady ? "true" : "false") << " Count: " << mNodeCount << std::endl;
  for (const std::shared_ptr<CConstraint>& c : mConstraints)
    c->Display(os, n + 3);
}

void CFragGen::WriteRemarks(oPdbstream&) const {}

void CFragGen::CollectRemarks(std::vector<char*>&) const {}

void CFragGen::WriteConstraints(oBinstream& os, const ConstraintList& constraints)
{
  // The count comes first because the reader has no other way to find the end of the list; an
  // empty list is a single 0. Each record starts with the tag that its own class writes.
  os << static_cast<int>(constraints.size());
  for (const std::shared_ptr<CConstraint>& c : constraints)
    c->Write(os);
}

ConstraintList CFragGen::ReadConstraints(iBinstream& is, CResHolder& holder)
{
  // If a record fails, the constraints already made are destroyed with this list. Order is kept,
  // so a restored generator tests its constraints in the order it had reached.
  ConstraintList read;
  int n = ReadCount(is, "constraint list");
  for (int k = 0; k < n; ++k)
    read.emplace_back(ReadConstraint(is, holder));
  return read;
}

void CFragGen::Write(oBinstream& os) const
{
  os << mName.c_str();
  WriteConstraints(os, mConstraints);
  os << mNodeCount << static_cast<char>(mReady ? 1 : 0);
}

void CFragGen::Read(iBinstream& is, CResHolder& holder)
{
  // Owns the text with delete[], so it is freed even when a later part of the record throws.
  std::unique_ptr<char[]> name(ReadText(is, "fragment generator"));
  ConstraintList constraints = ReadConstraints(is, holder);
  int count = ReadInt(is, "fragment generator");
  bool ready = ReadFlag(is, "fragment generator");
  mName = name.get();
  // Moves the nodes without copying, behind any constraints already held. A generator fresh from
  // the factory holds none, so it ends up with exactly those of the record.
  mConstraints.splice(mConstraints.end(), constraints);
  mNodeCount = count;
  mReady = ready;
}

bool CFragGen::Check(ConstraintList& constraints)
{
  for (ConstraintList::iterator it = constraints.begin(); it != constraints.end(); ++it)
    if (!(*it)->Evaluate()) {
      // Relinks the node without copying the pointer. If b fails in the list a, b, c, the list
      // becomes b, a, c; c is not evaluated and its counts do not rise. The next check starts with
      // b, so the order depends on the course of the search.
      if (it != constraints.begin())
        constraints.splice(constraints.begin(), constraints, it);
      return false;
    }
  return true;
}

bool CFragGen::CheckConstraints()
{
  return Check(mConstraints);
}

void CFragGen::CountNodes(int n)
{
  // Adding as unsigned avoids signed overflow, which is undefined: 2147483647 plus 1 becomes
  // -2147483648.
  mNodeCount =
      static_cast<int>(static_cast<unsigned int>(mNodeCount) + static_cast<unsigned int>(n));
}

iBinstream& operator>>(iBinstream& is, CFragGen*& g)
{
  char tag = 0;
  is >> tag;
  // A record that ends before its tag must throw here, before the unread tag is compared with the
  // table.
  CheckRecord(is, "fragment generator");
  for (const FragGenKind& kind : kFragGenKinds)
    if (kind.tag == tag && kind.make) {
      g = kind.make();
      return is;
    }
  throw CIntLibException("Invalid Fragment Generator code in restored file.", "src/CFragGen",
                         __LINE__);
}

CFragGen* ReadFragGen(iBinstream& is, CResHolder& holder)
{
  CFragGen* g = nullptr;
  is >> g;
  // Destroys the new generator if Read throws; on success, release passes it to the caller.
  std::unique_ptr<CFragGen> owned(g);
  owned->Read(is, holder);
  return owned.release();
}

void DeleteFGTree(CFragGen* g)
{
  if (!g)
    return;
  // The whole tree is listed before anything is deleted, since GetAllFGs needs live generators.
  // The set removes repeats, such as a subordinate reached by two paths, and g is added separately
  // because the base version lists nothing.
  std::set<CFragGen*> all;
  for (CFragGen* x : g->GetAllFGs())
    all.insert(x);
  all.insert(g);
  for (CFragGen* x : all)
    delete x;
}

CFragGenTable::~CFragGenTable()
{
  Clear();
}

CFragGen* CFragGenTable::Find(const char* name) const
{
  // The search runs in insertion order and stops at the first match, so it slows with the number
  // of generators.
  for (CFragGen* g : mGenerators)
    if (std::string(g->GetName()) == name)
      return g;
  throw CLibException("Undefined Fragment Generator [") << name << "].";
}

bool CFragGenTable::AllReady(std::ostream& os) const
{
  // The loop does not stop at the first generator that is not ready, so one call names them all.
  bool all = true;
  for (const CFragGen* g : mGenerators)
    if (!g->IsReady()) {
      os << "FragGen " << g->GetName() << " not ready" << std::endl;
      all = false;
    }
  return all;
}

void CFragGenTable::Clear()
{
  // A generator may stand twice in one list or in both, and only its first insertion succeeds and
  // deletes it. The set compares addresses and never looks into a deleted object. Emptying both
  // lists afterwards makes a second Clear, such as the destructor's, harmless.
  std::set<CFragGen*> deleted;
  for (const std::vector<CFragGen*>* list : {&mGenerators, &mKept})
    for (CFragGen* g : *list)
      if (deleted.insert(g).second)
        delete g;
  mGenerators.clear();
  mKept.clear();
}
