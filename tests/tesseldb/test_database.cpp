// The fragment database file: creation, version check, notes, damaged files, saves that fail,
// and the label index numbers of a read.
#include "DatabaseFixture.h"
#include "MessageCapture.h"

#include "molbase/CException.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace {
// The fixed fields of a database file up to its version, then the rest as given.
std::string DatabaseBytes(int major, int minor, int patch, const std::string& rest)
{
  // The rest is appended unencoded, so a caller can leave out counts or end the file at a chosen
  // point.
  return Encoded([&](oBinstream& o) {
           o << "header\n"
             << "2003/07/01"
             << "someone" << major << minor << patch;
         }) +
         rest;
}

// The counts stand side by side only when there are no labels: in a file, the labels of each kind
// follow their own count.
std::string Counts(int nTfo, int nRes, int nNotes)
{
  return Encoded([&](oBinstream& o) { o << nTfo << nRes << nNotes; });
}

// The printed text of the CException that f throws, or "no error" if it returns normally. Other
// exception types pass through to the test.
std::string ErrorOf(const std::function<void()>& f)
{
  try {
    f();
  } catch (CException& e) {
    std::ostringstream os;
    os << e;
    return os.str();
  }
  return "no error";
}

// Serves as a recognisable SIGINT handler: the failed-save test compares its address with the one
// installed.
void IgnoreSignal(int) {}
} // namespace

// With no file at the path, Load saves an empty database there. The test then reads the fields
// back one by one, in the order they were written, and loads the file with a second database.
TEST_F(DatabaseTest, FirstLoadWritesTheEmptyDatabase)
{
  MessageCapture messages(2);
  CDatabase db;
  db.Load();
  EXPECT_EQ(messages.Text(), "Saving database " + dbFile + ".\n");
  EXPECT_EQ(gDatabasePatch, 5);

  std::string bytes = ReadGzip(dbFile);
  izfBinstream in;
  in.open(dbFile.c_str(), binmode::in);
  // The stream allocates the header text through this pointer, so the test has to free it with
  // delete[].
  char* header = nullptr;
  char date[16], creator[12];
  // Three version numbers, then the counts of transfos, confos and notes. Starting at -1 keeps an
  // unread field from passing for a zero count.
  int v[6] = {-1, -1, -1, -1, -1, -1};
  in >> &header >> date >> creator;
  for (int& x : v)
    in >> x;
  std::string headerText(header);
  delete[] header;
  ASSERT_FALSE(in.fail());
  const std::string tail =
      "File generated from TESSEL version tessel-3.3.2.\nDo no edit this file.\n";
  ASSERT_GE(headerText.size(), tail.size());
  EXPECT_EQ(headerText.substr(headerText.size() - tail.size()), tail);
  // Two lines of notice before it.
  EXPECT_EQ(std::count(headerText.begin(), headerText.end(), '\n'), 4);
  EXPECT_EQ(std::string(date), Today());
  EXPECT_EQ(std::string(creator), "tester");
  EXPECT_EQ((std::vector<int>(v, v + 6)), (std::vector<int>{3, 12, 5, 0, 0, 0}));
  char more;
  EXPECT_FALSE(in.readBytes(&more, 1)); // nothing after the three counts

  // The next run finds the file and reads it.
  messages.Reset();
  CDatabase again;
  again.Load();
  EXPECT_EQ(messages.Text(),
            "Loading database " + dbFile + ".\nLoading 0 transfos.\nLoading 0 confos.\n");
}

TEST_F(DatabaseTest, NotesSurviveASaveAndLoadInOrder)
{
  {
    CDatabase db;
    db.AddNote("first");
    db.AddNote("second note");
    db.Save();
  }
  // A fresh object, so the notes can only come from the file. AddNote has put the date and two
  // spaces before each text.
  CDatabase db;
  db.Load();
  ASSERT_EQ(db.GetNotes().size(), 2u);
  EXPECT_EQ(db.GetNotes()[0], Today() + "  first");
  EXPECT_EQ(db.GetNotes()[1], Today() + "  second note");

  MessageCapture messages(2);
  db.Display();
  EXPECT_EQ(messages.Text(), "Notes: \n  Database created on : " + Today() +
                                 " by tester\n  Database version 3.12.5\n  " + Today() +
                                 "  first\n  " + Today() + "  second note\n");
}

