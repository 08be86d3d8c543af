// The RNAML model file of the output modes and the RNAML source of the input modes.
#include "tesseleval/InputObject.h"
#include "tesseleval/OutputObject.h"

#include "tesseldb/SafeSave.h"
#include "tesselgen/CStatusMgr.h"

#include "rnamlcxx/Streams.h"
#include "rnamlmol/RnamlReader.h"
#include "rnamlmol/RnamlWriter.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/zfstream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// Ends the plain file; the text inside it is no part of the document. A model text never
// holds "?>", so the new model and tail written into it stay hidden until the old tail goes.
const char kOpener[] = "<?tessel ";
const char kCloser[] = "?>";
constexpr std::size_t kOpenerSize = sizeof kOpener - 1;
constexpr std::size_t kCloserSize = sizeof kCloser - 1;
// A small pair that carries the ending instruction over a page boundary.
const char kBridge[] = "<?tessel?>";
constexpr std::size_t kBridgeSize = sizeof kBridge - 1;

off_t PageSize()
{
  static const off_t size = [] {
    long s = ::sysconf(_SC_PAGESIZE);
    return static_cast<off_t>(s > 0 ? s : 4096);
  }();
  return size;
}

off_t PageEnd(off_t offset)
{
  return (offset / PageSize() + 1) * PageSize();
}

// Blanks that put [at, at + length) within one page.
std::size_t PadToOnePage(off_t at, std::size_t length)
{
  off_t end = PageEnd(at);
  return at + static_cast<off_t>(length) > end ? static_cast<std::size_t>(end - at) : 0;
}

// The document that RnamlWriter makes for a molecule of the one model.
bool MarshalOneModel(const Model& model, std::string& text)
{
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = ::open_memstream(&buffer, &size);
  if (memory == nullptr)
    return false;
  Molecule molecule;
  molecule.push_back(model.clone());
  {
    RnamlWriter writer(new rnaml::PrintStream(new rnaml::FileOutputStream(memory)));
    writer.write(molecule);
  } // the writer closes the stream, which closes the memory file
  text.assign(buffer != nullptr ? buffer : "", size);
  std::free(buffer);
  return true;
}

// Splits a one-model document into the text before its model, the model and the tail.
bool SplitDocument(const std::string& doc, std::string& head, std::string& model, std::string& tail)
{
  std::size_t structure = doc.find("<structure>");
  std::size_t open = structure == std::string::npos ? structure : doc.find("<model", structure);
  std::size_t close = doc.rfind("</structure>");
  if (open == std::string::npos || close == std::string::npos || close < open)
    return false;
  std::size_t begin = doc.rfind('\n', open) + 1;
  std::size_t end = doc.rfind('\n', close) + 1;
  if (begin > end)
    return false;
  head = doc.substr(0, begin);
  model = doc.substr(begin, end - begin);
  tail = doc.substr(end);
  return true;
}

// A document of this output read line by line: the text before its first model, where the
// first model numbered above keep starts (or the tail when there is none), the models up to
// keep, and the tail. Lines of the kept models go to the sink.
struct DocumentScan {
  std::string head, tail;
  off_t cut = -1;
  int kept = 0;
};

