// Server mode against the stand-in server: the request bytes, replies used as label sets, and
// the permanent fall-back to the local database when the server fails, is absent or silent.
#include "tesseldb/CSetCache.h"
#include "DatabaseFixture.h"
#include "tesseldb/FragServ.h"
#include "MessageCapture.h"
#include "StandIn.h"

#include "molbase/sockstream.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace {
const char* const kFallback = "An error occured during set fetching from server, reverting "
                              "permanently to local database:\n\t";

CTfoQ Directions(const t_Property* a, const t_Property* b = nullptr)
{
  CTfoQ q;
  q.AddDirection(a);
  if (b != nullptr)
    q.AddDirection(b);
  return q;
}

class ServerTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    logDir = dir + "/log";
    mkdir(logDir.c_str(), 0755);
    // Labels 0, 2, 4 go 5' and 1, 3 go 3'.
    CDatabase db;
    for (int k = 0; k < 5; ++k)
      db.transfos.push_back(MakeTfo(static_cast<float>(k), k % 2 ? p_DIR_3p : p_DIR_5p));
    MessageCapture quiet(0);
    db.Save();
    gDatabasePatch = 0;
  }

  // A stand-in answering from the test's database file, and tessel in server mode on it.
  std::unique_ptr<StandIn> Start(std::vector<std::string> options = {})
  {
    options.insert(options.end(), {"--db", dbFile, "--log", logDir, "--seconds", "20"});
    std::unique_ptr<StandIn> server(new StandIn(options));
    EXPECT_GT(server->Port(), 0);
    gLocalDatabase = false;
    gServerHost = "127.0.0.1";
    gServerPort = server->Port();
    return server;
  }

  std::string logDir;
};
} // namespace

TEST_F(ServerTest, RequestBytesAndReplyUsedAsTheSet)
{
  auto server = Start();
  CDatabase db; // not loaded: the server answers
  CSetCache cache;
  MessageCapture messages(2);
  CTfoQ q = Directions(p_DIR_5p);
  CTfoLSet& set = cache.GetTfoSet(db, q, true, 2, 0.5f);
  EXPECT_EQ(messages.Text(), "");
  EXPECT_FALSE(gLocalDatabase);
  // The server's answer: labels 0, 2, 4, sorted by the server for 2 labels.
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set.GetSortedCount(), 2u);
  EXPECT_EQ(TranslationOf(set[0]), 2.0f);
  for (const CLabel* label : set)
    EXPECT_EQ(static_cast<const CTfoL*>(label)->GetDirection(), p_DIR_5p);
  EXPECT_TRUE(cache.IsModified());
  // The ratio applied here: ceil(2 * 0.5) = 1 <= 2 sorted, nothing more to do.
  EXPECT_EQ(db.transfos.size(), 0u);

  // A second query of the other kind of direction, with n 0.
  CTfoLSet& other = cache.GetTfoSet(db, Directions(p_DIR_3p), false, 0, 1.0f);
  EXPECT_EQ(other.size(), 2u);
  EXPECT_EQ(other.GetSortedCount(), 0u);
  // The same query again: answered from the cache, no new connection.
  cache.GetTfoSet(db, q, true, 2, 0.5f);
  EXPECT_EQ(server->Stop(), 0);

  std::vector<std::string> requests = StandIn::Requests(logDir);
  ASSERT_EQ(requests.size(), 2u);
  std::string want =
      Encoded([&](oBinstream& o) { o << 5 << q << static_cast<char>(1) << 2 << 1.0f; });
  EXPECT_EQ(requests[0], want);
  // Fixed fields by hand: code 5 first; then sort flag 0 as a 2-byte char, n 0, ratio 1.0.
  EXPECT_EQ(requests[1].substr(0, 4), std::string("\0\0\0\5", 4));
  EXPECT_EQ(requests[1].substr(requests[1].size() - 10), std::string("\0\0"
                                                                     "\0\0\0\0"
                                                                     "\x3f\x80\0\0",
                                                                     10));

  // Server mode never writes a cache file.
  cache.SaveCache();
  EXPECT_EQ(FilesIn(dir), 2); // the database and the log directory
}

TEST_F(ServerTest, FailureStatusRevertsForGood)
{
  auto server = Start({"--status", "5=3"});
  CDatabase db;
  CSetCache cache;
  MessageCapture messages(2);
  CTfoLSet& set = cache.GetTfoSet(db, Directions(p_DIR_5p), true, 0, 1.0f);
  EXPECT_EQ(messages.Text(), std::string(kFallback) + ":-1: service failed\n\n\n" +
                                 "Loading database " + dbFile +
                                 ".\nLoading 5 transfos.\nLoading 0 confos.\n");
  EXPECT_TRUE(gLocalDatabase);
  // Answered by the local database, sorted here.
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0], db.transfos[2]);
  EXPECT_EQ(set.GetSortedCount(), 3u);
  // Later queries stay local and the cache file is written again.
  messages.Reset();
  EXPECT_EQ(cache.GetTfoSet(db, Directions(p_DIR_3p), true, 0, 1.0f).size(), 2u);
  EXPECT_EQ(messages.Text().find("An error occured"), std::string::npos);
  cache.SaveCache();
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_EQ(StandIn::Requests(logDir).size(), 1u);
  EXPECT_FALSE(ReadGzip(dir + "/cache-3.12.5.gz").empty());
}

