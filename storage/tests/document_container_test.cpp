/*
 * Tests TVQTTSRes, the document container, through memory streams and through files in a temporary
 * folder. The fixture creates image and scratch folders. Its RoundTrip helper saves with one
 * container and loads with another, and most tests use it to check how resources are numbered,
 * dropped, merged and written to scratch files. Other tests cover the save count and trailer in
 * files, what fails to load and what a failed load leaves behind, the removal of script from
 * loaded HTML, and the element scanner and ReferencedIds.
 */
#include "storage/document_container.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/text_codec.h"
#include "storage/html_elements.h"

namespace vqtts {
namespace {

namespace fs = std::filesystem;

// Converts UTF-8 test literals to UTF-16; a failed conversion fails the test but still returns
// what was converted.
std::u16string U(std::string_view utf8) {
  std::u16string text;
  EXPECT_TRUE(Utf8ToUtf16(utf8, text));
  return text;
}

std::string S(std::u16string_view text) {
  std::string utf8;
  EXPECT_TRUE(Utf16ToUtf8(text, utf8));
  return utf8;
}

// A resource with the given encoding name and data; its id is assigned when it is added.
std::unique_ptr<ResLink_Struct> Resource(std::string_view encodeName, std::string_view bytes) {
  auto r = std::make_unique<ResLink_Struct>();
  r->EncodeName = encodeName;
  r->Data.assign(bytes.begin(), bytes.end());
  return r;
}

// Overlapping matches count, since each search restarts one byte after the last hit: "aaa" holds
// "aa" twice.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DocumentTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both paths end in '/', so file names can be appended directly.
    images = folder.Path("SysRes") + "/";
    scratch = folder.Path("Temp") + "/";
    ASSERT_TRUE(ForceFolders(images));
    ASSERT_TRUE(ForceFolders(scratch));
  }
  // The editor HTML of a clip icon of the given kind and id, pointing into the fixture's image
  // folder.
  std::u16string Icon(const char* kind, int n) {
    return ClipIconHtml(U(kind), U(std::to_string(n)), U(images));
  }
  // Saves html from `from` and loads it into `to`, giving the editor HTML.
  std::string RoundTrip(TVQTTSRes& from, const std::u16string& html, TVQTTSRes& to) {
    TMemoryStream stream;
    EXPECT_TRUE(from.SaveToStream(html, stream, true)) << from.LastError;
    // Back to the start, since saving leaves the position at the end.
    stream.Seek(0);
    std::u16string loaded;
    EXPECT_TRUE(to.LoadFromStream(stream, false, images, scratch, loaded)) << to.LastError;
    return S(loaded);
  }

  test::TTempFolder folder;
  std::string images, scratch;
};

TEST_F(DocumentTest, AddFindAndCopyResources) {
  TVQTTSRes doc;
  // Ids start at 1 and count up in an empty container.
  EXPECT_EQ(doc.AddResource(Resource("", "a")), 1);
  EXPECT_EQ(doc.AddResource(Resource("", "b")), 2);
  doc.FindResource(2)->ResId = 9;  // ids need not be dense: the next one follows the largest
  EXPECT_EQ(doc.AddResource(Resource("", "c")), 10);
  EXPECT_TRUE(doc.HasResource(1));
  EXPECT_FALSE(doc.HasResource(3));
  ResLink_Struct copy;
  CopyResource(*doc.FindResource(1), copy);
  EXPECT_EQ(copy.ResId, 1);
  EXPECT_EQ(copy.Data, doc.FindResource(1)->Data);
  // Different buffers: the copy owns its own data.
  EXPECT_NE(copy.Data.data(), doc.FindResource(1)->Data.data());
  doc.ClearResources();
  EXPECT_EQ(doc.Resources().Count(), 0);
}

