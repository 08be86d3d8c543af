// The conformation generator: steps, constraint filtering, remarks and its record.
#include "tesselgen/CConfoFG.h"

#include "tesseldb/CLabel.h"
#include "molbase/Indent.h"
#include "tesseldb/LabelIO.h"
#include "tesselgen/Remarks.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"

#include <cstdlib>
#include <iostream>

// Leaves the residue and the conformations to Read, which supplies both.
CConfoFG::CConfoFG() = default;

CConfoFG::CConfoFG(const char* name) : CFragGen(name) {}

CConfoFG::CConfoFG(const char* name, Model::model_iterator residue, const CResLSet& labels)
    : CFragGen(name), mLabels(labels), mResidue(residue)
{
  // An empty set is refused here, with a line on cerr before the throw, so a generator built this
  // way starts with a conformation to place.
  if (mLabels.empty()) {
    std::cerr << "In CConfoFG named \"" << name << "\" set size = " << mLabels.size() << std::endl;
    throw CLibException("Initializing residue ") << name << " with an empty set.";
  }
}

CConfoFG::~CConfoFG() = default;

// Copies the atoms of conformation k onto the residue. k is not checked here: each caller first
// makes sure that it lies in 0 to size - 1.
void CConfoFG::Place(int k)
{
  mResidue->AtomCopy(static_cast<const CResL*>(mLabels[static_cast<std::size_t>(k)])->GetResidue());
}

// Orders two conformation generators by their residue iterators; a generator of another kind gives
// false.
bool CConfoFG::LessThan(const CFragGen* other) const
{
  const CConfoFG* o = dynamic_cast<const CConfoFG*>(other);
  return o && mResidue < o->mResidue;
}

std::vector<CFragGen*> CConfoFG::GetAllFGs()
{
  return {this};
}

ResidueSet CConfoFG::GetResidues() const
{
  return ResidueSet{mResidue};
}

ResidueSet CConfoFG::GetNeededResidues() const
{
  return ResidueSet();
}

ResidueSet CConfoFG::GetPlacedResidues() const
{
  return ResidueSet{mResidue};
}

// A constraint on this residue alone is settled once, by trying it on every conformation and
// erasing those that fail, so Next never has to test it. With 10 conformations of which 4 fail, 6
// remain and the structure bound drops to 6. False leaves the constraint with the caller; true
// means that it has been used up and deleted.
bool CConfoFG::AcceptConstraint(CConstraint* c)
{
  if (!Outside(*c, GetResidues()).empty())
    return false;
  // Each trial overwrites the residue's atoms, so the residue ends up in the last conformation
  // tried, kept or not. erase returns the next element, hence the increment only for a
  // conformation that stays.
  for (LabelSet::const_iterator it = mLabels.begin(); it != mLabels.end();) {
    mResidue->AtomCopy(static_cast<const CResL*>(*it)->GetResidue());
    if (c->Evaluate())
      ++it;
    else
      it = mLabels.erase(it);
  }
  gOut->setLevel(2) << mLabels.size() << " confos from " << mName
                    << " left after constraint filtering." << std::endl;
  if (mLabels.empty())
    throw CLibException("Confo set emptied by constraints.");
  delete c;
  return true;
}

void CConfoFG::DistributeConstraints(PendingConstraints& pending)
{
  CFragGen::DistributeConstraints(pending);
}

void CConfoFG::Init()
{
  if (mReady)
    return;
  // The residue gets a first conformation while the index stays as it is, so the first Next still
  // yields conformation 0.
  CFragGen::Init();
  if (!mLabels.empty())
    Place(0);
}

void CConfoFG::Reset()
{
  mNodeCount = 0;
  // One before the first, because Next increments before it places. The atoms stay where they are.
  mIndex = -1;
}

bool CConfoFG::Next()
{
  // With 3 conformations, successive calls after Reset give 0, 1 and 2; the fourth sets the index
  // to 3 and returns false, counting no node and leaving the residue in conformation 2.
  ++mIndex;
  if (mIndex < 0 || static_cast<std::size_t>(mIndex) >= mLabels.size())
    return false;
  CountNodes();
  Place(mIndex);
  return true;
}

