// Model sinks of the output modes: numbered PDB or binary model files, or the model server.
#ifndef TESSEL_OUTPUTOBJECT_H
#define TESSEL_OUTPUTOBJECT_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

class CFragGen;
class Model;

// Takes one model at a time with its running number (1 for the first model of a search). The
// caller keeps everything it passes.
class OutputObject {
public:
  OutputObject() = default;
  OutputObject(const OutputObject&) = delete;
  OutputObject& operator=(const OutputObject&) = delete;
  virtual ~OutputObject() = default;

  // A model that the tree under root has just placed; its header lines are made from the tree
  // and the remark texts.
  virtual void write(CFragGen* root, const std::vector<std::string>* remarks, const Model& model,
                     int number) = 0;
  // A model that comes with its header lines made already (by a child of the probabilistic
  // search); the remark texts follow them.
  virtual void write(const std::vector<char*>* lines, const std::vector<std::string>* remarks,
                     const Model& model, int number) = 0;
  // The search goes on after the first count models, which an earlier run of it wrote here.
  virtual void Resume(unsigned int /*count*/) {}
  // Called once the search has given its last model: writes what the output still holds back
  // and returns how many of the models given are not in the output.
  virtual unsigned int Finish() { return mUnwritten; }

protected:
  // Models given that could not be written.
  unsigned int mUnwritten = 0;
};

// The end of a search that gave given models to output (which may be null): when some of them
// could not be written, throws CEvalException "<k> of the <given> models of this search could
// not be written.", which fails the script.
void FinishSearchOutput(OutputObject* output, unsigned int given);

// One PDB file per model, named by the pattern filled with the model number (gzip-compressed
// when zipped). A file is written whole or not at all: a file that cannot be opened or written
// gives "File <name> could not be opened." (or "... could not be written.") at message level 2,
// that model is left out, and an earlier file of that name stays. The search goes on.
class FilePdbOutput : public OutputObject {
public:
  // pattern must pass IsNamePattern (NamePattern.h).
  FilePdbOutput(const char* pattern, bool zipped);
  void write(CFragGen* root, const std::vector<std::string>* remarks, const Model& model,
             int number) override;
  void write(const std::vector<char*>* lines, const std::vector<std::string>* remarks,
             const Model& model, int number) override;

  const char* GetNamePattern() const { return mNamePattern.c_str(); }
  bool IsZipped() const { return mZipped; }

private:
  template <class Header> bool writeFile(Header header, const Model& model, int number);

  std::string mNamePattern;
  bool mZipped;
};

// One binary model file per model: the int 1, then the model. Failures as for PDB files.
class FileBinaryOutput : public OutputObject {
public:
  FileBinaryOutput(const char* pattern, bool zipped);
  void write(CFragGen* root, const std::vector<std::string>* remarks, const Model& model,
             int number) override;
  void write(const std::vector<char*>* lines, const std::vector<std::string>* remarks,
             const Model& model, int number) override;

  const char* GetNamePattern() const { return mNamePattern.c_str(); }
  bool IsZipped() const { return mZipped; }

private:
  bool writeFile(const Model& model, int number);

  std::string mNamePattern;
  bool mZipped;
};

// Sends each model to the model server (request 9, one connection per model, no reply) under
// the model name formed from the pattern. A connection that cannot be made throws the socket
// layer's exception, which ends the search.
class SocketBinaryOutput : public OutputObject {
public:
  SocketBinaryOutput(const char* host, int port, const char* pattern);
  void write(CFragGen* root, const std::vector<std::string>* remarks, const Model& model,
             int number) override;
  void write(const std::vector<char*>* lines, const std::vector<std::string>* remarks,
             const Model& model, int number) override;

  const char* GetHost() const { return mHost.c_str(); }
  int GetPort() const { return mPort; }
  const char* GetNamePattern() const { return mNamePattern.c_str(); }

private:
  bool send(const Model& model, int number);

  std::string mHost;
  int mPort;
  std::string mNamePattern;
};

// Every model of a search in one RNAML file: one document, one molecule, its models in the
// order written ("model1", "model2" ...). The file on disk is a complete, valid document after
// every model, at a cost linear in the models, and a crash leaves the last complete one.
//
// A plain file is created whole through a temporary file at the first model; later models go
// in place: the new model and a new closing tail are first written inside the processing
// instruction <?tessel ... ?> that ends the file (each write within one page, so that none is
// left half-done by a kill), then the old tail and its instruction opener are blanked in one
// small write, which makes the new model part of the document. A gzip file is rewritten whole
// through a temporary file at the first model, then at most once per autosave period
// (gStatusInterval) and at the end; the models in between wait in a spool file.
//
// A file that cannot be created or written gives "File <path>: <reason>" at message level 2;
// the models not yet in the file are kept for the next attempt and the search goes on.
//
// Resumed, the output continues the document that the earlier run left: the models numbered
// up to the checkpoint stay, the later ones (written again by the resumed search) go, and the
// new models are numbered on. The first new model rewrites the file through a temporary file
// (plain files are then appended to in place again). A missing file starts a new document; a
// file that is not such a document is kept and Resume throws a CLibException.
class FileRnamlOutput : public OutputObject {
public:
  FileRnamlOutput(const char* path, bool zipped);
  // Writes what a gzip file still lacks, then closes.
  ~FileRnamlOutput() override;
  void write(CFragGen* root, const std::vector<std::string>* remarks, const Model& model,
             int number) override;
  void write(const std::vector<char*>* lines, const std::vector<std::string>* remarks,
             const Model& model, int number) override;
  // Reads the file; "File <path>: <k> of the <count> models written before are missing" at
  // level 2 when it lacks some (a missing file, or a gzip file killed between rewrites).
  void Resume(unsigned int count) override;
  // Writes the models not yet in the file; the models that are still not in it.
  unsigned int Finish() override;

  const char* GetPath() const { return mPath.c_str(); }
  bool IsZipped() const { return mZipped; }
  // Models taken so far, and of them those in the file on disk.
  int GetModelCount() const { return mModels; }
  int GetSavedCount() const { return mSaved; }
  // Bytes handed to the system for the file (its temporary files included).
  unsigned long long GetBytesWritten() const { return mBytesWritten; }

private:
  void add(const Model& model);
  // Gzip: a model text to the spool, or to memory once the spool failed.
  void spool(const std::string& text);
  // Plain: the file whole through a temporary file (the models already in the old one
  // copied from it), or the pending models in place.
  bool rebuild();
  bool appendInPlace();
  bool writeHidden(const std::string& data);
  bool writeAt(const char* data, std::size_t length, off_t offset);
  // Gzip: the whole document through a temporary file.
  bool rewriteZipped();
  void report(const char* reason) const;

  std::string mPath;
  bool mZipped;
  int mModels = 0;
  int mSaved = 0;
  // Models of the earlier run that the resumed file lacks: the numbers skip them.
  int mMissing = 0;
  unsigned long long mBytesWritten = 0;
  // The document's text before its first model and after its last.
  std::string mHead, mTail;
  // Texts of the models not yet in the file.
  std::string mPending;
  // Plain: the open file, the offset of its closing tail, of the "?>" that ends it, and
  // whether the in-place path failed (the next model then rebuilds the file).
  int mFd = -1;
  off_t mTailAt = 0;
  off_t mCloserAt = 0;
  bool mBroken = false;
  // Gzip: the models already in the file, and when it was last rewritten.
  std::FILE* mSpool = nullptr;
  long mSpoolSize = 0;
  bool mRewritten = false;
  std::chrono::steady_clock::time_point mLastRewrite;
};

#endif
