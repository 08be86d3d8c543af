// Torsion constraints.
#include "tesselgen/CTorsionCst.h"

#include "tesselgen/CstSupport.h"
#include "molbase/Indent.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"

namespace {
// Tests whether the signed dihedral angle of four atoms lies between two bounds in radians, and
// prints and stores that test. Resolve turns the residue and atom type pairs into the atom
// iterators that Evaluate measures, so it has to run first, through Init or at the end of Read.
// The call and failure counters are shared by the whole class, so GlobalReport prints totals over
// its constraints.
const char kRecord[] = "torsion constraint";
} // namespace

CTorsionCst::CTorsionCst(Model::model_iterator res1, Model::model_iterator res2,
                         Model::model_iterator res3, Model::model_iterator res4, t_Atom* type1,
                         t_Atom* type2, t_Atom* type3, t_Atom* type4, float min, float max)
    : mRes1(res1), mRes2(res2), mRes3(res3), mRes4(res4), mAtomType1(type1), mAtomType2(type2),
      mAtomType3(type3), mAtomType4(type4), mMin(min), mMax(max)
{
}

void CTorsionCst::Resolve()
{
  mResolved = cst::ResolveOrWarn("Torsion constraint", {{mRes1, mAtomType1, &mAtom1},
                                                        {mRes2, mAtomType2, &mAtom2},
                                                        {mRes3, mAtomType3, &mAtom3},
                                                        {mRes4, mAtomType4, &mAtom4}});
}

void CTorsionCst::Init()
{
  if (mReady)
    return;
  // Set before the lookup and whatever its result, so a later Init neither searches nor warns
  // again.
  mReady = true;
  Resolve();
}

bool CTorsionCst::Evaluate()
{
  // With an atom missing the iterators must not be followed; the evaluation is tallied as failed
  // instead.
  if (!mResolved)
    return Tally(false, sCalls, sFailures);
  float t = mAtom2->TorsionAngleDir(*mAtom1, *mAtom3, *mAtom4);
  // Both bounds are included: with -1.0 to 1.0, an angle of 1.0 passes and 1.2 fails. With min 2.8
  // and max -2.8 every angle fails, being below 2.8 or above -2.8.
  return Tally(!(t < mMin || t > mMax), sCalls, sFailures);
}

ResidueSet CTorsionCst::GetResidues() const
{
  return cst::SetOf({mRes1, mRes2, mRes3, mRes4});
}

void CTorsionCst::Report(std::ostream& os) const
{
  os << "Torsion constraint { }" << std::flush;
  CConstraint::Report(os);
  Dump(os);
}

void CTorsionCst::GlobalReport(std::ostream& os) const
{
  os << "CTorsionCst:  " << std::endl
     << sCalls << " calls  " << sFailures << " failures" << std::endl;
}

void CTorsionCst::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "+ Torsion cst: " << cst::IdOf(mRes1) << ':' << cst::NameOf(mAtomType1) << " "
     << cst::IdOf(mRes2) << ':' << cst::NameOf(mAtomType2) << " " << cst::IdOf(mRes3) << ':'
     << cst::NameOf(mAtomType3) << " " << cst::IdOf(mRes4) << ':' << cst::NameOf(mAtomType4)
     << " min " << cst::Degrees(mMin) << " max " << cst::Degrees(mMax) << std::endl;
  CConstraint::Display(os, n + 3);
}

std::ostream& CTorsionCst::Dump(std::ostream& os) const
{
  return os << "CTorsionCst: "
            << "\nmRes1 : " << cst::ResidueText{mRes1} << "\nmRes2 : " << cst::ResidueText{mRes2}
            << "\nmRes3 : " << cst::ResidueText{mRes3} << "\nmRes4 : " << cst::ResidueText{mRes4}
            << "\nmAtomType1 : " << cst::NameOf(mAtomType1)
            << "\nmAtomType2 : " << cst::NameOf(mAtomType2)
            << "\nmAtomType3 : " << cst::NameOf(mAtomType3)
            << "\nmAtomType4 : " << cst::NameOf(mAtomType4) << "\nmMin : " << cst::Degrees(mMin)
            << "\tmMax : " << cst::Degrees(mMax) << "\n";
}

void CTorsionCst::Write(oBinstream& os) const
{
  // Read does not take this tag back, so the caller must consume it first. The bounds follow in
  // radians, unlike in the printed texts.
  os << 'T';
  CConstraint::Write(os);
  cst::WriteAtomRef(os, mRes1, mAtomType1);
  cst::WriteAtomRef(os, mRes2, mAtomType2);
  cst::WriteAtomRef(os, mRes3, mAtomType3);
  cst::WriteAtomRef(os, mRes4, mAtomType4);
  os << mMin << mMax;
}

void CTorsionCst::Read(iBinstream& is, CResHolder& holder)
{
  CConstraint::Read(is, holder);
  Model::model_iterator res1 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type1 = cst::ReadAtomType(is, kRecord);
  Model::model_iterator res2 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type2 = cst::ReadAtomType(is, kRecord);
  Model::model_iterator res3 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type3 = cst::ReadAtomType(is, kRecord);
  Model::model_iterator res4 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type4 = cst::ReadAtomType(is, kRecord);
  float min = ReadFloat(is, kRecord);
  float max = ReadFloat(is, kRecord);
  // Assigned only once the whole record is read, so a reader that throws part way leaves these
  // references and bounds as they were.
  mRes1 = res1;
  mRes2 = res2;
  mRes3 = res3;
  mRes4 = res4;
  mAtomType1 = type1;
  mAtomType2 = type2;
  mAtomType3 = type3;
  mAtomType4 = type4;
  mMin = min;
  mMax = max;
  // The record names residues and types, not atoms, so the iterators are looked up afresh.
  Resolve();
}
