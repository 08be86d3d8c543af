// Model sinks of the output modes: numbered PDB or binary model files, or the model server.
#ifndef TESSEL_OUTPUTOBJECT_H
#define TESSEL_OUTPUTOBJECT_H

#include <string>
#include <vector>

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
};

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
  template <class Header> void writeFile(Header header, const Model& model, int number);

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
  void writeFile(const Model& model, int number);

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
  void send(const Model& model, int number);

  std::string mHost;
  int mPort;
  std::string mNamePattern;
};

#endif