// False when the text is not laid out as this output writes it: one molecule of one structure
// whose models are numbered upwards, then (plain) the instruction that ends the file.
bool ScanDocument(std::istream& in, bool zipped, int keep,
                  const std::function<void(const std::string&)>& sink, DocumentScan& scan)
{
  const std::string mark = "<model id=\"model";
  enum { Head, Models, Tail, After } part = Head;
  std::string line;
  off_t at = 0;
  int molecules = 0, models = 0, ends = 0, last = 0;
  bool keeping = false;
  while (std::getline(in, line)) {
    const off_t start = at;
    const bool newline = !in.eof();
    at += static_cast<off_t>(line.size() + (newline ? 1 : 0));
    const std::string text = line + (newline ? "\n" : "");
    if (part == After)
      return false; // a gzip document ends with its tail
    if (part == Head) {
      if (start == 0 && line.compare(0, 5, "<?xml") != 0)
        return false;
      if (line.find("<molecule ") != std::string::npos)
        ++molecules;
      scan.head += text;
      if (line.find("<structure>") != std::string::npos)
        part = Models;
      continue;
    }
    if (part == Models) {
      std::size_t m = line.find(mark);
      if (m != std::string::npos) {
        int id = std::atoi(line.c_str() + m + mark.size());
        if (id <= last)
          return false;
        last = id;
        ++models;
        keeping = id <= keep && scan.cut < 0;
        if (keeping)
          ++scan.kept;
        else if (scan.cut < 0)
          scan.cut = start;
      } else if (models == 0 || line.find("<structure>") != std::string::npos ||
                 line.find("<molecule") != std::string::npos ||
                 line.find("<?") != std::string::npos) {
        return false;
      } else if (line.find("</structure>") != std::string::npos) {
        if (scan.cut < 0)
          scan.cut = start;
        part = Tail;
      }
      if (line.find("</model>") != std::string::npos)
        ++ends;
      if (part == Models) {
        if (keeping && sink)
          sink(text);
        continue;
      }
    }
    scan.tail += text;
    if (line == "</rnaml>") {
      if (!newline)
        return false;
      part = After;
      if (!zipped) {
        // The next line opens the instruction, and the file ends with its closer.
        if (!std::getline(in, line) || line.compare(0, kOpenerSize, kOpener) != 0)
          return false;
        std::string end = line;
        while (!in.eof() && std::getline(in, line))
          end = line;
        return in.eof() && end.size() >= kCloserSize &&
               end.compare(end.size() - kCloserSize, kCloserSize, kCloser) == 0 && molecules == 1 &&
               ends == models;
      }
    }
  }
  return part == After && in.eof() && molecules == 1 && ends == models;
}

} // namespace

FileRnamlOutput::FileRnamlOutput(const char* path, bool zipped) : mPath(path), mZipped(zipped) {}

FileRnamlOutput::~FileRnamlOutput()
{
  if (mZipped && mSaved < mModels)
    rewriteZipped();
  if (mFd >= 0)
    ::close(mFd);
  if (mSpool != nullptr)
    std::fclose(mSpool);
}

void FileRnamlOutput::write(CFragGen*, const std::vector<std::string>*, const Model& model, int)
{
  add(model);
}

void FileRnamlOutput::write(const std::vector<char*>*, const std::vector<std::string>*,
                            const Model& model, int)
{
  add(model);
}

unsigned int FileRnamlOutput::Finish()
{
  if (mSaved < mModels) {
    if (mZipped) {
      rewriteZipped();
    } else if (rebuild()) {
      mPending.clear();
      mSaved = mModels;
    }
  }
  return mUnwritten + static_cast<unsigned int>(mModels - mSaved);
}

void FileRnamlOutput::report(const char* reason) const
{
  gOut->setLevel(2) << "File " << mPath << ": " << reason << std::endl;
}

void FileRnamlOutput::add(const Model& model)
{
  std::string doc, head, text, tail;
  if (!MarshalOneModel(model, doc) || !SplitDocument(doc, head, text, tail)) {
    report("the model could not be made into RNAML");
    ++mUnwritten;
    return;
  }
  if (text.find(kCloser) != std::string::npos) {
    report("the model's RNAML text cannot be stored");
    ++mUnwritten;
    return;
  }
  ++mModels;
  // The writer named the only model "model1"; here it has the number that follows the last.
  const std::string first = "id=\"model1\"";
  std::size_t id = text.find(first);
  if (id != std::string::npos)
    text.replace(id, first.size(), "id=\"model" + std::to_string(mModels + mMissing) + "\"");
  if (mHead.empty()) {
    mHead = head;
    mTail = tail;
  }

  if (mZipped) {
    if (mSpool == nullptr && mModels == 1)
      mSpool = std::tmpfile();
    spool(text);
    auto now = std::chrono::steady_clock::now();
    if (!mRewritten || now - mLastRewrite >= std::chrono::seconds(gStatusInterval))
      rewriteZipped();
    return;
  }

  mPending += text;
  int pendingModels = mModels - mSaved;
  bool done = (mFd < 0 || mBroken) ? rebuild() : appendInPlace();
  if (done) {
    mPending.clear();
    mSaved += pendingModels;
  }
}

void FileRnamlOutput::spool(const std::string& text)
{
  // Without a spool, or once it failed, the texts wait in memory.
  if (mSpool != nullptr && mPending.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), mSpool) == text.size())
      mSpoolSize += static_cast<long>(text.size());
    else {
      std::fseek(mSpool, mSpoolSize, SEEK_SET);
      mPending = text;
    }
  } else {
    mPending += text;
  }
}

