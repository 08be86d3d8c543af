// The PDB, binary and server model sources.
#include "tesseleval/InputObject.h"

#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/FragServ.h"
#include "tesselgen/NamePattern.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/Model.h"
#include "molbase/sockstream.h"

#include <memory>

// Turns a name pattern into a series of sources and hands out their models one at a time. Each
// read() has FormCurrentName make the name for the counter when it needs a new source. The file
// inputs keep their stream open between calls and raise the counter once a file is used up, while
// the server input connects anew and raises it after each model. The first source that cannot be
// opened or named, or a server reply without a model, ends the series.
InputObject::InputObject(const char* pattern) : mNamePattern(pattern)
{
  int conversions = 0;
  IsNamePattern(mNamePattern, &conversions);
  mNumbered = conversions > 0;
}

bool InputObject::FormCurrentName()
{
  // Without a conversion every number gives the same name, so going on at 2 would read the one
  // source again without end.
  if (!mNumbered && mCounter > 1)
    return false;
  if (FormatName(mNamePattern, mCounter, mCurrentName))
    return true;
  gOut->setLevel(2) << "The name of input " << mCounter << " from the pattern " << mNamePattern
                    << " is longer than " << (kNameSize - 1) << " characters." << std::endl;
  return false;
}

FilePdbInput::FilePdbInput(const char* pattern) : InputObject(pattern) {}

Model* FilePdbInput::read()
{
  for (;;) {
    // A stream still open belongs to a file that an earlier call left part way, and reading
    // resumes there.
    if (!mStream.rdbuf()->is_open()) {
      if (!FormCurrentName())
        return nullptr;
      mStream.open(mCurrentName.c_str(), binmode::in);
      if (mStream.fail()) {
        mStream.close();
        return nullptr;
      }
    }
    while (!mStream.eof() && !mStream.fail() && !mStream.IsEND()) {
      std::unique_ptr<Model> model(new Model);
      mStream >> *model;
      if (!model->empty())
        return model.release();
    }
    mStream.close();
    // With files 1 and 2 present and 3 missing, the loop passes from one to the next and ends when
    // opening 3 fails.
    ++mCounter;
  }
}

FileBinaryInput::FileBinaryInput(const char* pattern) : InputObject(pattern) {}

Model* FileBinaryInput::read()
{
  for (;;) {
    if (!mStream.rdbuf()->is_open()) {
      if (!FormCurrentName())
        return nullptr;
      mStream.open(mCurrentName.c_str(), binmode::in);
      if (mStream.fail()) {
        mStream.close();
        return nullptr;
      }
      int count = 0;
      mStream >> count;
      // An unreadable or negative count becomes 0, so the file gives no model and the next number
      // is tried.
      mRemaining = mStream.fail() || count < 0 ? 0 : count;
    }
    while (mRemaining > 0 && !mStream.eof() && !mStream.fail()) {
      std::unique_ptr<Model> model(new Model);
      mStream >> *model;
      // Empty models count too: of three with the second empty, the first and third are handed
      // out.
      --mRemaining;
      if (mStream.fail())
        break; // a damaged model ends the file
      if (!model->empty())
        return model.release();
    }
    mStream.close();
    mRemaining = 0;
    ++mCounter;
  }
}

SocketBinaryInput::SocketBinaryInput(const char* host, int port, const char* pattern)
    : InputObject(pattern), mHost(host), mPort(port)
{
}

int SocketBinaryInput::sModelLimit = 1000000;

Model* SocketBinaryInput::read()
{
  if (!FormCurrentName())
    return nullptr;
  Sockstream s;
  s.rdbuf()->setTimeout(gServerConnectTimeout);
  // Tested before connecting: with the limit at 1000000, that model is still fetched and number
  // 1000001 is not asked for.
  if (mCounter > sModelLimit) {
    gOut->setLevel(2) << "Model server " << mHost << " offers more than " << sModelLimit
                      << " models; the input ends there." << std::endl;
    return nullptr;
  }
  s.open(mHost.c_str(), mPort);
  s.rdbuf()->setTimeout(gServerReadTimeout);
  // A server that trickles its reply, each byte within the read timeout, still has to send it
  // whole within it.
  s.rdbuf()->setDeadline(gServerReadTimeout);
  s << static_cast<int>(kServiceFetchModel) << mCurrentName.c_str();
  int status = 0;
  s >> status;
  if (s.fail())
    throw CSocketException("Truncated reply from ") << mHost.c_str() << ": no status.";
  std::unique_ptr<Model> model;
  if (status == kFetchModelFound) {
    model.reset(new Model);
    s >> *model;
    if (s.fail())
      throw CSocketException("Truncated model ")
          << mCurrentName.c_str() << " from " << mHost.c_str() << ".";
  }
  s.close();
  if (!model)
    return nullptr;
  // Raised only after a whole model has arrived. For a name without a conversion this makes the
  // next read end the input.
  ++mCounter;
  return model.release();
}
