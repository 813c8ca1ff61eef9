/*
 * Tests for the sample library. They cover the folder tree built from a Demo folder, with document
 * nodes added on request, and TreePathNode's matching of backslash paths. They also cover
 * InstallSamplePack, which picks between the program's shipped pack and a newer one in the data
 * folder using a stored version text. Last is AddPackageToLibrary, which unpacks one package into
 * a library subfolder. Each test works in its own temporary folder, and a recording reporter
 * captures the messages sent to the user.
 */
#include "storage/sample_library.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/recording_reporter.h"
#include "Common/tests/temp_folder.h"
#include "storage/package.h"

namespace vqtts {
namespace {

namespace fs = std::filesystem;

// Child texts in stored order, so each equality check below also checks how the tree sorts its
// nodes.
std::vector<std::string> Texts(const TSampleNode& node) {
  std::vector<std::string> texts;
  for (const auto& child : node.Children) texts.push_back(child->Text);
  return texts;
}

// Demo is never created here, so the tree loads from a missing folder and has no documents to
// list.
TEST(SampleTree, MissingOrEmptyLibraryHasOnlyTheTopNode) {
  test::TTempFolder folder;
  TSampleTree tree;
  tree.LoadSampleTree(folder.Path("Demo"), true);
  EXPECT_EQ(tree.Top().Text, "样式库");
  EXPECT_TRUE(tree.Top().Children.empty());
  EXPECT_FALSE(tree.ListDocuments(tree.Top()));
}

// The two folders differing only in case are expected to give the single node "Passages", and
// note.txt never appears, so only .vqtts files become documents.
TEST(SampleTree, FoldersDocumentsAndImages) {
  test::TTempFolder folder;
  const std::string demo = folder.Path("Demo");
  ASSERT_TRUE(ForceFolders(demo + "/听力对话/短对话"));
  ASSERT_TRUE(ForceFolders(demo + "/Passages"));
  ASSERT_TRUE(ForceFolders(demo + "/passages"));  // the same folder for a teacher
  for (const char* file : {"/b.vqtts", "/a.vqtts", "/note.txt", "/听力对话/短对话/一.vqtts",
                           "/Passages/p1.vqtts", "/passages/p2.vqtts"}) {
    ASSERT_TRUE(WriteWholeFile("x", demo + file));
  }
  TSampleTree tree;
  TSampleNode& top = tree.Top();
  // ListDocuments reports false when it adds nothing; the tree is not loaded yet.
  EXPECT_FALSE(tree.ListDocuments(top)) << "nothing before the tree is loaded";
  tree.LoadSampleTree(demo, true);
  // Loading builds folder nodes only, with "Passages" before "听力对话"; documents come later through
  // ListDocuments.
  EXPECT_EQ(Texts(top), (std::vector<std::string>{"Passages", "听力对话"}));
  EXPECT_EQ(Texts(*top.Children[1]), (std::vector<std::string>{"短对话"}));

  // The top node lists the documents lying directly in Demo/, once.
  EXPECT_TRUE(tree.ListDocuments(top));
  // Documents follow the folders and are sorted, so a.vqtts comes before b.vqtts although b was
  // written first.
  EXPECT_EQ(Texts(top), (std::vector<std::string>{"Passages", "听力对话", "a.vqtts", "b.vqtts"}));
  EXPECT_EQ(top.Children[2]->ImageIndex, kImageDocument);
  // c.vqtts is written after the listing, so it only appears after a reload and a fresh listing.
  ASSERT_TRUE(WriteWholeFile("x", demo + "/c.vqtts"));
  EXPECT_FALSE(tree.ListDocuments(top)) << "a listed folder is not listed again";
  EXPECT_EQ(top.Children.size(), 4u);

  TSampleNode& shortDialogues = *top.Children[1]->Children[0];
  EXPECT_TRUE(tree.ListDocuments(shortDialogues));
  const TSampleNode& doc = *shortDialogues.Children[0];
  // RelativePath joins the node texts below the top with backslashes and ends with one.
  // DocumentPath turns this into a slash path under the loaded folder, and gives "" for a folder
  // node.
  EXPECT_EQ(TSampleTree::RelativePath(doc), "听力对话\\短对话\\一.vqtts\\");
  EXPECT_EQ(tree.DocumentPath(doc), demo + "/听力对话/短对话/一.vqtts");
  EXPECT_EQ(tree.DocumentPath(*top.Children[2]), demo + "/a.vqtts");
  EXPECT_EQ(tree.DocumentPath(shortDialogues), "");

  // Expanding and collapsing switch a folder's image; a document keeps its document image.
  TSampleTree::NodeExpanded(shortDialogues);
  EXPECT_EQ(shortDialogues.ImageIndex, kImageOpenFolder);
  TSampleTree::NodeCollapsed(shortDialogues);
  EXPECT_EQ(shortDialogues.ImageIndex, kImageClosedFolder);
  TSampleNode& document = *shortDialogues.Children[0];
  TSampleTree::NodeExpanded(document);
  EXPECT_EQ(document.ImageIndex, kImageDocument);

  // Reloading clears the documents again.
  tree.LoadSampleTree(demo, true);
  // The reload rebuilds the top's children, leaving only the two top folders.
  EXPECT_EQ(top.Children.size(), 2u);
}

// The leading backslash, the space, the doubled and the trailing backslashes all fall away, and
// "alpha" and "BETA" match the nodes made by the first call. The second call therefore creates
// nothing, and the nodes keep the first call's spelling. An empty path returns the start node
// itself.
TEST(SampleTree, TreePathNodeSkipsSeparatorsAndMatchesIgnoringCase) {
  std::vector<std::unique_ptr<TSampleNode>> topLevel;
  TSampleNode* a = TreePathNode(topLevel, nullptr, "\\ Alpha\\Beta");
  TSampleNode* b = TreePathNode(topLevel, nullptr, "alpha\\\\BETA\\");
  EXPECT_EQ(a, b);
  EXPECT_EQ(topLevel.size(), 1u);
  EXPECT_EQ(a->Parent->Text, "Alpha");
  EXPECT_EQ(TreePathNode(topLevel, a, ""), a);
}

class SamplePackTest : public testing::Test {
 protected:
  void SetUp() override {
    data = folder.Path("data") + "/";
    program = folder.Path("program") + "/";
    ASSERT_TRUE(ForceFolders(data));
    ASSERT_TRUE(ForceFolders(program));
    ASSERT_TRUE(ForceFolders(folder.Path("src/对话")));
    ASSERT_TRUE(WriteWholeFile("one", folder.Path("src/对话/1.vqtts")));
    ASSERT_TRUE(WriteWholeFile("two", folder.Path("src/2.vqtts")));
  }
  // Packs the whole src tree, with default options, into the package file at path.
  void Pack(const std::string& path) {
    std::vector<PackageItem_Struct> items;
    std::string error;
    ASSERT_TRUE(CollectPackageItems(folder.Path("src"), items, error));
    ASSERT_TRUE(WritePackage(path, items, PackageOptions_Struct{}, error)) << error;
  }

