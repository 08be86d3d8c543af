// The transformation generator: placement by transforms, steps, constraint placement, remarks and
// its record.
#include "tesselgen/CTransfoFG.h"

#include "molbase/Indent.h"
#include "tesseldb/CLabel.h"
#include "tesseldb/LabelIO.h"
#include "tesselgen/CStatusMgr.h"
#include "tesselgen/Remarks.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Pdbstream.h"

#include <cstdlib>
#include <memory>

namespace {
// Moves the residues of a subordinate generator as one rigid body, so that one of them, mRes,
// lands at a labelled transform relative to the reference residue mRef. Init collects the residues
// to move, Reset selects the first transform, and Next then pairs each transform with the
// subordinate's structures, checking constraints after each placement. mIndex is the position in
// that walk: Place, Reposition, the remarks and the stored record depend on it.
const CResId& IdOf(const AbstractResidue& r)
{
  return r;
}

// Binding the residue to a CTransfo reference selects its frame, so the product in Place is one of
// transforms.
const CTransfo& PlacementOf(const AbstractResidue& r)
{
  return r;
}

// The exact inverse, in double. A placement built up by many moves drifts from a rotation; the
// transpose that CTransfo::Inverse takes for the inverse would then make each move of a moved
// residue (a subtree placed again and again) amplify the drift until the coordinates overflow.
CTransfo ExactInverse(const CTransfo& t)
{
  // The data are three rows of four floats: the 3x3 part, with the translation at 3, 7 and 11.
  const float* m = t.data();
  double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], k = m[10];
  double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  // A singular matrix has no inverse and the divisions below would give infinities or NaN, so this
  // case falls back on the transpose.
  if (det == 0) {
    CTransfo inverse = t;
    return inverse.Inverse();
  }
  // The adjugate divided by the determinant, row by row. For a diagonal of 2 the determinant is 8
  // and r[0] is 4 / 8 = 0.5, where a transpose would give 2.
  double r[9] = {(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                 (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                 (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  double x = m[3], y = m[7], z = m[11];
  auto f32 = [](double v) { return static_cast<float>(v); };
  // The new translation is minus the inverted matrix times the old one: with that diagonal of 2
  // and x = 4 it is -2.
  return CTransfo(f32(r[0]), f32(r[1]), f32(r[2]), f32(-(r[0] * x + r[1] * y + r[2] * z)),
                  f32(r[3]), f32(r[4]), f32(r[5]), f32(-(r[3] * x + r[4] * y + r[5] * z)),
                  f32(r[6]), f32(r[7]), f32(r[8]), f32(-(r[6] * x + r[7] * y + r[8] * z)));
}
} // namespace

CTransfoFG::CTransfoFG() = default;

CTransfoFG::CTransfoFG(const char* name, Model::model_iterator ref, Model::model_iterator res,
                       CFragGen* sub, const CTfoLSet& labels)
    : CFragGen(name), mRef(ref), mSubFG(sub), mRes(res), mLabels(labels)
{
  if (mLabels.empty())
    throw CLibException("Initializing FG named \"") << name << "\" with an empty set.";
}

CTransfoFG& CTransfoFG::operator=(const CTransfoFG& other)
{
  if (this == &other)
    return *this;
  CFragGen::operator=(other);
  mRef = other.mRef;
  mSubFG = other.mSubFG;
  mRes = other.mRes;
  mMoved = other.mMoved;
  mLabels = other.mLabels;
  mIndex = other.mIndex;
  return *this;
}

CTransfoFG::~CTransfoFG() = default;

void CTransfoFG::SetSubFG(CFragGen* sub)
{
  // mMoved is not refreshed here, so the subordinate has to be set before Init gathers the
  // residues.
  mSubFG = sub;
}

bool CTransfoFG::HasTransform() const
{
  // False before the first Reset and again once Next has run past the last transform.
  return mIndex >= 0 && static_cast<std::size_t>(mIndex) < mLabels.size();
}

void CTransfoFG::Place(int k)
{
  const CTfoL* label = static_cast<const CTfoL*>(mLabels[static_cast<std::size_t>(k)]);
  CTransfo toOrigin = ExactInverse(PlacementOf(*mRes));
  // Applied to mRes, its own frame cancels and the reference frame times the label's transform
  // remains; the other residues keep their positions relative to it. With shifts along x only, a
  // reference at 10, a label of 3 and mRes at 4 give a move of 9, which puts mRes at 13. The
  // product is complete before the loop because moving mRes changes the frame it was built from.
  CTransfo m = PlacementOf(*mRef) * label->GetTransfo() * toOrigin;
  for (const Model::model_iterator& r : mMoved)
    r->Transform(m);
}

bool CTransfoFG::LessThan(const CFragGen* other) const
{
  const CTransfoFG* o = dynamic_cast<const CTransfoFG*>(other);
  if (!o)
    return false;
  // The key is the first residue among those needed and those handled, so a generator with
  // reference 5 that places 2 to 4 sorts by 2.
  auto key = [](const CFragGen& g) {
    ResidueSet needed = g.GetNeededResidues();
    ResidueSet all = g.GetResidues();
    if (needed.empty())
      return *all.begin();
    if (all.empty())
      return *needed.begin();
    return std::min(*needed.begin(), *all.begin());
  };
  return key(*this) < key(*o);
}

std::vector<CFragGen*> CTransfoFG::GetAllFGs()
{
  std::vector<CFragGen*> all;
  if (mSubFG)
    all = mSubFG->GetAllFGs();
  // Added after the subtree, so subordinates come before the generators that use them and the root
  // is last.
  all.push_back(this);
  return all;
}

ResidueSet CTransfoFG::GetResidues() const
{
  ResidueSet residues = GetPlacedResidues();
  residues.insert(mRef);
  return residues;
}

ResidueSet CTransfoFG::GetNeededResidues() const
{
  return ResidueSet{mRef};
}

ResidueSet CTransfoFG::GetPlacedResidues() const
{
  // Takes everything the subordinate reports, including the reference residue when that is itself
  // a CTransfoFG; IsConsistent warns about such residues.
  return mSubFG ? mSubFG->GetResidues() : ResidueSet();
}

bool CTransfoFG::AcceptConstraint(CConstraint* c)
{
  // A constraint on the reference alone stays here, and one reaching beyond this subtree is
  // refused. Others are offered to the subordinate first, where they can reject a structure before
  // it is placed; what it declines is kept here. With reference 5 and residues 6 and 7 below, one
  // on 7 and 9 is refused.
  if (!Outside(*c, GetNeededResidues()).empty()) {
    if (!Outside(*c, GetResidues()).empty())
      return false;
    if (mSubFG && mSubFG->AcceptConstraint(c))
      return true;
  }
  mConstraints.emplace_back(c);
  return true;
}

void CTransfoFG::DistributeConstraints(PendingConstraints& pending)
{
  if (mSubFG)
    mSubFG->DistributeConstraints(pending);
  CFragGen::DistributeConstraints(pending);
}

void CTransfoFG::Init()
{
  if (mReady)
    return;
  if (mSubFG)
    mSubFG->Init();
  CFragGen::Init();
  ResidueSet moved = GetPlacedResidues();
  // Place works from this list, so it must be filled after the subordinate is ready. An empty list
  // only brings a warning.
  mMoved.assign(moved.begin(), moved.end());
  if (mMoved.empty())
    gOut->setLevel(2) << std::endl
                      << "WARNING: Initialization of TransfoFG failed." << std::endl
                      << "The FG describing the fragment to move is actually empty. " << std::endl
                      << "The reference is residue #" << IdOf(*mRef) << "." << std::endl
                      << std::endl;
}

void CTransfoFG::Reset()
{
  if (mSubFG)
    mSubFG->Reset();
  mNodeCount = 0;
  mIndex = 0;
  mTries = 5;
}

bool CTransfoFG::Next()
{
  // Before the first Reset there is no current transform to start from.
  if (mIndex < 0 || static_cast<std::size_t>(mIndex) >= mLabels.size() || !mSubFG)
    return false;
  while (true) {
    // The subordinate is the fast wheel and the transform the slow one: 3 transforms and 4
    // structures give up to 12 candidates. When the last transform is used up, mIndex stays at the
    // set size and further calls return false until Reset.
    while (!mSubFG->Next()) {
      mSubFG->Reset();
      ++mIndex;
      if (static_cast<std::size_t>(mIndex) >= mLabels.size())
        return false;
    }
    CountNodes();
    // Needed for each structure even under an unchanged transform, since the subordinate's step
    // may have moved mRes.
    Place(mIndex);
    if (CheckConstraints())
      return true;
  }
}

bool CTransfoFG::RandomNext()
{
  if (mLabels.empty() || !mSubFG)
    return false;
  // One transform is drawn per call and kept for all its tries; a failed draw of the subordinate
  // uses up a try too.
  mIndex = static_cast<int>(static_cast<unsigned long>(random()) % mLabels.size());
  for (int t = 0; t < mTries; ++t)
    if (mSubFG->RandomNext()) {
      CountNodes();
      Place(mIndex);
      if (CheckConstraints())
        return true;
    }
  return false;
}

void CTransfoFG::Reposition()
{
  // The subordinate goes first because Place starts from where its residues stand.
  if (mSubFG)
    mSubFG->Reposition();
  if (HasTransform())
    Place(mIndex);
  // Comes after the placement, so a checkpoint written here holds this subtree in its new
  // position; it may also throw for a pending interrupt.
  CStatusMgr::CheckStatus();
}

double CTransfoFG::GetStructureBound() const
{
  // An upper bound, as constraints may reject candidates. CStatusMgr::Restore refuses a model
  // count above the root's bound.
  return static_cast<double>(mLabels.size()) * (mSubFG ? mSubFG->GetStructureBound() : 0.0);
}

bool CTransfoFG::IsClosed() const
{
  return false;
}

bool CTransfoFG::IsConsistent() const
{
  if (!mSubFG)
    return true;
  // Only a closed subordinate can pass. IsClosed is false for this class, so a CTransfoFG directly
  // below another draws the warning.
  if (mSubFG->IsClosed())
    return mSubFG->IsConsistent();
  gOut->setLevel(2) << "CTransfoFG::IsConsistent WARNING : ( CTransfoFG '" << mName << "' )"
                    << std::endl
                    << "Subordinate FG ( " << mSubFG->GetName()
                    << " ) is not a closed FG i.e. some residues needed " << std::endl
                    << "by subordinate FG are under the control of a higher level FG and "
                    << std::endl
                    << "will be moved by current CTransfoFG." << std::endl;
  return false;
}

void CTransfoFG::ReportConstraints(std::ostream& os) const
{
  CFragGen::ReportConstraints(os);
  if (mSubFG)
    mSubFG->ReportConstraints(os);
}

void CTransfoFG::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "- Tranfo FG> ";
  CFragGen::Display(os, n + 3);
  Indent(os, n + 3);
  os << "Index: " << mIndex << " Set size: " << mLabels.size() << std::endl;
  if (mSubFG)
    mSubFG->Display(os, n + 3);
}

namespace {
std::string RemarkOf(Model::model_iterator ref, Model::model_iterator res, const CTfoLSet& labels,
                     int index)
{
  const CResId& a = IdOf(*ref);
  const CResId& b = IdOf(*res);
  // Without a current transform there is no label to name, so only the two residue ids are written
  // with a notice. Numbers are padded to four places: chain A, residue 12 gives "A12" and two
  // spaces.
  if (index < 0 || static_cast<std::size_t>(index) >= labels.size())
    return RemarkFormat("%c%-4d %c%-4d -> %s", a.GetChainId(), a.GetResNo(), b.GetChainId(),
                        b.GetResNo(), "Information not available");
  const CTfoL* label = static_cast<const CTfoL*>(labels[static_cast<std::size_t>(index)]);
  return RemarkFormat("%c%-4d %c%-4d -> %-19s  %c%-4d %c%-4d", a.GetChainId(), a.GetResNo(),
                      b.GetChainId(), b.GetResNo(), NameOf(label->GetFileName()),
                      label->GetRefId().GetChainId(), label->GetRefId().GetResNo(),
                      label->GetResId().GetChainId(), label->GetResId().GetResNo());
}
} // namespace

void CTransfoFG::WriteRemarks(oPdbstream& os) const
{
  os.putremark(220, RemarkOf(mRef, mRes, mLabels, mIndex).c_str());
}

void CTransfoFG::CollectRemarks(std::vector<char*>& remarks) const
{
  remarks.push_back(NewRemark(RemarkOf(mRef, mRes, mLabels, mIndex)));
}

void CTransfoFG::Write(oBinstream& os) const
{
  os << 'T';
  CFragGen::Write(os);
  WriteResidueRef(os, mRef);
  mSubFG->Write(os);
  WriteResidueRef(os, mRes);
  os << mLabels << mIndex;
}

void CTransfoFG::Read(iBinstream& is, CResHolder& holder)
{
  CFragGen::Read(is, holder);
  Model::model_iterator ref = ReadResidueRef(is, holder, "transformation generator");
  // Holds the subtree until the checks below have passed, so an exception deletes all of it.
  std::unique_ptr<CFragGen, void (*)(CFragGen*)> sub(ReadFragGen(is, holder), DeleteFGTree);
  Model::model_iterator res = ReadResidueRef(is, holder, "transformation generator");
  CTfoLSet labels;
  is >> labels;
  int index = ReadInt(is, "transformation generator");
  if (labels.empty())
    throw CLibException("Corrupt transformation generator record: ")
        << mName.c_str() << " has no transform.";
  // Both ends are valid states: -1 is a walk not yet started and the set size a finished one. With
  // 3 transforms, -1 to 3 are accepted and 4 is not.
  if (index < -1 || index > static_cast<int>(labels.size()))
    throw CLibException("Corrupt transformation generator record: ")
        << mName.c_str() << " is at transform " << index << " of "
        << static_cast<int>(labels.size()) << ".";
  mRef = ref;
  mSubFG = sub.release();
  mRes = res;
  mLabels = labels;
  mIndex = index;
  // The list is not stored, so it is rebuilt, after mSubFG is set because it comes from there;
  // Reposition can then place without Init.
  ResidueSet moved = GetPlacedResidues();
  mMoved.assign(moved.begin(), moved.end());
}

std::ostream& operator<<(std::ostream& os, const CTransfoFG& g)
{
  int k = 0;
  // Numbers start at 1 here, so "Transfo #1" is the transform at mIndex 0.
  for (const CLabel* label : g.GetLabels())
    os << "Transfo #" << ++k << (g.IsReady() ? " (ready)" : " (not ready)") << std::endl
       << *label << std::endl;
  return os;
}