void FileRnamlOutput::Resume(unsigned int count)
{
  const int before = static_cast<int>(count);
  int fd = ::open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT)
    throw CLibException("File ") << mPath.c_str() << ": " << std::strerror(errno) << ".";
  if (fd >= 0) {
    // The models of the earlier run up to the checkpoint stay; those after it come again.
    DocumentScan scan;
    bool ours = false;
    if (mZipped) {
      zfstreambuf buffer;
      std::istream in(buffer.open(mPath.c_str(), std::ios::in, 0));
      mSpool = std::tmpfile();
      ours = ScanDocument(
          in, true, before, [this](const std::string& t) { spool(t); }, scan);
    } else {
      std::ifstream in(mPath, std::ios::binary);
      ours = ScanDocument(in, false, before, nullptr, scan);
    }
    if (!ours) {
      ::close(fd);
      if (mSpool != nullptr)
        std::fclose(mSpool);
      mSpool = nullptr;
      mSpoolSize = 0;
      mPending.clear();
      throw CLibException("File ")
          << mPath.c_str()
          << " is not a model file of this program: it is kept as it is (remove it, or "
          << "restore into another file).";
    }
    if (mZipped) {
      ::close(fd);
      mHead = scan.head;
      mTail = scan.tail;
    } else {
      // The next model rebuilds the file from what the old one holds before the cut.
      mFd = fd;
      mTailAt = scan.cut;
      mBroken = true;
    }
    mModels = mSaved = scan.kept;
  }
  mMissing = before - mModels;
  if (mMissing > 0)
    report((std::to_string(mMissing) + " of the " + std::to_string(before) +
            " models written before are missing")
               .c_str());
}

