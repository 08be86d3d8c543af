// Statement nodes other than the constraints: construction, dispatch and printing.
#include "tesselscript/TslStatements.h"

#include "tesselscript/TslPrint.h"
#include "tesselscript/TslVisitor.h"

#include <climits>

namespace {
// The residue, connect and pair items: two residues (or one, then last absent), the query
// and the size; prettyDisplay writes the query with its own prettyDisplay.
void writeRefsQuerySize(std::ostream& os, const TslResRefStruc& a, const TslResRefStruc* b,
                        const TslQueryStruc& query, const TslSamplingSize& size, bool pretty,
                        int indent)
{
  // The list items share this routine. In the pretty form an item starts its own line at indent;
  // otherwise the caller has to separate items and the value of indent has no effect, which is why
  // the display methods pass 0.
  if (pretty)
    TslNewLine(os, indent);
  TslWriteResRef(os, a);
  os << ' ';
  // The blank after the second residue is written inside this branch, so an item with b null still
  // has a single blank between its one residue and the query.
  if (b) {
    TslWriteResRef(os, *b);
    os << ' ';
  }
  if (pretty)
    query.prettyDisplay(os, indent);
  else
    query.display(os);
  os << ' ';
  size.display(os);
}

// keyword " (" quoted text ")".
void writeTextStatement(std::ostream& os, const char* keyword, const std::string& text)
{
  os << keyword << " (";
  TslWriteQuoted(os, text);
  os << ')';
}
} // namespace

// sequence

TslPStruct* TslSequenceStat::clone() const
{
  // The defaulted copy constructor does the copying, so a field added to the class is carried
  // along without a change here. The caller receives a raw pointer from new and has to take
  // ownership of it.
  return new TslSequenceStat(*this);
}

void TslSequenceStat::accept(TslVisitor& visitor)
{
  // Here *this has the static type TslSequenceStat, which selects the visit overload for this
  // class. The same line in a base class would not find it, so each node class repeats it.
  visitor.visit(*this);
}

void TslSequenceStat::display(std::ostream& os) const
{
  os << "sequence (" << type << ' ';
  // The reference is dereferenced without a test, so a node made with the default constructor
  // needs first set before it is printed.
  TslWriteResRef(os, *first);
  os << ' ' << sequence << ')';
}

void TslSequenceStat::prettyDisplay(std::ostream& os, int) const
{
  // The pretty form is the one-line form plus the end of the line, which display leaves out.
  // Nothing is continued on a second line, so the indentation goes unused.
  display(os);
  os << std::endl;
}

// residue

void TslResidueStat::_ResidueStruc::accept(TslVisitor& visitor)
{
  // An item is dispatched separately from its statement. Neither accept descends further, so
  // walking from the statement to its items and on to their queries is up to the visitor.
  visitor.visit(*this);
}

void TslResidueStat::_ResidueStruc::display(std::ostream& os) const
{
  // last.get() is null for an item that names a single residue, and the shared routine then writes
  // just the first one.
  writeRefsQuerySize(os, *first, last.get(), *query, *size, false, 0);
}

void TslResidueStat::_ResidueStruc::prettyDisplay(std::ostream& os, int indent) const
{
  writeRefsQuerySize(os, *first, last.get(), *query, *size, true, indent);
}

// Inside the parentheses items means the parameter, not the member. Replacing null by a new empty
// list keeps the member non-null, which display, prettyDisplay and add rely on when they
// dereference it.
TslResidueStat::TslResidueStat(TslList<_ResidueStruc>* items)
    : items(items ? items : new TslList<_ResidueStruc>)
{
}

TslPStruct* TslResidueStat::clone() const
{
  return new TslResidueStat(*this);
}

void TslResidueStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslResidueStat::display(std::ostream& os) const
{
  TslDisplayList(os, "residue", *items);
}

void TslResidueStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "residue", *items, indent);
}

void TslResidueStat::add(TslResRefStruc* first, TslResRefStruc* last, TslQueryStruc* query,
                         TslSamplingSize* size)
{
  // The new item goes straight into the list, which owns it from then on. An item that needs
  // singleLabel true has to come in through the list given to the constructor, or have the field
  // set afterwards.
  items->emplace_back(new _ResidueStruc(first, last, query, size, false));
}

