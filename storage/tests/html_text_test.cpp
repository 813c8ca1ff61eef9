// The reading of old plain-text documents.
#include <gtest/gtest.h>

#include "Common/file_utils.h"
#include "Common/tests/temp_folder.h"
#include "Common/text_codec.h"
#include "storage/document_container.h"
#include "storage/html_elements.h"
#include "storage/plain_text_document.h"

namespace vqtts {
namespace {

// UTF-8 view of decoded text for comparison and failure messages.
std::string S(std::u16string_view text) {
  std::string utf8;
  EXPECT_TRUE(Utf16ToUtf8(text, utf8));
  return utf8;
}

// A leading UTF-8 mark is stripped; bytes with no mark may still read as UTF-8 or as GBK; FF FE
// marks UTF-16LE. A NUL byte means not text. A UTF-8 mark followed by bytes that are not UTF-8 is
// refused, not retried as GBK. So is a GBK lead byte at the end.
TEST(PlainText, DecidesTheEncodingByContent) {
  struct Case {
    std::string bytes;
    const char* text;  // null: not text
  };
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xEF\xBB\xBF<美男>hi", "<美男>hi"},
      {"<美男>hi", "<美男>hi"},
      {"\xC3\xC0\xC4\xD0 GBK", "美男 GBK"},
      {std::string("\xFF\xFE\x8E\x7F\x37\x75", 6), "美男"},
      {std::string("bin\0ary", 7), nullptr},
      {"\xEF\xBB\xBF\xC3\xC0", nullptr},  // a UTF-8 mark in front of GBK bytes
      {"\x81", nullptr},  // a GBK lead byte with nothing after it
  };
  for (const Case& c : cases) {
    std::u16string text;
    std::string error;
    const bool ok = DecodePlainText(c.bytes, text, error);
    // A success with a null expectation fails here; the text is compared only when both exist, so
    // a null is never compared.
    EXPECT_EQ(ok, c.text != nullptr) << c.bytes;
    if (ok && c.text != nullptr) {
      EXPECT_EQ(S(text), c.text);
    }
  }
}

// Four files: GBK text, a real document, the first half of that document, and binary bytes.
TEST(PlainText, UpgradeTurnsTextIntoDocumentsAndLeavesTheRestAlone) {
  test::TTempFolder folder;
  // Both images and scratch are the folder itself.
  const std::string images = folder.Path("") , scratch = folder.Path("");
  const std::string text = folder.Path("old.vqtts"), doc = folder.Path("doc.vqtts"),
                    broken = folder.Path("broken.vqtts"), binary = folder.Path("bin.vqtts");
  ASSERT_TRUE(WriteWholeFile("\xC3\xC0\xC4\xD0 <\xC3\xC0\xC4\xD0>Hello</>", text));  // GBK
  {
    TVQTTSRes document;
    ASSERT_TRUE(document.SaveToFile(u"already", doc));
  }
  std::string docBytes;
  ASSERT_TRUE(ReadWholeFile(doc, docBytes));
  ASSERT_TRUE(WriteWholeFile(docBytes.substr(0, docBytes.size() / 2), broken));
  ASSERT_TRUE(WriteWholeFile(std::string("\x01\x02\0\x03", 4), binary));

  std::string error;
  // The editor's normaliser is handed in; a marker shows it ran over the converted text.
  const MarkNormalizer normalize = [](std::u16string_view html) {
    return u"[" + std::u16string(html) + u"]";
  };
  EXPECT_EQ(UpgradeDocumentFile(text, images, scratch, normalize, error), UpgradeOutcome::Upgraded)
      << error;
  EXPECT_EQ(UpgradeDocumentFile(doc, images, scratch, normalize, error),
            UpgradeOutcome::AlreadyDocument);
  EXPECT_EQ(UpgradeDocumentFile(broken, images, scratch, normalize, error), UpgradeOutcome::Failed);
  EXPECT_EQ(UpgradeDocumentFile(binary, images, scratch, normalize, error), UpgradeOutcome::Failed);

  TVQTTSRes reader;
  std::u16string html;
  ASSERT_TRUE(reader.LoadFromFile(text, images, scratch, html));
  // The converted text escapes its angle brackets, and the brackets show normalisation ran after
  // conversion. LoadFromFile reading it shows the text file was rewritten as a document.
  EXPECT_EQ(S(html), "[美男 &lt;美男&gt;Hello&lt;/&gt;]");
  std::string after;
  ASSERT_TRUE(ReadWholeFile(broken, after));
  // Upgrade reported Failed and left the truncated bytes exactly as they were.
  EXPECT_EQ(after, docBytes.substr(0, docBytes.size() / 2)) << "a damaged document is never overwritten";
  ASSERT_TRUE(ReadWholeFile(doc, after));
  EXPECT_EQ(after, docBytes);
}

}  // namespace
}  // namespace vqtts
