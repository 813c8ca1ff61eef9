/*
 * Checks TInstanceLock, which tells a running copy of the program whether it is the first one
 * holding the lock in a folder. Copies in the same process and in a forked child are counted
 * alike. A copy that ends, even through _exit without clean-up, no longer counts.
 * InstanceLockFolder gives a vqtts folder under XDG_RUNTIME_DIR with mode 0700, and gives a
 * different path once that folder is opened to 0777.
 */
#include "shell/instance_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

// First is true only while no other holder is alive. The third copy is not first because the
// second still holds the lock, and once all have released, a new copy is first again.
TEST(InstanceLock, OnlyTheFirstOfRunningCopiesIsFirst) {
  test::TTempFolder folder;
  TInstanceLock first;
  ASSERT_TRUE(first.Acquire(folder.Path()));
  EXPECT_TRUE(first.First());
  TInstanceLock second;
  ASSERT_TRUE(second.Acquire(folder.Path()));
  EXPECT_FALSE(second.First());
  // The first copy ends while the second runs: a third copy still finds one running.
  first.Release();
  TInstanceLock third;
  ASSERT_TRUE(third.Acquire(folder.Path()));
  EXPECT_FALSE(third.First());
  second.Release();
  third.Release();
  TInstanceLock alone;
  ASSERT_TRUE(alone.Acquire(folder.Path()));
  EXPECT_TRUE(alone.First());
}

TEST(InstanceLock, SeenFromAnotherProcessAndGoneWhenItEnds) {
  test::TTempFolder folder;
  // Two pipes order the processes. The child writes to ready once it has checked its lock, then
  // blocks on finish until the parent has made its own check.
  int ready[2];
  int finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TInstanceLock lock;
    const char answer = lock.Acquire(folder.Path()) && lock.First() ? 'F' : 'x';
    (void)!::write(ready[1], &answer, 1);
    char wait = 0;
    (void)!::read(finish[0], &wait, 1);
    ::_exit(0);  // no clean-up: the lock must go with the process
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'F');
  {
    TInstanceLock lock;
    ASSERT_TRUE(lock.Acquire(folder.Path()));
    EXPECT_FALSE(lock.First());
  }
  (void)!::write(finish[1], "q", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // After waitpid the child is gone, so the lock it never released no longer counts.
  TInstanceLock after;
  ASSERT_TRUE(after.Acquire(folder.Path()));
  EXPECT_TRUE(after.First());
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

TEST(InstanceLock, FolderFollowsTheRuntimeFolder) {
  test::TTempFolder runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  // The folder is created on demand with mode 0700 and returned with a trailing slash.
  EXPECT_EQ(InstanceLockFolder(), runtime.Path("vqtts/"));
  struct stat info {};
  ASSERT_EQ(::stat(runtime.Path("vqtts").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A folder others can enter is not trusted.
  ::chmod(runtime.Path("vqtts").c_str(), 0777);
  EXPECT_NE(InstanceLockFolder(), runtime.Path("vqtts/"));
  if (old)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

// An empty folder makes Acquire fail, and First still answers true afterwards, so an unusable lock
// folder means acting as the only copy.
TEST(InstanceLock, UnusableFolderCountsAsFirst) {
  test::TTempFolder folder;
  TInstanceLock lock;
  EXPECT_FALSE(lock.Acquire(""));
  EXPECT_TRUE(lock.First());
}

}  // namespace
}  // namespace vqtts
