// Gzip file streams: files other gzip tools accept, plain input, refused modes, put-back.
#include "molbase/zfstream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Each test gets its own directory below /tmp, so a check that no file was created cannot be
// misled by leftovers of another run.
class ZfStreamTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // An array and not a pointer to the literal, because mkdtemp writes the final name over the X
    // characters.
    char tmpl[] = "/tmp/zfstream-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override
  {
    chmod(dir.c_str(), 0700);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  static std::string slurp(const std::string& p)
  {
    // Reads the bytes as they lie on disk, without decompressing, so tests can look at the gzip
    // header or cut a file short.
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void spit(const std::string& p, const std::string& bytes)
  {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Runs a shell command; its standard output, and whether it exited 0.
  static std::string run(const std::string& cmd, bool* ok)
  {
    // The deleter closes the pipe if appending throws. On the normal path release() gives the
    // pointer up first, so pclose runs once and its exit status can be read.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p.get())) > 0)
      out.append(buf, n);
    *ok = pclose(p.release()) == 0;
    return out;
  }
  // Bytes of a record large enough to cross many 1024-byte buffers.
  static std::string record(oBinstream& out)
  {
    // The expected bytes are built by hand, independently of the stream: integers go out with the
    // high byte first, so 258 becomes 00 00 01 02. The 3000 integers make 12000 bytes and the
    // string 6 more.
    std::string want;
    for (int i = 0; i < 3000; ++i) {
      out << i;
      want += std::string{char(i >> 24), char(i >> 16), char(i >> 8), char(i)};
    }
    out << "tail";
    // A string is preceded by its length in two bytes. The explicit 6 is needed because the
    // literal starts with a zero byte, where a plain conversion would stop.
    want += std::string("\x00\x04tail", 6);
    return want;
  }
  std::string dir;
};

} // namespace

TEST_F(ZfStreamTest, WrittenFileIsStandardGzip)
{
  std::string file = path("rec.gz");
  // With the umask cleared, the permission bits checked below are exactly those the stream asks
  // for; otherwise the caller's umask could remove some.
  mode_t old = umask(0);
  ozfBinstream out;
  // The mode is the third argument here but the second in zfstreambase::open. Both are integers,
  // so swapping them would still compile.
  out.open(file.c_str(), 1, binmode::out);
  ASSERT_TRUE(out.good());
  std::string want = record(out);
  out.close();
  umask(old);
  EXPECT_TRUE(out.good()); // a successful close keeps the state
  EXPECT_FALSE(out.rdbuf()->is_open());

  bool ok = false;
  // gzip -t checks the stored checksum and length, which also shows that close wrote the trailer.
  run("gzip -t '" + file + "' 2>&1", &ok);
  EXPECT_TRUE(ok) << "gzip -t rejects the file";
  EXPECT_EQ(run("zcat '" + file + "'", &ok), want);
  EXPECT_TRUE(ok);
  EXPECT_EQ(slurp(file).substr(0, 2), "\x1f\x8b");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);

  izfBinstream in;
  in.open(file.c_str(), binmode::in);
  ASSERT_TRUE(in.good());
  for (int i = 0; i < 3000; ++i) {
    int v = -1;
    in >> v;
    ASSERT_EQ(v, i);
  }
  // Room for the four letters and the terminating zero that extraction adds.
  char tail[8];
  in >> tail;
  EXPECT_STREQ(tail, "tail");
  // The start value shows that a read past the end leaves its target untouched instead of storing
  // zero or part of a number.
  int past = 7;
  in >> past;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(past, 7);
}

TEST_F(ZfStreamTest, PlainFileReadsThroughSameStream)
{
  std::string file = path("plain.pdb");
  std::string text = "ATOM      1  P     G A   1      10.000  20.000  30.000  1.00  0.00\nEND\n";
  spit(file, text);
  izfBinstream in(file.c_str(), binmode::in);
  ASSERT_TRUE(in.good());
  // These iterators take characters straight from the buffer, so blanks and newlines are kept;
  // formatted extraction would skip them.
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, text);

  // The host library's flags reach the same open.
  izfBinstream in2;
  in2.open(file.c_str(), std::ios_base::in);
  EXPECT_TRUE(in2.good());
  std::string line;
  std::getline(in2, line);
  EXPECT_EQ(line, text.substr(0, text.find('\n')));
}

TEST_F(ZfStreamTest, DestroyedWithoutCloseLeavesCompleteFile)
{
  std::string file = path("unclosed.gz");
  std::string want;
  {
    // The inner scope ends the stream before zcat runs. Its destructor has to write out what is
    // still buffered and finish the file.
    ozfBinstream out(file.c_str());
    want = record(out);
  }
  bool ok = false;
  EXPECT_EQ(run("zcat '" + file + "'", &ok), want);
  EXPECT_TRUE(ok);
}

