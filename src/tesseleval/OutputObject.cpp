// The PDB, binary and server model sinks.
#include "tesseleval/OutputObject.h"

#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/FragServ.h"
#include "tesseldb/SafeSave.h"
#include "tesseleval/PdbRemarks.h"
#include "tesselgen/NamePattern.h"
#include "tesselscript/CEvalException.h"

#include "molbase/Binstream.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/Pdbstream.h"
#include "molbase/StringSink.h"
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
// The argument order differs between the zipped streams: the PDB one takes this after the mode,
// the binary one before it.
constexpr int kCompression = 1;

// The file of one model: written to a temporary file beside it and renamed over it once
// complete, so that a failed write leaves no partial file and keeps an earlier one. A target
// that exists and is no regular file (a device, a pipe) is written directly.
class ModelFile {
public:
  // Chooses the route for the object's whole life. A target that is missing or a regular file goes
  // through mTemp; anything else, such as /dev/null, leaves mTemp null and is written under its
  // own name. If the temporary file cannot be opened, mTemp is set but mPath stays empty, which is
  // how the stream writers notice the failure.
  explicit ModelFile(const std::string& name) : mName(name)
  {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as a regular file.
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
  // Closes a directly opened target when a writer gave up before commit.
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
    // Opened on the first call and returned again on later ones. An open interrupted by a signal
    // is tried again.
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
    // Cleared before closing, so the destructor cannot close the same descriptor a second time.
    mDirect = -1;
    // No descriptor counts as success: the stream writers open path() themselves and have checked
    // their own stream before they commit.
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

// One write may take only part of the data, so the rest is offered again from where it stopped: if
// 4096 of 10000 bytes went out, the next call offers 5904. Empty data succeeds without a call.
bool WriteAll(int fd, const std::string& data)
{
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // Zero bytes written counts as a failure too, as the loop might otherwise never advance.
    if (n <= 0)
      return false;
    done += std::size_t(n);
  }
  return true;
}

// A name that is too long costs only that model: the caller gets false and counts it as unwritten.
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

// A failed model does not stop a search, since the write methods only report and count it. The
// error comes here, once at the end: 2 missing of 50 given reads "2 of the 50 models".
void FinishSearchOutput(OutputObject* output, unsigned int given)
{
  // A search without an output has nothing to finish and is no error.
  if (output == nullptr)
    return;
  const unsigned int missing = output->Finish();
  if (missing > 0)
    throw CEvalException() << missing << " of the " << given
                           << " models of this search could not be written.";
}

FilePdbOutput::FilePdbOutput(const char* pattern, bool zipped)
    : mNamePattern(pattern), mZipped(zipped)
{
}

// Shared by both write methods, which differ only in the remarks that header puts between the file
// header and the model. Each false return has already been reported, so the callers just count it.
template <class Header> bool FilePdbOutput::writeFile(Header header, const Model& model, int number)
{
  std::string name;
  if (!FormName(mNamePattern, number, name))
    return false;
  ModelFile file(name);
  if (!mZipped) {
    // Made in memory and written in one call: a model is hundreds of short records, and the
    // file's system calls, not its text, are then most of the cost.
    std::string text;
    StringSink sink(text);
    oPdbstream os(&sink);
    os.putheader();
    header(os);
    os << model;
    // Closed before text is used, so that nothing is left behind in the stream.
    os.close();
    const int fd = file.descriptor();
    if (fd < 0) {
      file.reportOpenFailure();
      return false;
    }
    // The order matters: a failed write skips commit, so an incomplete text never replaces an
    // earlier file.
    if (!WriteAll(fd, text) || !file.commit()) {
      file.reportWriteFailure();
      return false;
    }
    return true;
  }
  // Declared after file and so destroyed before it: on an early return the stream is gone before
  // the temporary file is given up.
  std::unique_ptr<ozfPdbstream> os;
  if (!file.path().empty()) {
    os.reset(new ozfPdbstream);
    os->open(file.path().c_str(), binmode::out, kCompression);
  }
  if (!os || os->fail()) {
    file.reportOpenFailure();
    return false;
  }
  os->putheader();
  header(*os);
  *os << model;
  // Compressed data may be flushed only on closing, so a full disk may show up just here. The
  // state is therefore tested after the close, and commit comes last.
  os->close();
  if (os->fail() || !file.commit()) {
    file.reportWriteFailure();
    return false;
  }
  return true;
}

void FilePdbOutput::write(CFragGen* root, const std::vector<std::string>* remarks,
                          const Model& model, int number)
{
  if (!writeFile([&](oPdbstream& os) { WritePdbRemarks(os, root, remarks); }, model, number))
    ++mUnwritten;
}

void FilePdbOutput::write(const std::vector<char*>* lines, const std::vector<std::string>* remarks,
                          const Model& model, int number)
{
  // Either list may be null and is then skipped. The lines come before the remarks, under the same
  // remark number.
  auto header = [&](oPdbstream& os) {
    if (lines)
      for (const char* line : *lines)
        os.putremark(kRemarkNumber, line);
    if (remarks)
      for (const std::string& text : *remarks)
        os.putremark(kRemarkNumber, text.c_str());
  };
  if (!writeFile(header, model, number))
    ++mUnwritten;
}

FileBinaryOutput::FileBinaryOutput(const char* pattern, bool zipped)
    : mNamePattern(pattern), mZipped(zipped)
{
}

// Writes the count 1 ahead of the model, because FileBinaryInput reads a count first and then that
// many models.
bool FileBinaryOutput::writeFile(const Model& model, int number)
{
  std::string name;
  if (!FormName(mNamePattern, number, name))
    return false;
  ModelFile file(name);
  std::unique_ptr<oBinstream> os;
  if (!file.path().empty()) {
    if (mZipped) {
      // Kept under its own type for the call to open, whose arguments differ between the two
      // streams; os already owns it by then.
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
    return false;
  }
  *os << 1 << model;
  os->close();
  if (os->fail() || !file.commit()) {
    file.reportWriteFailure();
    return false;
  }
  return true;
}

// The generator and the remarks are ignored, as the binary file holds nothing but the count and
// the model. Both overloads thus write the same file.
void FileBinaryOutput::write(CFragGen*, const std::vector<std::string>*, const Model& model,
                             int number)
{
  if (!writeFile(model, number))
    ++mUnwritten;
}

void FileBinaryOutput::write(const std::vector<char*>*, const std::vector<std::string>*,
                             const Model& model, int number)
{
  if (!writeFile(model, number))
    ++mUnwritten;
}

SocketBinaryOutput::SocketBinaryOutput(const char* host, int port, const char* pattern)
    : mHost(host), mPort(port), mNamePattern(pattern)
{
}

// Opens one connection for each model. The name is formed first, so one that is too long makes no
// connection.
bool SocketBinaryOutput::send(const Model& model, int number)
{
  std::string name;
  if (!FormName(mNamePattern, number, name))
    return false;
  oSockstream os;
  os.rdbuf()->setTimeout(gServerConnectTimeout);
  os.open(mHost.c_str(), mPort);
  // The connect timeout covers only the opening; sending the model runs under the read timeout and
  // a deadline of the same length.
  os.rdbuf()->setTimeout(gServerReadTimeout);
  os.rdbuf()->setDeadline(gServerReadTimeout);
  if (os.fail()) {
    gOut->setLevel(2) << "Server " << mHost << " could not be opened." << std::endl;
    return false;
  }
  os << static_cast<int>(kServiceStoreModel) << name.c_str() << model;
  os.close();
  // No reply is read from the server, so success means only that the stream reported no failure up
  // to its close.
  return !os.fail();
}

// As with binary files, the generator and the remarks are dropped: the server gets the name and
// the model alone.
void SocketBinaryOutput::write(CFragGen*, const std::vector<std::string>*, const Model& model,
                               int number)
{
  if (!send(model, number))
    ++mUnwritten;
}

void SocketBinaryOutput::write(const std::vector<char*>*, const std::vector<std::string>*,
                               const Model& model, int number)
{
  if (!send(model, number))
    ++mUnwritten;
}
