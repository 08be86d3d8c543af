// The fragment-generator interface, the generator factory and the table of named generators.
#ifndef TESSEL_CFRAGGEN_H
#define TESSEL_CFRAGGEN_H

#include "tesselgen/CConstraint.h"
#include "tesselgen/CResHolder.h"

#include <ostream>
#include <string>
#include <vector>

class iBinstream;
class oBinstream;
class oPdbstream;

// A generator places a group of holder residues by successive choices. The search driver calls,
// on the root of a tree: Init of each pending constraint, DistributeConstraints, Init,
// GetResidues, IsConsistent, Reset, then Next until false (or RandomNext repeatedly), and
// Report. A generator owns the constraints it accepted, never its subordinate generators.
class CFragGen {
public:
  // Name "NO_NAME", no constraints, node count 0, not ready.
  CFragGen();
  explicit CFragGen(const char* name);
  // Copies share the source's constraints (see ConstraintList).
  CFragGen(const CFragGen& other) = default;
  CFragGen& operator=(const CFragGen& other) = default;
  virtual ~CFragGen();

  // Order of two generators of one class by their residues; false in the base, and for a null
  // pointer or a generator of another class in every class.
  virtual bool LessThan(const CFragGen* other) const;
  // Every generator of the subtree, subordinates first, this one last; empty in the base.
  virtual std::vector<CFragGen*> GetAllFGs();
  // Every residue the generator involves, those it only refers to included.
  virtual ResidueSet GetResidues() const;
  // The residues that someone else must place before this generator runs.
  virtual ResidueSet GetNeededResidues() const;
  // The residues this generator positions.
  virtual ResidueSet GetPlacedResidues() const;
  // Takes c (appending it to the constraints) when all its residues are among GetResidues.
  virtual bool AcceptConstraint(CConstraint* c);
  // Offers each pending constraint, front to back, to AcceptConstraint; those taken leave the
  // list, which then owns only the others. Subclasses distribute to their subordinates first,
  // then call this.
  virtual void DistributeConstraints(PendingConstraints& pending);
  // Sets ready.
  virtual void Init();
  // Node count 0.
  virtual void Reset();
  // Places the next combination; false when exhausted (always in the base).
  virtual bool Next();
  // Places a random combination; false on failure (always in the base).
  virtual bool RandomNext();
  // Re-applies the current choice to the residues it moves; nothing in the base.
  virtual void Reposition();
  // At least the number of structures that Next gives from a Reset: what a restored search
  // can have counted. Unbounded (HUGE_VAL) in the base.
  virtual double GetStructureBound() const;
  // Needs nothing from outside and places exactly its residues.
  virtual bool IsClosed() const;
  // Checks the placement order of the subtree, warning on gOut; true in the base.
  virtual bool IsConsistent() const;
  // An end of line, the name, ": Node count= ", the count and an end of line.
  virtual void Report(std::ostream& os) const;
  // "Reporting constraints for <name>", then the report of each constraint.
  virtual void ReportConstraints(std::ostream& os) const;
  // The name (the caller has started the line), then the state line at n blanks and the
  // constraints at n + 3. Subclasses write their marker first.
  virtual void Display(std::ostream& os, int n) const;
  // The PDB remarks of the current choice; nothing in the base.
  virtual void WriteRemarks(oPdbstream& os) const;
  // The same lines, appended as new texts that the caller releases with delete[].
  virtual void CollectRemarks(std::vector<char*>& remarks) const;
  // The base record: name, constraint count, constraint records, node count, ready. A
  // subclass writes its tag before it and its own fields after it.
  virtual void Write(oBinstream& os) const;
  // Reads the base record (the factory has read the tag), resolving the constraints' residues
  // in the holder. A truncated or corrupt record throws and leaves the constraints as they were.
  virtual void Read(iBinstream& is, CResHolder& holder);

  void SetName(const char* name) { mName = name; }
  const char* GetName() const { return mName.c_str(); }
  int GetNodeCount() const { return mNodeCount; }
  void SetNodeCount(int n) { mNodeCount = n; }
  bool IsReady() const { return mReady; }
  const ConstraintList& GetConstraints() const { return mConstraints; }
  // Evaluates the constraints front to back; the first that fails moves to the front.
  bool CheckConstraints();

protected:
  // Adds n to the node count, wrapping around at 32 bits as the stored count does.
  void CountNodes(int n = 1);
  // The residues of c outside the given set, by identifier.
  static ResidueSet Outside(const CConstraint& c, const ResidueSet& among);
  // Evaluates a list front to back; the first constraint that fails moves to the front.
  static bool Check(ConstraintList& constraints);
  // A constraint count, then the records; the reader makes the constraints anew.
  static void WriteConstraints(oBinstream& os, const ConstraintList& constraints);
  static ConstraintList ReadConstraints(iBinstream& is, CResHolder& holder);

  std::string mName;
  ConstraintList mConstraints;
  int mNodeCount = 0;
  bool mReady = false;
};

// The generator factory: reads a tag and stores a new empty generator of its class in g
// ('B' backtracking, 'C' cache, 'D' conformation, 'L' library, 'T' transformation); the caller
// then calls its Read. Another tag throws CIntLibException "Invalid Fragment Generator code in
// restored file."; a truncated record CLibException. Nothing is made then.
iBinstream& operator>>(iBinstream& is, CFragGen*& g);

// Reads a whole generator record (factory, then Read) into a new generator that the caller
// owns; nothing is left behind when the record fails. The generators that it creates below
// the new one (levels, subordinates) are owned by no one: GetAllFGs lists them.
CFragGen* ReadFragGen(iBinstream& is, CResHolder& holder);
// Deletes g and every generator below it that GetAllFGs lists, each once: the release of a
// tree made by ReadFragGen.
void DeleteFGTree(CFragGen* g);

// The evaluator's named generators, in insertion order; the table owns them.
class CFragGenTable {
public:
  CFragGenTable() = default;
  CFragGenTable(const CFragGenTable&) = delete;
  CFragGenTable& operator=(const CFragGenTable&) = delete;
  ~CFragGenTable();

  // Appends without looking for the name: a later generator of a name already there is never
  // found.
  void Append(CFragGen* g) { mGenerators.push_back(g); }
  // Owns g without entering it under its name: the copies and unfinished generators that a
  // script makes along the way, freed with the others.
  void Keep(CFragGen* g) { mKept.push_back(g); }
  // The first generator of that name (exact comparison); CLibException "Undefined Fragment
  // Generator [<name>]." when there is none.
  CFragGen* Find(const char* name) const;
  // Writes "FragGen <name> not ready" for every generator that is not ready; true when none.
  bool AllReady(std::ostream& os) const;
  // Deletes every generator, the kept ones too (each once, even when appended twice).
  void Clear();

  std::size_t size() const { return mGenerators.size(); }
  CFragGen* operator[](std::size_t i) const { return mGenerators[i]; }
  std::vector<CFragGen*>::const_iterator begin() const { return mGenerators.begin(); }
  std::vector<CFragGen*>::const_iterator end() const { return mGenerators.end(); }

private:
  std::vector<CFragGen*> mGenerators;
  std::vector<CFragGen*> mKept;
};

#endif
