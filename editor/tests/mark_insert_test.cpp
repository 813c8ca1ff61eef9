/*
 * Tests InsertMark, which wraps an editor selection in an opening and a closing mark and returns
 * the new HTML, or a refusal with a message. Spaces, non-breaking space entities, line breaks and
 * paragraph tags at the edges of the selection stay outside the marks, while tags between words
 * stay inside. A mark with no closing, such as a pause, goes before the selection. A bare
 * insertion, such as a clip icon, goes in unchanged before the selection's first non-space
 * character.
 */
#include "editor/mark_insert.h"

#include <gtest/gtest.h>

#include "editor/html_text.h"

namespace vqtts {
namespace {

// Editor form of a keyword: escaped angle brackets around a span of class LM.
std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

TEST(InsertMark, KeepsEdgesOutsideTheMark) {
  const std::u16string icon = u"<img src=\"/s/music.gif\" name=\"musicimg_4\">";
  const struct {
    const char* name;
    std::u16string selection;
    std::u16string open;
    std::u16string close;
    bool bare;
    std::u16string html;
  } cases[] = {
      {"line break after the word", u"Hello<br>", u"美男", u"/美男", false,
       Mark(u"美男") + u"Hello" + Mark(u"/美男") + u"<br>"},
      {"across a paragraph end", u"<P>x</P><p>y</p>\r\n", u"试题", u"/试题", false,
       u"<P>" + Mark(u"试题") + u"x</P><p>y" + Mark(u"/试题") + u"</p>\r\n"},
      {"spaces and breaks at both edges", u"&nbsp; <BR>word &NBSP;</br>", u"拼读", u"/拼读", false,
       u"&nbsp; <BR>" + Mark(u"拼读") + u"word" + Mark(u"/拼读") + u" &NBSP;</br>"},
      {"pause at the cursor", u"", u"停顿:1.0秒", u"", false, Mark(u"停顿:1.0秒")},
      {"pause before a selection", u"abc ", u"停顿:2.5秒", u"", false, Mark(u"停顿:2.5秒") + u"abc "},
      {"music at the cursor", u"", icon, u"", true, icon},
      {"music before a selection", u" sel", icon, u"", true, u" " + icon + u"sel"},
      {"original sound keeps its icon", u"Good morning.<br>", u"原声" + icon, u"/原声", false,
       Mark(u"原声" + icon) + u"Good morning." + Mark(u"/原声") + u"<br>"},
      {"only edge tokens", u"<br>", u"男", u"/男", false, u"<br>" + Mark(u"男") + Mark(u"/男")},
  };
  // A selection made only of edge tokens gives both marks side by side after the break, with
  // nothing between them.
  for (const auto& c : cases) {
    const TMarkInsertion insertion = InsertMark(c.selection, c.open, c.close, c.bare);
    EXPECT_FALSE(insertion.Refused) << c.name;
    EXPECT_EQ(insertion.Html, c.html) << c.name << ": " << WideToUtf8(insertion.Html);
  }
}

TEST(InsertMark, AMarkWithAClosingNeedsASelection) {
  // A mark with a closing and an empty selection is refused with a message and no HTML.
  const TMarkInsertion insertion = InsertMark(u"", u"美女", u"/美女", false);
  EXPECT_TRUE(insertion.Refused);
  EXPECT_EQ(insertion.Message, "请先选中需要标记的部分！");
  EXPECT_TRUE(insertion.Html.empty());
  // Bare insertions (clips, pictures) never need one.
  EXPECT_FALSE(InsertMark(u"", u"<img>", u"</x>", true).Refused);
}

}  // namespace
}  // namespace vqtts
