// The library generator: taking models in, constraint filtering, steps, remarks and record.
#include "tesselgen/CLibraryFG.h"

#include "tesselgen/CStatusMgr.h"
#include "molbase/Indent.h"
#include "tesselgen/NamePattern.h"
#include "tesselgen/Remarks.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"

#include <cstdlib>

namespace {
// Returning the residue as a CResId lets AddModel compare identifiers (chain, number, insertion
// code) with ==, rather than whole residues.
const CResId& IdOf(const AbstractResidue& r)
{
  return r;
}

// Deep copy: two generators must not share models, because constraint filtering removes models
// from one library without touching the other.
std::vector<std::unique_ptr<Model>> CopyModels(const std::vector<std::unique_ptr<Model>>& models)
{
  std::vector<std::unique_ptr<Model>> copy;
  copy.reserve(models.size());
  for (const std::unique_ptr<Model>& m : models)
    copy.emplace_back(new Model(*m));
  return copy;
}
} // namespace

CLibraryFG::CLibraryFG() = default;

// The base, pattern, chain changes and strip set must be in place before the body runs, since
// AddFirstModel reads them. A null pattern becomes an empty name.
CLibraryFG::CLibraryFG(const char* name, CResHolder& holder, const char* pattern,
                       const Model& first, std::vector<std::string> changeIds,
                       const CResIdSet& strip, std::unique_ptr<ModelSorterStrategy>)
    : CFragGen(name), mFileName(pattern ? pattern : ""), mChangeIds(std::move(changeIds)),
      mStrip(strip)
{
  AddFirstModel(first, holder);
}

// The copy owns its own models, but its residue iterators point into the same holder, so both
// generators move the same residues.
CLibraryFG::CLibraryFG(const CLibraryFG& other)
    : CFragGen(other), mResidues(other.mResidues), mModels(CopyModels(other.mModels)),
      mIndex(other.mIndex), mFragmentSet(other.mFragmentSet), mFileName(other.mFileName),
      mChangeIds(other.mChangeIds), mStrip(other.mStrip),
      mStrippedPositions(other.mStrippedPositions)
{
}

CLibraryFG& CLibraryFG::operator=(const CLibraryFG& other)
{
  if (this != &other) {
    // Copied before any member changes: if copying a model throws, this generator keeps its old
    // library.
    std::vector<std::unique_ptr<Model>> models = CopyModels(other.mModels);
    CFragGen::operator=(other);
    mResidues = other.mResidues;
    mModels.swap(models);
    mIndex = other.mIndex;
    mFragmentSet = other.mFragmentSet;
    mFileName = other.mFileName;
    mChangeIds = other.mChangeIds;
    mStrip = other.mStrip;
    mStrippedPositions = other.mStrippedPositions;
  }
  return *this;
}

CLibraryFG::~CLibraryFG() = default;

// The first matching entry wins and its result is not mapped again. With "AB" and "BA", chain A
// becomes B and B becomes A, so two chains can be swapped. Entries shorter than two characters are
// skipped.
char CLibraryFG::MapChain(char chain) const
{
  for (const std::string& change : mChangeIds)
    if (change.size() >= 2 && change[0] == chain)
      return change[1];
  return chain;
}

void CLibraryFG::ChangeChain(AbstractResidue& r) const
{
  CResId& id = r;
  char chain = MapChain(id.GetChainId());
  if (chain != id.GetChainId())
    id.SetChainId(chain);
}

// Fixes what later models are measured against: the holder residues in model order, and the
// positions of the stripped ones. Both are gathered in locals and swapped in at the end, so a
// missing holder residue leaves these members unset.
void CLibraryFG::AddFirstModel(const Model& first, CResHolder& holder)
{
  std::unique_ptr<Model> model(new Model(first));
  std::vector<Model::model_iterator> residues;
  std::vector<int> stripped;
  int kept = 0;
  for (Model::model_iterator it = model->begin(); it != model->end();) {
    // The chain changes first, because both the strip set and the holder are searched with the new
    // identifier.
    ChangeChain(*it);
    const CResId& id = *it;
    if (mStrip.find(id) != mStrip.end()) {
      it = model->erase(it);
      // Records how many residues were kept before this one, not its index in the file. For
      // residues 1 2 3 4 with 2 and 3 stripped, the list becomes 1, 1.
      stripped.push_back(kept);
      continue;
    }
    Model::model_iterator target = holder.find(id);
    if (target == holder.end())
      throw CLibException("The ResHolder does not contain any residue corresponding to residue [")
          << id.GetChainId() << id.GetResNo() << "] of input file '" << mFileName.c_str() << "'.";
    residues.push_back(target);
    // Places the model while it is being matched, so the holder shows the first model before any
    // step is taken.
    target->AtomCopy(*it);
    ++kept;
    ++it;
  }
  // Fewer residues erased than named means that some names matched nothing. This is reported but
  // does not stop the library from loading.
  if (stripped.size() < mStrip.size())
    gOut->setLevel(1) << "tessel"
                      << ":"
                      << "../../src/CLibraryFG"
                      << ":" << 100
                      << ": WARNING : Some residues to be stripped have not been found in "
                         "input file '"
                      << mFileName << "'." << std::endl;
  mResidues.swap(residues);
  mStrippedPositions.swap(stripped);
  mModels.push_back(std::move(model));
  mFragmentSet = true;
}

