// The constraint interface: counts, ready flag, base record and the factory of constraint records.
#ifndef TESSEL_CCONSTRAINT_H
#define TESSEL_CCONSTRAINT_H

#include "tesselgen/CResHolder.h"

#include <list>
#include <memory>
#include <ostream>
#include <type_traits>

class iBinstream;
class oBinstream;

// A condition on the current placement of a few holder residues, tested by the generator that
// took it. Each concrete class keeps two class-wide counters (calls and failures) that its
// Evaluate raises with the object's own (see Tally).
class CConstraint {
public:
  // Not ready, no calls, no failures.
  CConstraint() = default;
  CConstraint(const CConstraint& other) = default;
  CConstraint& operator=(const CConstraint& other) = default;
  virtual ~CConstraint() = default;

  // Prepares the constraint once: subclasses act only while not ready, and set ready first.
  virtual void Init();
  // Tests the current placement. The base counts the call and passes.
  virtual bool Evaluate();
  // The residues the constraint refers to; empty in the base.
  virtual ResidueSet GetResidues() const;
  // "<calls> calls  <failures> failure" and a flush, no end of line.
  virtual void Report(std::ostream& os) const;
  // The class-wide counts; nothing in the base.
  virtual void GlobalReport(std::ostream& os) const;
  // n blanks, "Ready: true|false  Count: <calls>  Fail count: <failures>" and an end of line.
  virtual void Display(std::ostream& os, int n) const;
  // A field listing; nothing in the base.
  virtual std::ostream& Dump(std::ostream& os) const;
  // The base record: ready (char), calls (int), failures (int). A subclass writes its tag
  // before it and its own fields after it.
  virtual void Write(oBinstream& os) const;
  // Reads the base record (the factory has read the tag); CLibException when it is truncated.
  // Subclasses then read their fields and resolve their residues in the holder.
  virtual void Read(iBinstream& is, CResHolder& holder);

  bool IsReady() const { return mReady; }
  unsigned int GetCalls() const { return mCalls; }
  unsigned int GetFailures() const { return mFailures; }
  void AddFailure() { ++mFailures; }

protected:
  // Counts one evaluation with result ok in the object and in the class counters, and returns
  // ok. The class counters wrap around at 32 bits, signed ones included.
  template <class N> bool Tally(bool ok, N& classCalls, N& classFailures)
  {
    CountCall(classCalls);
    return CountVerdict(ok, classFailures);
  }
  // The two halves of Tally, for a test that may throw once the call is counted.
  template <class N> void CountCall(N& classCalls)
  {
    static_assert(std::is_integral<N>::value && sizeof(N) == 4, "32-bit class counters");
    ++mCalls;
    Raise(classCalls);
  }
  template <class N> bool CountVerdict(bool ok, N& classFailures)
  {
    static_assert(std::is_integral<N>::value && sizeof(N) == 4, "32-bit class counters");
    if (!ok) {
      ++mFailures;
      Raise(classFailures);
    }
    return ok;
  }

  bool mReady = false;
  unsigned int mCalls = 0;
  unsigned int mFailures = 0;

private:
  template <class N> static void Raise(N& n)
  {
    n = static_cast<N>(static_cast<std::make_unsigned_t<N>>(n) + 1u);
  }
};

// The constraints a generator holds, in test order. Copies of a generator share its
// constraints; the last holder destroys them.
using ConstraintList = std::list<std::shared_ptr<CConstraint>>;
// The evaluator's pending constraints, which it owns until a generator takes them.
using PendingConstraints = std::list<CConstraint*>;

// Writes Dump.
std::ostream& operator<<(std::ostream& os, const CConstraint& c);

// The constraint factory: reads a tag and stores a new empty constraint of its class in c
// ('A' angle, 'C' clash, 'D' distance, 'R' relation, 'T' torsion, 'Y' cycle); the caller then
// calls its Read. Another tag throws CIntLibException "Invalid constraint tag in restore
// process"; a truncated record CLibException. Nothing is made then.
iBinstream& operator>>(iBinstream& is, CConstraint*& c);

// Reads a whole constraint record (factory, then Read) into a new constraint that the caller
// owns; nothing is left behind when the record fails.
CConstraint* ReadConstraint(iBinstream& is, CResHolder& holder);

#endif
