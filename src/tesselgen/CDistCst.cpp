// Distance constraints and the makers of their families.
#include "tesselgen/CDistCst.h"

#include "molbase/Indent.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CstSupport.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/Messagestream.h"

#include <cmath>
#include <memory>

namespace {
const char kRecord[] = "distance constraint";

// The largest float below 2^127: its square overflows to infinity, so no distance exceeds it.
const float kNoMaximum = std::nextafter(std::ldexp(1.0f, 127), 0.0f);
} // namespace

// Squared bounds let Evaluate compare without taking a root: 2.5 and 4 are kept as 6.25 and 16.
// The atoms stay unresolved until Init, and the order of the bounds is not checked: with min 5 and
// max 3 no distance lies between 25 and 9.
CDistCst::CDistCst(Model::model_iterator res1, Model::model_iterator res2, t_Atom* type1,
                   t_Atom* type2, float min, float max)
    : mRes1(res1), mRes2(res2), mAtomType1(type1), mAtomType2(type2), mMinSq(min * min),
      mMaxSq(max * max)
{
}

// The lookup fills mAtom1 and mAtom2 through the pointers passed here. They may be dereferenced
// only while mResolved is true.
void CDistCst::Resolve()
{
  mResolved = cst::ResolveOrWarn("Distance constraint",
                                 {{mRes1, mAtomType1, &mAtom1}, {mRes2, mAtomType2, &mAtom2}});
}

void CDistCst::Init()
{
  // A constraint restored with its ready flag set returns here, which is why Read does its own
  // lookup.
  if (mReady)
    return;
  mReady = true;
  Resolve();
}

bool CDistCst::Evaluate()
{
  // Also covers a call before Init: the atom iterators are not touched, and the test still counts
  // as a call and a failure.
  if (!mResolved)
    return Tally(false, sCalls, sFailures);
  // This is an overloaded operator on two atoms, not a logical or: it yields their squared
  // distance, the same unit as the stored bounds.
  float d2 = *mAtom1 || *mAtom2;
  return Tally(!(d2 < mMinSq || d2 > mMaxSq), sCalls, sFailures);
}

ResidueSet CDistCst::GetResidues() const
{
  return cst::SetOf({mRes1, mRes2});
}

void CDistCst::Report(std::ostream& os) const
{
  os << "Distance constraint { ";
  CConstraint::Report(os);
  os << cst::NameOf(mAtomType1) << '[' << cst::IdOf(mRes1) << "] - " << cst::NameOf(mAtomType2)
     << '[' << cst::IdOf(mRes2) << "] -> ( " << cst::Root(mMinSq) << ", " << cst::Root(mMaxSq)
     << " ) }  " << std::endl;
}

void CDistCst::GlobalReport(std::ostream& os) const
{
  os << "Global distance constraint report:  " << std::endl
     << sCalls << " calls  " << sFailures << " failures" << std::endl;
}

void CDistCst::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "+ Distance cst: " << cst::IdOf(mRes1) << ':' << cst::NameOf(mAtomType1) << " "
     << cst::IdOf(mRes2) << ':' << cst::NameOf(mAtomType2) << " min " << cst::Root(mMinSq)
     << " max " << cst::Root(mMaxSq) << std::endl;
  CConstraint::Display(os, n + 3);
}

std::ostream& CDistCst::Dump(std::ostream& os) const
{
  return os << "CDistCst: " << static_cast<const void*>(this) << " " << cst::NameOf(mAtomType1)
            << '[' << cst::IdOf(mRes1) << "] - " << cst::NameOf(mAtomType2) << '['
            << cst::IdOf(mRes2) << "] -> ( " << cst::Root(mMinSq) << ", " << cst::Root(mMaxSq)
            << " )";
}

void CDistCst::Write(oBinstream& os) const
{
  os << 'D';
  CConstraint::Write(os);
  cst::WriteAtomRef(os, mRes1, mAtomType1);
  cst::WriteAtomRef(os, mRes2, mAtomType2);
  // The squares themselves are stored, and Read takes them back without squaring again.
  os << mMinSq << mMaxSq;
}

void CDistCst::Read(iBinstream& is, CResHolder& holder)
{
  CConstraint::Read(is, holder);
  Model::model_iterator res1 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type1 = cst::ReadAtomType(is, kRecord);
  Model::model_iterator res2 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type2 = cst::ReadAtomType(is, kRecord);
  float minSq = ReadFloat(is, kRecord);
  float maxSq = ReadFloat(is, kRecord);
  mRes1 = res1;
  mRes2 = res2;
  mAtomType1 = type1;
  mAtomType2 = type2;
  mMinSq = minSq;
  mMaxSq = maxSq;
  // Atom iterators are not part of the record, so they are found anew from the residues and types
  // just stored.
  Resolve();
}

void GenerateDistCsts(float min, float max, CFragGen* generator, PendingConstraints& out)
{
  ResidueSet residues = generator->GetResidues();
  // The return also protects the loop below, which steps past the first residue and so needs a set
  // that is not empty.
  if (residues.size() < 2) {
    gOut->setLevel(3) << "Not enough residues in " << generator->GetName()
                      << " to generate distance cst." << std::endl;
    return;
  }
  int count = 0;
  ResidueSet::const_iterator i = residues.begin();
  // Both iterators advance together, so j is always the direct successor of i in identifier order.
  // Residues A1, A2, A4, A5 give three candidate pairs; A2-A4 is refused by Follows and two
  // constraints are made.
  for (ResidueSet::const_iterator j = std::next(i); j != residues.end(); ++i, ++j) {
    const CResId& a = cst::IdOf(*i);
    const CResId& b = cst::IdOf(*j);
    if (!cst::Follows(a, b))
      continue;
    gOut->setLevel(4) << "Creating dist cst between [" << a.GetChainId() << a.GetResNo()
                      << "] and [" << b.GetChainId() << b.GetResNo() << "]" << std::endl;
    // The pointer owns the constraint while push_back may still throw. Once the list holds it,
    // release hands it over, so it has one owner throughout.
    std::unique_ptr<CConstraint> c(new CDistCst(*i, *j, a_O3p, a_P, min, max));
    out.push_back(c.get());
    c.release();
    ++count;
  }
  gOut->setLevel(3) << "Generated " << count << " residue distance cst in " << generator->GetName()
                    << '.' << std::endl;
}

void GenerateMinDistCsts(t_Atom* type1, t_Atom* type2, float min, Model& model,
                         PendingConstraints& out)
{
  // With equal types, i-j and j-i would measure the same distance, so j starts after i. With
  // different types both orders measure different atoms. Three residues holding all the atoms give
  // 3 constraints in the first case and 6 in the second.
  bool same = type1 == type2;
  for (Model::model_iterator i = model.begin(); i != model.end(); ++i)
    for (Model::model_iterator j = same ? std::next(i) : model.begin(); j != model.end(); ++j) {
      // Checking for the atoms here keeps out constraints that could not be resolved and would
      // fail every evaluation. The test j == i matters only for different types, where j starts at
      // the beginning.
      if (j == i || !i->exists(type1) || !j->exists(type2))
        continue;
      std::unique_ptr<CConstraint> c(new CDistCst(i, j, type1, type2, min, kNoMaximum));
      out.push_back(c.get());
      c.release();
    }
}
