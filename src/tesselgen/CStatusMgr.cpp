// The status manager: the signal handler and its flags, checkpoint files and their restore.
#include "tesselgen/CStatusMgr.h"

#include "tesseldb/CDatabase.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CLabel.h"
#include "tesselgen/CCacheFG.h"
#include "tesselgen/CConfoFG.h"
#include "tesselgen/CFragGen.h"
#include "tesselgen/CResHolder.h"
#include "tesselgen/ConstraintCounters.h"
#include "tesselgen/ModelFilterStrategy.h"
#include "tesselgen/SearchRecord.h"
#include "tesselgen/TesselVersion.h"

#include "molbase/AbstractResidue.h"
#include "molbase/Binstream.h"
#include "molbase/CException.h"
#include "molbase/CTransfo.h"
#include "molbase/Messagestream.h"
#include "molbase/zfstream.h"

#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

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
// The section after the counters: the placement and the local and placed atoms of every holder
// residue and of every conformation of the tree's conformation generators, bit for bit. A
// restored search then goes on from exactly the coordinates that the interrupted one had,
// whose placements carry the rounding of every move made since their last reset; placing the
// residues again from their choices, or from conformations read back with their frames made
// again, would round differently and shift the later models. Files without it (older ones)
// are restored by placing again.
const char* const kPlacementsTag = "exact placements";
// The section after it: every residue of every model cached by the tree's cache generators,
// in the same form. A cache read back from its record has its hydrogens made again and its
// frames computed again, so a finished cache would replay models that differ in their last
// digits. Files without it are restored from the records alone.
const char* const kCachesTag = "exact caches";
constexpr std::size_t kTagSize = 32;
constexpr int kTransfoFloats = 12;

// The residue's atoms, as local coordinates: those its index names (a local atom left behind
// by an earlier change of the atoms is no atom of the residue).
std::vector<const CAtom*> LocalAtoms(const AbstractResidue& r)
{
  std::vector<const CAtom*> atoms;
  for (unsigned i = 0; i < r.size(); ++i) {
    const CAtom& local = r.ref(i);
    if (local.GetType() != nullptr && r.ref(local.GetType()) == &local)
      atoms.push_back(&local);
  }
  return atoms;
}

// The residues whose coordinates the search goes on from: the holder's, then those of the
// conformations that the tree's conformation generators copy into them (a conformation read
// back from its record gets its frame computed again).
std::vector<AbstractResidue*> SearchResidues(CResHolder& holder, CFragGen* root)
{
  std::vector<AbstractResidue*> all;
  for (AbstractResidue& r : holder)
    all.push_back(&r);
  if (root != nullptr)
    for (CFragGen* g : root->GetAllFGs())
      if (const auto* confo = dynamic_cast<const CConfoFG*>(g))
        for (CLabel* label : confo->GetLabels())
          all.push_back(&static_cast<CResL*>(label)->GetResidue());
  return all;
}

// The residues of the models cached by the tree's cache generators, model after model.
std::vector<AbstractResidue*> CachedResidues(CFragGen* root)
{
  std::vector<AbstractResidue*> all;
  if (root != nullptr)
    for (CFragGen* g : root->GetAllFGs())
      if (auto* cache = dynamic_cast<CCacheFG*>(g)) {
        ModelCache& models = cache->GetCachedModels();
        for (std::size_t k = 0; k < models.size(); ++k)
          for (AbstractResidue& r : models[k])
            all.push_back(&r);
      }
  return all;
}

void WritePlacements(oBinstream& os, const char* tag, const std::vector<AbstractResidue*>& residues)
{
  os << tag << static_cast<int>(residues.size());
  for (const AbstractResidue* residue : residues) {
    const AbstractResidue& r = *residue;
    const float* m = static_cast<const CTransfo&>(r).data();
    for (int k = 0; k < kTransfoFloats; ++k)
      os << m[k];
    const std::vector<const CAtom*> atoms = LocalAtoms(r);
    os << static_cast<int>(atoms.size());
    // The placed coordinates too: a residue copied from a label keeps the label's placed atoms
    // until it is moved, which placing its local atoms again would round differently.
    for (const CAtom* a : atoms) {
      const CAtom* placed = r.res(a->GetType());
      os << a->GetType() << a->x << a->y << a->z << placed->x << placed->y << placed->z;
    }
  }
}

struct ExactPlacement {
  float transfo[kTransfoFloats];
  std::vector<t_Atom*> types;
  std::vector<float> coordinates;
};

// Reads the section of that tag; empty when the file ends before it. A section for other
// residues (another number of them) is read over and gives nothing either: those residues are
// then placed again.
std::vector<ExactPlacement> ReadPlacements(iBinstream& is, const char* expected,
                                           std::size_t residues, const char* file)
{
  std::vector<ExactPlacement> placements;
  if (is.peek() == std::char_traits<char>::eof()) {
    is.clear();
    return placements;
  }
  const char* what = "status file";
  char tag[kTagSize];
  is.readText(tag, sizeof tag);
  CheckRecord(is, what);
  if (std::string(tag) != expected)
    throw CLibException("Restore file ") << file << " is damaged: unknown section " << tag << ".";
  const int n = ReadCount(is, what);
  for (int k = 0; k < n; ++k) {
    ExactPlacement p;
    for (float& f : p.transfo)
      f = ReadFloat(is, what);
    const int atoms = ReadCount(is, what);
    for (int i = 0; i < atoms; ++i) {
      t_Atom* type = nullptr;
      is >> type;
      CheckRecord(is, what);
      if (type == nullptr)
        throw CLibException("Restore file ") << file << " is damaged: an atom has no type.";
      p.types.push_back(type);
      for (int c = 0; c < 6; ++c)
        p.coordinates.push_back(ReadFloat(is, what));
    }
    placements.push_back(std::move(p));
  }
  if (placements.size() != residues)
    placements.clear();
  return placements;
}