TEST_F(DocumentTest, ReopeningRenumbersInReferenceOrder) {
  TVQTTSRes doc;
  // Seven resources, of which only 3 and 7 are referenced below.
  for (int i = 1; i <= 7; ++i) doc.AddResource(Resource("", "clip " + std::to_string(i)));
  // A music icon for 3 comes first in the text, yet audio clips are numbered before music.
  const std::u16string html = u"<p>" + Icon("Music", 3) + u"intro " + Icon("Audio", 7) +
                              u" again " + Icon("Audio", 7) + u"</p>";
  TVQTTSRes reopened;
  const std::string loaded = RoundTrip(doc, html, reopened);
  // Only the two referenced resources survive. Clip 7 becomes id 1 and clip 3 becomes id 2, and
  // both references to 7 share id 1.
  ASSERT_EQ(reopened.Resources().Count(), 2);
  EXPECT_EQ(std::string(reopened.FindResource(1)->Data.begin(), reopened.FindResource(1)->Data.end()),
            "clip 7");
  EXPECT_EQ(std::string(reopened.FindResource(2)->Data.begin(), reopened.FindResource(2)->Data.end()),
            "clip 3");
  EXPECT_EQ(loaded, S(u"<p>" + Icon("Music", 2) + u"intro " + Icon("Audio", 1) + u" again " +
                      Icon("Audio", 1) + u"</p>"));
}

TEST_F(DocumentTest, UnusedResourcesAreNotSavedAndUnknownIconsStayAsTheyAre) {
  TVQTTSRes doc;
  doc.AddResource(Resource("", std::string(1000, 'u')));  // 1: unused
  doc.AddResource(Resource("", "used"));                  // 2
  const std::u16string orphan = u"<img src=\"x.gif\" name=\"audioimg_5\">";
  TMemoryStream stream;
  ASSERT_TRUE(doc.SaveToStream(Icon("Audio", 2) + orphan, stream, true));
  // The unused resource's data never reaches the stream.
  EXPECT_EQ(stream.View().find(std::string(1000, 'u')), std::string::npos);
  EXPECT_EQ(doc.Resources().Count(), 2) << "unused resources stay in memory";
  stream.Seek(0);
  TVQTTSRes reopened;
  std::u16string loaded;
  ASSERT_TRUE(reopened.LoadFromStream(stream, false, images, scratch, loaded));
  // Only the used resource is read back. Resource 5 never existed, so its icon keeps id 5 and has
  // no resource.
  EXPECT_EQ(reopened.Resources().Count(), 1);
  // The orphan was stored as an IMG element and comes back as a clip icon with its own hook.
  EXPECT_EQ(S(loaded), S(Icon("Audio", 1) + Icon("Audio", 5)));
}

TEST_F(DocumentTest, EmptyDocumentRoundTrips) {
  TVQTTSRes doc, reopened;
  // No text and no resources give back an empty string.
  EXPECT_EQ(RoundTrip(doc, u"", reopened), "");
  EXPECT_EQ(reopened.Resources().Count(), 0);
}

TEST_F(DocumentTest, PicturesAreWrittenForTheEditorOnlyWhenTheirKindMatches) {
  TVQTTSRes doc;
  std::u16string gif, bmp;
  // Each added picture is written to its own file in the scratch folder, hence two files before
  // reopening.
  ASSERT_TRUE(doc.AddPicture({'G', 'I', 'F', '8'}, kPictureGif, scratch, gif));
  ASSERT_TRUE(doc.AddPicture({'J', 'P', 'G'}, kPictureJpg, scratch, bmp));
  // The second picture's element claims to be a BMP although its resource is a JPEG.
  bmp.replace(bmp.find(u"jpgimg_"), 7, u"bmpimg_");
  std::vector<std::string> before;
  FindFiles(scratch + "*", before, false);
  EXPECT_EQ(before.size(), 2u);
  {
    TVQTTSRes reopened;
    const std::string loaded = RoundTrip(doc, gif + bmp, reopened);
    // Renumbered BmpImg before GifImg; the mismatched picture stays a stored element.
    EXPECT_EQ(Count(loaded, "<BmpImg ResId=1>"), 1) << loaded;
    EXPECT_EQ(Count(loaded, "name=\"gifimg_2\""), 1) << loaded;
    // Only the GIF, whose element kind matches its data, is written out for the editor.
    ASSERT_EQ(reopened.ScratchFiles().size(), 1u);
    const std::string picture = reopened.ScratchFiles()[0];
    EXPECT_TRUE(picture.ends_with(".Gif")) << picture;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(picture, bytes));
    EXPECT_EQ(bytes, "GIF8");
  }
  std::vector<std::string> after;
  FindFiles(scratch + "*", after, false);
  // Reopened has been destroyed by now, and the two files left are the ones doc still holds.
  EXPECT_EQ(after.size(), 2u) << "the reopened container removed its own scratch file";
}

