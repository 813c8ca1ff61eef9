/*
 * Exercises the file helpers on a POSIX system. It covers backslash folder-path normalization,
 * whole-file reads, writes and appends, and listing subfolders and wildcard search with and
 * without recursion. It also covers tree deletion that removes links instead of following them, a
 * replaceability probe checked against a running executable, GUID text format, the program's
 * location and separator conversion. Each filesystem test works inside its own temporary folder.
 */
#include "Common/file_utils.h"

#include <set>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Common/tests/temp_folder.h"

namespace vqtts {
namespace {

void Touch(const std::string& path, std::string_view content = "x") {
  // An ASSERT failure here only returns from Touch; the calling test goes on, with the failure
  // recorded.
  ASSERT_TRUE(WriteWholeFile(content, path)) << path;
}

// The flag drops the leading backslash. ".." removes the previous part and fails if it climbs
// above the start, spaces around parts and doubled separators are dropped, and "." is kept as
// written. A non-empty result ends in a backslash.
TEST(NormalizeFolderPath, Cases) {
  struct Case {
    const char* in;
    bool noLeading;
    bool ok;
    const char* out;
  };
  const Case cases[] = {
      {"a\\..\\b", true, true, "b\\"},
      {"a\\..\\b", false, true, "\\b\\"},
      {"..\\a", false, false, ""},
      {"\\\\Music\\\\ Pop \\", true, true, "Music\\Pop\\"},
      {"a\\b\\..\\..", true, true, ""},
      {"a\\b\\..\\..\\..", true, false, ""},
      {"", false, true, "\\"},
      {" \\ \\", true, true, ""},
      {"Demo\\.\\x", true, true, "Demo\\.\\x\\"},
  };
  for (const Case& c : cases) {
    // The preset value shows whether the function writes a result; it is compared only when the
    // call succeeds.
    std::string result = "unchanged";
    EXPECT_EQ(NormalizeFolderPath(c.in, c.noLeading, result), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(result, c.out) << c.in;
    }
  }
}

TEST(FileUtils, WholeFilesAndAppending) {
  test::TTempFolder folder;
  const std::string path = folder.Path("f.bin");
  std::string bytes = "stale";
  EXPECT_FALSE(ReadWholeFile(folder.Path("missing"), bytes));
  // A failed read leaves the output string as it was.
  EXPECT_EQ(bytes, "stale");
  ASSERT_TRUE(AppendToFile("one", path));  // creates
  // Appending keeps the embedded zero byte because the string is built with an explicit length of
  // 4.
  ASSERT_TRUE(AppendToFile(std::string("\0two", 4), path));
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, std::string("one\0two", 7));
  ASSERT_TRUE(WriteWholeFile("new", path));
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "new");
  ASSERT_TRUE(WriteWholeFile("", path));
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_TRUE(bytes.empty());
  // WriteWholeFile does not create missing parent folders.
  EXPECT_FALSE(WriteWholeFile("x", folder.Path("no/such/file")));
}

TEST(FileUtils, ListSubfoldersAndFindFiles) {
  test::TTempFolder folder;
  const std::string root = folder.Path();
  ASSERT_TRUE(ForceFolders(root + "/b/deep"));
  ASSERT_TRUE(ForceFolders(root + "/a"));
  ASSERT_TRUE(ForceFolders(root + "/.hidden"));
  Touch(root + "/1.vqtts");
  Touch(root + "/.secret.vqtts");
  Touch(root + "/notes.txt");
  Touch(root + "/README");
  Touch(root + "/a/2.vqtts");
  Touch(root + "/b/deep/3.vqtts");
  ASSERT_EQ(::symlink((root + "/b").c_str(), (root + "/link-to-b").c_str()), 0);

  std::vector<std::string> subfolders = {"kept"};
  // Only the three new folders are counted, appended after the existing "kept" entry, sorted and
  // each ending in a slash. The hidden folder is included and the link to b is not.
  EXPECT_EQ(ListSubfolders(root, subfolders), 3);
  EXPECT_EQ(subfolders, (std::vector<std::string>{"kept", root + "/.hidden/", root + "/a/", root + "/b/"}));

  std::vector<std::string> files = {"stale"};
  // FindFiles replaces the old contents and includes hidden files. Recursion finds 4, one each in
  // root/a and b/deep on top of the root's two. Following link-to-b would have added
  // b/deep/3.vqtts a second time.
  EXPECT_EQ(FindFiles(root + "/*.vqtts", files, false), 2);
  EXPECT_EQ(files, (std::vector<std::string>{root + "/.secret.vqtts", root + "/1.vqtts"}));
  EXPECT_EQ(FindFiles(root + "/*.vqtts", files, true), 4);
  EXPECT_EQ(files.back(), root + "/b/deep/3.vqtts");
  EXPECT_EQ(FindFiles(root + "/*.*", files, false), 4);  // every file, README included
  // The pattern matches the single file in a; recursion finds nothing more because a has no
  // subfolders.
  EXPECT_EQ(FindFiles(root + "/a/*", files, true), 1);   // no subfolders: only the direct match
  EXPECT_EQ(FindFiles(root + "/missing/*", files, true), 0);
}