  test::TTempFolder folder;
  test::TRecordingReporter reporter;
  std::string data, program;
};

// With no stored version, the shipped pack in program/ is copied into data/ and unpacked, and it
// replaces all of Demo/. Later calls pass the stored VersionText, and only a pack whose version
// differs from it is installed.
TEST_F(SamplePackTest, FirstStartUsesTheShippedPackThenOnlyNewerOnes) {
  Pack(program + "DemoPack.zid");
  ASSERT_TRUE(ForceFolders(data + "Demo/old"));
  ASSERT_TRUE(WriteWholeFile("stale", data + "Demo/old/stale.vqtts"));
  // The stale file is made read-only, yet the install still has to remove it.
  fs::permissions(data + "Demo/old/stale.vqtts", fs::perms::owner_read);

  std::vector<int> overall;
  int begun = 0, ended = 0;
  SamplePackProgress_Struct progress;
  progress.Begin = [&] { ++begun; };
  progress.Overall = [&](int p) { overall.push_back(p); };
  progress.End = [&] { ++ended; };
  SamplePackResult_Struct result = InstallSamplePack(data, program, "", progress);
  ASSERT_TRUE(result.Opened);
  EXPECT_TRUE(result.Installed);
  EXPECT_TRUE(result.FailedTargets.empty());
  EXPECT_EQ(result.VersionText.substr(0, 5), "Data:");
  EXPECT_TRUE(result.VersionText.ends_with(",1")) << result.VersionText;
  // With two entries, Overall is told 0, 50 and 100, and Begin and End run once each.
  EXPECT_EQ(overall, (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(FileExists(data + "DemoPack.zid"));
  EXPECT_TRUE(FileExists(data + "Demo/对话/1.vqtts"));
  EXPECT_FALSE(fs::exists(data + "Demo/old")) << "the old library is replaced";

  // The same pack again: not installed, and its version is still given to be stored.
  ASSERT_TRUE(WriteWholeFile("mine", data + "Demo/mine.vqtts"));
  // The stored version equals the pack's, so nothing is unpacked and the user's own file survives.
  result = InstallSamplePack(data, program, result.VersionText);
  EXPECT_TRUE(result.Opened);
  EXPECT_FALSE(result.Installed);
  EXPECT_TRUE(FileExists(data + "Demo/mine.vqtts"));

  // A newer pack in the data folder (as the update client leaves it) is installed.
  const std::string stored = result.VersionText;
  // Packing again into data/ gives a version text ending ",2" instead of ",1", and installing it
  // wipes Demo/ again.
  Pack(data + "DemoPack.zid");
  result = InstallSamplePack(data, program, stored);
  EXPECT_TRUE(result.Installed);
  EXPECT_TRUE(result.VersionText.ends_with(",2")) << result.VersionText;
  EXPECT_FALSE(FileExists(data + "Demo/mine.vqtts"));
  EXPECT_TRUE(reporter.messages.empty());
}

// Entries unpack in turn, and a failure on one entry is recorded without stopping the rest.
TEST_F(SamplePackTest, AFailingEntryIsReportedAndTheRestGoOn) {
  const std::string pack = data + "DemoPack.zid";
  Pack(pack);
  // A file where the second entry's folder must go, put there while the first entry unpacks
  // (the install clears Demo/ before it starts).
  SamplePackProgress_Struct progress;
  // Entry runs for each entry before it unpacks. The blocker file takes the place of the 对话
  // folder, so writing 对话/1.vqtts fails.
  progress.Entry = [&](int) { return WriteWholeFile("blocker", data + "Demo/对话"); };
  const SamplePackResult_Struct result = InstallSamplePack(data, program, "", progress);
  EXPECT_TRUE(result.Installed);
  ASSERT_EQ(result.FailedTargets.size(), 1u);
  EXPECT_EQ(result.FailedTargets[0], data + "Demo/对话/1.vqtts");
  ASSERT_EQ(reporter.messages.size(), 1u);
  // The report is the failed target followed by "获取失败!", and 2.vqtts is still written.
  EXPECT_EQ(reporter.messages[0], data + "Demo/对话/1.vqtts获取失败!");
  EXPECT_TRUE(FileExists(data + "Demo/2.vqtts"));
}

TEST_F(SamplePackTest, NoPackAnywhereOpensNothing) {
  // Neither folder holds DemoPack.zid, so nothing opens; progress is left at its default.
  const SamplePackResult_Struct result = InstallSamplePack(data, program, "");
  EXPECT_FALSE(result.Opened);
  EXPECT_FALSE(result.Installed);
}

// The package's file name without ".zid" names a folder under Demo/. Only that folder is replaced,
// and the unpacking leaves data/Temp empty.
TEST_F(SamplePackTest, APackageGoesIntoALibraryFolderOfItsName) {
  const std::string pack = folder.Path("mail/单元五.zid");
  ASSERT_TRUE(ForceFolders(folder.Path("mail")));
  Pack(pack);
  // Read-only, as a package from a mail or a stick often is.
  fs::permissions(pack, fs::perms::owner_read);
  ASSERT_TRUE(ForceFolders(data + "Demo/单元五/old"));
  ASSERT_TRUE(WriteWholeFile("stale", data + "Demo/单元五/old/stale.vqtts"));
  ASSERT_TRUE(WriteWholeFile("sample", data + "Demo/sample.vqtts"));

  EXPECT_EQ(LibraryFolderOf(data, pack), data + "Demo/单元五/");
  const LibraryPackageResult_Struct result = AddPackageToLibrary(data, pack);
  ASSERT_TRUE(result.Opened) << result.Error;
  EXPECT_EQ(result.Folder, data + "Demo/单元五/");
  EXPECT_EQ(result.Entries, 2);
  EXPECT_TRUE(result.FailedTargets.empty());
  std::string text;
  ASSERT_TRUE(ReadWholeFile(data + "Demo/单元五/对话/1.vqtts", text));
  EXPECT_EQ(text, "one");
  EXPECT_TRUE(FileExists(data + "Demo/单元五/2.vqtts"));
  EXPECT_FALSE(fs::exists(data + "Demo/单元五/old")) << "the folder is replaced";
  EXPECT_TRUE(FileExists(data + "Demo/sample.vqtts")) << "the rest of the library stays";
  EXPECT_TRUE(fs::is_empty(data + "Temp")) << "no copy is left behind";
  EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(SamplePackTest, APackageThatDoesNotOpenLeavesTheLibraryAlone) {
  const std::string pack = folder.Path("broken.zid");
  // The content is not a valid package, and the loop also tries a path that does not exist; in
  // both cases Opened is false and Error says why.
  ASSERT_TRUE(WriteWholeFile("ECLCOMPFILE*****not really", pack));
  ASSERT_TRUE(ForceFolders(data + "Demo/broken"));
  ASSERT_TRUE(WriteWholeFile("mine", data + "Demo/broken/mine.vqtts"));
  for (const std::string& path : {pack, folder.Path("missing.zid")}) {
    const LibraryPackageResult_Struct result = AddPackageToLibrary(data, path);
    EXPECT_FALSE(result.Opened) << path;
    EXPECT_FALSE(result.Error.empty()) << path;
  }
  // A failed open leaves the matching library folder untouched.
  EXPECT_TRUE(FileExists(data + "Demo/broken/mine.vqtts"));
}

}  // namespace
}  // namespace vqtts
