/*
 * Tests BuildProgramme, which turns an update offer into a download programme by comparing each
 * offered file with what is installed under the program and data folders. The fixture lays out
 * temporary data, program and download folders. Offer adds one UpdateFile_Struct to the offer
 * under its name, Build runs the selection, and Downloads renders each chosen network file as
 * ServerDir|Name for comparison. Cases cover missing files, size and version comparison, packages,
 * the [appdata] prefix, refused paths and inherited applications.
 */
#include "update/update_selection.h"

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/version_text.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

class SelectionTest : public ::testing::Test {
 protected:
  // DownloadRoot is derived from the data folder, and only the program folder is created here. The
  // first test then expects Build to have created the download root.
  void SetUp() override {
    folders.DataFolder = temp.Path("data/");
    folders.ProgramFolder = temp.Path("program/");
    folders.DownloadRoot = DownloadRootOf(folders.DataFolder);
    ForceFolders(folders.ProgramFolder);
    offer.ServerDir = "VQTTS";
  }

  // Every file gets PackageSize 500, which a packaged download then reports as its size. The
  // returned reference points at the stored entry, so tests can hand it to InstalledPathOf.
  UpdateFile_Struct& Offer(std::string name, std::string relPath = {}, std::int32_t size = 10,
                           std::string version = {}, bool installIfMissing = true,
                           std::string package = {}) {
    auto f = std::make_unique<UpdateFile_Struct>();
    f->Name = name;
    f->RelPath = std::move(relPath);
    f->Size = size;
    f->Version = std::move(version);
    f->InstallIfMissing = installIfMissing;
    f->PackageName = std::move(package);
    f->PackageSize = 500;
    return *offer.Files.Add(std::move(name), std::move(f));
  }

  bool Build() { return BuildProgramme(programme, offer, folders, refused); }

  std::vector<std::string> Downloads() const {
    std::vector<std::string> names;
    for (int i = 0; i < programme.NetFiles.Count(); ++i) {
      names.push_back(programme.NetFiles.Item(i)->ServerDir + "|" + programme.NetFiles.Item(i)->Name);
    }
    return names;
  }

  test::TTempFolder temp;
  UpdateFolders_Struct folders;
  AppUpdate_Struct offer;
  UpdateProgress_Struct programme;
  std::string refused;
};

TEST_F(SelectionTest, MissingFilesFollowInstallIfMissing) {
  Offer("wanted.dat", "", 10, "", true);
  Offer("optional.dat", "", 10, "", false);
  ASSERT_TRUE(Build());
  // Only the file flagged InstallIfMissing is fetched when it is absent. Its ServerDir entry is
  // VQTTS followed by a backslash, because RelPath is empty.
  EXPECT_EQ(Downloads(), std::vector<std::string>{"VQTTS\\|wanted.dat"});
  ASSERT_EQ(programme.UpdateFiles.Count(), 1);
  EXPECT_EQ(offer.Files.Count(), 1);  // skipped files stay in the offer
  EXPECT_EQ(programme.NetFiles.Item(0)->TargetDir, folders.DownloadRoot);
  EXPECT_EQ(programme.DownloadDir, folders.DownloadRoot);
  EXPECT_TRUE(FolderExists(folders.DownloadRoot));
}

// Without a version, a local file of the offered size counts as current. So same.dat (10 bytes) is
// skipped, and other.dat (11 bytes against an offered 10) is fetched.
TEST_F(SelectionTest, FilesWithoutVersionCompareBySize) {
  ASSERT_TRUE(test::PutFile(folders.ProgramFolder, "same.dat", std::string(10, 'x')));
  ASSERT_TRUE(test::PutFile(folders.ProgramFolder, "other.dat", std::string(11, 'x')));
  Offer("same.dat", "", 10, "", false);
  Offer("other.dat", "", 10, "", false);
  ASSERT_TRUE(Build());
  EXPECT_EQ(Downloads(), std::vector<std::string>{"VQTTS\\|other.dat"});
}

TEST_F(SelectionTest, ProgramVersionsCompareAsNumbers) {
  // A copy of a built program carries the project's version section.
  std::string program;
  // A copy of the built server program is used because LocalVersionText must find a Win: version
  // in it.
  ASSERT_TRUE(ReadWholeFile(std::string(VQTTS_PROGRAM_DIR) + "/vqtts-update-server", program));
  for (const char* name : {"older.bin", "newer.bin", "same.bin", "data.bin"}) {
    ASSERT_TRUE(test::PutFile(folders.ProgramFolder, name, program));
  }
  std::string local = LocalVersionText(folders.ProgramFolder + "same.bin");
  ASSERT_EQ(local.substr(0, 4), "Win:");
  Offer("same.bin", "", 1, local, false);
  Offer("older.bin", "", 1, "Win:0.0.0.1", false);
  Offer("newer.bin", "", 1, "Win:1.0.0.100", false);  // 100 > 1, though "1" sorts first as text
  Offer("data.bin", "", 1, "Data:2024-01-01 00:00,3", false);  // not comparable: downloaded
  ASSERT_TRUE(Build());
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"VQTTS\\|newer.bin", "VQTTS\\|data.bin"}));
}