// connect

void TslConnectStat::_ConnectStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslConnectStat::_ConnectStruc::display(std::ostream& os) const
{
  // from is dereferenced and must be set, while to is handed over as a pointer that the shared
  // routine tests before writing.
  writeRefsQuerySize(os, *from, to.get(), *query, *size, false, 0);
}

void TslConnectStat::_ConnectStruc::prettyDisplay(std::ostream& os, int indent) const
{
  writeRefsQuerySize(os, *from, to.get(), *query, *size, true, indent);
}

// As for the residue statement, a null list becomes an empty one so that the member can be
// dereferenced without a test.
TslConnectStat::TslConnectStat(TslList<_ConnectStruc>* items)
    : items(items ? items : new TslList<_ConnectStruc>)
{
}

TslPStruct* TslConnectStat::clone() const
{
  return new TslConnectStat(*this);
}

void TslConnectStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslConnectStat::display(std::ostream& os) const
{
  TslDisplayList(os, "connect", *items);
}

void TslConnectStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "connect", *items, indent);
}

void TslConnectStat::add(TslResRefStruc* from, TslResRefStruc* to, TslQueryStruc* query,
                         TslSamplingSize* size)
{
  // The item takes over all four pointers, so the caller must not free them or hand the same
  // object to a second item.
  items->emplace_back(new _ConnectStruc(from, to, query, size));
}

// pair

void TslPairStat::_PairStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslPairStat::_PairStruc::display(std::ostream& os) const
{
  // The order of the two residues is kept in the output because it carries meaning: first is the
  // reference of the pair.
  writeRefsQuerySize(os, *first, second.get(), *query, *size, false, 0);
}

void TslPairStat::_PairStruc::prettyDisplay(std::ostream& os, int indent) const
{
  writeRefsQuerySize(os, *first, second.get(), *query, *size, true, indent);
}

TslPairStat::TslPairStat(TslList<_PairStruc>* items)
    : items(items ? items : new TslList<_PairStruc>)
{
}

TslPStruct* TslPairStat::clone() const
{
  return new TslPairStat(*this);
}

void TslPairStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslPairStat::display(std::ostream& os) const
{
  TslDisplayList(os, "pair", *items);
}

void TslPairStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "pair", *items, indent);
}

void TslPairStat::add(TslResRefStruc* first, TslResRefStruc* second, TslQueryStruc* query,
                      TslSamplingSize* size)
{
  // Items are appended at the end, so printing gives them back in the order in which they were
  // added.
  items->emplace_back(new _PairStruc(first, second, query, size));
}

// new_tag

TslNewTagStat::TslNewTagStat(bool isResidue, std::string name, TslList<TslQueryStruc>* queries)
    : isResidue(isResidue), name(std::move(name)),
      queries(queries ? queries : new TslList<TslQueryStruc>)
{
}

TslPStruct* TslNewTagStat::clone() const
{
  return new TslNewTagStat(*this);
}

void TslNewTagStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslNewTagStat::display(std::ostream& os) const
{
  os << "new_tag (" << (isResidue ? "res" : "tfo") << ' ';
  TslWriteQuoted(os, name);
  // The blank comes before each query, so with an empty list the closing parenthesis follows the
  // quoted name directly and no stray blank is left.
  for (const auto& query : *queries) {
    os << ' ';
    query->display(os);
  }
  os << ')';
}

void TslNewTagStat::prettyDisplay(std::ostream& os, int indent) const
{
  os << "new_tag";
  // The parentheses stand two columns in from the statement and the contents four. With indent 0
  // the parentheses are at 2 and the tag and queries at 4; restore uses the same steps, while the
  // searches use 0 and 2.
  TslNewLine(os, indent + 2);
  os << '(';
  TslNewLine(os, indent + 4);
  os << (isResidue ? "res" : "tfo") << ' ';
  TslWriteQuoted(os, name);
  for (const auto& query : *queries) {
    TslNewLine(os, indent + 4);
    query->prettyDisplay(os, indent + 4);
  }
  TslNewLine(os, indent + 2);
  os << ')' << std::endl;
}

