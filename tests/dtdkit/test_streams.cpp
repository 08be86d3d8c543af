// File, gzip and print streams: opening, reading, writing, closing and errno on misuse.
#include "helpers.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

// Exercises the dtdkit input and output streams against real files, devices and the gzip program.
// The fixture gives a test a scratch directory, and its helpers store and read back bytes with
// standard streams, so the library's own reading and writing are checked independently. Streams
// are built in layers, a print stream over a gzip or file stream, and the tests then close and
// delete the outermost layer. Misuse is judged by the return value together with errno, which is
// cleared beforehand so that a value left by an earlier call cannot satisfy the check.
extern char** environ;

namespace {

// A scratch directory of the test, removed with what it holds.
class DtdkitStreams : public testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char templ[] = "/tmp/dtdkit-streams-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    mDir = templ;
  }
  void TearDown() override
  {
    // The files go first because rmdir refuses a directory that still holds something. A name that
    // was handed out but never created just makes unlink fail, which is ignored.
    for (const std::string& f : mFiles)
      unlink(f.c_str());
    rmdir(mDir.c_str());
  }
  // Registers the name for removal as well as building it, so a file made in the directory without
  // path() would keep TearDown from removing the directory.
  std::string path(const char* name)
  {
    mFiles.push_back(mDir + "/" + name);
    return mFiles.back();
  }
  static std::string contents(const std::string& file)
  {
    // Binary mode and the copy through rdbuf keep NULs, carriage returns and high bytes as they
    // are, which the comparisons with kBytes and the gzip header rely on.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void store(const std::string& file, const std::string& bytes)
  {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a test opens it through the library.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // Everything an input stream yields, read in small blocks.
  static std::string drain(dtdkitINPUTSTREAM* in)
  {
    std::string all;
    // Smaller than the test data on purpose, so that one drain takes several reads. The 31 bytes
    // of kBytes, for example, fill four blocks of 7 and leave 3 for a fifth.
    char buffer[7];
    int n;
    while ((n = dtdkitreadInputStream(in, buffer, sizeof buffer)) > 0)
      all.append(buffer, n);
    EXPECT_EQ(n, 0); // the end of the input, not an error
    return all;
  }

  std::string mDir;
  std::vector<std::string> mFiles;
};

// Runs a program found on the PATH and waits for it. The result is its exit status, or -1 if it
// could not be started or was ended by a signal, so a comparison with 0 also fails when the
// program is not installed.
int runProgram(std::vector<const char*> argv)
{
  // posix_spawnp needs a null pointer after the last argument. The vector is taken by value, so
  // the caller's list stays as it was.
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The length 27 counts the literal's 26 characters and its terminating NUL, so the data holds a
// NUL in the middle, followed by "tail". With the control byte, the 0xff and the CR LF this shows
// up any reader that stops at a NUL, takes 0xff for the end or converts line ends.
const std::string kBytes = std::string("<?xml version=\"1.0\"?>\n\x01\xff\r\n", 27) + "tail";

} // namespace

TEST_F(DtdkitStreams, MissingPathGivesNullAndENOENT)
{
  errno = 0;
  EXPECT_EQ(dtdkitnewFileInputStreamString(path("missing").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // Without this reset the ENOENT of the input case would satisfy the check for the output case.
  errno = 0;
  EXPECT_EQ(dtdkitnewFileOutputStreamString((mDir + "/no/such/dir").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DtdkitStreams, PlainFileThroughTheGzipInputStream)
{
  std::string file = path("plain.xml");
  store(file, kBytes);
  // zlib passes data without a gzip header through unchanged, so the same constructor serves plain
  // and compressed documents.
  dtdkitINPUTSTREAM* in = dtdkitnewGZIPInputStream(dtdkitnewFileInputStreamString(file.c_str()));
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(dtdkitisGZIPInputStream(in));
  EXPECT_EQ(drain(in), kBytes);
  EXPECT_EQ(dtdkitreadInputStreamChar(in), -1);
  EXPECT_EQ(dtdkitgetInputStreamEOS(in), 1);
  EXPECT_EQ(dtdkitgetInputStreamError(in), 0);
  EXPECT_EQ(dtdkitcloseInputStream(in), 0);
  EXPECT_EQ(dtdkitcloseInputStream(in), 0); // a second close is harmless
  dtdkitdeleteInputStream(in);
}

TEST_F(DtdkitStreams, PlainFileInputStream)
{
  std::string file = path("plain.txt");
  store(file, kBytes);
  dtdkitINPUTSTREAM* in = dtdkitnewFileInputStreamString(file.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_GE(dtdkitgetFileInputStreamFD(in), 0);
  // One character read singly, then the rest in blocks: both ways share one position, so drain
  // must start at the second byte.
  EXPECT_EQ(dtdkitreadFileInputStreamChar(in), '<');
  EXPECT_EQ(drain(in), kBytes.substr(1));
  EXPECT_EQ(dtdkitreadFileInputStream(in, nullptr, 0), 0);
  EXPECT_NE(dtdkitgetFileInputStreamEOS(in), 0);
  EXPECT_EQ(dtdkitgetFileInputStreamError(in), 0);
  EXPECT_STREQ(dtdkitgetFileInputStreamErrorString(in), "");
  EXPECT_EQ(dtdkitcloseFileInputStream(in), 0);
  EXPECT_EQ(dtdkitcloseFileInputStream(in), 0);
  dtdkitdeleteFileInputStream(in);
}

TEST_F(DtdkitStreams, GzipOutputPassesGzipTestAndReadsBack)
{
  std::string file = path("doc.xml.gz");
  dtdkitOUTPUTSTREAM* gz = dtdkitnewGZIPOutputStream(dtdkitnewFileOutputStreamString(file.c_str()));
  ASSERT_NE(gz, nullptr);
  // The print stream writes into the gzip stream, which writes into the file stream. From here on
  // the test works through ps alone, and closing it has to finish the compressed data before the
  // file is examined.
  dtdkitOUTPUTSTREAM* ps = dtdkitnewPrintStream(gz);
  ASSERT_NE(ps, nullptr);
  for (int i = 0; i < 1000; ++i)
    dtdkitprintPrintStreamString(ps, "<a>text</a>\n");
  EXPECT_EQ(dtdkitflushPrintStream(ps), 0);
  EXPECT_EQ(dtdkitgetPrintStreamError(ps), 0);
  EXPECT_EQ(dtdkitclosePrintStream(ps), 0);
  EXPECT_EQ(dtdkitclosePrintStream(ps), 0);
  dtdkitdeletePrintStream(ps);

  // An independent program checks the whole file, including the checksum and length at its end,
  // which a stream that was not finished properly would lack.
  EXPECT_EQ(runProgram({"gzip", "-t", file.c_str()}), 0);
  EXPECT_EQ(contents(file).substr(0, 2), "\x1f\x8b");
  int fd = open(file.c_str(), O_RDONLY);
  // Reads back through the descriptor constructor, so this also covers the path that does not
  // start from a file stream. The expected text is 1000 lines of 12 bytes.
  dtdkitINPUTSTREAM* in = dtdkitnewGZIPInputStreamFD(fd);
  ASSERT_NE(in, nullptr);
  std::string expected;
  for (int i = 0; i < 1000; ++i)
    expected += "<a>text</a>\n";
  EXPECT_EQ(drain(in), expected);
  EXPECT_EQ(dtdkitcloseGZIPInputStream(in), 0);
  dtdkitdeleteGZIPInputStream(in);
}

TEST_F(DtdkitStreams, WrongKindSetsEINVAL)
{
  // One temporary file serves both streams, so its position can show at the end that none of the
  // refused calls reached it.
  FILE* f = tmpfile();
  dtdkitOUTPUTSTREAM* out = dtdkitnewFileOutputStreamFILE(f);
  dtdkitINPUTSTREAM* in = dtdkitnewFileInputStreamFILE(f);
  char buffer[4];
  const struct {
    const char* what;
    // Wraps calls with different signatures and result types in one form, their results widened to
    // long, so that a single loop can check them.
    std::function<long()> call;
    // The failure value depends on the function: the gzip and print forms answer 1 for EOS and 22,
    // EINVAL on Linux, for the error, while the file and generic forms answer -1. The constructor
    // rows yield 0 for a null result.
    long expected;
  } cases[] = {
      {"GZIPInputStreamEOS(null)", [] { return dtdkitgetGZIPInputStreamEOS(nullptr); }, 1},
      {"FileInputStreamEOS(null)", [] { return dtdkitgetFileInputStreamEOS(nullptr); }, -1},
      {"InputStreamEOS(output)", [&] { return dtdkitgetInputStreamEOS(out); }, -1},
      {"PrintStreamEOS(file)", [&] { return dtdkitgetPrintStreamEOS(out); }, 1},
      {"PrintStreamError(file)", [&] { return dtdkitgetPrintStreamError(out); }, 22},
      {"GZIPOutputStreamError(null)", [] { return dtdkitgetGZIPOutputStreamError(nullptr); }, 22},
      {"GZIPInputStreamError(file)", [&] { return dtdkitgetGZIPInputStreamError(in); }, 22},
      {"FileOutputStreamError(input)", [&] { return dtdkitgetFileOutputStreamError(in); }, -1},
      {"OutputStreamError(input)", [&] { return dtdkitgetOutputStreamError(in); }, -1},
      {"FileInputStreamFD(output)", [&] { return dtdkitgetFileInputStreamFD(out); }, -1},
      {"readInputStream(null)", [&] { return dtdkitreadInputStream(nullptr, buffer, 4); }, -1},
      {"readGZIPInputStreamChar(file)", [&] { return dtdkitreadGZIPInputStreamChar(in); }, -1},
      {"writeOutputStream(input)", [&] { return dtdkitwriteOutputStream(in, "x", 1); }, -1},
      {"flushGZIPOutputStream(file)", [&] { return dtdkitflushGZIPOutputStream(out); }, -1},
      {"closeOutputStream(null)", [] { return dtdkitcloseOutputStream(nullptr); }, -1},
      {"printPrintStreamString(file)", [&] { return dtdkitprintPrintStreamString(out, "x"); }, -1},
      {"newPrintStream(input)", [&] { return (long)(dtdkitnewPrintStream(in) != nullptr); }, 0},
      {"newGZIPInputStream(output)",
       [&] { return (long)(dtdkitnewGZIPInputStream(out) != nullptr); }, 0},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
  }
  errno = 0;
  EXPECT_STREQ(dtdkitgetInputStreamErrorString(nullptr), strerror(EINVAL));
  EXPECT_STREQ(dtdkitgetPrintStreamErrorString(in), strerror(EINVAL));
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  dtdkitdeleteGZIPOutputStream(out); // the wrong kind: nothing is freed
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(ftell(f), 0); // nothing was written anywhere
  // Now the kinds match, so these calls do release the records. The FILE belongs to the test and
  // is closed after both.
  dtdkitdeleteOutputStream(out);
  dtdkitdeleteInputStream(in);
  fclose(f);
}

TEST_F(DtdkitStreams, PrintStreamsNestAndLeaveTheFileOpen)
{
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  dtdkitOUTPUTSTREAM* inner = dtdkitnewPrintStream(dtdkitnewFileOutputStreamFILE(f));
  dtdkitOUTPUTSTREAM* outer = dtdkitnewPrintStream(inner);
  ASSERT_NE(outer, nullptr);
  dtdkitprintPrintStreamString(outer, "n=");
  dtdkitprintPrintStreamInt(outer, -3);
  dtdkitprintPrintStreamChar(outer, ' ');
  // Above the largest 32-bit signed value, so printing it as a signed int would give a negative
  // number. The long below likewise does not fit in 32 bits.
  dtdkitprintPrintStreamUnsignedInt(outer, 4000000000u);
  dtdkitprintPrintStreamChar(outer, ' ');
  dtdkitprintPrintStreamLong(outer, -1234567890123L);
  dtdkitprintPrintStreamChar(outer, ' ');
  dtdkitprintPrintStreamDouble(outer, 1.5);
  dtdkitprintPrintStreamChar(outer, ' ');
  // 0.1f is not exactly 0.1, but the six decimals printed round it to 0.100000.
  dtdkitprintPrintStreamFloat(outer, 0.1f);
  dtdkitprintPrintStreamString(outer, "");
  dtdkitprintPrintStreamLn(outer);
  EXPECT_EQ(dtdkitgetPrintStreamError(outer), 0);
  dtdkitdeletePrintStream(outer); // frees inner and the file record, not the FILE
  EXPECT_GE(fputs("still open\n", f), 0);
  rewind(f);
  char line[128];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "n=-3 4000000000 -1234567890123 1.500000 0.100000\n");
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "still open\n");
  fclose(f);
}

TEST_F(DtdkitStreams, DescriptorConstructors)
{
  errno = 0;
  EXPECT_EQ(dtdkitnewGZIPInputStreamFD(-1), nullptr);
  EXPECT_EQ(errno, EBADF);
  // Opening and closing at once yields a number that was valid a moment ago and is not open now.
  // Nothing may open a descriptor between the close and the constructor, or the number could be in
  // use again.
  int unused = open("/dev/null", O_RDONLY);
  ASSERT_GE(unused, 0);
  close(unused);
  errno = 0;
  EXPECT_EQ(dtdkitnewGZIPOutputStreamFD(unused), nullptr); // a closed descriptor
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(dtdkitnewFileInputStreamFD(-1), nullptr);

  std::string file = path("fd.txt");
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dtdkitOUTPUTSTREAM* out = dtdkitnewFileOutputStreamFD(fd);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(dtdkitgetFileOutputStreamFD(out), fd);
  EXPECT_EQ(dtdkitwriteFileOutputStream(out, "abc", 3), 3);
  // Like fputc, the single-character write returns the character written and not a count, unlike
  // the block write above.
  EXPECT_EQ(dtdkitwriteFileOutputStreamChar(out, 'd'), 'd');
  EXPECT_EQ(dtdkitcloseFileOutputStream(out), 0);
  dtdkitdeleteFileOutputStream(out);
  EXPECT_EQ(contents(file), "abcd");
}

// Failed writes must show in the stream's error state, never pass for success.
TEST_F(DtdkitStreams, WriteFailuresStayInTheErrorState)
{
  // A closed stream refuses further writes and says so.
  std::string file = path("closed.txt");
  dtdkitOUTPUTSTREAM* ps = dtdkitnewPrintStream(dtdkitnewFileOutputStreamString(file.c_str()));
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(dtdkitclosePrintStream(ps), 0);
  // The EBADF checked below has to come from the refused write, so anything the constructor or the
  // close left behind is cleared.
  errno = 0;
  EXPECT_EQ(dtdkitprintPrintStreamString(ps, "late"), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(dtdkitgetPrintStreamError(ps), EBADF);
  EXPECT_STREQ(dtdkitgetPrintStreamErrorString(ps), strerror(EBADF));
  Owned e(dtdkitnewElementWithName("e"));
  EXPECT_EQ(dtdkitprintObject(ps, e.get()), -1);
  dtdkitdeletePrintStream(ps);

  // The skip returns from the test at this point; the checks on the closed stream have already run
  // by then.
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  // A full device: stdio keeps the failure of the flush in the stream.
  dtdkitOUTPUTSTREAM* full = dtdkitnewPrintStream(dtdkitnewFileOutputStreamString("/dev/full"));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(dtdkitprintObject(full, e.get()), 0); // still in the buffer
  EXPECT_EQ(dtdkitflushPrintStream(full), -1);
  EXPECT_NE(dtdkitgetPrintStreamError(full), 0);
  EXPECT_EQ(dtdkitprintObject(full, e.get()), -1);
  EXPECT_NE(dtdkitclosePrintStream(full), 0);
  EXPECT_NE(dtdkitgetPrintStreamError(full), 0); // kept after the close
  dtdkitdeletePrintStream(full);

  // The same through zlib, whose Z_ERRNO would otherwise depend on a later errno.
  int fd = open("/dev/full", O_WRONLY);
  dtdkitOUTPUTSTREAM* gz = dtdkitnewPrintStream(dtdkitnewGZIPOutputStreamFD(fd));
  ASSERT_NE(gz, nullptr);
  dtdkitprintObject(gz, e.get());
  EXPECT_NE(dtdkitflushPrintStream(gz), 0);
  // With errno at 0, the error reported next can come only from what the stream recorded when the
  // flush failed.
  errno = 0;
  EXPECT_NE(dtdkitgetPrintStreamError(gz), 0);
  EXPECT_NE(dtdkitclosePrintStream(gz), 0);
  EXPECT_NE(dtdkitgetPrintStreamError(gz), 0);
  dtdkitdeletePrintStream(gz);

  // The FILE form leaves the failure in the FILE's own error flag.
  FILE* f = fopen("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  // Without a buffer the write reaches the device during dtdkitprint itself; otherwise the failure
  // would not appear until a flush or the fclose.
  setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(dtdkitprint(f, e.get()), -1);
  EXPECT_NE(ferror(f), 0);
  fclose(f);
}
