// Saving through a temporary file and holding SIGINT off while a file is written.
#include "tesseldb/SafeSave.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
std::string Read(const std::string& path)
{
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Entries(const std::string& dir)
{
  int n = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

void Handler(int) {}

struct TempDir {
  std::string path;
  TempDir()
  {
    char pattern[] = "/tmp/safesaveXXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf " + path).c_str()); }
};
} // namespace

TEST(TemporaryFile, ReplacesTheTargetOnlyOnCommit)
{
  TempDir dir;
  std::string target = dir.path + "/db.gz";
  std::ofstream(target) << "old";
  chmod(target.c_str(), 0640);
  {
    TemporaryFile temp(target.c_str());
    ASSERT_TRUE(temp.IsOpen());
    std::ofstream(temp.GetName()) << "half";
  } // no commit: the target stays and the temporary file goes
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(dir.path), 1);

  TemporaryFile temp(target.c_str());
  std::ofstream(temp.GetName()) << "new";
  ASSERT_TRUE(temp.Commit());
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(dir.path), 1);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u); // the old file's permissions are kept

  // Through a link, the linked file is replaced and the link stays.
  std::string link = dir.path + "/link.gz";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  TemporaryFile viaLink(link.c_str());
  std::ofstream(viaLink.GetName()) << "linked";
  ASSERT_TRUE(viaLink.Commit());
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(target), "linked");

  // No directory to put it in: nothing is created.
  TemporaryFile nowhere((dir.path + "/missing/db.gz").c_str());
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_EQ(nowhere.GetDescriptor(), -1);
  EXPECT_FALSE(nowhere.Commit());
}

TEST(TemporaryFile, TheDescriptorWritesTheFileAndCloses)
{
  TempDir dir;
  std::string target = dir.path + "/m1.pdb";
  int fd = -1;
  {
    TemporaryFile temp(target.c_str());
    fd = temp.GetDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(write(fd, "half", 4), 4);
  } // no commit: closed, and the temporary file goes
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(Entries(dir.path), 0);

  TemporaryFile temp(target.c_str());
  fd = temp.GetDescriptor();
  ASSERT_EQ(write(fd, "whole", 5), 5);
  ASSERT_TRUE(temp.Commit());
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(Read(target), "whole");
  EXPECT_EQ(Entries(dir.path), 1);
}

// A save killed half way leaves its temporary file, which no process holds any more; a later
// save removes it, and leaves the files held by running saves and any other file alone.
TEST(TemporaryFile, TheFilesOfKilledSavesAreRemovedByALaterOne)
{
  TempDir dir;
  std::string target = dir.path + "/db.gz";
  std::ofstream(target) << "old";
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TemporaryFile temp(target.c_str());
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Entries(dir.path), 2) << "the killed save's file is left";
  TemporaryFile mine(target.c_str());
  std::ofstream(dir.path + "/db.gz.tmpnotes") << "not a temporary file";
  std::ofstream(dir.path + "/other.gz.tmpabcdef") << "another target's";
  EXPECT_EQ(TemporaryFile::RemoveStale(target.c_str()), 1u);
  EXPECT_EQ(Entries(dir.path), 4);
  EXPECT_EQ(Read(target), "old");
  ASSERT_TRUE(mine.IsOpen());
  EXPECT_TRUE(std::filesystem::exists(mine.GetName()));
}

TEST(SigintHeldOff, IgnoresAndRestoresOnEveryWayOut)
{
  struct sigaction mine {
  }, seen{}, old{};
  mine.sa_handler = Handler;
  sigaction(SIGINT, &mine, &old);
  try {
    SigintHeldOff held;
    sigaction(SIGINT, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, SIG_IGN);
    raise(SIGINT); // ignored
    throw 1;
  } catch (int) {
  }
  sigaction(SIGINT, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, Handler);
  sigaction(SIGINT, &old, nullptr);
}