// add_pdb

TslAddPdbStat::_FileStruc::_FileStruc(float tfoCutoff, float confoCutoff,
                                      std::vector<std::string>* files)
    : tfoCutoff(tfoCutoff), confoCutoff(confoCutoff),
      files(files ? files : new std::vector<std::string>)
{
}

void TslAddPdbStat::_FileStruc::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslAddPdbStat::_FileStruc::display(std::ostream& os) const
{
  // The cutoffs are written with whatever number format the stream has set. At the default
  // precision of six digits 0.1234567 comes out as 0.123457, so the text need not give back the
  // exact float.
  os << "tfo_cutoff " << tfoCutoff << " confo_cutoff " << confoCutoff;
  for (const std::string& file : *files) {
    os << "  ";
    TslWriteQuoted(os, file);
  }
}

void TslAddPdbStat::_FileStruc::prettyDisplay(std::ostream& os, int indent) const
{
  TslNewLine(os, indent);
  // The three blanks make up for the shorter keyword: 10 letters and 3 blanks here, 12 letters and
  // 1 blank for confo_cutoff, so both values start 13 columns after the indentation.
  os << "tfo_cutoff   " << tfoCutoff;
  TslNewLine(os, indent);
  os << "confo_cutoff " << confoCutoff;
  for (const std::string& file : *files) {
    TslNewLine(os, indent);
    TslWriteQuoted(os, file);
  }
}

TslAddPdbStat::TslAddPdbStat(TslList<_FileStruc>* items)
    : items(items ? items : new TslList<_FileStruc>)
{
}

TslPStruct* TslAddPdbStat::clone() const
{
  return new TslAddPdbStat(*this);
}

void TslAddPdbStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslAddPdbStat::display(std::ostream& os) const
{
  TslDisplayList(os, "add_pdb", *items);
}

void TslAddPdbStat::prettyDisplay(std::ostream& os, int indent) const
{
  TslPrettyDisplayList(os, "add_pdb", *items, indent);
}

void TslAddPdbStat::add(float tfoCutoff, float confoCutoff, std::vector<std::string>* files)
{
  // A null files pointer is allowed here, because the item's constructor turns it into an empty
  // list.
  items->emplace_back(new _FileStruc(tfoCutoff, confoCutoff, files));
}

// assignment

TslPStruct* TslAssignStat::clone() const
{
  return new TslAssignStat(*this);
}

void TslAssignStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslAssignStat::display(std::ostream& os) const
{
  os << name << " = ";
  // expr must be set before printing, since it is dereferenced without a test. No end of line is
  // written in this form.
  expr->display(os);
}

// The expression ends the statement with its own end of line.
void TslAssignStat::prettyDisplay(std::ostream& os, int indent) const
{
  os << name << " = ";
  // The 3 is the length of " = ". For the name root at indent 2 the expression starts at column
  // offset 2 + 4 + 3 = 9, and that is the indentation passed on. If the separator above changes,
  // this number must change with it.
  expr->prettyDisplay(os, indent + static_cast<int>(name.size()) + 3);
}

// display_fg

TslPStruct* TslDisplayFGStat::clone() const
{
  return new TslDisplayFGStat(*this);
}

void TslDisplayFGStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslDisplayFGStat::display(std::ostream& os) const
{
  os << "display_fg (";
  generator->display(os);
  os << ')';
}

void TslDisplayFGStat::prettyDisplay(std::ostream& os, int) const
{
  display(os);
  os << std::endl;
}

// explore and exploreLV

