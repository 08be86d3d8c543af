// The cluster-tree window under a virtual X server, through the window driver: drawing at
// the documented places for two window sizes, saving as PNG and JPEG by name and through the
// save dialog, picking with the mouse buttons, the popup menu, the viewer export, Quit by its
// accelerator and closing the window; cladon itself opening the window it loads when the tree
// is ready. Skipped when no X server can be started.
#include "CladonTestUtil.h"

#include "cladon/CRmsEngine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace cladontest;

namespace {

// A program found along PATH, or "".
std::string onPath(const std::string& program)
{
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
      return dir + "/" + program;
  return "";
}

unsigned be32(const std::string& s, std::size_t at)
{
  return unsigned((unsigned char)s[at]) << 24 | unsigned((unsigned char)s[at + 1]) << 16 |
         unsigned((unsigned char)s[at + 2]) << 8 | unsigned((unsigned char)s[at + 3]);
}

// Width and height of a PNG file, (0, 0) when it is none.
std::pair<unsigned, unsigned> pngSize(const std::string& path)
{
  const std::string data = ReadFile(path);
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      data.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  return {be32(data, 16), be32(data, 20)};
}

// Whether a file is a JPEG whose quantisation tables are all ones (quality 100).
bool jpegOfFullQuality(const std::string& path)
{
  const std::string d = ReadFile(path);
  if (d.size() < 4 || (unsigned char)d[0] != 0xFF || (unsigned char)d[1] != 0xD8)
    return false;
  bool sawTable = false;
  std::size_t at = 2;
  while (at + 4 <= d.size() && (unsigned char)d[at] == 0xFF) {
    const unsigned marker = (unsigned char)d[at + 1];
    const std::size_t length = (unsigned char)d[at + 2] << 8 | (unsigned char)d[at + 3];
    if (marker == 0xDA) // start of scan: the tables are all before it
      break;
    if (marker == 0xDB) {
      std::size_t p = at + 4;
      while (p < at + 2 + length) {
        const bool wide = ((unsigned char)d[p] >> 4) != 0;
        ++p;
        for (int i = 0; i < 64; ++i, p += wide ? 2 : 1)
          if ((unsigned char)d[p + (wide ? 1 : 0)] != 1)
            return false;
        sawTable = true;
      }
    }
    at += 2 + length;
  }
  return sawTable;
}

// The driver's report cut at its "== " markers: marker text to what followed it.
std::map<std::string, std::string> sections(const std::string& out)
{
  std::map<std::string, std::string> result;
  std::string current = "start";
  for (const std::string& line : Lines(out)) {
    if (line.compare(0, 3, "== ") == 0) {
      current = line.substr(3);
      continue;
    }
    result[current] += line + "\n";
  }
  return result;
}

class Window : public ::testing::Test {
protected:
  void SetUp() override
  {
    mXvfb = onPath("xvfb-run");
    if (mXvfb.empty())
      GTEST_SKIP() << "no X server: xvfb-run is not installed";
    mModels = SplitModels(DataFile("pdb/1RAW.pdb"), mData.path(), "raw");
    mModels.resize(5);
  }

  // The driver under xvfb-run; leaks of the toolkit's font library are not ours to report.
  RunResult drive(const std::string& mode, const std::vector<std::string>& env = {})
  {
    return underXvfb({CLADON_WINDOW_DRIVER, mode, mOut.path()}, env);
  }

  // program, then the models, under xvfb-run.
  RunResult underXvfb(const std::vector<std::string>& program, const std::vector<std::string>& env)
  {
    std::vector<std::string> argv{mXvfb, "-a", "-s", "-screen 0 1024x768x24"};
    argv.insert(argv.end(), program.begin(), program.end());
    argv.insert(argv.end(), mModels.begin(), mModels.end());
    std::vector<std::string> all = env;
    all.push_back(std::string("LSAN_OPTIONS=suppressions=") + TOOLKIT_LEAKS);
    // Two servers started at once may pick the same display number: the loser tries again.
    RunResult r;
    for (int attempt = 0; attempt < 3; ++attempt) {
      r = RunProgram(argv, mOut.path(), all, 90);
      if (!Contains(r.err, "Xvfb failed to start"))
        break;
      usleep(500 * 1000);
    }
    return r;
  }