// Every residue gets back the atoms it had, in their order, and its placement.
void ApplyPlacements(const std::vector<AbstractResidue*>& residues,
                     const std::vector<ExactPlacement>& placements)
{
  auto p = placements.begin();
  for (AbstractResidue* residue : residues) {
    AbstractResidue& r = *residue;
    std::vector<t_Atom*> present;
    for (const CAtom* a : LocalAtoms(r))
      present.push_back(a->GetType());
    for (t_Atom* type : present)
      r.erase(type);
    const float* c = p->coordinates.data();
    for (std::size_t i = 0; i < p->types.size(); ++i)
      r.insert_local(CAtom(c[6 * i], c[6 * i + 1], c[6 * i + 2], p->types[i]));
    const float* m = p->transfo;
    r = CTransfo(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
    for (std::size_t i = 0; i < p->types.size(); ++i) {
      CAtom* placed = r.res(p->types[i]);
      if (placed != nullptr && placed != r.ref(p->types[i])) {
        placed->x = c[6 * i + 3];
        placed->y = c[6 * i + 4];
        placed->z = c[6 * i + 5];
      }
    }
    ++p;
  }
}

// The whole compressed file read through once: gzip's own check of its data catches damage that
// the records themselves would take as valid values.
void CheckCompressedData(const char* file)
{
  gzFile in = gzopen(file, "rb");
  if (in == nullptr)
    return;
  char buffer[1 << 14];
  int got;
  while ((got = gzread(in, buffer, sizeof buffer)) > 0) {
  }
  int error = Z_OK;
  if (got < 0)
    gzerror(in, &error);
  gzclose(in);
  if (got < 0)
    throw CLibException("Restore file ")
        << file << " is damaged: its compressed data do not check.";
}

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
  // A search that writes no checkpoints (autosave off, as after a probabilistic search) does
  // not announce one.
  if (gAutosave)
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
    WritePlacements(os, kPlacementsTag, SearchResidues(*mHolder, mRoot));
    WritePlacements(os, kCachesTag, CachedResidues(mRoot));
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
  CheckCompressedData(file);
  const char* what = "status file";
  char program[kHeaderTextSize];
  char version[kHeaderTextSize];
  is.readText(program, sizeof program);
  is.readText(version, sizeof version);
  CheckRecord(is, what);
  int minor = ReadInt(is, what);
  int patch = ReadInt(is, what);
  int stored = ReadInt(is, what);
  // A file of another program or version may lay its records out otherwise, and one made with
  // another database resumes a search over other fragments than the script's.
  if (std::string(program) != kTesselName || std::string(version) != kTesselVersion)
    throw CLibException("Restore file ")
        << file << " was written by " << program << " " << version << ", not by " << kTesselName
        << " " << kTesselVersion << ".";
  if (minor != kDatabaseMinor || patch != gDatabasePatch)
    throw CLibException("Restore file ")
        << file << " was made with database " << kDatabaseMajor << "." << minor << "." << patch
        << "; the database in use is " << kDatabaseMajor << "." << kDatabaseMinor << "."
        << gDatabasePatch << ".";
  if (stored < 0)
    throw CLibException("Restore file ")
        << file << " is damaged: its model count " << stored << " is negative.";
  unsigned int count = static_cast<unsigned int>(stored);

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
  std::vector<ExactPlacement> placements;
  std::vector<ExactPlacement> cached;
  try {
    mHolder->Read(is);
    root = ReadFragGen(is, *mHolder);
    filter = ReadFilterRecord(is);
    for (unsigned int& c : counters)
      c = static_cast<unsigned int>(ReadInt(is, what));
    placements = ReadPlacements(is, kPlacementsTag, SearchResidues(*mHolder, root).size(), file);
    cached = ReadPlacements(is, kCachesTag, CachedResidues(root).size(), file);
    if (is.peek() != std::char_traits<char>::eof())
      throw CLibException("Restore file ") << file << " is damaged: it goes on after its records.";
    if (static_cast<double>(count) > root->GetStructureBound())
      throw CLibException("Restore file ")
          << file << " is damaged: its model count " << count << " is more than the "
          << static_cast<long>(root->GetStructureBound()) << " structures that its tree makes.";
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
  mExact = !placements.empty();
  if (mExact)
    ApplyPlacements(SearchResidues(*mHolder, mRoot), placements);
  if (!cached.empty())
    ApplyPlacements(CachedResidues(mRoot), cached);
  SetConstraintCounters(counters);
  Init();
}
