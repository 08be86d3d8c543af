// Model sources of the input modes: numbered PDB or binary model files, or the model server.
#ifndef TESSEL_INPUTOBJECT_H
#define TESSEL_INPUTOBJECT_H

#include "molbase/Pdbstream.h"
#include "molbase/zfstream.h"

#include <cstddef>
#include <string>
#include <vector>

class Model;
class Molecule;

// Hands out one model at a time from the sources that the name pattern names for the numbers
// 1, 2, 3 ... (the counter); a pattern without a conversion names one source only, read once.
class InputObject {
public:
  // pattern must pass IsNamePattern (NamePattern.h); the counter starts at 1.
  explicit InputObject(const char* pattern);
  InputObject(const InputObject&) = delete;
  InputObject& operator=(const InputObject&) = delete;
  virtual ~InputObject() = default;

  // A new model that the caller owns, or null when the input is exhausted.
  virtual Model* read() = 0;

  const char* GetNamePattern() const { return mNamePattern.c_str(); }
  // The name most recently formed from the pattern (for messages).
  const char* GetCurrentName() const { return mCurrentName.c_str(); }
  int GetCounter() const { return mCounter; }

protected:
  // Forms mCurrentName from the pattern and the counter. False when the input is over: the
  // pattern names one source and it was used up, or the name would exceed 4095 characters.
  bool FormCurrentName();

  std::string mNamePattern;
  int mCounter = 1;
  std::string mCurrentName;

private:
  bool mNumbered; // the pattern holds a conversion
};

// The models of PDB files (plain or gzip), each MODEL block one model; empty ones are read over.
class FilePdbInput : public InputObject {
public:
  explicit FilePdbInput(const char* pattern);
  Model* read() override;

private:
  izfPdbstream mStream;
};

// The models of binary model files (plain or gzip): a count, then the models; models without
// residues are read over, and a damaged model ends its file.
class FileBinaryInput : public InputObject {
public:
  explicit FileBinaryInput(const char* pattern);
  Model* read() override;

private:
  izfBinstream mStream;
  int mRemaining = 0;
};

// Asks the model server for the model of each name in turn (request 59, one connection per
// model); the first reply without a model ends the input. A connection that cannot be made
// throws the socket layer's exception.
class SocketBinaryInput : public InputObject {
public:
  SocketBinaryInput(const char* host, int port, const char* pattern);
  Model* read() override;

  const char* GetHost() const { return mHost.c_str(); }
  int GetPort() const { return mPort; }

  // Models one input takes from a server at most: one that always has another would hold the
  // library expression for ever.
  static int sModelLimit;

private:
  std::string mHost;
  int mPort;
};

// The models of one RNAML file (plain or gzip): every model of every molecule, in document
// order. The file is read whole at the first read; a file that cannot be read or holds no
// molecule gives no model.
class FileRnamlInput : public InputObject {
public:
  explicit FileRnamlInput(const char* path);
  ~FileRnamlInput() override;
  Model* read() override;

private:
  bool mLoaded = false;
  std::vector<Molecule*> mMolecules;
  std::size_t mNextMolecule = 0;
  Molecule* mMolecule = nullptr;
};

#endif
