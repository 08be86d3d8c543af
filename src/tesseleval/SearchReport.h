// What the searches (explore, restore, exploreLV) share: the preparation and the consistency
// check of the tree, the progress marks, the end lines, the duration and the constraint class
// reports.
#ifndef TESSEL_SEARCHREPORT_H
#define TESSEL_SEARCHREPORT_H

#include "tesselgen/CConstraint.h"
#include "tesselgen/ConstraintCounters.h"

#include <ostream>

class CFragGen;

// Init of every pending constraint in list order, then DistributeConstraints of the root (what
// no generator of the tree takes stays pending for a later search), then Init of the root.
void PrepareSearchTree(CFragGen& root, PendingConstraints& pending);
// "Checking consistency of FG hierarchy..." at level 3; an inconsistent tree throws
// CEvalException "ERROR : Consistency check failed.".
void CheckSearchTree(const CFragGen& root);

// The mark shown at level 2 before the structure counted as count (from 0): at multiples of
// 50 a newline and count right-aligned in 8 characters and a blank, else a blank at multiples
// of 10.
void ShowSearchProgress(unsigned int count);
// The mark of one structure ('.' when found, ',' when replayed by a restore) at level 2,
// flushed so that the user sees each one as it comes.
void ShowSearchMark(char mark = '.');
// The marks of the count structures that a restore replays (',' each, with the progress marks
// above), written in large pieces and flushed once.
void ShowReplayedMarks(unsigned int count);
// "<count> structures explored." and newlines newlines, at level 2.
void ShowExploredCount(unsigned int count, int newlines);
// "<count> structures generated...  <ending>" and a newline, at level 2.
void ShowGeneratedCount(unsigned int count, const char* ending);
// "Exploration real duration: D days H hr M min S sec (T sec)", a newline and an empty line at
// level 3.
void ShowSearchDuration(long seconds);

// The constraint classes in the order of the reports.
enum class ConstraintClass { Angle, Distance, Clash, Cycle, Relation, Torsion };
constexpr int kConstraintClassCount = 6;
// Report order to class index: Angle is 0, Torsion 5.
ConstraintClass ConstraintClassAt(int reportIndex);
// "Angle constraint report:" ... "Torsion constraint report:".
const char* ConstraintReportTitle(ConstraintClass c);
// The class's calls and failures in a ConstraintCounters table (whose order differs).
unsigned int ConstraintCalls(const ConstraintCounters& counters, ConstraintClass c);
unsigned int ConstraintFailures(const ConstraintCounters& counters, ConstraintClass c);

// The report of a systematic search: at level 2 a newline, the root's Report on os, at level 2
// a newline; then for each class in report order its title and a newline at level 2, the
// class's GlobalReport (this process's class-wide counters) on os, and a newline at level 2.
void ReportSystematicSearch(const CFragGen& root, std::ostream& os);
// The class totals of searches run elsewhere, all at level 2: for each class in report order
// its title and a newline, then "<calls> calls  <failures> failures" (two blanks before
// "calls" for the classes after distance) and a newline.
void ReportConstraintTotals(const ConstraintCounters& totals);

#endif
