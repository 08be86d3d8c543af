// The preparation, progress display and reports that the searches share.
#include "tesseleval/SearchReport.h"

#include "tesselgen/CAngleCst.h"
#include "tesselgen/CClashCst.h"
#include "tesselgen/CCycleCst.h"
#include "tesselgen/CDistCst.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CTorsionCst.h"
#include "tesselgen/RelationCst.h"
#include "tesselscript/CEvalException.h"

#include "molbase/Messagestream.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Ties a constraint class to what its reports need. Both report functions loop over these rows, so
// row order is print order.
struct ClassRow {
  ConstraintClass kind;
  const char* title;
  // Index of the class's calls in a ConstraintCounters table; its failures follow.
  int counter;
  // The class totals are printed with one or two blanks before "calls".
  const char* callsText;
  // Makes a default-constructed object of the class, which ReportSystematicSearch uses for one
  // call and then drops.
  std::unique_ptr<CConstraint> (*make)();
};

template <class Cst> std::unique_ptr<CConstraint> Make()
{
  return std::make_unique<Cst>();
}

// Rows must stay in the order of the ConstraintClass enumerators, because RowOf uses the
// enumerator's value as the index. The counter column follows the other table's order: Distance is
// row 1, but its calls are at 6 and its failures at 7.
const ClassRow kClasses[kConstraintClassCount] = {
    {ConstraintClass::Angle, "Angle constraint report:", 0, " calls  ", Make<CAngleCst>},
    {ConstraintClass::Distance, "Distance constraint report:", 6, " calls  ", Make<CDistCst>},
    {ConstraintClass::Clash, "Clash constraint report:", 2, "  calls  ", Make<CClashCst>},
    {ConstraintClass::Cycle, "Cycle constraint report:", 4, "  calls  ", Make<CCycleCst>},
    {ConstraintClass::Relation, "Relation constraint report:", 10, "  calls  ", Make<RelationCst>},
    {ConstraintClass::Torsion, "Torsion constraint report:", 8, "  calls  ", Make<CTorsionCst>},
};

const ClassRow& RowOf(ConstraintClass c)
{
  return kClasses[static_cast<int>(c)];
}

} // namespace

void PrepareSearchTree(CFragGen& root, PendingConstraints& pending)
{
  // Init comes first because DistributeConstraints removes from pending what the tree takes, and
  // this loop would then miss those constraints.
  for (CConstraint* c : pending)
    c->Init();
  root.DistributeConstraints(pending);
  root.Init();
}

void CheckSearchTree(const CFragGen& root)
{
  gOut->setLevel(3) << "Checking consistency of FG hierarchy..." << std::endl;
  if (!root.IsConsistent())
    throw CEvalException("ERROR : Consistency check failed.");
}

void ShowSearchProgress(unsigned int count)
{
  // Multiples of 50 are also multiples of 10, so this test must come first: 100 starts a new line,
  // 120 gets only a blank, 121 nothing.
  if (count % 50 == 0) {
    char field[16];
    std::snprintf(field, sizeof field, "%8u ", count);
    gOut->setLevel(2) << std::endl << field;
  } else if (count % 10 == 0) {
    gOut->setLevel(2) << " ";
  }
}

void ShowSearchMark(char mark)
{
  gOut->setLevel(2) << mark << std::flush;
}

// Must keep the layout of ShowSearchProgress, so that a search going on at count continues the
// same rows. A count of 12 gives a newline, the 0 field, ten commas, a blank and two commas.
void ShowReplayedMarks(unsigned int count)
{
  // In large pieces: one write per mark would take hours for a long search.
  constexpr std::size_t kPiece = 1 << 16;
  std::string text;
  for (unsigned int i = 0; i < count; ++i) {
    if (i % 50 == 0) {
      char field[16];
      std::snprintf(field, sizeof field, "\n%8u ", i);
      text += field;
    } else if (i % 10 == 0) {
      text += ' ';
    }
    text += ',';
    // A piece may pass the limit by a few characters; what remains below it is written after the
    // loop.
    if (text.size() >= kPiece) {
      gOut->setLevel(2) << text;
      text.clear();
    }
  }
  gOut->setLevel(2) << text << std::flush;
}

void ShowExploredCount(unsigned int count, int newlines)
{
  Messagestream& out = gOut->setLevel(2) << count << " structures explored.";
  for (int k = 0; k < newlines; ++k)
    out << std::endl;
}

void ShowGeneratedCount(unsigned int count, const char* ending)
{
  gOut->setLevel(2) << count << " structures generated...  " << ending << std::endl;
}

void ShowSearchDuration(long seconds)
{
  // Each remainder feeds the next smaller unit: 93784 seconds give 1 day, 2 hr, 3 min and 4 sec.
  gOut->setLevel(3) << "Exploration real duration: " << seconds / 86400 << " days "
                    << (seconds % 86400) / 3600 << " hr " << (seconds % 3600) / 60 << " min "
                    << seconds % 60 << " sec (" << seconds << " sec)" << std::endl
                    << std::endl;
}

ConstraintClass ConstraintClassAt(int reportIndex)
{
  // The index must be from 0 to kConstraintClassCount - 1; it is not checked here.
  return kClasses[reportIndex].kind;
}

const char* ConstraintReportTitle(ConstraintClass c)
{
  return RowOf(c).title;
}

unsigned int ConstraintCalls(const ConstraintCounters& counters, ConstraintClass c)
{
  return counters[RowOf(c).counter];
}

unsigned int ConstraintFailures(const ConstraintCounters& counters, ConstraintClass c)
{
  return counters[RowOf(c).counter + 1];
}

// Titles and blank lines go through gOut, while the figures go to os, which is flushed once at the
// end.
void ReportSystematicSearch(const CFragGen& root, std::ostream& os)
{
  gOut->setLevel(2) << std::endl;
  root.Report(os);
  gOut->setLevel(2) << std::endl;
  for (const ClassRow& row : kClasses) {
    gOut->setLevel(2) << row.title << std::endl;
    // GlobalReport prints the class-wide counters through any object of the class.
    row.make()->GlobalReport(os);
    gOut->setLevel(2) << std::endl;
  }
  os.flush();
}

// The totals must be in ConstraintCounters layout, calls before failures, not in the order of a
// SearchStatsRecord.
void ReportConstraintTotals(const ConstraintCounters& totals)
{
  for (const ClassRow& row : kClasses)
    gOut->setLevel(2) << row.title << std::endl
                      << totals[row.counter] << row.callsText << totals[row.counter + 1]
                      << " failures" << std::endl;
}
