// Mode and strategy nodes: where models are written or read, the RMSD model filter and the
// clustered model sorter.
#ifndef TESSEL_TSLMODES_H
#define TESSEL_TSLMODES_H

#include <ostream>
#include <string>

class TslVisitor;

// The four families print the same in both forms: prettyDisplay ignores the indentation and
// writes no end of line.

class TslOutputMode {
public:
  TslOutputMode() = default;
  TslOutputMode(const TslOutputMode&) = default;
  TslOutputMode& operator=(const TslOutputMode&) = default;
  virtual TslOutputMode* clone() const = 0;
  virtual ~TslOutputMode() = default;
  virtual void accept(TslVisitor& visitor) = 0;
  virtual void display(std::ostream& os) const = 0;
  virtual void prettyDisplay(std::ostream& os, int indent) const = 0;
};

class TslInputMode {
public:
  TslInputMode() = default;
  TslInputMode(const TslInputMode&) = default;
  TslInputMode& operator=(const TslInputMode&) = default;
  virtual TslInputMode* clone() const = 0;
  virtual ~TslInputMode() = default;
  virtual void accept(TslVisitor& visitor) = 0;
  virtual void display(std::ostream& os) const = 0;
  virtual void prettyDisplay(std::ostream& os, int indent) const = 0;
};

class TslModelFilterStrategy {
public:
  TslModelFilterStrategy() = default;
  TslModelFilterStrategy(const TslModelFilterStrategy&) = default;
  TslModelFilterStrategy& operator=(const TslModelFilterStrategy&) = default;
  virtual TslModelFilterStrategy* clone() const = 0;
  virtual ~TslModelFilterStrategy() = default;
  virtual void accept(TslVisitor& visitor) = 0;
  virtual void display(std::ostream& os) const = 0;
  virtual void prettyDisplay(std::ostream& os, int indent) const = 0;
};

class TslModelSorterStrategy {
public:
  TslModelSorterStrategy() = default;
  TslModelSorterStrategy(const TslModelSorterStrategy&) = default;
  TslModelSorterStrategy& operator=(const TslModelSorterStrategy&) = default;
  virtual TslModelSorterStrategy* clone() const = 0;
  virtual ~TslModelSorterStrategy() = default;
  virtual void accept(TslVisitor& visitor) = 0;
  virtual void display(std::ostream& os) const = 0;
  virtual void prettyDisplay(std::ostream& os, int indent) const = 0;
};

// Output modes. The file modes print as their keyword, " (", the quoted file name,
// " zipped" when zipped, ")"; zipped asks for a gzip file (the evaluator appends ".gz").

class TslFilePdbOutput : public TslOutputMode {
public:
  TslFilePdbOutput() = default;
  TslFilePdbOutput(std::string fileName, bool zipped)
      : fileName(std::move(fileName)), zipped(zipped)
  {
  }
  TslFilePdbOutput(const TslFilePdbOutput&) = default;
  TslFilePdbOutput& operator=(const TslFilePdbOutput&) = default;
  TslOutputMode* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string fileName;
  bool zipped = false;
};

class TslFileBinaryOutput : public TslOutputMode {
public:
  TslFileBinaryOutput() = default;
  TslFileBinaryOutput(std::string fileName, bool zipped)
      : fileName(std::move(fileName)), zipped(zipped)
  {
  }
  TslFileBinaryOutput(const TslFileBinaryOutput&) = default;
  TslFileBinaryOutput& operator=(const TslFileBinaryOutput&) = default;
  TslOutputMode* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string fileName;
  bool zipped = false;
};

// Sends each model to the model server at host and port under the model name.
// Printed "socket_bin (" quoted host, port, quoted model name ")", as its input twin.
class TslSocketBinaryOutput : public TslOutputMode {
public:
  TslSocketBinaryOutput() = default;
  TslSocketBinaryOutput(std::string host, int port, std::string modelName)
      : host(std::move(host)), port(port), modelName(std::move(modelName))
  {
  }
  TslSocketBinaryOutput(const TslSocketBinaryOutput&) = default;
  TslSocketBinaryOutput& operator=(const TslSocketBinaryOutput&) = default;
  TslOutputMode* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string host;
  int port = 0;
  std::string modelName;
};

