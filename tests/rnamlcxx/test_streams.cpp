// The wrapper streams: failures that keep their cause, gzip input of plain and compressed
// files, gzip output whole after close and after a forgotten close, formatted printing.
#include "helpers.h"

#include "rnamlcxx/Streams.h"

#include <errno.h>
#include <string.h>
#include <zlib.h>

#include <memory>

namespace {

// Stops at the first result of 0 or less, so the end of the file and a read error look alike here;
// the caller tells them apart with getEOS and getError.
std::string readAll(rnaml::InputStream& in)
{
  std::string out;
  char buffer[7]; // small, so that reads end mid-file
  int n;
  while ((n = in.read(buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(n));
  return out;
}

// Each byte value 50 times over, 50 * 256 = 12800 bytes. The zero bytes among them would cut the
// data short wherever it was handled as a C string.
std::string allBytes()
{
  std::string bytes;
  for (int round = 0; round < 50; ++round)
    for (int c = 0; c < 256; ++c)
      bytes += static_cast<char>(c);
  return bytes;
}

TEST(Streams, MissingFileKeepsTheCauseOfTheFailure)
{
  rnaml::FileInputStream in("/nonexistent-dir/missing.xml");
  EXPECT_EQ(in.getCStructure(), nullptr);
  EXPECT_TRUE(in.getError());
  EXPECT_TRUE(in.getEOS());
  EXPECT_STREQ(in.getErrorString(), strerror(ENOENT));
  EXPECT_EQ(in.read(), -1);
  char buffer[4];
  EXPECT_EQ(in.read(buffer, 4), -1);
  EXPECT_EQ(in.getFD(), -1);
  // close and flush answer true for failure, so a stream that never opened fails its close too.
  EXPECT_TRUE(in.close());

  rnaml::FileOutputStream out("/nonexistent-dir/out.xml");
  EXPECT_TRUE(out.getError());
  EXPECT_STREQ(out.getErrorString(), strerror(ENOENT));
  EXPECT_EQ(out.write('x'), -1);
  EXPECT_TRUE(out.flush());
  EXPECT_TRUE(out.close());
}

TEST(Streams, TheCauseSurvivesTheTakeOvers)
{
  // The file stream goes to the gzip stream and that one to the print stream, so the test deletes
  // neither. The cause has to be handed on at each step, as the inner streams are out of reach
  // afterwards.
  rnaml::GZIPOutputStream* gzip =
      new rnaml::GZIPOutputStream(new rnaml::FileOutputStream("/nonexistent-dir/out.gz"));
  EXPECT_STREQ(gzip->getErrorString(), strerror(ENOENT));
  rnaml::PrintStream print(gzip);
  EXPECT_EQ(print.getCStructure(), nullptr);
  EXPECT_TRUE(print.getError());
  EXPECT_STREQ(print.getErrorString(), strerror(ENOENT));
  print.print("lost"); // nothing written, nothing crashes
  EXPECT_TRUE(print.close());

  // A file stream without a file: no gzip stream, and the file stream stays the caller's.
  rnaml::FileInputStream file("/nonexistent-dir/missing.gz");
  // The file stream lives on the stack, so a gzip stream that deleted it on failure would corrupt
  // memory; the getError call on it below relies on its being intact.
  rnaml::GZIPInputStream in(&file);
  EXPECT_EQ(in.getCStructure(), nullptr);
  EXPECT_STREQ(in.getErrorString(), strerror(ENOENT));
  EXPECT_EQ(in.read(), -1);
  EXPECT_TRUE(file.getError());
  rnaml::GZIPInputStream none(static_cast<rnaml::FileInputStream*>(nullptr));
  EXPECT_EQ(none.getCStructure(), nullptr);
  EXPECT_TRUE(none.close());
}

TEST(Streams, ASecondCloseFindsNothingToClose)
{
  Scratch file("streams-close");
  file.write("abc");
  rnaml::FileInputStream in(file.c_str());
  EXPECT_FALSE(in.getError());
  EXPECT_EQ(in.read(), 'a');
  EXPECT_FALSE(in.close());
  // Still false, meaning success: a stream already closed differs from one that never opened,
  // whose close answers true.
  EXPECT_FALSE(in.close());
}

TEST(Streams, GzipInputReadsPlainAndCompressedFilesAlike)
{
  std::string text = "<rnaml version=\"1.1\">\n" + allBytes() + "\n</rnaml>\n";
  Scratch plain("streams-plain"), packed("streams-packed");
  plain.write(text);
  gzFile gz = gzopen(packed.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())), int(text.size()));
  // zlib writes the end of the compressed data only in gzclose, so the file is complete for
  // reading only from here on.
  ASSERT_EQ(gzclose(gz), Z_OK);
  // Makes sure the second file really is compressed; otherwise the loop would test plain input
  // twice.
  ASSERT_NE(packed.contents(), text);

  for (const Scratch* f : {&plain, &packed}) {
    rnaml::GZIPInputStream in(new rnaml::FileInputStream(f->c_str()));
    ASSERT_NE(in.getCStructure(), nullptr) << f->path();
    EXPECT_EQ(in.read(), '<');
    // The single-byte read above took the first character, so the rest must continue at offset 1
    // with nothing lost or repeated between the two kinds of read.
    EXPECT_EQ(readAll(in), text.substr(1)) << f->path();
    EXPECT_TRUE(in.getEOS());
    EXPECT_FALSE(in.getError());
    EXPECT_FALSE(in.close());
  }
}

TEST(Streams, GzipOutputIsWholeAfterCloseAndAfterAForgottenClose)
{
  int status = 0;
  // When zcat cannot be started, the child in runProgram exits with 127, and the test is skipped
  // rather than failed.
  runProgram({"zcat", "--version"}, &status);
  if (status != 0)
    GTEST_SKIP() << "zcat is not available";
  std::string bytes = allBytes();
  Scratch closed("streams-closed.gz"), forgotten("streams-forgotten.gz");
  {
    rnaml::GZIPOutputStream out(new rnaml::FileOutputStream(closed.c_str()));
    ASSERT_NE(out.getCStructure(), nullptr);
    EXPECT_EQ(out.write(bytes.data(), int(bytes.size())), int(bytes.size()));
    EXPECT_EQ(out.write('!'), '!');
    EXPECT_FALSE(out.flush());
    EXPECT_FALSE(out.close());
    EXPECT_FALSE(out.getError());
  }
  EXPECT_EQ(runProgram({"zcat", closed.path()}, &status), bytes + "!");
  EXPECT_EQ(status, 0);
  {
    rnaml::GZIPOutputStream out(new rnaml::FileOutputStream(forgotten.c_str()));
    // Neither flushed nor closed: the destructor alone must finish the gzip data, or zcat would
    // report a truncated file through its status.
    EXPECT_EQ(out.write(bytes.data(), int(bytes.size())), int(bytes.size()));
  } // destroyed open
  EXPECT_EQ(runProgram({"zcat", forgotten.path()}, &status), bytes);
  EXPECT_EQ(status, 0);
}

TEST(Streams, PrintStreamFormats)
{
  char* buffer = nullptr;
  size_t length = 0;
  FILE* memory = open_memstream(&buffer, &length);
  {
    // The stream is laid over a FILE the test opened and closes itself below, so destroying the
    // print stream must leave that FILE open.
    rnaml::PrintStream out(new rnaml::FileOutputStream(memory));
    out.print(1.5f);
    out.print(' ');
    out.print(-3);
    out.println();
    out.print(-0.25);
    out.print("|");
    // Above the largest 32-bit signed value, 2147483647, so printing it as an int would show a
    // negative number.
    out.print(4000000000u);
    out.print("|");
    out.print(-9000000000L);
    // A null string prints nothing: the expected text goes straight from -9000000000 to the line
    // end.
    out.print(static_cast<const char*>(nullptr));
    out.println();
    EXPECT_FALSE(out.flush());
    EXPECT_FALSE(out.getError());
  }
  // open_memstream brings buffer and length up to date only on a flush or close, so both are read
  // after this; the buffer is then the caller's to free.
  fclose(memory);
  EXPECT_EQ(std::string(buffer, length), "1.500000 -3\n-0.250000|4000000000|-9000000000\n");
  free(buffer);
}

} // namespace