void CLibraryFG::AddModel(const Model& model, const char* fileName)
{
  const char* file = fileName ? fileName : "";
  std::unique_ptr<Model> copy(new Model(model));
  // Library models list their residues in the first model's order: the stripped residues are
  // dropped by position.
  int p = 0;
  // p counts kept residues, as in AddFirstModel, so it does not advance on an erase. With
  // positions 1, 1 the first residue is kept, the next two are erased and the rest stay.
  std::vector<int>::const_iterator position = mStrippedPositions.begin();
  for (Model::model_iterator it = copy->begin();
       it != copy->end() && position != mStrippedPositions.end();)
    if (p == *position) {
      it = copy->erase(it);
      ++position;
    } else {
      ++it;
      ++p;
    }
  // The two size checks come before the identifier loop, which indexes mResidues with i and relies
  // on equal lengths.
  if (copy->size() < mResidues.size())
    throw CLibException("Some residues from input library ") << file << " were rejected.";
  if (copy->size() > mResidues.size())
    throw CLibException("Too much residues in input file '") << file << "'.";
  std::size_t i = 0;
  for (AbstractResidue& r : *copy) {
    ChangeChain(r);
    const CResId& id = r;
    if (!(id == IdOf(*mResidues[i])))
      throw CLibException("Residue [") << id.GetChainId() << id.GetResNo() << "] of input file '"
                                       << file << "' doesn't match...";
    ++i;
  }
  mModels.push_back(std::move(copy));
}

// Pairs residues by order alone, without looking at identifiers. This is right because AddModel
// and Read let in or resolve models residue by residue in the order of mResidues. k must be a
// valid model number.
void CLibraryFG::Place(std::size_t k)
{
  std::vector<Model::model_iterator>::iterator to = mResidues.begin();
  for (Model::model_const_iterator from = mModels[k]->begin();
       from != mModels[k]->end() && to != mResidues.end(); ++from, ++to)
    (*to)->AtomCopy(*from);
}

std::vector<CFragGen*> CLibraryFG::GetAllFGs()
{
  return std::vector<CFragGen*>{this};
}

ResidueSet CLibraryFG::GetResidues() const
{
  return ResidueSet(mResidues.begin(), mResidues.end());
}

ResidueSet CLibraryFG::GetNeededResidues() const
{
  return ResidueSet();
}

ResidueSet CLibraryFG::GetPlacedResidues() const
{
  return GetResidues();
}

// Tests every model by placing it, as a constraint is evaluated on the holder residues. A false
// return leaves the constraint with the caller; a true return has destroyed it. Afterwards the
// holder shows the last model tested until another is placed.
bool CLibraryFG::AcceptConstraint(CConstraint* c)
{
  if (!mFragmentSet) {
    gOut->setLevel(2) << "WARNING *** The adressed fragment has not " << std::endl
                      << "been set yet. All constraints will be rejected. (FG `" << mName << "')"
                      << std::endl;
    return false;
  }
  // A constraint that also involves residues of other fragments cannot be decided by this library
  // alone.
  if (!Outside(*c, GetResidues()).empty())
    return false;
  // Pointers to the slots, so that nothing is moved until all models are tested; the throw below
  // then finds mModels intact.
  std::vector<std::unique_ptr<Model>*> kept;
  for (std::size_t k = 0; k < mModels.size(); ++k) {
    Place(k);
    if (c->Evaluate())
      kept.push_back(&mModels[k]);
  }
  if (kept.empty())
    throw CLibException("Library set emptied by constraints.");
  std::vector<std::unique_ptr<Model>> left;
  left.reserve(kept.size());
  for (std::unique_ptr<Model>* m : kept)
    left.push_back(std::move(*m));
  // The survivors keep their order but are renumbered: if models 1 and 3 of five pass, they become
  // 0 and 1. The rejected ones are freed with the old vector.
  mModels.swap(left);
  delete c;
  return true;
}

// Without a fragment the pending constraints are left untouched.
void CLibraryFG::DistributeConstraints(PendingConstraints& pending)
{
  if (!mFragmentSet) {
    gOut->setLevel(2) << ": WARNING *** The adressed fragment has not " << std::endl
                      << "been set yet. All constraints will be rejected. (FG '" << mName << "')"
                      << std::endl;
    return;
  }
  gOut->setLevel(2) << "Filtering constraints for " << mName << " models." << std::endl;
  CFragGen::DistributeConstraints(pending);
  gOut->setLevel(2) << mModels.size() << " models from " << mName
                    << " left after constraint filtering." << std::endl;
}

