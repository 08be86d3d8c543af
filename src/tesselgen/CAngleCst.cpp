// Angle constraints.
#include "tesselgen/CAngleCst.h"

#include "tesselgen/CstSupport.h"
#include "molbase/Indent.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

#include <cstdio>

namespace {
// Measures the angle formed by three atoms and passes it when it lies between two bounds. Init or
// Read turns each pair of residue and atom type into an atom iterator, and mResolved records
// whether all three were found. Evaluate consults that flag before it touches the iterators and
// sends each result through Tally with the class-wide counters. Write and Read must keep the same
// field order.
const char kRecord[] = "angle constraint";
} // namespace

CAngleCst::CAngleCst(Model::model_iterator res1, Model::model_iterator res2,
                     Model::model_iterator res3, t_Atom* type1, t_Atom* type2, t_Atom* type3,
                     float min, float max)
    : mRes1(res1), mRes2(res2), mRes3(res3), mAtomType1(type1), mAtomType2(type2),
      mAtomType3(type3), mMin(min), mMax(max)
{
}

void CAngleCst::Init()
{
  if (mReady)
    return;
  // Set before the lookup, so a throw below still leaves the constraint ready: a second Init
  // returns at once instead of throwing again.
  mReady = true;
  std::initializer_list<cst::AtomSlot> slots = {
      {mRes1, mAtomType1, &mAtom1}, {mRes2, mAtomType2, &mAtom2}, {mRes3, mAtomType3, &mAtom3}};
  const cst::AtomSlot* missing = cst::FindAtoms(slots);
  // Stored before the throw, because Evaluate may still be called after a caller has caught the
  // exception.
  mResolved = missing == nullptr;
  if (missing) {
    const CResId& id = cst::IdOf(missing->residue);
    char message[128];
    std::snprintf(message, sizeof message, "Atom %c%d:%s not found in angle constraint.",
                  id.GetChainId(), id.GetResNo(), cst::NameOf(missing->type));
    throw CLibException(message);
  }
}

bool CAngleCst::Evaluate()
{
  // The atom iterators may not point at atoms here, so they are not dereferenced; the call still
  // counts as a failure.
  if (!mResolved)
    return Tally(false, sCalls, sFailures);
  float a = mAtom2->Angle(*mAtom1, *mAtom3);
  // Both bounds are inclusive: with 1.5 and 2.0, an angle of 2.0 passes. If min exceeds max,
  // nothing passes.
  return Tally(mMin <= a && a <= mMax, sCalls, sFailures);
}

ResidueSet CAngleCst::GetResidues() const
{
  return cst::SetOf({mRes1, mRes2, mRes3});
}

void CAngleCst::Report(std::ostream& os) const
{
  os << "Angle constraint { " << cst::IdOf(mRes1) << ":" << cst::NameOf(mAtomType1) << " - "
     << cst::IdOf(mRes2) << ":" << cst::NameOf(mAtomType2) << " - " << cst::IdOf(mRes3) << ":"
     << cst::NameOf(mAtomType3) << " }";
  CConstraint::Report(os);
  os << std::endl;
}

void CAngleCst::GlobalReport(std::ostream& os) const
{
  os << "CAngleCst:  " << std::endl
     << sCalls << " calls  " << sFailures << " failures" << std::endl;
}

void CAngleCst::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "+ Angle cst: " << cst::IdOf(mRes1) << ':' << cst::NameOf(mAtomType1) << " "
     << cst::IdOf(mRes2) << ':' << cst::NameOf(mAtomType2) << " " << cst::IdOf(mRes3) << ':'
     << cst::NameOf(mAtomType3) << " min " << cst::Degrees(mMin) << " max " << cst::Degrees(mMax)
     << std::endl;
  CConstraint::Display(os, n + 3);
}

std::ostream& CAngleCst::Dump(std::ostream& os) const
{
  return os << "CAngleCst: "
            << "\nmRes1 : " << cst::ResidueText{mRes1} << "\nmRes2 : " << cst::ResidueText{mRes2}
            << "\nmRes3 : " << cst::ResidueText{mRes3}
            << "\nmAtomType1 : " << cst::NameOf(mAtomType1)
            << "\nmAtomType2 : " << cst::NameOf(mAtomType2)
            << "\nmAtomType3 : " << cst::NameOf(mAtomType3) << "\nmMin : " << cst::Degrees(mMin)
            << "\tmMax : " << cst::Degrees(mMax) << "\n";
}

void CAngleCst::Write(oBinstream& os) const
{
  // Read does not consume this tag; it starts with the base class fields that follow.
  os << 'A';
  CConstraint::Write(os);
  cst::WriteAtomRef(os, mRes1, mAtomType1);
  cst::WriteAtomRef(os, mRes2, mAtomType2);
  cst::WriteAtomRef(os, mRes3, mAtomType3);
  os << mMin << mMax;
}

void CAngleCst::Read(iBinstream& is, CResHolder& holder)
{
  CConstraint::Read(is, holder);
  // Each field is read in its own statement, which fixes the order to that of Write. Locals hold
  // the values until the last read has succeeded, so a damaged record does not leave a mix of old
  // and new residues, types and bounds.
  Model::model_iterator res1 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type1 = cst::ReadAtomType(is, kRecord);
  Model::model_iterator res2 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type2 = cst::ReadAtomType(is, kRecord);
  Model::model_iterator res3 = ReadResidueRef(is, holder, kRecord);
  t_Atom* type3 = cst::ReadAtomType(is, kRecord);
  float min = ReadFloat(is, kRecord);
  float max = ReadFloat(is, kRecord);
  mRes1 = res1;
  mRes2 = res2;
  mRes3 = res3;
  mAtomType1 = type1;
  mAtomType2 = type2;
  mAtomType3 = type3;
  mMin = min;
  mMax = max;
  // Must follow the assignments above, since the slots take their residues and types from the
  // members.
  mResolved = cst::ResolveOrWarn(
      "Angle constraint",
      {{mRes1, mAtomType1, &mAtom1}, {mRes2, mAtomType2, &mAtom2}, {mRes3, mAtomType3, &mAtom3}});
}
