/*
 * Tests the installation step on its own. InstallFile copies one file into a folder: it keeps the
 * old file as ".bak", keeps the old file's mode, and on failure leaves the target as it was. The
 * InstallationTest fixture reproduces a finished download. For each file it stores the bytes in
 * the download folder, a ".fp" breakpoint, an UpdateFile_Struct whose Info2 carries the SHA-256,
 * and a NetFile_Struct pointing at the download. Install then saves that programme with a pass
 * phrase and runs RunInstallation on it, and tests check Ok, Restart, the Errors text and the
 * files on disk.
 */
#include "update/installation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "storage/package.h"
#include "update/offer_signature.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

// The same phrase must be used to save the programme and to run the installation, or the programme
// cannot be read.
constexpr std::string_view kPhrase = "TestUpd1";

// Keeps only the permission bits; if stat fails, info stays zeroed and the result is 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// An older backup is replaced by the file being replaced, and the new file takes the old file's
// 0750 mode.
TEST(InstallFile, ReplacesAndKeepsTheOldFileAsBackup) {
  test::TTempFolder temp;
  ASSERT_TRUE(test::PutFile(temp.Path(""), "new/tool", "new"));
  ASSERT_TRUE(test::PutFile(temp.Path(""), "app/tool", "old"));
  ASSERT_TRUE(test::PutFile(temp.Path(""), "app/tool.bak", "older"));
  ::chmod(temp.Path("app/tool").c_str(), 0750);
  ASSERT_TRUE(InstallFile(temp.Path("new/tool"), temp.Path("app/"), "tool"));
  EXPECT_EQ(test::ReadFile(temp.Path("app/tool")), "new");
  EXPECT_EQ(test::ReadFile(temp.Path("app/tool.bak")), "old");
  EXPECT_EQ(ModeOf(temp.Path("app/tool")), 0750u);
}

// With nothing to replace, no backup is made. The copied server binary keeps its owner-execute bit
// (0100), and a text file gets none.
TEST(InstallFile, NewFilesAndFolders) {
  test::TTempFolder temp;
  ASSERT_TRUE(test::PutFile(temp.Path(""), "src/data.txt", "text"));
  ASSERT_TRUE(InstallFile(temp.Path("src/data.txt"), temp.Path("a/b/"), "data.txt"));
  EXPECT_EQ(test::ReadFile(temp.Path("a/b/data.txt")), "text");
  EXPECT_FALSE(FileExists(temp.Path("a/b/data.txt.bak")));
  // A program arrives executable.
  ASSERT_TRUE(InstallFile(std::string(VQTTS_PROGRAM_DIR) + "/vqtts-update-server", temp.Path("a/"),
                          "server"));
  EXPECT_TRUE(ModeOf(temp.Path("a/server")) & 0100);
  EXPECT_FALSE(ModeOf(temp.Path("a/b/data.txt")) & 0100);
}

