// The sample pack built with the program: every entry unpacks and opens as a document.
#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/text_codec.h"
#include "storage/document_container.h"
#include "storage/package.h"

namespace vqtts {
namespace {

// Opens the pack found in VQTTS_PROGRAM_DIR, unpacks each entry into a temporary Demo folder and
// loads each one as a document.
TEST(DemoPack, EveryEntryIsADocumentAndTheClipsAreThere) {
  test::TTempFolder folder;
  const std::string root = folder.Path("Demo"), scratch = folder.Path("Temp") + "/";
  ASSERT_TRUE(ForceFolders(root));
  ASSERT_TRUE(ForceFolders(scratch));
  FCompFileData_Struct package;
  ASSERT_TRUE(OpenPackage(package, std::string(VQTTS_PROGRAM_DIR) + "/DemoPack.zid"))
      << package.LastError;
  ASSERT_GE(EntryCount(package), 8);
  EXPECT_GE(package.VersionInfo.SaveCount, 1);
  int clips = 0, folders = 0;
  std::string lastFolder;
  for (int i = 0; i < EntryCount(package); ++i) {
    std::string target;
    ASSERT_TRUE(ExtractEntry(package, i, root, scratch, target)) << package.LastError;
    EXPECT_TRUE(target.ends_with(".vqtts")) << target;
    // Counts changes of folder between consecutive entries, so a folder counts once only when its
    // entries are stored together.
    if (Entry(package, i)->Folder != lastFolder) ++folders;
    lastFolder = Entry(package, i)->Folder;
    TVQTTSRes document;
    std::u16string html;
    ASSERT_TRUE(document.LoadFromFile(target, folder.Path("SysRes/"), scratch, html)) << target;
    EXPECT_NE(html.find(u"class=\"LM\""), std::u16string::npos) << target << " uses marks";
    // Every resource of every document counts toward clips.
    for (int r = 0; r < document.Resources().Count(); ++r) {
      EXPECT_GT(document.Resources().Item(r)->Data.size(), 22050u) << target << " clip of 0.5 s+";
      ++clips;
    }
  }
  EXPECT_GE(folders, 5) << "arranged in category folders";
  EXPECT_GE(clips, 3) << "an original-sound clip and music";
}

}  // namespace
}  // namespace vqtts