namespace {
// Writes the part that explore and exploreLV have in common and leaves the parenthesis open,
// because exploreLV may still add its limits. A null filter or output is left out together with
// the blank before it.
void displaySearchStart(std::ostream& os, const char* keyword, const TslFGRefStruc& generator,
                        const TslModelFilterStrategy* filter, const TslOutputMode* output)
{
  os << keyword << " (";
  generator.display(os);
  if (filter) {
    os << ' ';
    filter->display(os);
  }
  if (output) {
    os << ' ';
    output->display(os);
  }
}

// The keyword, "(" on a line of its own after i blanks, then the generator, filter and
// output each on a line after i + 2 blanks; the caller closes.
void prettySearchStart(std::ostream& os, const char* keyword, const TslFGRefStruc& generator,
                       const TslModelFilterStrategy* filter, const TslOutputMode* output,
                       int indent)
{
  os << keyword;
  TslNewLine(os, indent);
  os << '(';
  TslNewLine(os, indent + 2);
  generator.display(os);
  if (filter) {
    TslNewLine(os, indent + 2);
    filter->prettyDisplay(os, indent + 2);
  }
  if (output) {
    TslNewLine(os, indent + 2);
    output->prettyDisplay(os, indent + 2);
  }
}

// Counterpart of prettySearchStart: it has to get the same indent for the two parentheses to line
// up, and it also ends the statement's last line.
void prettySearchEnd(std::ostream& os, int indent)
{
  TslNewLine(os, indent);
  os << ')' << std::endl;
}
} // namespace

TslPStruct* TslExploreStat::clone() const
{
  return new TslExploreStat(*this);
}

void TslExploreStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslExploreStat::display(std::ostream& os) const
{
  displaySearchStart(os, "explore", *generator, filter.get(), output.get());
  os << ')';
}

void TslExploreStat::prettyDisplay(std::ostream& os, int indent) const
{
  prettySearchStart(os, "explore", *generator, filter.get(), output.get(), indent);
  prettySearchEnd(os, indent);
}

namespace {
// The sum of the durations, held at the int range: a sum past it would overflow.
int sumOfTimes(const std::vector<int>* times)
{
  // No list gives the same 0 as an empty list. The two are told apart by testing timeLimits
  // itself, not the total.
  if (!times)
    return 0;
  // The total is within the int range before each addition, so the wider type holds the next sum
  // exactly. With 2147483647 and then 10 it reaches 2147483657 and is set back to 2147483647. The
  // limit applies at each step, so a following -5 gives 2147483642.
  long long total = 0;
  for (int seconds : *times) {
    total += seconds;
    if (total > INT_MAX)
      total = INT_MAX;
    else if (total < INT_MIN)
      total = INT_MIN;
  }
  // The total was brought into the int range after the last addition, so this cast loses nothing.
  return static_cast<int>(total);
}
} // namespace

// The sum is taken once from the raw list pointer, which stays valid after the member has taken it
// over. Later changes to timeLimits do not reach totalTime; code that edits the list must update
// the total as well.
TslExploreLVStat::TslExploreLVStat(TslFGRefStruc* generator, TslModelFilterStrategy* filter,
                                   TslOutputMode* output, std::vector<int>* timeLimits,
                                   std::pair<int, int>* backtrackSize)
    : generator(generator), filter(filter), output(output), timeLimits(timeLimits),
      totalTime(sumOfTimes(timeLimits)), backtrackSize(backtrackSize)
{
}

TslPStruct* TslExploreLVStat::clone() const
{
  return new TslExploreLVStat(*this);
}

void TslExploreLVStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslExploreLVStat::display(std::ostream& os) const
{
  displaySearchStart(os, "exploreLV", *generator, filter.get(), output.get());
  // The test is for the list, not for a nonzero total, so an empty list still prints a limit of 0
  // sec. The separate durations are not shown: 60 and 30 appear as time_limit (90 sec).
  if (timeLimits)
    os << " time_limit (" << totalTime << " sec)";
  if (backtrackSize)
    os << " backtrack_size (" << backtrackSize->first << ' ' << backtrackSize->second << ')';
  os << ')';
}

void TslExploreLVStat::prettyDisplay(std::ostream& os, int indent) const
{
  prettySearchStart(os, "exploreLV", *generator, filter.get(), output.get(), indent);
  if (timeLimits) {
    TslNewLine(os, indent + 2);
    os << "time_limit (" << totalTime << " sec)";
  }
  // The two limits are independent of each other; whichever is absent leaves no empty line behind.
  if (backtrackSize) {
    TslNewLine(os, indent + 2);
    os << "backtrack_size (" << backtrackSize->first << ' ' << backtrackSize->second << ')';
  }
  prettySearchEnd(os, indent);
}