// A missing source gives false and a non-empty error, and leaves the installed file alone with no
// backup made.
TEST(InstallFile, FailureKeepsTheInstalledFile) {
  test::TTempFolder temp;
  ASSERT_TRUE(test::PutFile(temp.Path(""), "app/tool", "old"));
  std::string error;
  EXPECT_FALSE(InstallFile(temp.Path("missing"), temp.Path("app/"), "tool", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(test::ReadFile(temp.Path("app/tool")), "old");
  EXPECT_FALSE(FileExists(temp.Path("app/tool.bak")));
}

// A finished download as the controller leaves it: files in the download folder, their
// breakpoints, and the programme file.
class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders.DataFolder = temp.Path("data/");
    folders.ProgramFolder = temp.Path("program/");
    folders.DownloadRoot = DownloadRootOf(folders.DataFolder);
    ForceFolders(folders.ProgramFolder);
    programme.DownloadDir = folders.DownloadRoot;
    programme.CurrentIndex = 0;
  }

  // restart defaults to 2, which asks for no restart. Passing sha256 stores a hash that differs
  // from the bytes, to simulate tampering. Each call adds one download, so CurrentIndex ends up
  // equal to the number of files added.
  void Downloaded(const std::string& name, const std::string& relPath, const std::string& bytes,
                  std::uint8_t restart = 2, std::string sha256 = {}) {
    auto f = std::make_unique<UpdateFile_Struct>();
    f->Name = name;
    f->RelPath = relPath;
    f->InstallIfMissing = true;
    f->RestartKind = restart;
    f->Info2 = std::string(kInfoSha256) + "=" + (sha256.empty() ? Sha256Hex(bytes) : sha256);
    std::string path;
    ASSERT_TRUE(DownloadPathOf(*f, programme.DownloadDir, path));
    // PutFile takes a folder plus a relative name, so the temp folder prefix is cut from the full
    // download path.
    ASSERT_TRUE(test::PutFile(temp.Path(""), path.substr(temp.Path("").size()), bytes));
    ASSERT_TRUE(WriteWholeFile("bp", path + ".fp"));
    auto n = std::make_unique<NetFile_Struct>();
    n->Name = name;
    n->TargetPath = path;
    programme.NetFiles.Add(name, std::move(n));
    programme.UpdateFiles.Add(name, std::move(f));
    ++programme.CurrentIndex;
  }

  // Each call builds a new TUpdateProgFile and observer, so no state carries over between
  // installations.
  InstallResult_Struct Install() {
    std::string error;
    EXPECT_TRUE(programme.SaveToFile(ProgrammePath(), kPhrase, &error)) << error;
    TUpdateProgFile shared;
    TInstallObserver observer;
    return RunInstallation(shared, ProgrammePath(), kPhrase, folders, observer);
  }

  std::string ProgrammePath() const { return folders.DataFolder + "UpdateProg.upf"; }

  test::TTempFolder temp;
  UpdateFolders_Struct folders;
  UpdateProgress_Struct programme;
};

// RestartKind 1 on a single file is enough to set Restart. "[APPDATA]" paths are installed under
// the data folder, others under the program folder, and a Temp folder is created in the data
// folder.
TEST_F(InstallationTest, InstallsEveryFileWithBackupsAndAsksForRestart) {
  ASSERT_TRUE(test::PutFile(folders.ProgramFolder, "VQTTS", "old program"));
  Downloaded("VQTTS", "", "new program", 1);
  Downloaded("readme.txt", "Doc", "read me");
  Downloaded("m.mp3", "[APPDATA]\\SysRes\\Music", "music");
  const InstallResult_Struct result = Install();
  EXPECT_TRUE(result.Ok) << result.Errors;
  EXPECT_TRUE(result.Restart);
  EXPECT_EQ(test::ReadFile(folders.ProgramFolder + "VQTTS"), "new program");
  EXPECT_EQ(test::ReadFile(folders.ProgramFolder + "VQTTS.bak"), "old program");
  EXPECT_EQ(test::ReadFile(folders.ProgramFolder + "Doc/readme.txt"), "read me");
  EXPECT_EQ(test::ReadFile(folders.DataFolder + "SysRes/Music/m.mp3"), "music");
  EXPECT_TRUE(FolderExists(folders.DataFolder + "Temp"));
}

TEST_F(InstallationTest, NoRestartWhenEveryFileSaysSo) {
  Downloaded("a.txt", "", "a");
  const InstallResult_Struct result = Install();
  EXPECT_TRUE(result.Ok);
  EXPECT_FALSE(result.Restart);
}

// b.txt fails its hash check, so a.txt, which was fine, is not installed either.
TEST_F(InstallationTest, TamperedDownloadIsRefusedAndNothingIsInstalled) {
  ASSERT_TRUE(test::PutFile(folders.ProgramFolder, "a.txt", "installed"));
  Downloaded("a.txt", "", "good");
  Downloaded("b.txt", "", "evil", 2, Sha256Hex("what the server signed"));
  const InstallResult_Struct result = Install();
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Errors, "升级文件校验失败:b.txt\r\n");
  EXPECT_EQ(test::ReadFile(folders.ProgramFolder + "a.txt"), "installed");
  EXPECT_FALSE(FileExists(folders.ProgramFolder + "b.txt"));
  // The bad download and its breakpoint are gone, so the next attempt fetches it afresh.
  EXPECT_FALSE(FileExists(folders.DownloadRoot + "b.txt"));
  EXPECT_FALSE(FileExists(folders.DownloadRoot + "b.txt.fp"));
  EXPECT_TRUE(FileExists(folders.DownloadRoot + "a.txt"));
}

