// The bridge's small texts: call and span texts, colours, "left,right" answers, text files as
// HTML.

#include <string>

#include <gtest/gtest.h>

#include "Common/text_codec.h"
#include "editor/ui/ie_common.h"

namespace vqtts {
namespace {

// CallText puts both arguments in double quotes; SpanText keeps non-ASCII text byte for byte.
TEST(IECommonTest, CallAndSpanTexts) {
  EXPECT_EQ(TIECommon::CallText("Audio", "12").toStdString(),
            "window.external.iecall(\"Audio\",\"12\")");
  EXPECT_EQ(TIECommon::SpanText("LM", "美男").toStdString(), "<span class=\"LM\">美男</span>");
}

TEST(IECommonTest, ColorTextIsRedGreenBlueInHex) {
  // Each channel becomes two uppercase hex digits with zero padding: red 1 gives "01" and green
  // 0xAB gives "AB".
  EXPECT_EQ(TIECommon::ColorText(QColor(1, 0xAB, 0xFF)).toStdString(), "#01ABFF");
  EXPECT_EQ(TIECommon::ColorText(Qt::black).toStdString(), "#000000");
}

// The rows show the rules: a comma is required, spaces are tolerated, and a side that does not
// parse becomes 0. In "1,2,3" the right side "2,3" does not parse and becomes 0.
TEST(IECommonTest, ParseRange) {
  struct Row {
    const char* text;
    bool isRange;
    int left;
    int right;
  } rows[] = {
      {"3,9", true, 3, 9},   {"0,0", true, 0, 0}, {" 4 , 5 ", true, 4, 5},
      {"-2,7", true, -2, 7}, {"x,7", true, 0, 7}, {"7,", true, 7, 0},
      {"1,2,3", true, 1, 0}, {"12", false, 0, 0}, {"", false, 0, 0},
  };
  for (const Row& row : rows) {
    // Starting at 99 shows that both outputs are written even when no comma is found; then they
    // become 0.
    int left = 99;
    int right = 99;
    EXPECT_EQ(TIECommon::ParseRange(row.text, left, right), row.isRange) << row.text;
    EXPECT_EQ(left, row.left) << row.text;
    EXPECT_EQ(right, row.right) << row.text;
  }
}

TEST(IECommonTest, TextFileToEditorHtml) {
  // The GBK sample is made at run time from UTF-8, so the table holds real GBK bytes that are not
  // valid UTF-8.
  std::string gbk;
  ASSERT_TRUE(Utf8ToGbk("<女>早上好", gbk));
  struct Row {
    const char* name;
    QByteArray bytes;
    const char* html;
  } rows[] = {
      {"line ends of every kind", "a\r\nb\nc\rd", "a<br>b<br>c<br>d"},
      {"markup characters", "<p>&amp;</p>", "&lt;p&gt;&amp;amp;&lt;/p&gt;"},
      {"utf-8", "<\xE5\xA5\xB3>", "&lt;女&gt;"},
      {"utf-8 with BOM", "\xEF\xBB\xBFok", "ok"},
      {"gbk", QByteArray::fromStdString(gbk), "&lt;女&gt;早上好"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    QString html;
    QString error;
    ASSERT_TRUE(TIECommon::TextFileToEditorHtml(row.bytes, html, error)) << row.name;
    EXPECT_EQ(html.toStdString(), row.html) << row.name;
  }
}

TEST(IECommonTest, UndecodableTextFileIsRefusedWithAReason) {
  QString html = "kept";
  QString error;
  // 0xFF is neither UTF-8 nor a GBK lead byte.
  EXPECT_FALSE(TIECommon::TextFileToEditorHtml(QByteArray("ab\xFF\xFF"), html, error));
  // A refused file leaves the output untouched and gives a non-empty reason.
  EXPECT_EQ(html.toStdString(), "kept");
  EXPECT_FALSE(error.isEmpty());
  // A byte-order mark promises UTF-8.
  EXPECT_FALSE(TIECommon::TextFileToEditorHtml(QByteArray("\xEF\xBB\xBF\xC4\xE3"), html, error));
}

}  // namespace
}  // namespace vqtts