bool CConfoFG::RandomNext()
{
  // Also keeps the modulo below from dividing by zero.
  if (mLabels.empty())
    return false;
  // A draw of 12 among 5 conformations gives index 2. The index is shared with Next, which would
  // go on from the one drawn.
  mIndex = static_cast<int>(static_cast<unsigned long>(random()) % mLabels.size());
  CountNodes();
  Place(mIndex);
  return true;
}

// Nothing to redo: the generator needs no other residue to be placed first.
void CConfoFG::Reposition() {}

double CConfoFG::GetStructureBound() const
{
  return static_cast<double>(mLabels.size());
}

bool CConfoFG::IsClosed() const
{
  return true;
}

bool CConfoFG::IsConsistent() const
{
  return true;
}

void CConfoFG::Report(std::ostream& os) const
{
  CFragGen::Report(os);
}

void CConfoFG::ReportConstraints(std::ostream& os) const
{
  CFragGen::ReportConstraints(os);
}

void CConfoFG::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "- Confo FG>  ";
  CFragGen::Display(os, n + 3);
  Indent(os, n + 3);
  os << "Index: " << mIndex << " Set size: " << mLabels.size() << std::endl;
}

namespace {
const CResId& IdOf(const AbstractResidue& r)
{
  return r;
}
} // namespace

void CConfoFG::WriteRemarks(oPdbstream& os) const
{
  const CResId& id = IdOf(*mResidue);
  std::string text = RemarkFormat("%c%-4d -> ", id.GetChainId(), id.GetResNo());
  // Holds before the first Next (index -1) and after the last one (index equal to the set size),
  // when no conformation is current.
  if (mIndex < 0 || static_cast<std::size_t>(mIndex) >= mLabels.size()) {
    text += "Information not available";
  } else {
    const CResL* label = static_cast<const CResL*>(mLabels[static_cast<std::size_t>(mIndex)]);
    const CResId& from = IdOf(label->GetResidue());
    text += RemarkFormat("%-25s  %c%-4d", NameOf(label->GetFileName()), from.GetChainId(),
                         from.GetResNo());
  }
  os.putremark(220, text.c_str());
}

void CConfoFG::CollectRemarks(std::vector<char*>& remarks) const
{
  const CResId& id = IdOf(*mResidue);
  std::string text = RemarkFormat("%c%-4d -> ", id.GetChainId(), id.GetResNo());
  if (mIndex < 0 || static_cast<std::size_t>(mIndex) >= mLabels.size()) {
    text += "Information not available";
  } else {
    const CResL* label = static_cast<const CResL*>(mLabels[static_cast<std::size_t>(mIndex)]);
    text += RemarkFormat("%-25s  %s", NameOf(label->GetFileName()),
                         static_cast<const char*>(IdOf(label->GetResidue())));
  }
  remarks.push_back(NewRemark(text));
}

void CConfoFG::Write(oBinstream& os) const
{
  // The tag comes first and is not read back by Read, which expects the rest in this same order:
  // base record, set, index, residue.
  os << 'D';
  CFragGen::Write(os);
  os << mLabels << mIndex;
  WriteResidueRef(os, mResidue);
}

void CConfoFG::Read(iBinstream& is, CResHolder& holder)
{
  CFragGen::Read(is, holder);
  // Set, index and residue go into locals first, so a record refused below leaves these three
  // members unchanged.
  CResLSet labels;
  is >> labels;
  int index = ReadInt(is, "conformation generator");
  Model::model_iterator residue = ReadResidueRef(is, holder, "conformation generator");
  if (labels.empty())
    throw CLibException("Corrupt conformation generator record: ")
        << mName.c_str() << " has no conformation.";
  // Only the lower end is refused: an index at or past the set size is what an exhausted generator
  // writes.
  if (index < -1)
    throw CLibException("Corrupt conformation generator record: ")
        << mName.c_str() << " is at conformation " << index << ".";
  mLabels = labels;
  mIndex = index;
  mResidue = residue;
  // Puts the atoms back to match the index: conformation 0 before the first step, as Init does,
  // the current one during a pass, and none once exhausted.
  if (mIndex == -1)
    Place(0);
  else if (static_cast<std::size_t>(mIndex) < mLabels.size())
    Place(mIndex);
}
