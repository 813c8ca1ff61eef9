// The read-aloud's editor operations over editor HTML: positions counted as the editor page
// counts them, and its find operations.

#include "speech/text_editor_model.h"

#include <gtest/gtest.h>

#include "editor/html_text.h"

namespace vqtts {
namespace {

std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

TEST(TextEditorModel, CountsPositionsAsTheEditorPageDoes) {
  struct Case {
    const char* name;
    std::u16string html;
    std::u16string text;  // Text(0, Length())
    int length;
  };
  const Case cases[] = {
      {"characters and entities", u"a&lt;b&amp;c&#65;&#x42;&nbsp;d", u"a<b&cAB d", 9},
      {"a run of white space is one unit", u"a \t\r\n  b", u"a b", 3},
      {"no white space at the start or end of a line", u"  a  <br>  b  ", u"a\r\nb", 3},
      {"a line break that ends its block counts nothing", u"<p>a<br></p><p>b</p>", u"a\r\nb", 3},
      {"blocks in a row make one boundary", u"<div><p>a</p></div><div><p>b</p></div>",
       u"a\r\nb", 3},
      {"an empty paragraph still makes a line", u"<p>a</p><p><br></p><p>b</p>", u"a\r\n\r\nb",
       4},
      {"inline tags count nothing", u"<b>He</b><i>llo</i> <font color=red>x</font>",
       u"Hello x", 7},
      {"an image is one unit, shown as nothing", u"a<img src=\"x.gif\" alt='>'>b", u"ab", 3},
      {"a mark is its brackets and its keyword", Mark(u"美男") + u"Hi", u"<美男>Hi", 6},
      {"hidden elements count nothing", u"a<style>p{}</style><!-- c -->b", u"ab", 2},
      {"a bare ampersand is a character", u"R&D", u"R&D", 3},
  };
  for (const Case& c : cases) {
    TTextEditorModel model(c.html);
    EXPECT_EQ(model.Length(), c.length) << c.name;
    EXPECT_EQ(WideToUtf8(model.Text(0, model.Length())), WideToUtf8(c.text)) << c.name;
  }
}

TEST(TextEditorModel, FindsIgnoringCaseAndAcrossWhiteSpaceAndImages) {
  TTextEditorModel model(u"<p>Hello,&nbsp;<b>World</b></p><p>hello <img src=x>again</p>");
  // Units: "Hello," 0-5, nbsp 6, "World" 7-11, boundary 12, "hello" 13-17, space 18, image 19,
  // "again" 20-24.
  ASSERT_EQ(model.Length(), 25);
  std::string result;
  ASSERT_TRUE(model.FindTextNoSel(0, u"hello", result));
  EXPECT_EQ(result, "0,5");
  ASSERT_TRUE(model.FindTextNoSel(1, u"HELLO", result));
  EXPECT_EQ(result, "12,17");  // relative to the start, 13 to 18
  ASSERT_TRUE(model.FindTextNoSel(0, u"world hello", result));
  EXPECT_EQ(result, "7,18");  // the boundary matches the blank
  ASSERT_TRUE(model.FindTextNoSel(0, u"hello again", result));
  EXPECT_EQ(result, "13,25");  // the image is passed over
  ASSERT_TRUE(model.FindTextNoSel(0, u"nowhere", result));
  EXPECT_EQ(result, "0,0");
  ASSERT_TRUE(model.FindTextNoSel(0, u"", result));
  EXPECT_EQ(result, "0,0");

  bool found = false;
  model.SetCurPos(20);
  ASSERT_TRUE(model.FindBackText(u"hello", found));
  EXPECT_TRUE(found);
  EXPECT_EQ(model.SelectionStart(), 13);
  EXPECT_EQ(model.SelectionEnd(), 18);
  model.SetCurPos(3);
  ASSERT_TRUE(model.FindBackText(u"hello", found));
  EXPECT_FALSE(found);
}

// A judged find asks the judge about each match from the selection's end: accepted, it is
// selected; refused, the caret moves past it.
TEST(TextEditorModel, AJudgedFindSelectsOnlyWhatTheJudgeAccepts) {
  std::vector<std::string> asked;
  TTextEditorModel model(u"one two one two", [&](std::string_view content) {
    asked.emplace_back(content);
    return asked.size() == 1 ? std::string("0") : std::string("1");
  });
  std::string result;
  ASSERT_TRUE(model.FindText(u"two", true, result));
  EXPECT_EQ(result, "7,7");  // refused: left = right, caret after it
  EXPECT_EQ(model.SelectionStart(), 7);
  EXPECT_EQ(model.SelectionEnd(), 7);
  ASSERT_TRUE(model.FindText(u"two", true, result));
  EXPECT_EQ(result, "5,8");
  EXPECT_EQ(WideToUtf8(model.SelectedText()), "two");
  EXPECT_EQ(model.SelectionStart(), 12);
  EXPECT_EQ(asked, (std::vector<std::string>{"4,7", "5,8"}));
  ASSERT_TRUE(model.FindText(u"two", true, result));
  EXPECT_EQ(result, "0,0");
  // Without judging nothing is selected.
  model.SetCurPos(0);
  ASSERT_TRUE(model.FindText(u"one", false, result));
  EXPECT_EQ(result, "3,3");
}

TEST(TextEditorModel, ReadingTextRestoresTheSavedRangeAndCutsTheHtml) {
  const std::u16string html = u"<p>First line.</p><p>Second <b>line</b>.</p>";
  TTextEditorModel model(html);
  std::u16string text;
  // Empty saved range: from the cursor to the end.
  model.SetCurPos(6);
  ASSERT_TRUE(model.GetCurRangePos());
  ASSERT_TRUE(model.GetReadingText(false, text));
  EXPECT_EQ(WideToUtf8(text), "line.\r\nSecond line.");
  ASSERT_TRUE(model.GetReadingText(true, text));
  EXPECT_EQ(WideToUtf8(text), "line.</p><p>Second <b>line</b>.</p>");
  // A selection: only it, and the selection is what reading put back.
  model.SetSavedRange(12, 18);
  model.SetCurPos(0);
  ASSERT_TRUE(model.GetReadingText(false, text));
  EXPECT_EQ(WideToUtf8(text), "Second");
  EXPECT_EQ(model.SelectionStart(), 12);
  EXPECT_EQ(model.SelectionEnd(), 18);
  ASSERT_TRUE(model.GetReadingText(true, text));
  EXPECT_EQ(WideToUtf8(text), "Second");
  // Out-of-range positions are clamped.
  model.SetCurPos(1000);
  int position = -1;
  ASSERT_TRUE(model.GetCurPos(position));
  EXPECT_EQ(position, model.Length());
  model.SendLeftArrow();
  ASSERT_TRUE(model.GetCurPos(position));
  EXPECT_EQ(position, model.Length() - 1);
}

}  // namespace
}  // namespace vqtts
