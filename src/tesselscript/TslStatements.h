// Statement nodes other than the constraints: sequence, residues, connections and pairs from
// the fragment database, tags and additions, assignment, the searches and housekeeping.
#ifndef TESSEL_TSLSTATEMENTS_H
#define TESSEL_TSLSTATEMENTS_H

#include "tesselscript/TslFGExp.h"
#include "tesselscript/TslModes.h"
#include "tesselscript/TslPStruct.h"
#include "tesselscript/TslQuery.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// "sequence (" type first sequence ")": the residues of the molecule, numbered upwards from
// first; type 'r' for RNA, 'd' for DNA.
class TslSequenceStat : public TslPStruct {
public:
  TslSequenceStat() = default;
  TslSequenceStat(char type, TslResRefStruc* first, std::string sequence)
      : type(type), first(first), sequence(std::move(sequence))
  {
  }
  TslSequenceStat(const TslSequenceStat&) = default;
  virtual TslSequenceStat& operator=(const TslSequenceStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  char type = 'r';
  TslOwn<TslResRefStruc> first;
  std::string sequence;
};

// Conformations of one residue, or of each residue of the range first to last.
class TslResidueStat : public TslPStruct {
public:
  class _ResidueStruc {
  public:
    // Takes over the pointers; last may be null.
    _ResidueStruc(TslResRefStruc* first, TslResRefStruc* last, TslQueryStruc* query,
                  TslSamplingSize* size, bool singleLabel = false)
        : first(first), last(last), query(query), size(size), singleLabel(singleLabel)
    {
    }
    _ResidueStruc(const _ResidueStruc&) = default;
    _ResidueStruc& operator=(const _ResidueStruc&) = default;

    void accept(TslVisitor& visitor);
    // first [last] query size; the theo mark (singleLabel) is not printed.
    void display(std::ostream& os) const;
    void prettyDisplay(std::ostream& os, int indent) const;

    TslOwn<TslResRefStruc> first;
    TslOwn<TslResRefStruc> last;
    TslOwn<TslQueryStruc> query;
    TslOwn<TslSamplingSize> size;
    // Keep exactly one label whatever the size says (the script's theo mark).
    bool singleLabel;
  };

  TslResidueStat() : items(new TslList<_ResidueStruc>) {}
  // Takes over the list; a null list stands for an empty one.
  explicit TslResidueStat(TslList<_ResidueStruc>* items);
  TslResidueStat(const TslResidueStat&) = default;
  virtual TslResidueStat& operator=(const TslResidueStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  // Appends an item built from the pointers it takes over, singleLabel false.
  void add(TslResRefStruc* first, TslResRefStruc* last, TslQueryStruc* query,
           TslSamplingSize* size);

  TslOwn<TslList<_ResidueStruc>> items;
};

// Transforms between consecutive residues of each range from to to.
class TslConnectStat : public TslPStruct {
public:
  class _ConnectStruc {
  public:
    _ConnectStruc(TslResRefStruc* from, TslResRefStruc* to, TslQueryStruc* query,
                  TslSamplingSize* size)
        : from(from), to(to), query(query), size(size)
    {
    }
    _ConnectStruc(const _ConnectStruc&) = default;
    _ConnectStruc& operator=(const _ConnectStruc&) = default;

    void accept(TslVisitor& visitor);
    // from to query size.
    void display(std::ostream& os) const;
    void prettyDisplay(std::ostream& os, int indent) const;

    TslOwn<TslResRefStruc> from;
    TslOwn<TslResRefStruc> to;
    TslOwn<TslQueryStruc> query;
    TslOwn<TslSamplingSize> size;
  };

  TslConnectStat() : items(new TslList<_ConnectStruc>) {}
  explicit TslConnectStat(TslList<_ConnectStruc>* items);
  TslConnectStat(const TslConnectStat&) = default;
  virtual TslConnectStat& operator=(const TslConnectStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void add(TslResRefStruc* from, TslResRefStruc* to, TslQueryStruc* query, TslSamplingSize* size);

  TslOwn<TslList<_ConnectStruc>> items;
};

// Transforms between paired residues, first being the reference.
class TslPairStat : public TslPStruct {
public:
  class _PairStruc {
  public:
    _PairStruc(TslResRefStruc* first, TslResRefStruc* second, TslQueryStruc* query,
               TslSamplingSize* size)
        : first(first), second(second), query(query), size(size)
    {
    }
    _PairStruc(const _PairStruc&) = default;
    _PairStruc& operator=(const _PairStruc&) = default;