TEST_F(DocumentTest, PastingMergesAfterExistingResources) {
  TVQTTSRes source;
  source.AddResource(Resource("", "first"));
  source.AddResource(Resource("", "second"));
  std::vector<std::uint8_t> payload;
  // Audio 2 comes before Music 1 in the fragment.
  ASSERT_TRUE(source.CopyPayload(Icon("Audio", 2) + u" and " + Icon("Music", 1), payload));

  TVQTTSRes target;
  for (int i = 1; i <= 5; ++i) target.AddResource(Resource("", "mine"));
  std::u16string fragment;
  ASSERT_TRUE(target.PastePayload(payload, images, scratch, fragment));
  // Pasted ids follow the target's largest id, 5, with audio first: source 2 becomes 6 and source
  // 1 becomes 7.
  EXPECT_EQ(S(fragment), S(Icon("Audio", 6) + u" and " + Icon("Music", 7)));
  ASSERT_EQ(target.Resources().Count(), 7);
  EXPECT_EQ(target.FindResource(6)->Data, std::vector<std::uint8_t>({'s', 'e', 'c', 'o', 'n', 'd'}));
  EXPECT_EQ(target.FindResource(5)->Data.size(), 4u) << "existing resources stay";
}

TEST_F(DocumentTest, TwoSavesAddTwoToTheCountAndKeepOneTrailer) {
  TVQTTSRes doc;
  doc.AddResource(Resource("MP322K1C16B", "frames"));
  const std::string path = folder.Path("test.vqtts");
  ASSERT_TRUE(doc.SaveToFile(Icon("Audio", 1), path)) << doc.LastError;
  DataFileVersion_Struct info;
  ASSERT_TRUE(ReadVersionOfFile(path, info));
  const int first = info.SaveCount;
  TVQTTSRes other;  // a fresh container still continues the file's count
  ASSERT_TRUE(other.SaveToFile(u"text", path));
  ASSERT_TRUE(doc.SaveToFile(u"more text", path));
  ASSERT_TRUE(ReadVersionOfFile(path, info));
  // Each save adds one to the count stored in the file, whichever container does the saving.
  EXPECT_EQ(info.SaveCount, first + 2);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  // Saving over a document rewrites it with a single version trailer instead of appending another.
  EXPECT_EQ(Count(bytes, "DfVersion"), 1);
  // A successful SaveToFile remembers the path.
  EXPECT_EQ(doc.FileName, path);

  std::u16string html;
  TVQTTSRes reader;
  ASSERT_TRUE(reader.LoadFromFile(path, images, scratch, html));
  // The text of the last save is what loads.
  EXPECT_EQ(html, u"more text");
}

TEST_F(DocumentTest, WhatIsNotADocumentFailsToLoad) {
  const std::string path = folder.Path("old.vqtts");
  TVQTTSRes doc;
  std::u16string html = u"unchanged";
  // A missing file fails and leaves html untouched; the old plain-text format below does the same.
  EXPECT_FALSE(doc.LoadFromFile(folder.Path("missing.vqtts"), images, scratch, html));
  ASSERT_TRUE(WriteWholeFile("<美男>Hello</>", path));
  EXPECT_FALSE(doc.LoadFromFile(path, images, scratch, html));
  EXPECT_EQ(html, u"unchanged");
  // The right tag with anything wrong behind it.
  ASSERT_TRUE(WriteWholeFile(std::string(kDocumentTag) + std::string(200, 'x'), path));
  // The document tag alone is not enough to load.
  EXPECT_FALSE(doc.LoadFromFile(path, images, scratch, html));
}

