// The set cache over a local database: computing, saving, reloading and extending sets, and
// cache files that are damaged or made from another database.
#include "DatabaseFixture.h"
#include "MessageCapture.h"
#include "tesseldb/CSetCache.h"

#include "molbase/CException.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>

namespace {
// Returns the values in the set's own order, sorted part first. The labels are pointers that
// belong to one run, so the numbers are what can be compared between runs.
std::vector<float> Translations(const LabelSet& set)
{
  std::vector<float> v;
  for (const CLabel* label : set)
    v.push_back(TranslationOf(label));
  return v;
}

// Builds a fresh but equal query at each call; the cache has to find its set by the query's value,
// not by the object's address.
CTfoQ AnyPair()
{
  CTfoQ q;
  q.AddDirection(p_DIR_ANY);
  return q;
}

// Does nothing when called; its address is what matters, as a handler the signal test can
// recognise.
void IgnoreSignal(int) {}

class SetCacheTest : public DatabaseTest {
protected:
  // One run of tessel: a database loaded from its file, then its cache.
  struct Run {
    CDatabase db;
    CSetCache cache;
    // The database has to come first: the cache file holds label indexes, which are checked
    // against the labels loaded at that moment. Declaring db before cache also keeps it alive
    // until the cache is destroyed.
    Run()
    {
      db.Load();
      cache.LoadCache();
    }
  };
  // The name carries the version, the same three numbers that the file's header holds after its
  // dates.
  std::string CacheFile() const { return dir + "/cache-3.12.5.gz"; }
};
} // namespace

