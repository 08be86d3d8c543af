// The evaluator's life cycle and its simple statements: note, notes, remark, version, quit,
// source, reset, reset_db, display_fg, new_tag and add_pdb.
#include "tesseleval/CEvalVisitor.h"

#include "tesseldb/CEvalGlobals.h"
#include "tesselgen/TesselVersion.h"
#include "tesselscript/CRepl.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

void ThrowNotAvailable(const char* what)
{
  throw CEvalException(what) << " is not available in this version of tessel.";
}

std::string ResidueName(char chain, int number)
{
  return chain + std::to_string(number);
}

CEvalVisitor::CEvalVisitor()
    : mDatabase(new CDatabase), mCache(new CSetCache), mFGTable(new CFragGenTable)
{
  if (gLocalDatabase) {
    mDatabase->Load();
    mCache->LoadCache();
  }
}

CEvalVisitor::~CEvalVisitor()
{
  // Generators and constraints first: they share the labels of the databases.
  mSproutStatements.clear();
  mSproutExpressions.clear();
  mFGTable.reset();
  DeletePendingConstraints();
  DeleteModes();
  DeleteStrategies();
  mCache.reset();
  mDatabase.reset();
  mRetiredDatabases.clear();
}

void CEvalVisitor::DeletePendingConstraints()
{
  for (CConstraint* c : mPendingCsts)
    delete c;
  mPendingCsts.clear();
}

void CEvalVisitor::ResetEvaluator()
{
  mResHolder.clear();
  mFGTable.reset(new CFragGenTable);
  DeletePendingConstraints();
  // A filter or sorter that no statement took would only be replaced by the next one.
  DeleteStrategies();
  mRemarks.clear();
  mSproutStatements.clear();
  mSproutExpressions.clear();
  // No generator is left to share their labels.
  mRetiredDatabases.clear();
  mFGResult = nullptr;
  mBacktrack = nullptr;
}

void CEvalVisitor::ResetDatabase()
{
  if (std::remove(gDatabaseFile) != 0 && errno != ENOENT)
    gOut->setLevel(2) << "tessel"
                      << ": cannot remove " << gDatabaseFile << ": " << std::strerror(errno)
                      << std::endl;
  mRetiredDatabases.push_back(std::move(mDatabase));
  mDatabase.reset(new CDatabase);
  mCache->Remove();
}

void CEvalVisitor::AddRemark(const char* text)
{
  mRemarks.emplace_back(text);
}

void CEvalVisitor::visit(TslNoteStat& node)
{
  mDatabase->AddNote(node.text.c_str());
}

void CEvalVisitor::visit(TslNotesStat&)
{
  mDatabase->Display();
}

void CEvalVisitor::visit(TslRemarkStat& node)
{
  AddRemark(node.text.c_str());
}

void CEvalVisitor::visit(TslVersion&)
{
  gOut->setLevel(2) << kTesselName << " " << kTesselVersion << " (" << kTesselDate << ")"
                    << std::endl;
}

void CEvalVisitor::visit(TslQuitStat&)
{
  throw CQuitException();
}

void CEvalVisitor::visit(TslSourceStat& node)
{
  if (mSourceDepth >= kMaxSourceDepth)
    throw CEvalException("File ") << node.fileName << " not read: more than " << kMaxSourceDepth
                                  << " nested source statements.";
  FILE* file = std::fopen(node.fileName.c_str(), "r");
  if (file == nullptr)
    throw CEvalException("File ") << node.fileName << " not found.";
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(mSourceDepth);
  CRepl shell(file);
  shell.run(*this);
  // The nested shell printed the error; the outer script stops on it as on one of its own.
  if (shell.failed())
    throw CSourceFailedException();
}

void CEvalVisitor::visit(TslResetStat&)
{
  ResetEvaluator();
}

void CEvalVisitor::visit(TslResetDBStat&)
{
  ResetDatabase();
}

void CEvalVisitor::visit(TslDisplayFGStat& node)
{
  node.generator->accept(*this);
  mFGResult->Display(std::cout, 0);
  std::cout.flush();
}

void CEvalVisitor::visit(TslNewTagStat&) {}

void CEvalVisitor::visit(TslAddPdbStat& node)
{
  // In server mode the local database is not loaded: saving would replace its file by the
  // labels of this statement alone.
  if (!gLocalDatabase)
    throw CEvalException("add_pdb needs the local database; the server database is in use.");
  if (!node.items || node.items->empty())
    return;
  // Labels added to the database, saved or not, invalidate the cached sets, and a saved file
  // numbers its labels anew, so the cache file no longer matches it: the cache starts again,
  // under the name of the database's new patch.
  struct CacheRemoval {
    CSetCache& cache;
    ~CacheRemoval()
    {
      cache.Remove();
      try {
        cache.NameAfterPatch();
      } catch (CException&) {
        return;
      }
      cache.Remove();
    }
  } removal{*mCache};
  for (TslOwn<TslAddPdbStat::_FileStruc>& item : *node.items)
    if (item)
      item->accept(*this);
}

void CEvalVisitor::visit(TslAddPdbStat::_FileStruc& node)
{
  static const std::vector<std::string> kNone;
  AddPdbFilesAndSave(*mDatabase, node.files ? *node.files : kNone, node.tfoCutoff,
                     node.confoCutoff);
}