TEST_F(ZfStreamTest, RefusedOpensSetBadAndTouchNothing)
{
  struct Case {
    const char* what;
    int mode;
  };
  for (const Case& c : {Case{"input and output", binmode::in | binmode::out},
                        Case{"append", binmode::out | binmode::app},
                        Case{"at end", binmode::out | binmode::ate}, Case{"neither", 0}}) {
    SCOPED_TRACE(c.what);
    std::string file = path("refused");
    // A new stream for each mode, so the bad state of one case cannot make the next one pass.
    zfstreambase s;
    s.open(file.c_str(), c.mode, 1);
    EXPECT_TRUE(s.bad());
    EXPECT_FALSE(s.rdbuf()->is_open());
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "file created";
  }

  izfBinstream missing(path("missing").c_str());
  EXPECT_TRUE(missing.bad());

  // An unwritable directory: bad, nothing written.
  std::string locked = path("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
  if (access(locked.c_str(), W_OK) != 0) { // root writes anywhere
    ozfBinstream out((locked + "/f.gz").c_str());
    EXPECT_TRUE(out.bad());
    // Writing to a stream that failed to open must do nothing, and in particular must not create
    // the file late.
    out << 1;
    EXPECT_NE(access((locked + "/f.gz").c_str(), F_OK), 0);
  }

  // A second open is refused and leaves the open file alone.
  std::string first = path("first.gz");
  ozfBinstream out(first.c_str());
  out << 42;
  out.open(path("second.gz").c_str());
  EXPECT_TRUE(out.bad());
  EXPECT_TRUE(out.rdbuf()->is_open());
  EXPECT_NE(access(path("second.gz").c_str(), F_OK), 0);
  // clear() drops the error left by the refused open while the first file is still open. The 42
  // written before it must then come back, which shows that the refusal lost no buffered data.
  out.clear();
  out.close();
  izfBinstream in(first.c_str());
  int v = 0;
  in >> v;
  EXPECT_EQ(v, 42);
}

TEST_F(ZfStreamTest, PutBackAcrossRefillAndNoSeeking)
{
  std::string file = path("letters.gz");
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += static_cast<char>('a' + i % 26);
  {
    zfstreambase s;
    s.open(file.c_str(), binmode::out, 9);
    // Declared after s, so os is destroyed first and never outlives the buffer it writes to.
    std::ostream os(s.rdbuf());
    os << text;
  }
  zfstreambuf buf;
  ASSERT_EQ(buf.open(file.c_str(), binmode::in, 1), &buf);
  std::istream in(&buf);
  std::string first(1024, '\0');
  in.read(&first[0], 1024); // exactly one read area
  ASSERT_EQ(first, text.substr(0, 1024));
  ASSERT_EQ(in.get(), text[1024]); // from the refill
  // After 1025 characters, four steps back lead to index 1021. The six read next are "hijklm":
  // indexes 1021 to 1023 come from before the refill and 1024 to 1026 from after it, so the buffer
  // must carry old characters across.
  for (int k = 0; k < 4; ++k)
    ASSERT_TRUE(in.unget()) << k;
  std::string again(6, '\0');
  in.read(&again[0], 6);
  EXPECT_EQ(again, text.substr(1021, 6));

  // A compressed stream offers no positioning here: both seek forms report failure with -1.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::beg), std::streampos(-1));
  EXPECT_EQ(buf.pubseekpos(10), std::streampos(-1));
  EXPECT_EQ(buf.close(), &buf);
  EXPECT_EQ(buf.close(), &buf);                            // closing a closed buffer is harmless
  EXPECT_EQ(buf.open(file.c_str(), binmode::in, 1), &buf); // reopens after close
}

TEST_F(ZfStreamTest, CorruptInputEndsThereWithoutGarbage)
{
  // A gzip file cut in the middle of its compressed data.
  std::string file = path("cut.gz");
  {
    ozfBinstream out(file.c_str());
    record(out);
  }
  std::string bytes = slurp(file);
  spit(file, bytes.substr(0, bytes.size() / 2));
  izfBinstream in(file.c_str());
  // The beginning of the file is intact, so opening succeeds and the damage shows only while
  // reading.
  ASSERT_TRUE(in.good());
  int v = 0, last = -1, count = 0;
  // The comma reads first and then tests, so count covers successful reads only. The limit of 4000
  // ends the loop even if the stream never reported a failure.
  while (count < 4000 && (in >> v, !in.fail())) {
    EXPECT_EQ(v, count);
    last = v;
    ++count;
  }
  EXPECT_LT(count, 3000);
  // If the last good value was 1499, v must still be 1499 after the failed read. At least one
  // value has to arrive, since v starts at 0 and last at -1.
  EXPECT_EQ(v, last); // the failed read delivered nothing
}