void CLibraryFG::Init()
{
  CFragGen::Init();
}

void CLibraryFG::Reset()
{
  CFragGen::Reset();
  // One before the first model, as Next advances before it places.
  mIndex = -1;
}

bool CLibraryFG::Next()
{
  CStatusMgr::CheckStatus();
  // A signed count is needed: compared with an unsigned size, index -1 would turn into a huge
  // number and the search would end at once. With three models the index runs 0, 1, 2 with true,
  // then stays at 3 with false.
  int n = static_cast<int>(mModels.size());
  // The index stops at the end, so that every later call answers false until Reset.
  if (mIndex < n)
    ++mIndex;
  if (mIndex >= n)
    return false;
  Place(static_cast<std::size_t>(mIndex));
  CountNodes();
  return true;
}

// Draws are independent, so a model can come up again and the sequence has no end of its own. The
// index is set too, so the remarks refer to the model drawn and a following Next goes on from it.
bool CLibraryFG::RandomNext()
{
  if (mModels.empty())
    return false;
  mIndex = static_cast<int>(static_cast<unsigned long>(random()) % mModels.size());
  Place(static_cast<std::size_t>(mIndex));
  CountNodes();
  return true;
}

void CLibraryFG::Reposition() {}

bool CLibraryFG::IsClosed() const
{
  return true;
}

bool CLibraryFG::IsConsistent() const
{
  return true;
}

void CLibraryFG::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "- Library FG> ";
  CFragGen::Display(os, n + 3);
  Indent(os, n + 3);
  os << "Index: " << mIndex << " Number of files: " << mModels.size() << " File name: " << mFileName
     << std::endl;
}

// The index counts from 0 and the names from 1, so index 4 is formatted as number 5.
std::string CLibraryFG::RemarkText() const
{
  if (mIndex == -1)
    return "Information not avalaible";
  // Expanded as the input mode expands it; a pattern it would refuse is never formatted and
  // names itself.
  std::string text;
  if (!IsNamePattern(mFileName) || !FormatName(mFileName, mIndex + 1, text))
    text = mFileName;
  return text;
}

void CLibraryFG::WriteRemarks(oPdbstream& os) const
{
  os.putremark(220, RemarkText().c_str());
}

void CLibraryFG::CollectRemarks(std::vector<char*>& remarks) const
{
  remarks.push_back(NewRemark(RemarkText()));
}

// The field order must match Read, which starts at the base record, after the tag. The holder
// residues are not written, as Read finds them again from the current model's identifiers.
void CLibraryFG::Write(oBinstream& os) const
{
  os << 'L';
  CFragGen::Write(os);
  os << static_cast<int>(mModels.size());
  for (const std::unique_ptr<Model>& m : mModels)
    os << *m;
  os << mIndex << static_cast<char>(mFragmentSet ? 1 : 0) << mFileName.c_str();
}

void CLibraryFG::Read(iBinstream& is, CResHolder& holder)
{
  const char* what = "library generator";
  CFragGen::Read(is, holder);
  // Models are read into a local list and joined to the library only after the whole record is
  // read and its residues are resolved.
  std::vector<std::unique_ptr<Model>> models;
  int n = ReadCount(is, what);
  for (int k = 0; k < n; ++k) {
    std::unique_ptr<Model> m(new Model);
    is >> *m;
    // Checked before validate, so that a residue list cut short is not processed.
    CheckRecord(is, what);
    // As the library's models were when they came in: validated, with hydrogens and lone pairs
    // (the binary form leaves them out).
    m->validate();
    models.push_back(std::move(m));
  }
  int index = ReadInt(is, what);
  bool fragmentSet = ReadFlag(is, what);
  std::unique_ptr<char[]> pattern(ReadText(is, what));
  if (index < -1)
    throw CLibException("Corrupt library generator record: index ") << index << ".";
  std::size_t total = mModels.size() + models.size();
  std::vector<Model::model_iterator> residues;
  std::size_t current = 0;
  // The guard also protects total - 1, which would wrap round for an empty library. With three
  // models, index -1 gives model 0 and index 3 gives model 2.
  if (total > 0) {
    // After the last step the index stands past the end: the last model is in place.
    current = index < 0 ? 0 : std::min(static_cast<std::size_t>(index), total - 1);
    // The current number counts over the joined list, before the join is made. With two models
    // held and three read, number 3 is the second of those read.
    const Model& m =
        current < mModels.size() ? *mModels[current] : *models[current - mModels.size()];
    // The holder must already contain these residues; Resolve throws for one it lacks.
    for (const AbstractResidue& r : m)
      residues.push_back(holder.Resolve(r));
  }
  for (std::unique_ptr<Model>& m : models)
    mModels.push_back(std::move(m));
  mIndex = index;
  mFragmentSet = fragmentSet;
  mFileName = pattern.get();
  mResidues.swap(residues);
  // Placed last, since Place needs both the joined models and the new residue list.
  if (total > 0)
    Place(current);
}