TEST_F(DatabaseTest, NewDatabaseShowsPatchZeroAndAnonymousCreator)
{
  unsetenv("LOGNAME");
  CDatabase db;
  EXPECT_STREQ(db.GetCreator(), "anonymous");
  // The creator holds at most eleven characters, so the longer login name is cut to "a-login-nam".
  setenv("LOGNAME", "a-login-name-longer-than-eleven", 1);
  CDatabase cut;
  EXPECT_STREQ(cut.GetCreator(), "a-login-nam");
  MessageCapture messages(2);
  // The first database still shows "anonymous" although LOGNAME has changed since: the creator is
  // taken at construction.
  db.Display();
  EXPECT_EQ(messages.Text(), "Notes: \n  Database created on : " + Today() +
                                 " by anonymous\n  Database version 3.12.0\n");
}

TEST_F(DatabaseTest, VersionCheckOnTheMinorNumber)
{
  struct Case {
    int major, minor, patch;
    const char* error; // null: accepted
  } cases[] = {
      {3, 11, 2,
       "Incompatible database version 3.11.2.  Database version 3.12.0 or higher is required."},
      {3, 13, 0,
       "Incompatible database version 3.13.0.  Database version 3.12.0 or higher is required."},
      {4, 12, 0, nullptr},
      {3, 12, 0, nullptr},
  };
  for (const Case& c : cases) {
    WriteGzip(dbFile,
              DatabaseBytes(c.major, c.minor, c.patch,
                            Counts(0, 0, 1) + Encoded([](oBinstream& o) { o << "a note"; })));
    // No case has patch 7, so a refused load that touched the global would show, and so would an
    // accepted one that failed to set it.
    gDatabasePatch = 7;
    CDatabase db;
    MessageCapture quiet(0);
    if (c.error != nullptr) {
      EXPECT_EQ(ErrorOf([&] { db.Load(); }), c.error);
      EXPECT_EQ(gDatabasePatch, 7);
      EXPECT_TRUE(db.GetNotes().empty());
      // After a refusal the object still has the date of its construction, not the 2003/07/01 read
      // from the file.
      EXPECT_STREQ(db.GetDate(), Today().c_str());
    } else {
      db.Load();
      EXPECT_EQ(gDatabasePatch, c.patch);
      EXPECT_STREQ(db.GetDate(), "2003/07/01");
      EXPECT_STREQ(db.GetCreator(), "someone");
      ASSERT_EQ(db.GetNotes().size(), 1u);
      // Saving stamps the current patch, 5, over the 0 that the load took from the file.
      db.Save();
      EXPECT_EQ(gDatabasePatch, 5);
    }
  }
}