bool FileRnamlOutput::writeAt(const char* data, std::size_t length, off_t offset)
{
  while (length > 0) {
    ssize_t n = ::pwrite(mFd, data, length, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      report(n < 0 ? std::strerror(errno) : "nothing could be written");
      return false;
    }
    mBytesWritten += static_cast<unsigned long long>(n);
    data += n;
    length -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

bool FileRnamlOutput::rebuild()
{
  TemporaryFile temp(mPath.c_str());
  if (!temp.IsOpen()) {
    report(std::strerror(errno));
    return false;
  }
  int fd = ::open(temp.GetName(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    report(std::strerror(errno));
    return false;
  }
  int old = mFd;
  mFd = fd;
  auto fail = [&] {
    ::close(mFd);
    mFd = old;
    return false;
  };
  // The head and the models already saved: from the old file when there is one.
  off_t at = 0;
  if (old < 0) {
    if (!writeAt(mHead.data(), mHead.size(), 0))
      return fail();
    at = static_cast<off_t>(mHead.size());
  } else {
    std::string block(1 << 16, '\0');
    while (at < mTailAt) {
      std::size_t want =
          static_cast<std::size_t>(std::min<off_t>(mTailAt - at, static_cast<off_t>(block.size())));
      ssize_t n = ::pread(old, &block[0], want, at);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        report(n < 0 ? std::strerror(errno) : "the file was cut short");
        return fail();
      }
      if (!writeAt(block.data(), static_cast<std::size_t>(n), at))
        return fail();
      at += n;
    }
  }
  // The pending models, the tail and its opener within one page, the closer.
  off_t tailAt = at + static_cast<off_t>(mPending.size());
  std::size_t pad = PadToOnePage(tailAt, mTail.size() + kOpenerSize + kCloserSize);
  tailAt += static_cast<off_t>(pad);
  std::string rest = mPending + std::string(pad, ' ') + mTail + kOpener + kCloser;
  if (!writeAt(rest.data(), rest.size(), at))
    return fail();
  if (!temp.Commit()) {
    report(std::strerror(errno));
    return fail();
  }
  if (old >= 0)
    ::close(old);
  mTailAt = tailAt;
  mCloserAt = tailAt + static_cast<off_t>(mTail.size() + kOpenerSize);
  mBroken = false;
  return true;
}

bool FileRnamlOutput::writeHidden(const std::string& data)
{
  std::size_t i = 0;
  while (i < data.size()) {
    off_t end = PageEnd(mCloserAt);
    if (mCloserAt + static_cast<off_t>(kCloserSize) >= end) {
      // The closer fills the page: a new instruction opens the next one, then the old
      // closer becomes text, so that the instruction reaches the new closer.
      if (!writeAt(kBridge, kBridgeSize, end))
        return false;
      char blank[kCloserSize];
      std::size_t k = std::min(kCloserSize, data.size() - i);
      std::memset(blank, ' ', sizeof blank);
      std::memcpy(blank, data.data() + i, k);
      if (!writeAt(blank, sizeof blank, mCloserAt))
        return false;
      i += k;
      mCloserAt = end + static_cast<off_t>(kBridgeSize - kCloserSize);
      // The bridge's opener is hidden text now, which the data replaces; blanks where the
      // data ends first, or the opener would show once the next model's switch is made.
      char over[kBridgeSize - kCloserSize];
      std::size_t n = std::min(sizeof over, data.size() - i);
      std::memset(over, ' ', sizeof over);
      std::memcpy(over, data.data() + i, n);
      if (!writeAt(over, sizeof over, end))
        return false;
      i += n;
      continue;
    }
    // Data up to the page's end, then the closer: one write within the page.
    std::size_t room = static_cast<std::size_t>(end - mCloserAt) - kCloserSize;
    std::size_t k = std::min(room, data.size() - i);
    std::string chunk = data.substr(i, k) + kCloser;
    if (!writeAt(chunk.data(), chunk.size(), mCloserAt))
      return false;
    i += k;
    mCloserAt += static_cast<off_t>(k);
  }
  return true;
}

bool FileRnamlOutput::appendInPlace()
{
  // The new models and the new tail (within one page, so that the next model's switch is one
  // write), then a fresh opener that hides whatever follows.
  off_t tailAt = mCloserAt + static_cast<off_t>(mPending.size());
  std::size_t pad = PadToOnePage(tailAt, mTail.size() + kOpenerSize);
  tailAt += static_cast<off_t>(pad);
  std::string data = mPending + std::string(pad, ' ') + mTail + kOpener;
  if (!writeHidden(data)) {
    mBroken = true;
    return false;
  }
  // The switch: the old tail and opener become blanks between two models.
  std::string blanks(mTail.size() + kOpenerSize, ' ');
  if (!writeAt(blanks.data(), blanks.size(), mTailAt)) {
    mBroken = true;
    return false;
  }
  mTailAt = tailAt;
  return true;
}

bool FileRnamlOutput::rewriteZipped()
{
  mRewritten = true;
  mLastRewrite = std::chrono::steady_clock::now();
  if (mHead.empty())
    return false;
  TemporaryFile temp(mPath.c_str());
  if (!temp.IsOpen()) {
    report(std::strerror(errno));
    return false;
  }
  rnaml::GZIPOutputStream out(new rnaml::FileOutputStream(temp.GetName()));
  bool failed = out.getError();
  auto put = [&](const char* data, std::size_t length) {
    while (!failed && length > 0) {
      int n = static_cast<int>(std::min<std::size_t>(length, 1 << 20));
      if (out.write(data, n) != n)
        failed = true;
      mBytesWritten += static_cast<unsigned long long>(n);
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  };
  put(mHead.data(), mHead.size());
  if (mSpool != nullptr && mSpoolSize > 0) {
    if (std::fflush(mSpool) != 0)
      failed = true;
    std::rewind(mSpool);
    char block[1 << 16];
    long left = mSpoolSize;
    while (!failed && left > 0) {
      std::size_t n = std::fread(block, 1, std::min<long>(left, sizeof block), mSpool);
      if (n == 0)
        failed = true;
      put(block, n);
      left -= static_cast<long>(n);
    }
    std::fseek(mSpool, mSpoolSize, SEEK_SET);
  }
  put(mPending.data(), mPending.size());
  put(mTail.data(), mTail.size());
  if (out.close())
    failed = true;
  if (failed) {
    report(out.getErrorString());
    return false;
  }
  if (!temp.Commit()) {
    report(std::strerror(errno));
    return false;
  }
  mSaved = mModels;
  return true;
}

FileRnamlInput::FileRnamlInput(const char* path) : InputObject(path)
{
  mCurrentName = path;
}

FileRnamlInput::~FileRnamlInput()
{
  delete mMolecule;
  for (std::size_t k = mNextMolecule; k < mMolecules.size(); ++k)
    delete mMolecules[k];
}

Model* FileRnamlInput::read()
{
  if (!mLoaded) {
    mLoaded = true;
    RnamlReader reader(mNamePattern.c_str());
    while (Molecule* molecule = reader.read())
      mMolecules.push_back(molecule);
    reader.close();
  }
  for (;;) {
    if (mMolecule != nullptr && !mMolecule->empty()) {
      Model* model = mMolecule->front();
      mMolecule->pop_front(); // the caller owns it now
      return model;
    }
    delete mMolecule;
    mMolecule = nullptr;
    if (mNextMolecule == mMolecules.size())
      return nullptr;
    mMolecule = mMolecules[mNextMolecule++];
  }
}
