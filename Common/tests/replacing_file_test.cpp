// Saves that complete, fail or are killed half way: the target is either the old or the new
// file, and nothing of the new one is left behind.
#include "Common/replacing_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

// Lists what the folder holds, so a test can show that no temporary file is left beside the
// target.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> files;
  FindFiles(folder + "/*", files, false);
  return files;
}

TEST(ReplacingFile, ACompleteSaveReplacesTheTargetAndLeavesNothingElse) {
  test::TTempFolder folder;
  const std::string target = folder.Path("doc.vqtts");
  ASSERT_TRUE(WriteWholeFile("old", target));
  // An unusual mode on the old file lets the check below show that the replacement takes over the
  // target's permission bits.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  TReplacingFile file;
  ASSERT_TRUE(file.Open(target)) << file.Error();
  ASSERT_TRUE(file.Stream().WriteAll(std::string_view("new")));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  // Until Commit the written bytes are kept apart, so the target still reads as the old content.
  EXPECT_EQ(bytes, "old");  // not yet
  ASSERT_TRUE(file.Commit()) << file.Error();
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  EXPECT_EQ(bytes, "new");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Only the target is left: no temporary file remains after a complete save.
  EXPECT_EQ(Files(folder.Path()), std::vector<std::string>{target});
}

TEST(ReplacingFile, AKilledSaveLeavesTheOldFileAndNothingElse) {
  test::TTempFolder folder;
  const std::string target = folder.Path("doc.vqtts");
  ASSERT_TRUE(WriteWholeFile("old", target));
  // The child writes a mebibyte, syncs it, and kills itself with SIGKILL, so no destructor or
  // cleanup code runs; _exit is reached only if raise returns.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TReplacingFile file;
    if (file.Open(target)) file.Stream().WriteAll(std::string(1 << 20, 'x'));
    file.Stream().Sync();
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Shows the child died by a signal, not by a normal exit that could have cleaned up.
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(target, bytes));
  EXPECT_EQ(bytes, "old");
  // Even with no cleanup, the old bytes stay and nothing of the half save is visible in the
  // folder.
  EXPECT_EQ(Files(folder.Path()), std::vector<std::string>{target});
}

// What a killed save of an older program, or one on a file system without unnamed files, left.
TEST(ReplacingFile, StaleNamedFilesOfTheTargetGoAtItsNextSave) {
  test::TTempFolder folder;
  const std::string target = folder.Path("doc.vqtts");
  struct Case {
    const char* name;
    bool old;     // untouched for a minute
    bool locked;  // a save under way holds it
    bool removed;
  };
  // Only the first name is removed: it has the target's prefix and suffix shape, is a minute old
  // and is not locked. A recent file, a locked one, another target's file, a suffix one character
  // longer and an empty suffix are all kept.
  const Case cases[] = {
      {"doc.vqtts.saving-Ab12Cd", true, false, true},
      {"doc.vqtts.saving-Ab12Ce", false, false, false},
      {"doc.vqtts.saving-Ab12Cf", true, true, false},
      {"other.vqtts.saving-Ab12Cd", true, false, false},
      {"doc.vqtts.saving-Ab12Cdx", true, false, false},
      {"doc.vqtts.saving-", true, false, false},
  };
  std::vector<int> locks;
  for (const Case& c : cases) {
    const std::string path = folder.Path(c.name);
    ASSERT_TRUE(WriteWholeFile("half", path));
    if (c.old) {
      // Both the access and the modification time are set a minute back.
      const timeval minuteAgo[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
      ASSERT_EQ(::utimes(path.c_str(), minuteAgo), 0);
    }
    if (c.locked) {
      // An exclusive lock held on this descriptor stands for a save under way in another process.
      locks.push_back(::open(path.c_str(), O_RDONLY));
      ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }
  }
  TReplacingFile file;
  ASSERT_TRUE(file.Open(target));
  ASSERT_TRUE(file.Stream().WriteAll(std::string_view("new")));
  ASSERT_TRUE(file.Commit());
  // Stale files are swept during this save of the same target, so each is checked after Commit.
  for (const Case& c : cases) EXPECT_EQ(!FileExists(folder.Path(c.name)), c.removed) << c.name;
  for (const int fd : locks) ::close(fd);
}

}  // namespace
}  // namespace vqtts
