// Cycle constraints.
#include "tesselgen/CCycleCst.h"

#include "tesselgen/CstSupport.h"
#include "molbase/Indent.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CTransfo.h"

namespace {
const char kRecord[] = "cycle constraint";

// Whether the powers of the step close after exactly repeat steps; lowers best by the
// translation of the last power.
bool Closes(const CTransfo& step, int repeat, float cutoff, float& best)
{
  // Leaves before best is touched, so such a constraint never records a translation.
  if (repeat <= 0)
    return false;
  CTransfo power;
  for (int k = 1; k <= repeat; ++k) {
    // After pass k, power holds the step applied k times. Only its translation is looked at below;
    // the rotation that remains is not compared.
    power *= step;
    float t = power.GetTranslation().Length();
    if (k < repeat) {
      // A smaller power that already closes rejects the step. With repeat 4, a half turn about a
      // fixed axis is back at translation 0 for k = 2 and fails there, leaving best unchanged.
      if (t <= cutoff)
        return false;
    } else {
      // Lowered before the verdict, so a translation above the cutoff still counts: with cutoff
      // 0.5, a last power at 2.0 fails but brings best down to 2.0.
      if (t < best)
        best = t;
      return t <= cutoff;
    }
  }
  return false;
}
} // namespace

CCycleCst::CCycleCst(Model::model_iterator resA, Model::model_iterator resB, int repeat,
                     float cutoff)
    : mResA(resA), mResB(resB), mRepeat(repeat), mCutoff(cutoff), mBest(kNoBest)
{
}

void CCycleCst::Init()
{
  mReady = true;
}

bool CCycleCst::Evaluate()
{
  // Works on a copy, because Inverse changes its object and the residue's own placement must stay.
  // The result is inverse(A) * B, which depends only on how the two residues lie relative to each
  // other.
  CTransfo step = static_cast<const CTransfo&>(*mResA);
  step.Inverse();
  step *= static_cast<const CTransfo&>(*mResB);
  // Closes receives mBest by reference and lowers it as a side effect, whatever verdict Tally then
  // counts.
  return Tally(Closes(step, mRepeat, mCutoff, mBest), sCalls, sFailures);
}

ResidueSet CCycleCst::GetResidues() const
{
  return cst::SetOf({mResA, mResB});
}

void CCycleCst::Report(std::ostream& os) const
{
  os << "CCycleCst { " << cst::IdOf(mResA) << "-" << cst::IdOf(mResB) << " x" << mRepeat << " < "
     << cst::Shown(mCutoff) << " }  " << std::flush;
  CConstraint::Report(os);
  os << std::endl;
}

void CCycleCst::GlobalReport(std::ostream& os) const
{
  os << "CCycleCst:  " << std::endl
     << sCalls << " calls  " << sFailures << " failures" << std::endl;
}

void CCycleCst::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "+ Cycle cst: " << cst::IdOf(mResA) << " " << cst::IdOf(mResB) << " Repeat: " << mRepeat
     << " Cutoff: " << cst::Shown(mCutoff) << std::endl;
  CConstraint::Display(os, n + 3);
}

std::ostream& CCycleCst::Dump(std::ostream& os) const
{
  return os << "CCycleCst: " << std::endl
            << "mResA : " << cst::ResidueText{mResA} << std::endl
            << "mResB : " << cst::ResidueText{mResB} << std::endl
            << "mRepeat : " << mRepeat << "\t"
            << "mCutoff : " << cst::Shown(mCutoff) << "\t"
            << "mBest : " << cst::Shown(mBest) << std::endl;
}

void CCycleCst::Write(oBinstream& os) const
{
  // The factory consumes this tag before Read is called, so Read starts at the base record. The
  // fields after it must keep the order in which Read takes them.
  os << 'Y';
  CConstraint::Write(os);
  WriteResidueRef(os, mResA);
  WriteResidueRef(os, mResB);
  os << mRepeat << mCutoff << mBest;
}

void CCycleCst::Read(iBinstream& is, CResHolder& holder)
{
  CConstraint::Read(is, holder);
  // The fields of this class go through locals and are stored together at the end, so a record
  // that fails on the way never leaves a new residue paired with an old cutoff.
  Model::model_iterator resA = ReadResidueRef(is, holder, kRecord);
  Model::model_iterator resB = ReadResidueRef(is, holder, kRecord);
  int repeat = ReadInt(is, kRecord);
  float cutoff = ReadFloat(is, kRecord);
  float best = ReadFloat(is, kRecord);
  mResA = resA;
  mResB = resB;
  mRepeat = repeat;
  mCutoff = cutoff;
  mBest = best;
}