TEST_F(DatabaseTest, DamagedOrUnreadableFilesAreRefusedAndLeftAsTheyAre)
{
  WriteTfoDatabase(3);
  std::string good = ReadGzip(dbFile);
  std::string header = DatabaseBytes(3, 12, 5, "");
  // The cuts are chosen by position: the header bytes end with the patch number, so two bytes less
  // break the version, and thirty bytes off the good file reach back into the third label. The
  // huge count fails at label 1, where the data end, and the negative one is refused before any
  // label is read.
  struct Case {
    const char* what;
    std::string content; // written plain: the reader takes plain files too
    const char* error;
  } cases[] = {
      {"empty", "", "Database file DB is truncated or corrupt: cannot read the header."},
      {"cut in the version", header.substr(0, header.size() - 2),
       "Database file DB is truncated or corrupt: cannot read the version."},
      {"cut in a label", good.substr(0, good.size() - 30),
       "Database file DB is truncated or corrupt: cannot read the transfo 3 of 3."},
      {"huge count, no labels", header + Encoded([](oBinstream& o) { o << 0x7fffffff; }),
       "Database file DB is truncated or corrupt: cannot read the transfo 1 of 2147483647."},
      {"negative count", header + Counts(0, -4, 0),
       "Database file DB is corrupt: negative confo count (-4)."},
      {"no notes", header + Encoded([](oBinstream& o) { o << 0 << 0; }),
       "Database file DB is truncated or corrupt: cannot read the note count."},
  };
  for (const Case& c : cases) {
    WriteFile(dbFile, c.content);
    std::string error = c.error;
    // The path is known only at run time, so DB stands in for it. "Database" does not match, as
    // the search is case-sensitive.
    error.replace(error.find("DB"), 2, dbFile);
    CDatabase db;
    MessageCapture quiet(0);
    // The files that get as far as a version carry patch 5, so 9 surviving shows that a failed
    // load leaves the global alone.
    gDatabasePatch = 9;
    EXPECT_EQ(ErrorOf([&] { db.Load(); }), error) << c.what;
    // Load writes a new database when there is no file. A damaged one must not be treated that
    // way, or its contents would be lost.
    EXPECT_EQ(ReadFile(dbFile), c.content) << c.what;
    EXPECT_EQ(db.transfos.size(), 0u) << c.what;
    EXPECT_EQ(gDatabasePatch, 9) << c.what;
  }

  // A path that is there but is no file: refused, not replaced.
  std::string sub = dir + "/adir";
  mkdir(sub.c_str(), 0755);
  SetDatabaseFile(sub.c_str());
  CDatabase db;
  EXPECT_EQ(ErrorOf([&] { db.Load(); }), "Cannot read database file " + sub + ": Is a directory.");
  struct stat st;
  ASSERT_EQ(stat(sub.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A file without read permission (meaningless for root, who reads it anyway).
  if (geteuid() != 0) {
    // Back from the directory to the ordinary file, which is made unreadable next.
    SetDatabaseFile(dbFile.c_str());
    WriteFile(dbFile, good);
    chmod(dbFile.c_str(), 0);
    EXPECT_EQ(ErrorOf([&] { db.Load(); }),
              "Cannot read database file " + dbFile + ": Permission denied.");
    // Permission has to return before the test can read the file and compare it.
    chmod(dbFile.c_str(), 0644);
    EXPECT_EQ(ReadFile(dbFile), good);
  }
}

TEST_F(DatabaseTest, FailedSaveKeepsTheOldFileAndRestoresSigint)
{
  WriteTfoDatabase(2);
  std::string before = ReadFile(dbFile);
  // The empty braces zero all three structures, so the handler is installed with no flags set.
  struct sigaction mine {
  }, old{}, seen{};
  mine.sa_handler = IgnoreSignal;
  sigaction(SIGINT, &mine, &old);
  {
    // A label that cannot be written: no direction.
    CDatabase db;
    MessageCapture quiet(0);
    db.Load();
    // The two loaded labels can be written and this one, placed last, cannot, so the save fails
    // after it has begun.
    CTfoL* broken = MakeTfo(9, p_DIR_ANY);
    broken->SetDirection(nullptr);
    db.transfos.push_back(broken);
    EXPECT_THROW(db.Save(), CException);
    // A null new action makes sigaction only report the handler in place, which must be the test's
    // own again after the failed save.
    sigaction(SIGINT, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, IgnoreSignal);
    // The stored bytes are compared, not the unpacked text, so even a rewrite with equal content
    // could show.
    EXPECT_EQ(ReadFile(dbFile), before);
    EXPECT_EQ(FilesIn(dir), 1); // no temporary file left behind
  }
  // A directory that does not exist: nothing written, the handler untouched.
  std::string nowhere = dir + "/missing/db.gz";
  SetDatabaseFile(nowhere.c_str());
  CDatabase db;
  EXPECT_EQ(ErrorOf([&] { db.Save(); }), "Cannot open database file " + nowhere + ".");
  sigaction(SIGINT, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, IgnoreSignal);
  // Signal handlers belong to the whole process, so the original goes back for the tests that
  // follow. The checks above are EXPECTs, which do not leave the test when they fail.
  sigaction(SIGINT, &old, nullptr);
}

TEST_F(DatabaseTest, LabelIndexesAfterALoadTransfosFirst)
{
  // Three transfos, then two confos.
  WriteTfoDatabase(3, nullptr, 2);
  CDatabase db;
  MessageCapture messages(2);
  db.Load();
  EXPECT_EQ(messages.Text(),
            "Loading database " + dbFile + ".\nLoading 3 transfos.\nLoading 2 confos.\n");
  ASSERT_EQ(db.transfos.size(), 3u);
  ASSERT_EQ(db.confos.size(), 2u);
  // Numbers run through both sets: 0 to 2 are the transfos, and 3 and 4 are confos[0] and
  // confos[1].
  for (int k = 0; k < 5; ++k) {
    CLabel* label = k < 3 ? db.transfos[k] : db.confos[k - 3];
    EXPECT_EQ(CDatabase::GetLabel(k), label);
    EXPECT_EQ(CDatabase::GetLabelIndex(label), k);
  }
  EXPECT_EQ(ErrorOf([] { CDatabase::GetLabel(5); }), "src/CDatabase:130: Label 5 not found.\n\n");
  // No database holds this label, so the test owns it; its file name is what the error text shows.
  std::unique_ptr<CTfoL> stranger(MakeTfo(0, p_DIR_ANY, "b.pdb"));
  EXPECT_EQ(ErrorOf([&] { CDatabase::GetLabelIndex(stranger.get()); }),
            "src/CDatabase:113: Label b.pdb not found.\n\n");

  // The numbers belong to the last read: a second read renumbers, and a database that goes
  // takes its numbers with it.
  {
    // Loading the same file again gives number 0 to the new object's label, and the labels of db,
    // though still alive, have no number any more.
    CDatabase other;
    other.Load();
    EXPECT_EQ(CDatabase::GetLabel(0), other.transfos[0]);
    EXPECT_THROW(CDatabase::GetLabelIndex(db.transfos[0]), CFatalIntLibException);
  }
  // The numbers do not fall back to db when the later database is destroyed: number 0 is simply
  // unknown.
  EXPECT_THROW(CDatabase::GetLabel(0), CFatalIntLibException);
}

TEST_F(DatabaseTest, LoadMaskDropsTransfos)
{
  WriteTfoDatabase(2, nullptr, 1);
  CDatabase db;
  // Mask 1 keeps confos only. The transfos come first in the file, so the reader still has to get
  // past them to reach the confo.
  db.SetLoadMask(1);
  MessageCapture messages(2);
  db.Load();
  EXPECT_EQ(messages.Text(), "Loading database " + dbFile + ".\nLoading 1 confos.\n");
  EXPECT_EQ(db.transfos.size(), 0u);
  ASSERT_EQ(db.confos.size(), 1u);
  // Dropped labels use up no numbers: the one confo gets 0, not 2.
  EXPECT_EQ(CDatabase::GetLabel(0), db.confos[0]);
  EXPECT_THROW(CDatabase::GetLabel(1), CFatalIntLibException);
}

TEST_F(DatabaseTest, TextDumpListsBothKinds)
{
  CDatabase db;
  db.transfos.push_back(MakeTfo(1, p_DIR_ANY));
  std::ostringstream os;
  os << db;
  // The expected text uses the label's own output operator, so this test fixes only the headings
  // and line breaks around it. An empty kind still gets its heading.
  std::ostringstream label;
  label << *db.transfos[0];
  EXPECT_EQ(os.str(), "1 transfos -------------------------------\n" + label.str() +
                          "\n0 confos ---------------------------------\n");
}