TEST_F(SetCacheTest, ComputedOnceKeptBetweenRunsExtendedOnDemand)
{
  WriteTfoDatabase(8);
  // Outlives the first run, whose set and labels are gone when the second one is compared with it.
  std::vector<float> firstThree;
  {
    MessageCapture messages(3);
    Run run;
    // Asks for sorting with three labels wanted. The whole selection of 8 comes back all the same;
    // only its first three places are sorted.
    CTfoLSet& set = run.cache.GetTfoSet(run.db, AnyPair(), true, 3, 1.0f);
    EXPECT_EQ(set.size(), 8u);
    EXPECT_EQ(set.GetSortedCount(), 3u);
    EXPECT_TRUE(run.cache.IsModified());
    run.cache.SaveCache();
    EXPECT_FALSE(run.cache.IsModified());
    firstThree = Translations(set);
    // Places beyond the sorted count are left out of the comparison, since extending the set may
    // reorder them.
    firstThree.resize(3);
    EXPECT_STREQ(run.cache.GetName(), CacheFile().c_str());
    // The exact text fixes the order of the steps. With labels one unit apart, the 28 pair
    // distances add up to 84, hence the mean of 3; 8 labels less 3 sorted leave 5; "0+1" counts no
    // residue set and one transfo set.
    EXPECT_EQ(messages.Text(), "Loading database " + dbFile +
                                   ".\nLoading 8 transfos.\nLoading 0 confos.\n"
                                   "Sorting [8], please wait...\n"
                                   "After filtering of redundency: [8]\n"
                                   "Computing the distance matrix\n"
                                   "Computing the scale factor\n"
                                   "mean_dist = 3\n"
                                   "Computing contribution\n"
                                   "Building the list...(5 left)\n"
                                   "Saving cache " +
                                   CacheFile() +
                                   ".\n"
                                   "Dumping set cache with size= 0+1\n");
  }
  // Stops the test here if nothing was written, because the second half reads this file.
  ASSERT_FALSE(ReadGzip(CacheFile()).empty());
  {
    // The next run reads the set back and answers without sorting.
    MessageCapture messages(3);
    Run run;
    EXPECT_EQ(messages.Text(), "Loading database " + dbFile +
                                   ".\nLoading 8 transfos.\nLoading 0 confos.\nLoading cache " +
                                   CacheFile() + ".\nLoading set cache with size= 0+1\n");
    // Drops the loading messages, so that an empty text below proves that the request itself did
    // no work.
    messages.Reset();
    CTfoLSet& set = run.cache.GetTfoSet(run.db, AnyPair(), true, 3, 1.0f);
    EXPECT_EQ(messages.Text(), "");
    EXPECT_FALSE(run.cache.IsModified());
    EXPECT_EQ(set.GetSortedCount(), 3u);
    std::vector<float> got = Translations(set);
    got.resize(3);
    EXPECT_EQ(got, firstThree);
    // The translation doubles as the label's index in the database. Comparing pointers shows that
    // the reloaded set refers to this run's own labels, not to copies.
    EXPECT_EQ(set[0], run.db.transfos[static_cast<std::size_t>(firstThree[0])]);

    // Fewer labels: unchanged. More: the sorted part grows in place, without filtering.
    run.cache.GetTfoSet(run.db, AnyPair(), true, 2, 1.0f);
    EXPECT_EQ(messages.Text(), "");
    CTfoLSet& more = run.cache.GetTfoSet(run.db, AnyPair(), true, 5, 1.0f);
    // The extension works on the stored set, so the earlier reference stays valid and is used
    // again below to see the later growth.
    EXPECT_EQ(&more, &set);
    EXPECT_EQ(more.GetSortedCount(), 5u);
    got = Translations(more);
    got.resize(3);
    EXPECT_EQ(got, firstThree);
    EXPECT_EQ(messages.Text().find("After filtering"), std::string::npos);
    // Three dashes stand for the labels already sorted and two dots for the new ones; 8 less 5
    // leaves 3.
    EXPECT_NE(messages.Text().find("Building the list---..(3 left)\n"), std::string::npos)
        << messages.Text();
    EXPECT_TRUE(run.cache.IsModified());

    // n 0 with a ratio: ceil(8 * 0.8) = 7 sorted; a set sorted as far as it goes stays.
    run.cache.GetTfoSet(run.db, AnyPair(), true, 0, 0.8f);
    EXPECT_EQ(set.GetSortedCount(), 7u);
    run.cache.GetTfoSet(run.db, AnyPair(), true, 0, 1.0f);
    EXPECT_EQ(set.GetSortedCount(), 8u);
    messages.Reset();
    // Asking for more labels than the set holds is no error: all 8 are sorted already, so nothing
    // is computed or printed.
    run.cache.GetTfoSet(run.db, AnyPair(), true, 100, 1.0f);
    EXPECT_EQ(messages.Text(), "");
    // Without sorting nothing is extended.
    CTfoQ other;
    other.AddDirection(p_DIR_ANY);
    other.AddRefType(r_A);
    // The added reference type makes this a new key, computed from scratch; with the sort flag
    // false, the 4 wanted labels are ignored.
    EXPECT_EQ(run.cache.GetTfoSet(run.db, other, false, 4, 1.0f).GetSortedCount(), 0u);
  }
}

TEST_F(SetCacheTest, EmptySelectionIsComputedAgainEachTime)
{
  WriteTfoDatabase(3);
  MessageCapture quiet(0);
  Run run;
  CTfoQ none;
  // A direction that no label of this database carries, so the query is valid but selects nothing.
  none.AddDirection(p_DIR_5p);
  run.cache.GetTfoSet(run.db, AnyPair(), true, 1, 1.0f);
  ASSERT_TRUE(run.cache.IsModified());
  CTfoLSet& empty = run.cache.GetTfoSet(run.db, none, true, 1, 1.0f);
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(run.cache.IsModified());
  // The empty selection has an entry of its own beside the one for AnyPair.
  EXPECT_EQ(run.cache.GetTfoCount(), 2u);
}