    void accept(TslVisitor& visitor);
    // first second query size.
    void display(std::ostream& os) const;
    void prettyDisplay(std::ostream& os, int indent) const;

    TslOwn<TslResRefStruc> first;
    TslOwn<TslResRefStruc> second;
    TslOwn<TslQueryStruc> query;
    TslOwn<TslSamplingSize> size;
  };

  TslPairStat() : items(new TslList<_PairStruc>) {}
  explicit TslPairStat(TslList<_PairStruc>* items);
  TslPairStat(const TslPairStat&) = default;
  virtual TslPairStat& operator=(const TslPairStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void add(TslResRefStruc* first, TslResRefStruc* second, TslQueryStruc* query,
           TslSamplingSize* size);

  TslOwn<TslList<_PairStruc>> items;
};

// Tags a new label set of residue conformations (isResidue) or of transforms.
class TslNewTagStat : public TslPStruct {
public:
  TslNewTagStat() : queries(new TslList<TslQueryStruc>) {}
  // Takes over the list; a null list stands for an empty one.
  TslNewTagStat(bool isResidue, std::string name, TslList<TslQueryStruc>* queries);
  TslNewTagStat(const TslNewTagStat&) = default;
  virtual TslNewTagStat& operator=(const TslNewTagStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  // "new_tag (" res or tfo, the quoted name, each query after a blank, ")".
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  bool isResidue = true;
  std::string name;
  TslOwn<TslList<TslQueryStruc>> queries;
};

// PDB files to add to the fragment database, in groups with their cutoffs.
class TslAddPdbStat : public TslPStruct {
public:
  class _FileStruc {
  public:
    // Takes over the list; a null list stands for no files.
    _FileStruc(float tfoCutoff, float confoCutoff, std::vector<std::string>* files);
    _FileStruc(const _FileStruc&) = default;
    _FileStruc& operator=(const _FileStruc&) = default;

    void accept(TslVisitor& visitor);
    // "tfo_cutoff " tfo " confo_cutoff " confo, then each file as two blanks and its
    // quoted name; prettyDisplay puts each cutoff and each file on a line of its own.
    void display(std::ostream& os) const;
    void prettyDisplay(std::ostream& os, int indent) const;

    float tfoCutoff;
    float confoCutoff;
    TslOwn<std::vector<std::string>> files;
  };

