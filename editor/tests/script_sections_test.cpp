// Where a script's sections begin: headings and question blocks, in either mark form.

#include "editor/script_sections.h"

#include <gtest/gtest.h>

namespace vqtts {
namespace {

TEST(ScriptSections, HeadingsAndQuestionBlocksInDocumentOrder) {
  struct Case {
    std::u16string Html;
    std::vector<std::pair<std::size_t, std::u16string>> Starts;
  };
  const std::u16string editorMark = u"&lt;<span class=\"LM\">试题</span>&gt;";
  const Case cases[] = {
      {u"", {}},
      {u"<p>No sections here.</p><hr><header>x</header>", {}},
      {u"<h1>Part A</h1>text<H2 class=\"x\"> Text &nbsp;2 </H2>",
       {{0, u"Part A"}, {19, u"Text  2"}}},
      {u"ab&lt;试题&gt;1. Why?&lt;/试题&gt;", {{2, u""}}},
      {u"x" + editorMark + u"q", {{1, u""}}},
      // Other marks, and a closing question mark, start nothing; an unclosed mark ends the scan.
      {u"&lt;停顿:3秒&gt;&lt;答案&gt;A&lt;/答案&gt;&lt;/试题&gt;&lt;试题", {}},
      {u"<h3>Unclosed heading", {{0, u"Unclosed heading"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::size_t, std::u16string>> starts;
    for (const _ScriptSectionStart_Struct& start : ScriptSectionStarts(c.Html)) {
      starts.emplace_back(start.Offset, start.Title);
    }
    EXPECT_EQ(starts, c.Starts) << std::string(c.Html.begin(), c.Html.end());
  }
}

}  // namespace
}  // namespace vqtts