TEST_F(SetCacheTest, CacheOfAnotherDatabaseIsDiscardedAndRebuilt)
{
  WriteTfoDatabase(8);
  {
    MessageCapture quiet(0);
    Run run;
    run.cache.GetTfoSet(run.db, AnyPair(), true, 8, 1.0f);
    run.cache.SaveCache();
  }
  std::string stale = ReadGzip(CacheFile());
  // The database is replaced by a smaller one of the same version: its numbers stop at 3.
  WriteTfoDatabase(4);
  // The capture has to exist before the run, since the warning comes from the Run constructor.
  MessageCapture messages(3);
  Run run;
  EXPECT_NE(messages.Text().find("Warning: cache file " + CacheFile() + " refers to label "),
            std::string::npos)
      << messages.Text();
  // One index out of range costs the whole file: no part of the old sets is kept.
  EXPECT_EQ(run.cache.GetTfoCount(), 0u);
  messages.Reset();
  CTfoLSet& set = run.cache.GetTfoSet(run.db, AnyPair(), true, 4, 1.0f);
  EXPECT_EQ(set.size(), 4u);
  // A search from the end limited to position 0 is a "starts with" test: the work begins anew, on
  // 4 labels.
  EXPECT_EQ(messages.Text().rfind("Sorting [4]", 0), 0u);
  run.cache.SaveCache();
  EXPECT_NE(ReadGzip(CacheFile()), stale);
  // The database of the run is still loaded, so the indexes of the rebuilt file can be resolved
  // and a second cache accepts it.
  CSetCache reread;
  reread.LoadCache();
  EXPECT_EQ(reread.GetTfoCount(), 1u);
}

TEST_F(SetCacheTest, LabelOfTheWrongKindDiscardsTheCache)
{
  // Index 0 is a transfo in the first database and a confo in its replacement.
  WriteTfoDatabase(1);
  {
    MessageCapture quiet(0);
    Run run;
    run.cache.GetTfoSet(run.db, AnyPair(), true, 1, 1.0f);
    run.cache.SaveCache();
  }
  // No transfo and one confo: index 0 still exists, so a range check alone would let the old file
  // through. The kind has to be checked as well.
  WriteTfoDatabase(0, nullptr, 1);
  MessageCapture messages(2);
  Run run;
  EXPECT_EQ(messages.Text(), "Loading database " + dbFile +
                                 ".\nLoading 0 transfos.\nLoading 1 confos.\nLoading cache " +
                                 CacheFile() + ".\nWarning: cache file " + CacheFile() +
                                 " refers to label 0, which the loaded database does not hold as "
                                 "such; the cache file is discarded and will be rebuilt.\n");
  EXPECT_EQ(run.cache.GetTfoCount(), 0u);
  // The only label left is a confo, so a transfo query finds nothing.
  EXPECT_TRUE(run.cache.GetTfoSet(run.db, AnyPair(), true, 1, 1.0f).empty());
}

TEST_F(SetCacheTest, DamagedCacheFilesAreRefused)
{
  WriteTfoDatabase(2);
  {
    MessageCapture quiet(0);
    Run run;
    run.cache.GetTfoSet(run.db, AnyPair(), true, 2, 1.0f);
    run.cache.SaveCache();
  }
  // The uncompressed bytes; each case below is compressed again, so the damage lies in the content
  // and not in the gzip layer.
  std::string good = ReadGzip(CacheFile());
  // The labels must be there for the damage to be the only fault.
  CDatabase db;
  {
    MessageCapture quiet(0);
    db.Load();
  }
  // The two dates that open a cache file, ahead of the version numbers.
  std::string head = Encoded([](oBinstream& o) {
    o << "2003/07/01"
      << "2003/07/02";
  });
  // In order: the last index loses two of its four bytes; a right version and no residue sets are
  // followed by a count of -1; the last version number is 4 instead of 5; the bytes stop inside
  // the first date. NAME stands for the path, known only at run time.
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {good.substr(0, good.size() - 2),
       "Cache file NAME is truncated or corrupt: cannot read the label index."},
      {head + Encoded([](oBinstream& o) { o << 3 << 12 << 5 << 0 << -1; }),
       "Cache file NAME is corrupt: negative transfo entry count (-1)."},
      {head + Encoded([](oBinstream& o) { o << 3 << 12 << 4; }),
       "src/CSetCache:418: Incompatible cache version 3.12.4.\n\n"},
      {head.substr(0, 5),
       "Cache file NAME is truncated or corrupt: cannot read the creation date."},
  };
  for (Case& c : cases) {
    WriteGzip(CacheFile(), c.bytes);
    std::size_t at = c.error.find("NAME");
    // The version error names no file, so there may be nothing to replace.
    if (at != std::string::npos)
      c.error.replace(at, 4, CacheFile());
    CSetCache cache;
    MessageCapture quiet(0);
    // Both outcomes end up in one string: a load that wrongly succeeds shows as "no error" in the
    // comparison.
    std::ostringstream os;
    try {
      cache.LoadCache();
      os << "no error";
    } catch (CException& e) {
      os << e;
    }
    EXPECT_EQ(os.str(), c.error);
    // A refused file leaves the cache empty, without entries read before the fault.
    EXPECT_EQ(cache.GetTfoCount(), 0u);
  }
}

