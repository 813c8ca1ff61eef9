/*
 * Tests FindOriginalSoundMark and OriginalSoundMarkHtml on HTML as the editor writes it: an
 * original-sound mark whose clip icon sits inside or after the keyword's span, then a transcript
 * and the closing mark. Each table case checks whether the icon and the mark were found, the exact
 * region between Start and End, and the transcript. Further tests check that clip numbers match
 * whole, that no img tag means no icon, and that a rebuilt mark is found again.
 */
#include "editor/clip_mark.h"

#include <gtest/gtest.h>

#include "editor/html_text.h"

namespace vqtts {
namespace {

const std::u16string kSpan = u"<span class=\"LM\">";
// The icon for clip n; its name attribute carries "audioimg_" + n.
std::u16string Icon(std::u16string_view n) {
  return u"<img src=\"/d/SysRes/audio.gif\" name=\"audioimg_" + std::u16string(n) +
         u"\" ondblclick=window.external.iecall(\"Audio\",\"" + std::u16string(n) + u"\")>";
}
// The two arrangements the editor writes: the icon inside the keyword's span (inserted) and
// after it (rebuilt by the clip editor).
std::u16string Inside(std::u16string_view n) {
  return u"&lt;" + kSpan + u"原声" + Icon(n) + u"</span>&gt;";
}
std::u16string After(std::u16string_view n) {
  return u"&lt;" + kSpan + u"原声</span>" + Icon(n) + u"&gt;";
}
const std::u16string kClose = u"&lt;" + kSpan + u"/原声</span>&gt;";

TEST(ClipMark, FindsTheRegionAndTranscriptOfEachForm) {
  // region is the exact text expected between Start and End, placed between before and after. A
  // lone icon gives a region of the icon alone with MarkFound false, and a mark never closed gives
  // the opening mark alone with MarkFound true.
  struct Case {
    const char* name;
    std::u16string before, region, after, transcript;
    bool iconFound, markFound;
  } cases[] = {
      {"icon in span", u"<p>A ", Inside(u"1") + u"Good <b>morning</b>" + kClose, u" B</p>",
       u"Good <b>morning</b>", true, true},
      {"icon after span", u"<p>", After(u"1") + u"Hello" + kClose, u"</p>", u"Hello", true, true},
      {"old engine's unquoted class", u"<p>",
       u"&lt;<span class=LM>原声" + Icon(u"1") +
           u"</span>&gt;Hi&lt;<span class=LM>/原声</span>&gt;",
       u"</p>", u"Hi", true, true},
      {"spaces before the icon", u"<p>",
       u"&lt;" + kSpan + u"原声</span>  " + Icon(u"1") + u"&gt;x" + kClose, u"", u"x", true, true},
      {"empty transcript", u"", Inside(u"1") + kClose, u"tail", u"", true, true},
      {"bare icon", u"<p>A ", Icon(u"1"), u" B</p>", u"", true, false},
      {"icon without its closing &gt;", u"&lt;" + kSpan + u"原声</span>", Icon(u"1"), u" B", u"",
       true, false},
      {"never closed: the opening mark alone", u"<p>", Inside(u"1"), u"rest of the script</p>", u"",
       true, true},
      {"closing tag of the span kept out of the transcript", u"",
       u"&lt;" + kSpan + u"原声" + Icon(u"1") + u"&gt;</span>text" + kSpan +
           u"&lt;/原声</span>&gt;",
       u"", u"text", true, true},
  };
  for (const Case& c : cases) {
    const std::u16string html = c.before + c.region + c.after;
    const ClipMarkRegion_Struct region = FindOriginalSoundMark(html, 1);
    EXPECT_EQ(region.IconFound, c.iconFound) << c.name;
    EXPECT_EQ(region.MarkFound, c.markFound) << c.name;
    EXPECT_EQ(WideToUtf8(html.substr(region.Start, region.End - region.Start)),
              WideToUtf8(c.region))
        << c.name;
    EXPECT_EQ(WideToUtf8(region.Transcript), WideToUtf8(c.transcript)) << c.name;
  }
}

TEST(ClipMark, TheNumberMustMatchWhole) {
  // Clip 1 is looked for after clip 12, which comes first.
  const std::u16string html = Inside(u"12") + u"twelve" + kClose + u" " + Icon(u"1");
  // substr(Start) equals the bare icon, so the search passed over "audioimg_12" and found clip 1
  // at the end.
  const ClipMarkRegion_Struct one = FindOriginalSoundMark(html, 1);
  EXPECT_TRUE(one.IconFound);
  EXPECT_FALSE(one.MarkFound);
  EXPECT_EQ(html.substr(one.Start), Icon(u"1"));
  EXPECT_EQ(FindOriginalSoundMark(html, 12).Transcript, u"twelve");
}

TEST(ClipMark, NoIconNoRegion) {
  // Plain text, a name inside a non-img element and the empty string hold no img tag for clip 1.
  for (const std::u16string& html :
       {std::u16string(u"<p>audioimg_1 in text</p>"), std::u16string(u"<p>nothing</p>"),
        u"<a title=\"x\">" + std::u16string(u"audioimg_1") + u"</a>", std::u16string()}) {
    EXPECT_FALSE(FindOriginalSoundMark(html, 1).IconFound) << WideToUtf8(html);
  }
}

TEST(ClipMark, TheRebuiltMarkIsFoundAgain) {
  const std::u16string mark = OriginalSoundMarkHtml(Icon(u"3"), u"New <i>words</i>");
  EXPECT_EQ(mark, After(u"3") + u"New <i>words</i>" + kClose);
  const std::u16string html = u"<p>x " + mark + u" y</p>";
  // Searched inside a paragraph, the rebuilt mark comes back exactly, with its transcript markup
  // kept.
  const ClipMarkRegion_Struct region = FindOriginalSoundMark(html, 3);
  EXPECT_TRUE(region.MarkFound);
  EXPECT_EQ(html.substr(region.Start, region.End - region.Start), mark);
  EXPECT_EQ(region.Transcript, u"New <i>words</i>");
}

}  // namespace
}  // namespace vqtts