  // Skips when the X server could not be had; fails on a hang.
  bool usable(const RunResult& r)
  {
    EXPECT_FALSE(r.timedOut) << "the window driver hung";
    if (r.status == 77 || Contains(r.err, "Xvfb failed to start")) {
      mSkipReason = "no X server could be started: " + r.out + r.err;
      return false;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.status == 0;
  }

  std::string mXvfb;
  TempDir mData;
  TempDir mOut;
  std::vector<std::string> mModels;
  std::string mSkipReason;
};

TEST_F(Window, DrawsSavesPicksAndQuits)
{
  ViewerFileLock lock;
  TempDir bin;
  const std::string record = bin.file("xterm-args");
  bin.write("xterm", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record + "\n", true);
  const char* path = std::getenv("PATH");
  std::remove(cladon::CRmsEngine::kViewerFile);

  const RunResult r = drive("script", {"PATH=" + bin.path() + ":" + (path ? path : "")});
  if (!usable(r)) {
    if (!mSkipReason.empty())
      GTEST_SKIP() << mSkipReason;
    return;
  }
  std::map<std::string, std::string> part = sections(r.out);
  const std::string& start = part["start"];

  // The drawing at both sizes: every node where the margins put it, the background around.
  EXPECT_TRUE(Contains(start, "size 400 300\n")) << start;
  EXPECT_TRUE(Contains(r.out, "size 600 450\n")) << r.out;
  for (const char* size : {"image 400 300\n", "image 600 450\n"}) {
    std::string expected = size;
    for (int k = 0; k < 5; ++k)
      expected += "leaf " + std::to_string(k) + " dark\n";
    expected += "root dark\ncorner light\n";
    EXPECT_TRUE(Contains(r.out, expected)) << r.out;
  }

  // Saving by name: the ending chooses the type, letter case ignored.
  EXPECT_TRUE(Contains(start, "save tree.png written\nsave TREE.JPG written\n"
                              "save plain written\nsave abc nothing\nsave Big.PNG written\n"))
      << start;
  EXPECT_EQ(pngSize(mOut.file("tree.png")), std::make_pair(400u, 300u));
  EXPECT_TRUE(jpegOfFullQuality(mOut.file("TREE.JPG")));
  EXPECT_EQ(pngSize(mOut.file("plain.png")), std::make_pair(400u, 300u));
  EXPECT_EQ(pngSize(mOut.file("Big.PNG")), std::make_pair(400u, 300u));
  for (const char* absent : {"plain", "abc", "abc.png", "Big.PNG.png"})
    EXPECT_NE(access(mOut.file(absent).c_str(), F_OK), 0) << absent;
  EXPECT_EQ(pngSize(mOut.file("big.png")), std::make_pair(600u, 450u));
  // The dialog reached by Ctrl+S saves under the chosen name and closes.
  EXPECT_TRUE(Contains(r.out, "dialog Save\ndialog closed\n"));
  EXPECT_EQ(pngSize(mOut.file("dialog.png")), std::make_pair(600u, 450u));

  // Picking: the root's group is printed for clicks within 5 pixels of it.
  const std::string rootLine = LinesStarting(start, "5 - ").at(0);
  const std::string height = rootLine.substr(4, rootLine.size() - 6);
  std::string group = "Cluster with maximum distance of: " + height + " Angstroms.\nLMS member is ";
  EXPECT_EQ(part["button 1 on the root"].compare(0, group.size(), group), 0)
      << part["button 1 on the root"];
  for (const std::string& m : mModels)
    EXPECT_TRUE(Contains(part["button 1 on the root"], "  " + m + "\n")) << m;
  EXPECT_EQ(part["button 1 four pixels off"], part["button 1 on the root"]);
  EXPECT_EQ(part["button 1 five pixels off"], "handled 1\n");
  EXPECT_EQ(part["button 1 nowhere"], "handled 1\n");
  EXPECT_EQ(part["button 1 with shift"], "handled 0\n");
  EXPECT_EQ(part["button 1 with control"], "handled 0\n");

  // Button 2: the group, the members superposed into the viewer file, the viewer started.
  const std::string printed = part["button 1 on the root"];
  const std::string groupText =
      printed.substr(0, printed.size() - std::string("handled 1\n").size());
  EXPECT_EQ(part["button 2 on the root"],
            groupText + "Aligning\nAligning\nAligning\nAligning\nhandled 1\n");
  const std::string viewerFile = ReadFile(cladon::CRmsEngine::kViewerFile);
  EXPECT_EQ(LinesStarting(viewerFile, "REMARK 220 Original file: ").size(), 5u);
  std::string args;
  for (int waited = 0; waited < 10000 && (args = ReadFile(record)).empty(); waited += 20)
    usleep(20 * 1000);
  EXPECT_EQ(args, std::string("-e\nrasmol\n") + cladon::CRmsEngine::kViewerFile + "\n");
  std::remove(cladon::CRmsEngine::kViewerFile);

  EXPECT_TRUE(Contains(part["button 3"], "handled 1\nmenu shown\n")) << part["button 3"];
  // Ctrl+Q left the main loop.
  EXPECT_EQ(Lines(r.out).back(), "exec returned");
}

// The toolkit started when the tree is ready, or at once for an option of its own; a module
// of the tests closes the window as soon as it is shown.
TEST_F(Window, CladonShowsTheTreeUntilTheWindowIsClosed)
{
  for (const std::vector<std::string>& program : std::vector<std::vector<std::string>>{
           {CLADON_PROGRAM}, {CLADON_PROGRAM, "--class=cladon-test"}}) {
    const RunResult r = underXvfb(program, {std::string("GTK_MODULES=") + CLADON_CLOSE_MODULE});
    if (!usable(r)) {
      if (!mSkipReason.empty())
        GTEST_SKIP() << mSkipReason;
      return;
    }
    // The matrix, then the window in place of the root line; closing it ends the run.
    EXPECT_TRUE(Contains(r.out, "Most distant structures (")) << r.out;
    EXPECT_TRUE(LinesStarting(r.out, "5 - ").empty()) << r.out;
    const std::string closed = "shown: Cladon (gtk version)\ndelete\n";
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), closed.size())), closed)
        << r.out << r.err;
  }
}

TEST_F(Window, ClosingTheWindowEndsTheLoop)
{
  const RunResult r = drive("close");
  if (!usable(r)) {
    if (!mSkipReason.empty())
      GTEST_SKIP() << mSkipReason;
    return;
  }
  EXPECT_TRUE(Contains(r.out, "size 400 300\ndelete\nexec returned\n")) << r.out;
}

} // namespace
