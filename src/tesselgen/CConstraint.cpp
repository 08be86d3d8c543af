// The constraint interface: base behaviour, base record and the constraint factory.
#include "tesselgen/CConstraint.h"

#include "tesselgen/CAngleCst.h"
#include "tesselgen/CClashCst.h"
#include "tesselgen/CCycleCst.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CTorsionCst.h"
#include "tesselgen/RelationCst.h"

#include "molbase/Indent.h"
#include "tesselgen/SearchRecord.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"

namespace {
// The constraint classes by record tag.
struct ConstraintKind {
  // Must match the character that the class writes first in its own Write, as CCycleCst writes
  // 'Y'; a changed tag makes stored records unreadable.
  char tag;
  CConstraint* (*make)();
};

// Gives every class a maker of one function type, so that a single table can hold them all. The
// class needs a public default constructor.
template <class C> CConstraint* Make()
{
  return new C;
}

const ConstraintKind kConstraintKinds[] = {
    {'A', Make<CAngleCst>},   {'C', Make<CClashCst>},   {'D', Make<CDistCst>},
    {'R', Make<RelationCst>}, {'T', Make<CTorsionCst>}, {'Y', Make<CCycleCst>},
};
} // namespace

void CConstraint::Init()
{
  mReady = true;
}

// Raises only the object's own count. A subclass that counts through Tally must not call this as
// well, or one test would count twice.
bool CConstraint::Evaluate()
{
  ++mCalls;
  return true;
}

ResidueSet CConstraint::GetResidues() const
{
  return ResidueSet();
}

void CConstraint::Report(std::ostream& os) const
{
  os << mCalls << " calls  " << mFailures << " failure" << std::flush;
}

void CConstraint::GlobalReport(std::ostream&) const {}

void CConstraint::Display(std::ostream& os, int n) const
{
  Indent(os, n);
  os << "Ready: " << (mReady ? "true" : "false") << "  Count: " << mCalls
     << "  Fail count: " << mFailures << std::endl;
}

std::ostream& CConstraint::Dump(std::ostream& os) const
{
  return os;
}

void CConstraint::Write(oBinstream& os) const
{
  os << static_cast<char>(mReady ? 1 : 0) << static_cast<int>(mCalls)
     << static_cast<int>(mFailures);
}

void CConstraint::Read(iBinstream& is, CResHolder&)
{
  // All three values are read before any is stored, so a truncated base record leaves the flag and
  // both counts as they were.
  bool ready = ReadFlag(is, "constraint");
  int calls = ReadInt(is, "constraint");
  int failures = ReadInt(is, "constraint");
  mReady = ready;
  // Undoes the cast in Write: a count of 3000000000 is stored as -1294967296 and comes back as
  // 3000000000.
  mCalls = static_cast<unsigned int>(calls);
  mFailures = static_cast<unsigned int>(failures);
}

std::ostream& operator<<(std::ostream& os, const CConstraint& c)
{
  return c.Dump(os);
}

iBinstream& operator>>(iBinstream& is, CConstraint*& c)
{
  char tag = 0;
  is >> tag;
  // Tested before the table is searched, so a record that ends here is reported as truncated and
  // not as an invalid tag.
  CheckRecord(is, "constraint");
  for (const ConstraintKind& kind : kConstraintKinds)
    if (kind.tag == tag) {
      c = kind.make();
      return is;
    }
  throw CIntLibException("Invalid constraint tag in restore process", "src/CConstraint", __LINE__);
}

CConstraint* ReadConstraint(iBinstream& is, CResHolder& holder)
{
  CConstraint* c = nullptr;
  is >> c;
  // Takes ownership before Read, which throws on a bad record; the half-read constraint is then
  // destroyed here and never reaches the caller.
  std::unique_ptr<CConstraint> owned(c);
  owned->Read(is, holder);
  return owned.release();
}