// The two files from Samples.zid produce a single package download reporting PackageSize 500. The
// two readme.txt files in One and Two are separate downloads, and UpdateFiles still lists all
// four.
TEST_F(SelectionTest, PackagesAreDownloadedOnceAndSameNamesInOtherFoldersTwice) {
  Offer("a.vqtts", "Demo", 10, "", true, "Samples.zid");
  Offer("b.vqtts", "Demo", 10, "", true, "Samples.zid");
  Offer("readme.txt", "One", 10, "", true);
  Offer("readme.txt", "Two", 10, "", true);
  ASSERT_TRUE(Build());
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"VQTTS|Samples.zid", "VQTTS\\One|readme.txt",
                                                   "VQTTS\\Two|readme.txt"}));
  EXPECT_EQ(programme.UpdateFiles.Count(), 4);
  EXPECT_EQ(programme.NetFiles.Item(0)->FileSize, 500);
  EXPECT_EQ(programme.NetFiles.Item(2)->TargetDir, folders.DownloadRoot + "Two/");
  std::string source;
  // A packaged file's source lies under the download dir, in a folder named after the package
  // without .zid, then its RelPath: Samples/Demo/a.vqtts.
  ASSERT_TRUE(SourcePathOf(*programme.UpdateFiles.Item(0), programme.DownloadDir, source));
  EXPECT_EQ(source, folders.DownloadRoot + "Samples/Demo/a.vqtts");
}

// The [appdata] prefix resolves under DataFolder, with the rest of the backslash path turned into
// folders. The local copy already has the offered size, so nothing is fetched.
TEST_F(SelectionTest, AppDataFilesLiveInTheDataFolder) {
  ASSERT_TRUE(test::PutFile(folders.DataFolder, "SysRes/Music/m.mp3", std::string(10, 'x')));
  UpdateFile_Struct& f = Offer("m.mp3", "[appdata]\\SysRes\\Music", 10, "", false);
  std::string path;
  ASSERT_TRUE(InstalledPathOf(f, folders, path));
  EXPECT_EQ(path, folders.DataFolder + "SysRes/Music/m.mp3");
  ASSERT_TRUE(Build());
  EXPECT_TRUE(Downloads().empty());  // same size: up to date
}

// Each case pairs an acceptable file with one whose path climbs out, is absolute, names a drive,
// or whose name holds a separator. Build must fail and put that file's name in refused. Both lists
// must stay empty, even though fine.dll alone would have been selected.
TEST_F(SelectionTest, UnsafePathsRefuseTheWholeOffer) {
  for (const auto& [name, relPath] : std::vector<std::pair<std::string, std::string>>{
           {"x.dll", "..\\..\\etc"}, {"x.dll", "/etc"}, {"..", ""}, {"a\\b.dll", ""},
           {"x.dll", "[APPDATA]\\..\\.."}, {"x.dll", "C:\\Windows"}}) {
    // The fixture's programme is reused across cases, so the empty-list checks also show that a
    // refused build leaves nothing in it.
    offer.Files.Clear();
    Offer("fine.dll");
    Offer(name, relPath);
    EXPECT_FALSE(Build()) << name << " in " << relPath;
    EXPECT_EQ(refused, name);
    EXPECT_EQ(programme.NetFiles.Count(), 0);
    EXPECT_EQ(programme.UpdateFiles.Count(), 0);
  }
}

// The inherited application's file is offered under its own ServerDir, Samples. The override,
// keyed by OverrideKey of the old path and name, replaces RelPath and RestartKind and sets
// InstallIfMissing. So the missing file is fetched from Samples\[APPDATA]\Demo.
TEST_F(SelectionTest, InheritedApplicationsTakeTheirOverrides) {
  Offer("main.dll");
  auto inherit = std::make_unique<InheritAppUpdate_Struct>();
  inherit->Name = "Samples";
  inherit->App = std::make_unique<AppUpdate_Struct>();
  inherit->App->ServerDir = "Samples";
  auto f = std::make_unique<UpdateFile_Struct>();
  f->Name = "s.vqtts";
  f->RelPath = "Old";
  f->InstallIfMissing = false;
  f->RestartKind = 1;
  inherit->App->Files.Add("s.vqtts", std::move(f));
  auto o = std::make_unique<InheritUpdateFile_Struct>();
  o->Name = "s.vqtts";
  o->RelPath = "Old";
  o->NewRelPath = "[APPDATA]\\Demo";
  o->InstallIfMissing = true;
  o->RestartKind = 2;
  inherit->Overrides.Add(OverrideKey("OLD", "S.VQTTS"), std::move(o));
  offer.Inherits.Add("Samples", std::move(inherit));
  ASSERT_TRUE(Build());
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"VQTTS\\|main.dll",
                                                   "Samples\\[APPDATA]\\Demo|s.vqtts"}));
  // Item 1 is the inherited file, after main.dll. Its installed path under DataFolder/Demo shows
  // that the overridden [APPDATA] path is the one used.
  const UpdateFile_Struct& s = *programme.UpdateFiles.Item(1);
  EXPECT_EQ(s.RelPath, "[APPDATA]\\Demo");
  EXPECT_EQ(s.RestartKind, 2);
  std::string path;
  ASSERT_TRUE(InstalledPathOf(s, folders, path));
  EXPECT_EQ(path, folders.DataFolder + "Demo/s.vqtts");
}

}  // namespace
}  // namespace vqtts