  TslAddPdbStat() : items(new TslList<_FileStruc>) {}
  explicit TslAddPdbStat(TslList<_FileStruc>* items);
  TslAddPdbStat(const TslAddPdbStat&) = default;
  virtual TslAddPdbStat& operator=(const TslAddPdbStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  void add(float tfoCutoff, float confoCutoff, std::vector<std::string>* files);

  TslOwn<TslList<_FileStruc>> items;
};

// name = expression: the expression's generator is entered under the name.
class TslAssignStat : public TslPStruct {
public:
  TslAssignStat() = default;
  TslAssignStat(std::string name, TslFGExp* expr) : name(std::move(name)), expr(expr) {}
  TslAssignStat(const TslAssignStat&) = default;
  virtual TslAssignStat& operator=(const TslAssignStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  // name " = " expression.
  void display(std::ostream& os) const override;
  // The expression's continuation lines line up under its first character.
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string name;
  TslOwn<TslFGExp> expr;
};

// "display_fg (" generator ")".
class TslDisplayFGStat : public TslPStruct {
public:
  TslDisplayFGStat() = default;
  explicit TslDisplayFGStat(TslFGRefStruc* generator) : generator(generator) {}
  TslDisplayFGStat(const TslDisplayFGStat&) = default;
  virtual TslDisplayFGStat& operator=(const TslDisplayFGStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslFGRefStruc> generator;
};

// The systematic search from the root generator; filter and output are optional.
class TslExploreStat : public TslPStruct {
public:
  TslExploreStat() = default;
  TslExploreStat(TslFGRefStruc* generator, TslModelFilterStrategy* filter, TslOutputMode* output)
      : generator(generator), filter(filter), output(output)
  {
  }
  TslExploreStat(const TslExploreStat&) = default;
  virtual TslExploreStat& operator=(const TslExploreStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  // "explore (" generator [" " filter] [" " output] ")".
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslFGRefStruc> generator;
  TslOwn<TslModelFilterStrategy> filter;
  TslOwn<TslOutputMode> output;
};

// The probabilistic search in several processes, with an optional time limit and bounds on
// backtracking.
class TslExploreLVStat : public TslPStruct {
public:
  TslExploreLVStat() = default;
  // Takes over the pointers (all but generator may be null); totalTime is the sum of the
  // time limits, 0 without a list, held at the int range.
  TslExploreLVStat(TslFGRefStruc* generator, TslModelFilterStrategy* filter, TslOutputMode* output,
                   std::vector<int>* timeLimits, std::pair<int, int>* backtrackSize);
  TslExploreLVStat(const TslExploreLVStat&) = default;
  virtual TslExploreLVStat& operator=(const TslExploreLVStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  // "exploreLV (" generator [" " filter] [" " output] [" time_limit (" total " sec)"]
  // [" backtrack_size (" levels " " retries ")"] ")".
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  TslOwn<TslFGRefStruc> generator;
  TslOwn<TslModelFilterStrategy> filter;
  TslOwn<TslOutputMode> output;
  // The durations of the time limit in seconds, in script order.
  TslOwn<std::vector<int>> timeLimits;
  int totalTime = 0;
  // Maximum levels to backtrack, then maximum retries of one level.
  TslOwn<std::pair<int, int>> backtrackSize;
};

// Restarts a search from its status file; output is optional.
class TslRestoreStat : public TslPStruct {
public:
  TslRestoreStat() = default;
  TslRestoreStat(std::string fileName, TslOutputMode* output)
      : fileName(std::move(fileName)), output(output)
  {
  }
  TslRestoreStat(const TslRestoreStat&) = default;
  virtual TslRestoreStat& operator=(const TslRestoreStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  // "restore (" quoted file name, then the output with no blank before it, ")".
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string fileName;
  TslOwn<TslOutputMode> output;
};

// The statements that hold one text: keyword " (" quoted text ")".
class TslSourceStat : public TslPStruct {
public:
  TslSourceStat() = default;
  explicit TslSourceStat(std::string fileName) : fileName(std::move(fileName)) {}
  TslSourceStat(const TslSourceStat&) = default;
  virtual TslSourceStat& operator=(const TslSourceStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string fileName;
};

class TslNoteStat : public TslPStruct {
public:
  TslNoteStat() = default;
  explicit TslNoteStat(std::string text) : text(std::move(text)) {}
  TslNoteStat(const TslNoteStat&) = default;
  virtual TslNoteStat& operator=(const TslNoteStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string text;
};

class TslRemarkStat : public TslPStruct {
public:
  TslRemarkStat() = default;
  explicit TslRemarkStat(std::string text) : text(std::move(text)) {}
  TslRemarkStat(const TslRemarkStat&) = default;
  virtual TslRemarkStat& operator=(const TslRemarkStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string text;
};

// The statements of one keyword and no fields.
class TslNotesStat : public TslPStruct {
public:
  TslNotesStat() = default;
  TslNotesStat(const TslNotesStat&) = default;
  virtual TslNotesStat& operator=(const TslNotesStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;
};

class TslQuitStat : public TslPStruct {
public:
  TslQuitStat() = default;
  TslQuitStat(const TslQuitStat&) = default;
  virtual TslQuitStat& operator=(const TslQuitStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;
};

class TslResetStat : public TslPStruct {
public:
  TslResetStat() = default;
  TslResetStat(const TslResetStat&) = default;
  virtual TslResetStat& operator=(const TslResetStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;
};

class TslResetDBStat : public TslPStruct {
public:
  TslResetDBStat() = default;
  TslResetDBStat(const TslResetDBStat&) = default;
  virtual TslResetDBStat& operator=(const TslResetDBStat&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;
};

class TslVersion : public TslPStruct {
public:
  TslVersion() = default;
  TslVersion(const TslVersion&) = default;
  virtual TslVersion& operator=(const TslVersion&) = default;
  TslPStruct* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;
};

#endif