TEST_F(DocumentTest, DamagedResourceGivesTheTextButFails) {
  TVQTTSRes doc;
  doc.AddResource(Resource("", std::string(100, 'r')));
  TMemoryStream stream;
  ASSERT_TRUE(doc.SaveToStream(u"words " + Icon("Audio", 1), stream, true));
  std::string bytes(stream.View());
  // Removing the last 30 bytes damages the resource part while the text stays whole.
  bytes.resize(bytes.size() - 30);  // cuts the data and the end mark
  TMemoryStream cut{std::string_view(bytes)};
  TVQTTSRes reopened;
  // A resource that exists before the load, to show what a failed load does to it.
  reopened.AddResource(Resource("", "old"));
  std::u16string html;
  EXPECT_FALSE(reopened.LoadFromStream(cut, false, images, scratch, html));
  EXPECT_EQ(html, u"words " + Icon("Audio", 1));
  // The text comes back although the load fails, and every resource is gone, including the one
  // added before.
  EXPECT_EQ(reopened.Resources().Count(), 0);
}

TEST_F(DocumentTest, LoadedScriptIsCleanedOfScript) {
  TVQTTSRes doc;
  doc.AddResource(Resource("", "clip"));
  // Holds an event handler, a script element, a script link split by a tab entity, and a handler
  // on a clip icon.
  const std::u16string hostile =
      u"<P onclick=\"steal()\">Hi<script>alert(1)</script> <a href=\"java&#x09;script:x()\">l</a>"
      u"<img src=x name=\"audioimg_1\" ondblclick=\"evil()\"></P>";
  TVQTTSRes reopened;
  const std::string loaded = RoundTrip(doc, hostile, reopened);
  EXPECT_EQ(loaded.find("steal"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("alert"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("script:"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("evil"), std::string::npos) << loaded;
  // The icon survives without its handler.
  EXPECT_NE(loaded.find(S(Icon("Audio", 1))), std::string::npos) << loaded;
}

TEST_F(DocumentTest, ElementScannerReadsAttributesAndNesting) {
  const std::u16string html =
      u"x<audioimgs> <AUDIOIMG  resid = \"7\" Name='a b' flag>in<audioimg>deep</audioimg></AudioImg>"
      u"<audioimg ResId=8>";
  HtmlElement_Struct e;
  // The search skips "<audioimgs>", whose name only starts with the name asked for, and matches
  // "<AUDIOIMG" ignoring case.
  ASSERT_TRUE(ScanElement(html, 0, u"AudioImg", e));
  EXPECT_EQ(html.substr(e.Start, 9), u"<AUDIOIMG");
  // Attribute names match ignoring case, and spaces around '=' and single quotes are accepted.
  EXPECT_EQ(e.Attribute(u"ResId")->Value, u"7");
  EXPECT_EQ(e.Attribute(u"name")->Value, u"a b");
  // A bare attribute without a value is still found.
  EXPECT_NE(e.Attribute(u"flag"), nullptr);
  // End lies just past the outer closing tag, because the inner audioimg pair is matched first.
  EXPECT_EQ(html.substr(e.End - 11, 11), u"</AudioImg>") << "nested element counted";
  ASSERT_TRUE(ScanElement(html, e.End, u"AudioImg", e));
  EXPECT_EQ(e.Attribute(u"resid")->Value, u"8");
  // An element that is never closed ends at the end of the text.
  EXPECT_EQ(e.End, html.size());
  EXPECT_FALSE(ScanElement(html, e.End, u"AudioImg", e));
  // Ids come audio first in text order, then music, then pictures, the same order as the
  // renumbering seen above.
  EXPECT_EQ(ReferencedIds(u"<MusicImg ResId=1><AudioImg ResId=9><JpgImg ResId=4><AudioImg ResId=2>"),
            (std::vector<std::u16string>{u"9", u"2", u"1", u"4"}));
}

}  // namespace
}  // namespace vqtts