// An empty Info2 has no hash, which is treated as a failed check.
TEST_F(InstallationTest, DownloadWithoutHashIsRefused) {
  Downloaded("a.txt", "", "a");
  programme.UpdateFiles.Item(0)->Info2 = "";
  EXPECT_EQ(Install().Errors, "升级文件校验失败:a.txt\r\n");
}

// A missing download reports its path. Then a programme file that cannot be decoded stops
// installation with its own message.
TEST_F(InstallationTest, MissingDownloadsAndUnreadableProgrammeFail) {
  Downloaded("a.txt", "", "a");
  ASSERT_EQ(std::remove(programme.NetFiles.Item(0)->TargetPath.c_str()), 0);
  const InstallResult_Struct result = Install();
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Errors, "文件不存在:" + folders.DownloadRoot + "a.txt\r\n");

  TUpdateProgFile shared;
  TInstallObserver observer;
  ASSERT_TRUE(WriteWholeFile("not a programme", ProgrammePath()));
  EXPECT_EQ(RunInstallation(shared, ProgrammePath(), kPhrase, folders, observer).Errors,
            "打开升级文件日志记录失败!\r\n");
}

// Both update files name the same package, and each stores the hash of the whole package. The
// package is one download, so CurrentIndex is 1.
TEST_F(InstallationTest, PackagesAreExtractedAndTheirFilesInstalled) {
  // One package carrying two files: one download, two installations.
  ASSERT_TRUE(test::PutFile(temp.Path(""), "src/one.vqtts", "first sample"));
  ASSERT_TRUE(test::PutFile(temp.Path(""), "src/two.vqtts", "second sample"));
  const std::string package = folders.DownloadRoot + "Samples.zid";
  ForceFolders(folders.DownloadRoot);
  std::string error;
  ASSERT_TRUE(WritePackage(package,
                           {{temp.Path("src/one.vqtts"), "[APPDATA]\\Demo", "one.vqtts"},
                            {temp.Path("src/two.vqtts"), "[APPDATA]\\Demo", "two.vqtts"}},
                           {}, error))
      << error;
  const std::string bytes = test::ReadFile(package);
  for (const char* name : {"one.vqtts", "two.vqtts"}) {
    auto f = std::make_unique<UpdateFile_Struct>();
    f->Name = name;
    f->RelPath = "[APPDATA]\\Demo";
    f->PackageName = "Samples.zid";
    f->InstallIfMissing = true;
    f->RestartKind = 2;
    f->Info2 = std::string(kInfoSha256) + "=" + Sha256Hex(bytes);
    programme.UpdateFiles.Add(name, std::move(f));
  }
  auto n = std::make_unique<NetFile_Struct>();
  n->Name = "Samples.zid";
  n->TargetPath = package;
  programme.NetFiles.Add("Samples.zid", std::move(n));
  programme.CurrentIndex = 1;
  const InstallResult_Struct result = Install();
  EXPECT_TRUE(result.Ok) << result.Errors;
  EXPECT_FALSE(result.Restart);
  EXPECT_EQ(test::ReadFile(folders.DataFolder + "Demo/one.vqtts"), "first sample");
  EXPECT_EQ(test::ReadFile(folders.DataFolder + "Demo/two.vqtts"), "second sample");
  // Package contents are extracted under a folder named after the package, keeping the "[APPDATA]"
  // path inside it.
  EXPECT_EQ(test::ReadFile(folders.DownloadRoot + "Samples/[APPDATA]/Demo/two.vqtts"),
            "second sample");
}

// A package that cannot be listed fails with its path, and the download is deleted so it is
// fetched again.
TEST_F(InstallationTest, UnreadablePackageFailsAndIsDeleted) {
  Downloaded("Broken.zid", "", "not a package");
  const std::string path = programme.NetFiles.Item(0)->TargetPath;
  const InstallResult_Struct result = Install();
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Errors, "获取包文件列表出错:" + path + "\r\n");
  EXPECT_FALSE(FileExists(path));
}

// With InstallIfMissing off and no installed copy, the file is skipped and the run still succeeds.
TEST_F(InstallationTest, FileNotInstalledWhenMissingAndNotWanted) {
  Downloaded("a.txt", "", "a");
  programme.UpdateFiles.Item(0)->InstallIfMissing = false;
  EXPECT_TRUE(Install().Ok);
  EXPECT_FALSE(FileExists(folders.ProgramFolder + "a.txt"));
}

}  // namespace
}  // namespace vqtts
