/*
 * Checks that clip and picture numbers are looked up in a TVQTTSRes container. Ids follow the
 * order in which resources are added, and a lookup function taken from the container sees later
 * additions.
 */
#include "editor/document_resources.h"

#include <memory>

#include <gtest/gtest.h>

#include "Common/settings.h"

namespace vqtts {
namespace {

TEST(DocumentResources, ClipAndPictureNumbersComeFromTheContainer) {
  PassPhrases_Struct phrases;
  std::string error;
  // Pass phrases are loaded from the default settings first; on failure the loader's error text is
  // printed.
  ASSERT_TRUE(LoadPassPhrases(DefaultSettingsPath(), phrases, error)) << error;
  TVQTTSRes document;
  // Ids start at 1 and follow the order of the AddResource calls.
  EXPECT_EQ(document.AddResource(std::make_unique<ResLink_Struct>()), 1);
  auto picture = std::make_unique<ResLink_Struct>();
  picture->EncodeName = kPictureJpg;
  EXPECT_EQ(document.AddResource(std::move(picture)), 2);

  TImgKind kind = TImgKind::None;
  EXPECT_EQ(ClipNumber(u"<img name=\"audioimg_1\">", document, &kind), 1);
  EXPECT_EQ(kind, TImgKind::AudioImg);
  EXPECT_EQ(ClipNumber(u"<IMG NAME=MUSICIMG_2>", document, &kind), 2);
  EXPECT_EQ(kind, TImgKind::MusicImg);
  // Id 3 has no resource, so the number is 0 and the kind resets to None.
  EXPECT_EQ(ClipNumber(u"<img name=\"audioimg_3\">", document, &kind), 0);
  EXPECT_EQ(kind, TImgKind::None);
  EXPECT_EQ(PictureNumber(u"<img src=\"/t/a.Jpg\" name=\"jpgimg_2\">", document, &kind), 2);
  EXPECT_EQ(kind, TImgKind::JpgImg);

  // A resource added later counts at once: the function asks the container each time.
  const HasResourceFn has = ResourcesOf(document);
  EXPECT_FALSE(has(3));
  document.AddResource(std::make_unique<ResLink_Struct>());
  EXPECT_TRUE(has(3));
}

}  // namespace
}  // namespace vqtts