// A cache file that is there but cannot be read (here a link that loops) is said so, kept, and
// never replaced by the sets of the run; a missing one is no cache yet, said nothing about.
TEST_F(SetCacheTest, AFileThatCannotBeReadIsReportedAndNeverReplaced)
{
  WriteTfoDatabase(8);
  // A link to itself fails to open with ELOOP for every user, whereas removed permissions would
  // not stop a test run as root.
  ASSERT_EQ(symlink(CacheFile().c_str(), CacheFile().c_str()), 0);
  {
    MessageCapture messages(2);
    Run run;
    EXPECT_NE(
        messages.Text().find("Loading 0 confos.\nCache file " + CacheFile() +
                             " cannot be read: Too many levels of symbolic links.\nIt is "
                             "kept as it is, and the sets of this run are not saved in it.\n"),
        std::string::npos)
        << messages.Text();
    run.cache.GetTfoSet(run.db, AnyPair(), true, 3, 1.0f);
    // Makes sure there is something to save; otherwise the untouched link would prove nothing.
    ASSERT_TRUE(run.cache.IsModified());
    run.cache.SaveCache();
  }
  struct stat st;
  // lstat looks at the link itself; stat would follow it and fail on the loop.
  ASSERT_EQ(lstat(CacheFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still there";
  ASSERT_EQ(unlink(CacheFile().c_str()), 0);
  {
    MessageCapture messages(2);
    Run run;
    // With the link gone the file is merely missing, which has to pass without a word.
    EXPECT_EQ(messages.Text().find("Cache file"), std::string::npos) << messages.Text();
    run.cache.GetTfoSet(run.db, AnyPair(), true, 3, 1.0f);
    run.cache.SaveCache();
  }
  // The refusal to save belonged to the earlier run only: this one creates a regular file.
  EXPECT_EQ(lstat(CacheFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(SetCacheTest, SavesAreWholeAndRestoreSigint)
{
  WriteTfoDatabase(3);
  // Three records: the handler of this test, the one to put back at the end, and the one found
  // after each save.
  struct sigaction mine {
  }, old{}, seen{};
  mine.sa_handler = IgnoreSignal;
  // A handler that is neither the default nor SIG_IGN shows whether a save puts back what it found
  // or just resets the signal.
  sigaction(SIGINT, &mine, &old);
  MessageCapture quiet(0);
  {
    Run run;
    run.cache.GetTfoSet(run.db, AnyPair(), true, 2, 1.0f);
    run.cache.SaveCache();
  }
  // The raw compressed bytes, so that even a rewrite with equal content but other bytes would
  // show.
  std::string before = ReadFile(CacheFile());
  {
    // A set holding a label that the database did not number: the write fails, the old file
    // stays whole and nothing is left beside it.
    Run run;
    std::unique_ptr<CTfoL> stranger(MakeTfo(0, p_DIR_5p));
    CTfoQ q;
    q.AddDirection(p_DIR_5p);
    // The list takes a bare pointer while the unique_ptr keeps ownership, so the label has to
    // leave the list again before this block ends.
    run.db.transfos.push_back(stranger.get());
    run.cache.GetTfoSet(run.db, q, true, 1, 1.0f);
    EXPECT_THROW(run.cache.SaveCache(), CFatalIntLibException);
    // After a failed save the sets still count as unsaved, so a later save can try again.
    EXPECT_TRUE(run.cache.IsModified());
    // Takes the foreign label out before it is freed, then puts labels 0 to 2 back by their
    // numbers.
    run.db.transfos.Clear();
    for (int k = 0; k < 3; ++k)
      run.db.transfos.push_back(CDatabase::GetLabel(k));
  }
  // With no new action given, sigaction only reports the current one.
  sigaction(SIGINT, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, IgnoreSignal);
  EXPECT_EQ(ReadFile(CacheFile()), before);
  // The database and the cache file; a leftover partial file would make three.
  EXPECT_EQ(FilesIn(dir), 2);

  // No directory for the file.
  SetCacheDir((dir + "/missing").c_str());
  Run run;
  run.cache.GetTfoSet(run.db, AnyPair(), true, 1, 1.0f);
  std::ostringstream os;
  try {
    run.cache.SaveCache();
  } catch (CException& e) {
    os << e;
  }
  EXPECT_EQ(os.str(),
            "src/CSetCache:176: Cannot open cache file " + dir + "/missing/cache-3.12.5.gz.\n\n");
  // A save that fails at opening the file has to restore the handler too.
  sigaction(SIGINT, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, IgnoreSignal);
  // Handlers belong to the whole process, so the former one is put back for the tests that follow.
  sigaction(SIGINT, &old, nullptr);
}

TEST_F(SetCacheTest, ServerModeNeverTouchesTheCacheFile)
{
  gLocalDatabase = false;
  CSetCache cache;
  std::ostringstream os;
  try {
    cache.LoadCache();
  } catch (CFatalLibException& e) {
    os << e;
  }
  EXPECT_EQ(os.str(), "cannot load cache while using server database");
  // Unlike loading, saving in server mode is no error: it returns quietly and writes nothing.
  cache.SaveCache();
  EXPECT_EQ(FilesIn(dir), 0);
  std::stringbuf sb;
  oBinstream out(&sb);
  // Writing the cache to a stream directly is refused as well, so the mode is not checked in the
  // file functions alone.
  EXPECT_THROW(out << cache, CFatalLibException);
}

TEST_F(SetCacheTest, RemoveEmptiesTheCacheAndDeletesItsFile)
{
  WriteTfoDatabase(2);
  MessageCapture quiet(0);
  Run run;
  run.cache.GetTfoSet(run.db, AnyPair(), true, 2, 1.0f);
  run.cache.SaveCache();
  // Returns 0 when the file was deleted and -1, as below, when there is none left to delete.
  EXPECT_EQ(run.cache.Remove(), 0);
  EXPECT_EQ(run.cache.GetTfoCount(), 0u);
  // Only the database file remains.
  EXPECT_EQ(FilesIn(dir), 1);
  EXPECT_EQ(run.cache.Remove(), -1);
}

TEST_F(SetCacheTest, ResidueSetsTakeTheSamePath)
{
  // One transfo and three confos; the transfo must not turn up in the residue set.
  WriteTfoDatabase(1, nullptr, 3);
  CResQ any;
  {
    MessageCapture quiet(0);
    Run run;
    CResLSet& set = run.cache.GetResSet(run.db, any, false, 0, 1.0f);
    ASSERT_EQ(set.size(), 3u);
    // Without sorting, the set keeps the order of the database.
    EXPECT_EQ(set[2], run.db.confos[2]);
    run.cache.SaveCache();
  }
  MessageCapture messages(3);
  Run run;
  // The first number counts the residue sets, the second the transfo sets.
  EXPECT_NE(messages.Text().find("Loading set cache with size= 1+0\n"), std::string::npos);
  EXPECT_EQ(run.cache.GetResCount(), 1u);
  CResLSet& set = run.cache.GetResSet(run.db, any, false, 0, 1.0f);
  ASSERT_EQ(set.size(), 3u);
  // Order and pointers survive the reload: each place holds this run's own confo.
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(set[k], run.db.confos[k]);
  EXPECT_FALSE(run.cache.IsModified());
}