TEST_F(ServerTest, AbsentSilentOrGarbledServersFallBackTheSameWay)
{
  // Nothing listens on a port that was just closed.
  int closedPort;
  {
    ServerSocket gone(0);
    closedPort = gone.GetPort();
    gone.close();
  }
  WriteFile(dir + "/huge", Encoded([](oBinstream& o) { o << 0x7fffffff; }));
  WriteFile(dir + "/short", Encoded([](oBinstream& o) { o << 0; }));
  struct Case {
    std::vector<std::string> options; // empty: no server at all
    std::string error;
  } cases[] = {
      {{},
       "connection to 127.0.0.1 via port #" + std::to_string(closedPort) + " failed:\n\t" +
           std::strerror(ECONNREFUSED)},
      {{"--silent", "5"},
       std::string("Warning: incomplete read (-1/4 bytes):\n\t") + std::strerror(ETIMEDOUT)},
      {{"--reply", "5=" + dir + "/huge"}, std::string("Warning: incomplete read (0/4 bytes):\n\t")},
      {{"--reply", "5=" + dir + "/short"},
       std::string("Warning: incomplete read (0/4 bytes):\n\t")},
  };
  for (const Case& c : cases) {
    gDatabasePatch = 0;
    std::unique_ptr<StandIn> server;
    if (c.options.empty()) {
      gLocalDatabase = false;
      gServerHost = "127.0.0.1";
      gServerPort = closedPort;
    } else {
      server = Start(c.options);
    }
    gServerReadTimeout = 300;
    CDatabase db;
    CSetCache cache;
    MessageCapture messages(2);
    CTfoLSet& set = cache.GetTfoSet(db, Directions(p_DIR_5p), true, 0, 1.0f);
    std::string text = messages.Text();
    EXPECT_EQ(text.rfind(kFallback + c.error, 0), 0u) << text;
    EXPECT_TRUE(gLocalDatabase);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set[0], db.transfos[2]);
  }
}

TEST_F(ServerTest, StandInAnswersVersionAndModelRequests)
{
  auto server = Start({"--status", "3=0"});
  gLocalDatabase = true;
  {
    Sockstream s;
    s.open("127.0.0.1", server->Port());
    s << static_cast<int>(kServiceVersion);
    char date[16], creator[12];
    int v[4] = {0, 0, 0, -1};
    s >> date >> creator >> v[0] >> v[1] >> v[2] >> v[3];
    EXPECT_STREQ(date, Today().c_str());
    EXPECT_STREQ(creator, "tester");
    EXPECT_EQ((std::vector<int>(v, v + 4)), (std::vector<int>{3, 12, 5, 0}));
  }
  {
    Sockstream s;
    s.open("127.0.0.1", server->Port());
    s << static_cast<int>(kServiceStoreModel) << "m1";
    s.writeBytes("MODEL", 5);
  }
  std::string found, missing;
  for (const char* name : {"m1", "m2"}) {
    Sockstream s;
    s.open("127.0.0.1", server->Port());
    s << static_cast<int>(kServiceFetchModel) << name;
    int status = 0;
    s >> status;
    std::string& out = std::strcmp(name, "m1") == 0 ? found : missing;
    out = std::to_string(status);
    char c;
    while (status == kFetchModelFound && s.rdbuf()->sgetc() != EOF && s.readBytes(&c, 1))
      out += c;
  }
  EXPECT_EQ(found, "9MODEL");
  EXPECT_EQ(missing, "0");
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_EQ(StandIn::Requests(logDir).size(), 4u);
}

TEST_F(ServerTest, EmptyReplyIsAskedAgainNextTime)
{
  auto server = Start();
  CDatabase db;
  CSetCache cache;
  MessageCapture messages(2);
  CTfoQ none = Directions(p_DIR_SH);
  EXPECT_TRUE(cache.GetTfoSet(db, none, true, 3, 1.0f).empty());
  EXPECT_FALSE(cache.IsModified());
  EXPECT_TRUE(cache.GetTfoSet(db, none, true, 3, 1.0f).empty());
  EXPECT_EQ(messages.Text(), "");
  EXPECT_FALSE(gLocalDatabase);
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_EQ(StandIn::Requests(logDir).size(), 2u);
}
