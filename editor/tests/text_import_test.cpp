/*
 * Checks PlainTextToEditorHtml on raw bytes: UTF-8 and GBK both decode, CR LF and LF become
 * "<br>", angle brackets are escaped, and bytes that decode as neither are refused with a reason.
 * The last test passes the result to NormalizeMarks so that typed marks become editor marks.
 */
#include "editor/text_import.h"

#include <gtest/gtest.h>

#include "editor/markup.h"

namespace vqtts {
namespace {

TEST(TextImport, OldScriptsBecomeEditorHtml) {
  const struct {
    const char* name;
    std::string bytes;
    std::u16string html;
  } cases[] = {
      {"GBK with CR LF", "\xC4\xD0 <a>\r\nb", u"男 &lt;a&gt;<br>b"},
      {"UTF-8 with LF", "\xE7\x94\xB7 <a>\nb\n", u"男 &lt;a&gt;<br>b<br>"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBFok", u"ok"},
      {"lone CR stays", "a\rb", u"a\rb"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    std::u16string html;
    std::string error;
    ASSERT_TRUE(PlainTextToEditorHtml(c.bytes, html, error)) << c.name << ": " << error;
    EXPECT_EQ(html, c.html) << c.name;
  }
}

TEST(TextImport, BytesThatAreNeitherUtf8NorGbkAreRefused) {
  std::u16string html;
  std::string error;
  // The test expects this to fail as both UTF-8 and GBK, and an error text to be set.
  EXPECT_FALSE(PlainTextToEditorHtml("ab\xFF\xFF", html, error));
  EXPECT_FALSE(error.empty());
}

TEST(TextImport, TypedMarksNormaliseAfterLoading) {
  std::u16string html;
  std::string error;
  ASSERT_TRUE(PlainTextToEditorHtml("<\xC3\xC0\xC4\xD0>hello</>", html, error));  // <美男>hello</>
  EXPECT_EQ(NormalizeMarks(html), EditorMarkHtml(u"美男") + u"hello" + EditorMarkHtml(u"/美男"));
}

}  // namespace
}  // namespace vqtts
