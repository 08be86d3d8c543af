// The set cache: the label set of every query, computed once, extended on demand, kept on disk.
#ifndef TESSEL_CSETCACHE_H
#define TESSEL_CSETCACHE_H

#include "tesseldb/CQuery.h"
#include "tesseldb/LabelSet.h"

#include <map>
#include <ostream>

class CDatabase;
class iBinstream;
class oBinstream;

// Room of the cache file name, terminator included.
constexpr int kCacheNameSize = 4096;

// Maps each query to its set; the sets share the database's labels (in server mode, the labels
// of the server's replies). The file "<gCacheDir>cache-3.12.<gDatabasePatch>.gz" keeps the
// sets by the database's label index numbers. In server mode (gLocalDatabase clear) the
// sets come from the server, no file is read or written, and a failing server makes the
// cache fall back to the local database for the rest of the run.
class CSetCache {
public:
  CSetCache();
  CSetCache(const CSetCache& other);
  virtual ~CSetCache();
  virtual CSetCache& operator=(const CSetCache& other);
  // The same queries with the same labels in the same order; names, dates and sorted counts
  // are not compared.
  virtual bool operator==(const CSetCache& other) const;

  virtual const char* GetName() const;
  // At most kCacheNameSize - 1 characters are kept.
  virtual void SetName(const char* name);
  virtual const char* GetCreationDate() const;
  virtual const char* GetModificationDate() const;
  virtual void Touch();
  virtual bool IsModified() const;

  // Back to the local database for good: empties the cache, loads the database and the cache
  // file. Nothing when the local database is already in use.
  virtual void RevertToLocal(CDatabase& db);
  // Reads the cache file named after the current database patch; a missing file is no error.
  // A file whose labels are not those of the loaded database is discarded with a warning
  // (the sets are then computed anew and the next save replaces it); a truncated or corrupt
  // file, or one of another version, throws. CFatalLibException in server mode.
  virtual void LoadCache();
  virtual void LoadCache(const char* file);
  // Writes the cache when a set changed, through a temporary file renamed over the old one,
  // with SIGINT ignored meanwhile. Nothing in server mode.
  virtual void SaveCache();
  // Empties the cache and deletes its file: 0, or -1 when no file was deleted.
  virtual int Remove();

  // The set of q, computed on first use, its sorted part extended to ceil(n * ratio) labels
  // when sort asks for it (n 0: the whole set). The reference stays valid while the cache
  // lives and is not emptied.
  virtual CResLSet& GetResSet(CDatabase& db, const CResQ& q, bool sort, unsigned int n,
                              float ratio);
  virtual CTfoLSet& GetTfoSet(CDatabase& db, const CTfoQ& q, bool sort, unsigned int n,
                              float ratio);
  // Requests 4 and 5 to the server: a new set that the caller owns. Connection, timeout and
  // reply errors throw CException; a failure status throws CIntLibException "service failed".
  virtual CResLSet* GetResSetFromServer(CDatabase& db, const CResQ& q, bool sort, unsigned int n,
                                        float ratio);
  virtual CTfoLSet* GetTfoSetFromServer(CDatabase& db, const CTfoQ& q, bool sort, unsigned int n,
                                        float ratio);

  // Names the cache file after the current database patch (after a save changed it).
  void NameAfterPatch();

  std::size_t GetResCount() const { return resSets.size(); }
  std::size_t GetTfoCount() const { return tfoSets.size(); }

private:
  friend iBinstream& operator>>(iBinstream& is, CSetCache& cache);
  friend oBinstream& operator<<(oBinstream& os, CSetCache& cache);
  friend std::ostream& operator<<(std::ostream& os, const CSetCache& cache);
  friend struct CacheFileReader;

  struct ResLess {
    bool operator()(const CResQ& a, const CResQ& b) const;
  };
  struct TfoLess {
    bool operator()(const CTfoQ& a, const CTfoQ& b) const;
  };

  void ReadFrom(iBinstream& is, const char* source);
  template <class Query, class Set, class Map>
  Set& GetSet(Map& sets, LabelSet& all, CDatabase& db, const Query& q, bool sort, unsigned int n,
              float ratio,
              Set* (CSetCache::*fromServer)(CDatabase&, const Query&, bool, unsigned int, float));

  std::map<CResQ, CResLSet, ResLess> resSets;
  std::map<CTfoQ, CTfoLSet, TfoLess> tfoSets;
  bool modified;
  // The file could not be read when loaded: it is never replaced.
  bool unreadable = false;
  char name[kCacheNameSize];
  char creationDate[16];
  char modificationDate[16];
};

// The cache file's reader and writer (the writer Touches the cache). Both throw
// CFatalLibException in server mode.
iBinstream& operator>>(iBinstream& is, CSetCache& cache);
oBinstream& operator<<(oBinstream& os, CSetCache& cache);
std::ostream& operator<<(std::ostream& os, const CSetCache& cache);

#endif