TEST(FileUtils, DeleteFolderTreeRemovesReadOnlyFilesAndKeepsTheFolder) {
  test::TTempFolder folder;
  const std::string root = folder.Path("Demo");
  ASSERT_TRUE(ForceFolders(root + "/sub/inner"));
  Touch(root + "/readonly.txt");
  Touch(root + "/sub/inner/file");
  ASSERT_EQ(::chmod((root + "/readonly.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((root + "/sub/inner").c_str(), 0555), 0);  // a read-only folder
  // A link to a folder outside must be removed, never followed.
  const std::string outside = folder.Path("outside");
  ASSERT_TRUE(ForceFolders(outside));
  Touch(outside + "/precious");
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/sub/link").c_str()), 0);

  // With false the tree is emptied but root stays. Read-only files, read-only folders and the link
  // all go, while the folder the link points to keeps its file.
  ASSERT_TRUE(DeleteFolderTree(root, false));
  EXPECT_TRUE(FolderExists(root));
  std::vector<std::string> left;
  EXPECT_EQ(FindFiles(root + "/*", left, true), 0);
  EXPECT_EQ(ListSubfolders(root, left), 0);
  EXPECT_TRUE(FileExists(outside + "/precious"));

  ASSERT_TRUE(DeleteFolderTree(root, true));
  EXPECT_FALSE(FolderExists(root));
  // Deleting a folder that is already gone reports failure.
  EXPECT_FALSE(DeleteFolderTree(root, true));
}

TEST(FileUtils, CanReplaceFileNeverChangesTheFile) {
  test::TTempFolder folder;
  const std::string path = folder.Path("kept.wav");
  Touch(path, "old contents");
  // The probe must succeed on a writable file without changing its bytes.
  EXPECT_TRUE(CanReplaceFile(path));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "old contents");
  EXPECT_FALSE(CanReplaceFile(folder.Path("missing.wav")));
  // A program that is running cannot be opened for writing, not even by root.
  const std::string busy = folder.Path("busy.wav");
  std::string program;
  ASSERT_TRUE(ReadWholeFile("/bin/sleep", program));
  ASSERT_TRUE(WriteWholeFile(program, busy));
  ASSERT_EQ(::chmod(busy.c_str(), 0755), 0);
  // The child executes a copy of sleep, so while it runs that file is a busy executable that
  // cannot be opened for writing.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(busy.c_str(), "sleep", "5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The program is busy once exec has replaced the child.
  bool refused = false;
  // Polls up to 200 times at 10 ms, about two seconds, because exec happens some time after fork
  // returns.
  for (int i = 0; i < 200 && !refused; ++i) {
    refused = !CanReplaceFile(busy);
    if (!refused) ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(refused);
  // Once the child has been killed and reaped, the same file can be replaced again.
  EXPECT_TRUE(CanReplaceFile(busy));
}

TEST(FileUtils, GuidTextsAreRandomVersionFourUpperCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    // Each text is 36 characters of uppercase hexadecimal with dashes. The version digit 4 sits at
    // index 14, and the variant at index 19 is one of 8, 9, A or B.
    const std::string guid = NewGuidText();
    ASSERT_EQ(guid.size(), 36u);
    EXPECT_EQ(guid[8], '-');
    EXPECT_EQ(guid[13], '-');
    EXPECT_EQ(guid[14], '4');
    EXPECT_NE(std::string("89AB").find(guid[19]), std::string::npos);
    for (const char c : guid) EXPECT_TRUE(c == '-' || std::isdigit(c) || (c >= 'A' && c <= 'F'));
    seen.insert(guid);
  }
  // All 100 texts must differ.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(FileUtils, ProgramFolderHoldsTheRunningProgram) {
  EXPECT_TRUE(FileExists(ProgramPath()));
  // rfind with start 0 can only match at 0, so this checks that the folder plus a slash is a
  // prefix of the path.
  EXPECT_EQ(ProgramPath().rfind(ProgramFolder() + "/", 0), 0u);
}

TEST(FileUtils, ToNativePath) { EXPECT_EQ(ToNativePath("SysRes\\Music\\a.mp3"), "SysRes/Music/a.mp3"); }

}  // namespace
}  // namespace vqtts