// restore

TslPStruct* TslRestoreStat::clone() const
{
  return new TslRestoreStat(*this);
}

void TslRestoreStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslRestoreStat::display(std::ostream& os) const
{
  os << "restore (";
  TslWriteQuoted(os, fileName);
  if (output)
    output->display(os);
  os << ')';
}

void TslRestoreStat::prettyDisplay(std::ostream& os, int indent) const
{
  os << "restore";
  TslNewLine(os, indent + 2);
  os << '(';
  TslNewLine(os, indent + 4);
  TslWriteQuoted(os, fileName);
  // Here the output gets a line of its own, whereas display writes it straight after the file
  // name.
  if (output) {
    TslNewLine(os, indent + 4);
    output->prettyDisplay(os, indent + 4);
  }
  TslNewLine(os, indent + 2);
  os << ')' << std::endl;
}

// The statements of one text.

TslPStruct* TslSourceStat::clone() const
{
  return new TslSourceStat(*this);
}

void TslSourceStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslSourceStat::display(std::ostream& os) const
{
  // The closing parenthesis ends the text in this form; prettyDisplay adds the end of the line.
  writeTextStatement(os, "source", fileName);
}

void TslSourceStat::prettyDisplay(std::ostream& os, int) const
{
  display(os);
  os << std::endl;
}

TslPStruct* TslNoteStat::clone() const
{
  return new TslNoteStat(*this);
}

void TslNoteStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslNoteStat::display(std::ostream& os) const
{
  writeTextStatement(os, "note", text);
}

void TslNoteStat::prettyDisplay(std::ostream& os, int) const
{
  display(os);
  os << std::endl;
}

TslPStruct* TslRemarkStat::clone() const
{
  return new TslRemarkStat(*this);
}

void TslRemarkStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslRemarkStat::display(std::ostream& os) const
{
  writeTextStatement(os, "remark", text);
}

void TslRemarkStat::prettyDisplay(std::ostream& os, int) const
{
  display(os);
  os << std::endl;
}

// The statements of one keyword.

TslPStruct* TslNotesStat::clone() const
{
  return new TslNotesStat(*this);
}

void TslNotesStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslNotesStat::display(std::ostream& os) const
{
  os << "notes";
}

void TslNotesStat::prettyDisplay(std::ostream& os, int) const
{
  os << "notes" << std::endl;
}

TslPStruct* TslQuitStat::clone() const
{
  return new TslQuitStat(*this);
}

void TslQuitStat::accept(TslVisitor& visitor)
{
  // Dispatching the node ends nothing by itself; what happens on quit is decided in the visitor's
  // overload for this class.
  visitor.visit(*this);
}

void TslQuitStat::display(std::ostream& os) const
{
  os << "quit";
}

void TslQuitStat::prettyDisplay(std::ostream& os, int) const
{
  os << "quit" << std::endl;
}

TslPStruct* TslResetStat::clone() const
{
  return new TslResetStat(*this);
}

void TslResetStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslResetStat::display(std::ostream& os) const
{
  os << "reset";
}

void TslResetStat::prettyDisplay(std::ostream& os, int) const
{
  os << "reset" << std::endl;
}

TslPStruct* TslResetDBStat::clone() const
{
  return new TslResetDBStat(*this);
}

// This class is separate from TslResetStat although neither has fields, because the type alone
// tells the visitor which of the two statements it has.
void TslResetDBStat::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslResetDBStat::display(std::ostream& os) const
{
  os << "reset_db";
}

void TslResetDBStat::prettyDisplay(std::ostream& os, int) const
{
  os << "reset_db" << std::endl;
}

TslPStruct* TslVersion::clone() const
{
  return new TslVersion(*this);
}

void TslVersion::accept(TslVisitor& visitor)
{
  visitor.visit(*this);
}

void TslVersion::display(std::ostream& os) const
{
  // Prints the statement's keyword as in a script, not a version number; any number would have to
  // come from the visitor.
  os << "version";
}

void TslVersion::prettyDisplay(std::ostream& os, int) const
{
  os << "version" << std::endl;
}
