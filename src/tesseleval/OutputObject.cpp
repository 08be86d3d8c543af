// The PDB, binary and server model sinks.
#include "tesseleval/OutputObject.h"

#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/FragServ.h"
#include "tesselgen/NamePattern.h"
#include "tesseleval/PdbRemarks.h"
#include "tesseldb/SafeSave.h"

#include "molbase/Binstream.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"
#include "molbase/sockstream.h"
#include "molbase/zfstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>

namespace {

constexpr int kRemarkNumber = 220;
constexpr int kCompression = 1;

// The file of one model: written to a temporary file beside it and renamed over it once
// complete, so that a failed write leaves no partial file and keeps an earlier one. A target
// that exists and is no regular file (a device, a pipe) is written directly.
class ModelFile {
public:
  explicit ModelFile(const std::string& name) : mName(name)
  {
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      mPath = name;
      return;
    }
    mTemp.reset(new TemporaryFile(name.c_str()));
    if (mTemp->IsOpen())
      mPath = mTemp->GetName();
  }
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;
  ~ModelFile()
  {
    if (mDirect >= 0)
      ::close(mDirect);
  }
  // Empty when no temporary file could be made.
  const std::string& path() const { return mPath; }
  // The file open for writing, -1 when it cannot be; it stays open until commit.
  int descriptor()
  {
    if (mTemp)
      return mTemp->GetDescriptor();
    if (mDirect < 0)
      do
        mDirect = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
      while (mDirect < 0 && errno == EINTR);
    return mDirect;
  }
  bool commit()
  {
    if (mTemp)
      return mTemp->Commit();
    const int fd = mDirect;
    mDirect = -1;
    return fd < 0 || ::close(fd) == 0;
  }

  void reportOpenFailure() const
  {
    gOut->setLevel(2) << "File " << mName << " could not be opened." << std::endl;
  }
  void reportWriteFailure() const
  {
    gOut->setLevel(2) << "File " << mName << " could not be written." << std::endl;
  }

private:
  std::string mName;
  std::string mPath;
  std::unique_ptr<TemporaryFile> mTemp;
  int mDirect = -1;
};

bool WriteAll(int fd, const std::string& data)
{
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += std::size_t(n);
  }
  return true;
}

bool FormName(const std::string& pattern, int number, std::string& name)
{
  if (FormatName(pattern, number, name))
    return true;
  gOut->setLevel(2) << "The name of model " << number << " from the pattern " << pattern
                    << " is longer than " << (kNameSize - 1) << " characters; it is not written."
                    << std::endl;
  return false;
}

} // namespace

FilePdbOutput::FilePdbOutput(const char* pattern, bool zipped)
    : mNamePattern(pattern), mZipped(zipped)
{
}

template <class Header> void FilePdbOutput::writeFile(Header header, const Model& model, int number)
{
  std::string name;
  if (!FormName(mNamePattern, number, name))
    return;
  ModelFile file(name);
  if (!mZipped) {
    // Made in memory and written in one call: a model is hundreds of short records, and the
    // file's system calls, not its text, are then most of the cost.
    std::stringbuf text;
    oPdbstream os(&text);
    os.putheader();
    header(os);
    os << model;
    os.close();
    const int fd = file.descriptor();
    if (fd < 0) {
      file.reportOpenFailure();
      return;
    }
    if (!WriteAll(fd, text.str()) || !file.commit())
      file.reportWriteFailure();
    return;
  }
  std::unique_ptr<ozfPdbstream> os;
  if (!file.path().empty()) {
    os.reset(new ozfPdbstream);
    os->open(file.path().c_str(), binmode::out, kCompression);
  }
  if (!os || os->fail()) {
    file.reportOpenFailure();
    return;
  }
  os->putheader();
  header(*os);
  *os << model;
  os->close();
  if (os->fail() || !file.commit())
    file.reportWriteFailure();
}

void FilePdbOutput::write(CFragGen* root, const std::vector<std::string>* remarks,
                          const Model& model, int number)
{
  writeFile([&](oPdbstream& os) { WritePdbRemarks(os, root, remarks); }, model, number);
}

void FilePdbOutput::write(const std::vector<char*>* lines, const std::vector<std::string>* remarks,
                          const Model& model, int number)
{
  writeFile(
      [&](oPdbstream& os) {
        if (lines)
          for (const char* line : *lines)
            os.putremark(kRemarkNumber, line);
        if (remarks)
          for (const std::string& text : *remarks)
            os.putremark(kRemarkNumber, text.c_str());
      },
      model, number);
}

FileBinaryOutput::FileBinaryOutput(const char* pattern, bool zipped)
    : mNamePattern(pattern), mZipped(zipped)
{
}

void FileBinaryOutput::writeFile(const Model& model, int number)
{
  std::string name;
  if (!FormName(mNamePattern, number, name))
    return;
  ModelFile file(name);
  std::unique_ptr<oBinstream> os;
  if (!file.path().empty()) {
    if (mZipped) {
      ozfBinstream* z = new ozfBinstream;
      os.reset(z);
      z->open(file.path().c_str(), kCompression, binmode::out);
    } else {
      ofBinstream* f = new ofBinstream;
      os.reset(f);
      f->open(file.path().c_str(), binmode::out);
    }
  }
  if (!os || os->fail()) {
    file.reportOpenFailure();
    return;
  }
  *os << 1 << model;
  os->close();
  if (os->fail() || !file.commit())
    file.reportWriteFailure();
}

void FileBinaryOutput::write(CFragGen*, const std::vector<std::string>*, const Model& model,
                             int number)
{
  writeFile(model, number);
}

void FileBinaryOutput::write(const std::vector<char*>*, const std::vector<std::string>*,
                             const Model& model, int number)
{
  writeFile(model, number);
}

SocketBinaryOutput::SocketBinaryOutput(const char* host, int port, const char* pattern)
    : mHost(host), mPort(port), mNamePattern(pattern)
{
}

void SocketBinaryOutput::send(const Model& model, int number)
{
  std::string name;
  if (!FormName(mNamePattern, number, name))
    return;
  oSockstream os;
  os.rdbuf()->setTimeout(gServerConnectTimeout);
  os.open(mHost.c_str(), mPort);
  os.rdbuf()->setTimeout(gServerReadTimeout);
  if (os.fail()) {
    gOut->setLevel(2) << "Server " << mHost << " could not be opened." << std::endl;
    return;
  }
  os << static_cast<int>(kServiceStoreModel) << name.c_str() << model;
  os.close();
}

void SocketBinaryOutput::write(CFragGen*, const std::vector<std::string>*, const Model& model,
                               int number)
{
  send(model, number);
}

void SocketBinaryOutput::write(const std::vector<char*>*, const std::vector<std::string>*,
                               const Model& model, int number)
{
  send(model, number);
}
