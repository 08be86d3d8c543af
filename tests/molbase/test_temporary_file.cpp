// Temporary files left by killed runs: found by their target's pattern and removed only when
// no live writer holds them.
#include "molbase/TemporaryFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test works in a new directory of its own, so names() can be compared with a complete list
// and a stray file fails the test too.
class StaleTemporaries : public ::testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp replaces the six X in place, so it needs a writable string; mDir takes the final
    // name only after the call.
    std::string pattern = (fs::temp_directory_path() / "tempfile-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override
  {
    // The error_code form keeps a failed cleanup from throwing out of the fixture.
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  std::string file(const std::string& name) const { return mDir + "/" + name; }
  void write(const std::string& name, const std::string& text) const
  {
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before the caller goes on.
    std::ofstream(file(name)) << text;
  }
  std::set<std::string> names() const
  {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(mDir))
      found.insert(entry.path().filename().string());
    return found;
  }

  std::string mDir;
};

TEST_F(StaleTemporaries, OnlyUnheldFilesOfTheTargetsPatternAreRemoved)
{
  write("out.pdb", "earlier");
  write("out.pdb.tmpAb12Cd", "left by a killed run");
  write("out.pdb.tmpAb12C", "five characters: another pattern");
  write("out.pdb.tmp-b12Cd", "not what the system puts");
  write("other.pdb.tmpAb12Cd", "another target's");
  // "Direct" and "Linked" are six letters each, so both names fit the pattern. Only their being a
  // directory and a symbolic link keeps them.
  fs::create_directory(file("out.pdb.tmpDirect"));
  fs::create_symlink(file("out.pdb"), file("out.pdb.tmpLinked"));
  // A writer still at work, in this very process: its lock keeps the file.
  TemporaryFile live(file("out.pdb").c_str());
  ASSERT_TRUE(live.IsOpen());
  const std::string liveName = fs::path(live.GetName()).filename().string();

  // Of the entries that fit the pattern, tmpAb12Cd alone is a regular file without a live writer,
  // hence the count of 1.
  EXPECT_EQ(TemporaryFile::RemoveStale(file("out.pdb").c_str()), 1u);
  EXPECT_EQ(names(), (std::set<std::string>{"out.pdb", "out.pdb.tmpAb12C", "out.pdb.tmp-b12Cd",
                                            "other.pdb.tmpAb12Cd", "out.pdb.tmpDirect",
                                            "out.pdb.tmpLinked", liveName}));
  // The live writer is not disturbed.
  ASSERT_EQ(::write(live.GetDescriptor(), "new", 3), 3);
  ASSERT_TRUE(live.Commit());
  std::ifstream in(file("out.pdb"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_EQ(names().count(liveName), 0u);
}

TEST_F(StaleTemporaries, AStagedOutputClearsThemBeforeWriting)
{
  write("out.pdb.tmpQQQQQQ", "left by a killed run");
  // Through a link, the file it names is the one whose temporaries are looked for.
  fs::create_directory(file("real"));
  write("real/out.pdb", "earlier");
  write("real/out.pdb.tmpRRRRRR", "left by a killed run");
  fs::create_symlink(file("real/out.pdb"), file("link.pdb"));
  {
    StagedOutput plain(file("out.pdb").c_str());
    StagedOutput linked(file("link.pdb").c_str());
    ASSERT_TRUE(plain.ready());
    ASSERT_TRUE(linked.ready());
    // Only plain is committed, which creates out.pdb although nothing was written to it. linked
    // leaves the scope uncommitted, and the earlier real/out.pdb must still be there.
    ASSERT_TRUE(plain.commit());
  }
  // names() does not descend into directories, so the contents of real are checked separately
  // below.
  EXPECT_EQ(names(), (std::set<std::string>{"out.pdb", "real", "link.pdb"}));
  EXPECT_EQ(fs::exists(file("real/out.pdb.tmpRRRRRR")), false);
  EXPECT_EQ(fs::exists(file("real/out.pdb")), true);
}

} // namespace
