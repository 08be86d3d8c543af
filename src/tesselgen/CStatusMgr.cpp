// The status manager: the signal handler and its flags, checkpoint files and their restore.
#include "tesselgen/CStatusMgr.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CResHolder.h"
#include "tesselgen/ConstraintCounters.h"
#include "tesselgen/ModelFilterStrategy.h"
#include "tesselgen/SearchRecord.h"
#include "tesselgen/TesselVersion.h"

#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/zfstream.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>

CStatusMgr* gCurrentStatusMgr = nullptr;
volatile std::sig_atomic_t gSaveDue = 0;
volatile std::sig_atomic_t gInterrupted = 0;
volatile std::sig_atomic_t gAutosave = 0;
volatile std::sig_atomic_t gRenice = 0;
volatile std::sig_atomic_t gReniced = 0;
volatile std::sig_atomic_t gElapsed = 0;
volatile std::sig_atomic_t gStatusInterval = 1800;
volatile std::sig_atomic_t gReniceTime = 5400;

namespace {

const char* const kSource = "src/CStatusMgr.cpp";
constexpr int kNiceness = 19;
// Room of the program name and version texts of a status file, terminator included.
constexpr std::size_t kHeaderTextSize = 256;

// The filter's part of a status file: a flag (char), then the filter's own record.
void WriteFilterRecord(oBinstream& os, const ModelFilterStrategy* filter)
{
  os << static_cast<char>(filter ? 1 : 0);
  if (filter)
    filter->Write(os);
}

ModelFilterStrategy* ReadFilterRecord(iBinstream& is)
{
  return ReadFlag(is, "status file") ? ModelFilterStrategy::Create(is) : nullptr;
}

void InstallHandler(int signal)
{
  struct sigaction action {};
  action.sa_handler = CStatusMgr::OnSignal;
  sigemptyset(&action.sa_mask);
  // Reads of the shells and of the searches go on after the alarm.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

} // namespace

CStatusMgr::CStatusMgr(CFragGen* root, CResHolder* holder, ModelFilterStrategy** filter,
                       unsigned int* count)
    : mRoot(root), mHolder(holder), mFilterRef(filter), mCountRef(count)
{
  if (mRoot != nullptr)
    Init();
}

CStatusMgr::~CStatusMgr()
{
  if (gCurrentStatusMgr == this)
    gCurrentStatusMgr = nullptr;
}

void CStatusMgr::Init()
{
  mStatusFile = std::string(gCacheDir) + mRoot->GetName() + "-" + std::to_string(getpid()) + ".stz";
  gOut->setLevel(2) << "Autosaving progress in " << mStatusFile << "." << std::endl;
  gCurrentStatusMgr = this;
  gElapsed = 0;
  for (int signal : {SIGINT, SIGTERM, SIGALRM})
    InstallHandler(signal);
  alarm(static_cast<unsigned int>(gStatusInterval));
}

void CStatusMgr::OnSignal(int signal)
{
  int saved = errno;
  switch (signal) {
  case SIGINT:
  case SIGTERM:
    gInterrupted = 1;
    break;
  case SIGALRM:
    gElapsed = gElapsed + gStatusInterval;
    if (gAutosave)
      gSaveDue = 1;
    if (gRenice && !gReniced && gElapsed >= gReniceTime) {
      setpriority(PRIO_PROCESS, 0, kNiceness);
      gReniced = 1;
    }
    // The handler stays installed; the alarm goes on while it has something to do.
    if (gAutosave || (gRenice && !gReniced))
      alarm(static_cast<unsigned int>(gStatusInterval));
    break;
  default:
    break;
  }
  errno = saved;
}

void CStatusMgr::CheckStatus()
{
  if (gSaveDue && gCurrentStatusMgr) {
    gCurrentStatusMgr->SaveStatus();
    gSaveDue = 0;
  }
  if (gInterrupted) {
    gInterrupted = 0;
    throw CInterruptException();
  }
}

void CStatusMgr::SaveStatus()
{
  std::string temp = mStatusFile + "~";
  ozfBinstream os;
  os.open(temp.c_str(), 1, binmode::out);
  if (os.fail())
    throw CFatalIntLibException("SaveStatus: open failed on ", kSource, __LINE__)
        << temp.c_str() << " errno " << errno << ".";
  try {
    os << kTesselName << kTesselVersion << kDatabaseMinor << gDatabasePatch
       << static_cast<int>(*mCountRef);
    mHolder->Write(os);
    mRoot->Write(os);
    WriteFilterRecord(os, *mFilterRef);
    ConstraintCounters counters;
    GetConstraintCounters(counters);
    for (unsigned int c : counters)
      os << static_cast<int>(c);
  } catch (...) {
    os.close();
    std::remove(temp.c_str());
    throw;
  }
  os.close();
  if (os.fail()) {
    int error = errno;
    std::remove(temp.c_str());
    throw CFatalIntLibException("SaveStatus: write failed on ", kSource, __LINE__)
        << temp.c_str() << " errno " << error << ".";
  }
  if (std::rename(temp.c_str(), mStatusFile.c_str()) != 0)
    gOut->setLevel(2) << kTesselName << "-" << kTesselVersion << ":SaveStatus: rename failed on "
                      << temp << "." << std::flush;
}

void CStatusMgr::RemoveStatusFile()
{
  if (!mStatusFile.empty())
    std::remove(mStatusFile.c_str());
}

void CStatusMgr::Restore(const char* file)
{
  izfBinstream is;
  is.open(file, binmode::in);
  if (is.fail())
    throw CLibException("Invalid restore file name: ") << file << ".";
  const char* what = "status file";
  char program[kHeaderTextSize];
  char version[kHeaderTextSize];
  is.readText(program, sizeof program);
  is.readText(version, sizeof version);
  CheckRecord(is, what);
  int minor = ReadInt(is, what);
  int patch = ReadInt(is, what);
  unsigned int count = static_cast<unsigned int>(ReadInt(is, what));

  gOut->setLevel(2) << std::endl
                    << "Restore file " << file << " created with:" << std::endl
                    << program << " version " << version << " using database " << kDatabaseMajor
                    << "." << minor << "." << patch << "." << std::endl
                    << count << " files were generated before." << std::endl
                    << std::endl;

  // Everything is read before anything is kept: a damaged file leaves no residue, no tree and
  // no counter behind.
  std::size_t before = mHolder->size();
  CFragGen* root = nullptr;
  ModelFilterStrategy* filter = nullptr;
  ConstraintCounters counters;
  try {
    mHolder->Read(is);
    root = ReadFragGen(is, *mHolder);
    filter = ReadFilterRecord(is);
    for (unsigned int& c : counters)
      c = static_cast<unsigned int>(ReadInt(is, what));
  } catch (...) {
    delete filter;
    DeleteFGTree(root);
    if (mHolder->size() > before)
      mHolder->erase(std::next(mHolder->begin(), static_cast<long>(before)), mHolder->end());
    throw;
  }
  is.close();
  mRoot = root;
  *mFilterRef = filter;
  mRestoredCount = count;
  SetConstraintCounters(counters);
  Init();
}