class TslFileRnamlOutput : public TslOutputMode {
public:
  TslFileRnamlOutput() = default;
  TslFileRnamlOutput(std::string fileName, bool zipped)
      : fileName(std::move(fileName)), zipped(zipped)
  {
  }
  TslFileRnamlOutput(const TslFileRnamlOutput&) = default;
  TslFileRnamlOutput& operator=(const TslFileRnamlOutput&) = default;
  TslOutputMode* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string fileName;
  bool zipped = false;
};

// Input modes: the keyword, " (", the quoted file name, ")".

class TslFilePdbInput : public TslInputMode {
public:
  TslFilePdbInput() = default;
  explicit TslFilePdbInput(std::string fileName) : fileName(std::move(fileName)) {}
  TslFilePdbInput(const TslFilePdbInput&) = default;
  TslFilePdbInput& operator=(const TslFilePdbInput&) = default;
  TslInputMode* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string fileName;
};

class TslFileBinaryInput : public TslInputMode {
public:
  TslFileBinaryInput() = default;
  explicit TslFileBinaryInput(std::string fileName) : fileName(std::move(fileName)) {}
  TslFileBinaryInput(const TslFileBinaryInput&) = default;
  TslFileBinaryInput& operator=(const TslFileBinaryInput&) = default;
  TslInputMode* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string fileName;
};

class TslSocketBinaryInput : public TslInputMode {
public:
  TslSocketBinaryInput() = default;
  TslSocketBinaryInput(std::string host, int port, std::string modelName)
      : host(std::move(host)), port(port), modelName(std::move(modelName))
  {
  }
  TslSocketBinaryInput(const TslSocketBinaryInput&) = default;
  TslSocketBinaryInput& operator=(const TslSocketBinaryInput&) = default;
  TslInputMode* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string host;
  int port = 0;
  std::string modelName;
};

class TslFileRnamlInput : public TslInputMode {
public:
  TslFileRnamlInput() = default;
  explicit TslFileRnamlInput(std::string fileName) : fileName(std::move(fileName)) {}
  TslFileRnamlInput(const TslFileRnamlInput&) = default;
  TslFileRnamlInput& operator=(const TslFileRnamlInput&) = default;
  TslInputMode* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  std::string fileName;
};

// Atom-set codes of the filter, the sorter and the clash statement: 0 all, 1 base only,
// 2 backbone only, 3 (the grammar's default) and any other value pse only; hydrogen 5
// leaves the hydrogens out, 4 keeps them.

// Accepts a model only when its RMSD to every model kept before reaches cutoff.
// "rmsd (" cutoff [" align"] atom-set word [" no_hydrogen"] ")".
class TslRmsdModelFilterStrategy : public TslModelFilterStrategy {
public:
  TslRmsdModelFilterStrategy() = default;
  TslRmsdModelFilterStrategy(float cutoff, bool align, int atomSet, int hydrogen)
      : cutoff(cutoff), align(align), atomSet(atomSet), hydrogen(hydrogen)
  {
  }
  TslRmsdModelFilterStrategy(const TslRmsdModelFilterStrategy&) = default;
  TslRmsdModelFilterStrategy& operator=(const TslRmsdModelFilterStrategy&) = default;
  TslModelFilterStrategy* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  float cutoff = 0;
  bool align = false;
  int atomSet = 3;
  int hydrogen = 4;
};

// Clusters the models into count clusters, or by an RMSD bound of distance Angstroms.
// " clustered (" (with its leading blank) count, or distance " Angstroms", then the
// atom-set word and " no_hydrogen" as for the filter, ")".
class TslClusteredModelSorterStrategy : public TslModelSorterStrategy {
public:
  TslClusteredModelSorterStrategy() = default;
  // By count: distance -1.0.
  TslClusteredModelSorterStrategy(int count, int atomSet, int hydrogen)
      : count(count), distance(-1.0f), atomSet(atomSet), hydrogen(hydrogen)
  {
  }
  // By distance: count 1.
  TslClusteredModelSorterStrategy(float distance, int atomSet, int hydrogen)
      : count(1), distance(distance), atomSet(atomSet), hydrogen(hydrogen)
  {
  }
  TslClusteredModelSorterStrategy(const TslClusteredModelSorterStrategy&) = default;
  TslClusteredModelSorterStrategy& operator=(const TslClusteredModelSorterStrategy&) = default;
  TslModelSorterStrategy* clone() const override;
  void accept(TslVisitor& visitor) override;
  void display(std::ostream& os) const override;
  void prettyDisplay(std::ostream& os, int indent) const override;

  int count = 1;
  float distance = -1.0f;
  int atomSet = 3;
  int hydrogen = 4;
};

#endif
