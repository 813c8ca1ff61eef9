#include "update/server/manifest_writer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "update/server/manifest.h"
#include "update/tests/test_support.h"

namespace vqtts {
namespace {

// A release laid out like the program folder: a program, a document in a subfolder, music for
// the data folder, and things that are not part of it.
class ManifestDraftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp.Path("release");
    std::string program;
    ASSERT_TRUE(ReadWholeFile(std::string(VQTTS_PROGRAM_DIR) + "/vqtts-update-server", program));
    ASSERT_TRUE(test::PutFile(root, "VQTTS/VQTTS", program));
    ASSERT_TRUE(test::PutFile(root, "VQTTS/Doc/readme.txt", "read me"));
    ASSERT_TRUE(test::PutFile(root, "VQTTS/[APPDATA]/SysRes/Music/m.mp3", "music"));
    ASSERT_TRUE(test::PutFile(root, "VQTTS/.git/HEAD", "not offered"));
    ASSERT_TRUE(test::PutFile(root, "VQTTS/.readme.txt.swp", "not offered"));
  }

  test::TTempFolder temp;
  std::string root;
};

TEST_F(ManifestDraftTest, OffersEveryFileWhereItLiesAndTheServerTakesIt) {
  ManifestDraft_Struct draft;
  draft.Version = 2.05;
  draft.ServerDir = "VQTTS";
  std::string json, error;
  ASSERT_TRUE(DraftManifest(root, draft, json, error)) << error;
  ASSERT_TRUE(test::PutFile(root, "manifest.json", json));

  Release_Struct release;
  ASSERT_TRUE(LoadRelease(root, release, error)) << error << "\n" << json;
  EXPECT_EQ(release.Application, "VQTTS");
  EXPECT_FLOAT_EQ(release.Version, 2.05f);
  EXPECT_EQ(release.Offer.ServerDir, "VQTTS");
  ASSERT_EQ(release.Offer.Files.Count(), 3) << json;
  struct Expected {
    const char* name;
    const char* path;
    int restart;
  };
  const Expected expected[] = {
      {"VQTTS", "", 1}, {"readme.txt", "Doc", 2}, {"m.mp3", "[APPDATA]\\SysRes\\Music", 2}};
  for (int i = 0; i < 3; ++i) {
    const UpdateFile_Struct& file = *release.Offer.Files.Item(i);
    SCOPED_TRACE(file.Name);
    EXPECT_EQ(file.Name, expected[i].name);
    EXPECT_EQ(file.RelPath, expected[i].path);
    EXPECT_EQ(file.RestartKind, expected[i].restart);
    EXPECT_TRUE(file.InstallIfMissing);
  }
  EXPECT_EQ(release.Offer.Files.Item(0)->Version.substr(0, 4), "Win:");  // read from the program
}

TEST_F(ManifestDraftTest, RefusesWhatClientsCouldNotTell) {
  struct Case {
    const char* name;
    std::string serverDir;
    const char* extraFile;  // below the release folder
    const char* message;    // part of the error
  };
  const Case cases[] = {
      {"same name twice", "VQTTS", "VQTTS/Old/readme.txt", "two files are named readme.txt"},
      {"no such folder", "Missing", nullptr, "is not a folder"},
      {"server folder with parts", "VQTTS/Doc", nullptr, "one plain folder name"},
      {"nothing to offer", "Empty", "Empty/.hidden", "holds no files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.extraFile != nullptr) {
      ASSERT_TRUE(test::PutFile(root, c.extraFile, "x"));
    }
    ManifestDraft_Struct draft;
    draft.Version = 2.05;
    draft.ServerDir = c.serverDir;
    std::string json, error;
    EXPECT_FALSE(DraftManifest(root, draft, json, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(ManifestDraftTest, CommandPrintsTheManifest) {
  const std::string command = std::string(VQTTS_PROGRAM_DIR) + "/vqtts-update-server manifest '" +
                              root + "' --version 2.05 --server-dir '' > '" + root +
                              "/manifest.json'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Release_Struct release;
  std::string error;
  ASSERT_TRUE(LoadRelease(root, release, error)) << error;
  // The whole release folder, but not the manifest the shell made before the command ran.
  EXPECT_EQ(release.Offer.Files.Count(), 3);
  EXPECT_EQ(release.Offer.Files.Item(1)->RelPath, "VQTTS\\Doc");

  const std::string noVersion =
      std::string(VQTTS_PROGRAM_DIR) + "/vqtts-update-server manifest '" + root + "' 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(noVersion.c_str())), 2);
}

}  // namespace
}  // namespace vqtts
