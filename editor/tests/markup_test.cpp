/*
 * Tests the editor's mark helpers: putting a keyword in editor form, reading marks out of HTML,
 * matching closings forward and backward, turning marks into engine markup, stripping HTML to
 * text, normalising typed marks, and reading clip numbers and pause, repeat and prompt values.
 * Marks appear with real angle brackets, escaped as "&lt;...&gt;", or in editor form with a span
 * of class LM inside. Positions taken and returned by ExtractMark and CloseMatch count from 1, and
 * 0 means no match. TTestVoices and Resources supply the voice host and the resource lookup that
 * some helpers query.
 */
#include "editor/markup.h"

#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "editor/html_text.h"

namespace vqtts {
namespace {

// Editor form of a keyword, written out by hand so the tests do not lean on EditorMarkHtml.
std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

// Converts to UTF-8 so that failing strings print readably.
std::string Narrow(std::u16string_view text) { return WideToUtf8(text); }

// The voice side as a test sees it: a set of installed voices and the last status text.
class TTestVoices final : public TVoiceHost {
 public:
  explicit TTestVoices(std::set<std::string> voices) : m_voices(std::move(voices)) {}
  // A voice counts as installed only on an exact name match.
  bool HasVoice(std::string_view name) const override { return m_voices.count(std::string(name)) > 0; }
  // Each call overwrites the status, so only the last text is kept.
  void SetStatusText(std::string_view text) override { status = text; }
  std::string status;

 private:
  std::set<std::string> m_voices;
};

HasResourceFn Resources(std::set<std::int32_t> ids) {
  // The set is captured by value, so the function keeps working after the argument is gone.
  return [ids](std::int32_t id) { return ids.count(id) > 0; };
}

TEST(Markup, EditorMarkHtmlAcceptsEveryForm) {
  // Bare, angle-bracketed, escaped in any case, or already in editor form: every one gives the
  // same editor form.
  for (const std::u16string_view in : {u"美男", u"<美男>", u"&lt;美男&gt;", u"&LT;美男&Gt;",
                                       u"&lt;<span class=LM>美男</span>&gt;"}) {
    EXPECT_EQ(EditorMarkHtml(in), Mark(u"美男")) << Narrow(in);
  }
  EXPECT_EQ(EditorMarkHtml(u"/美男"), Mark(u"/美男"));
  EXPECT_EQ(EditorMarkHtml(u"重复:2 提示=\"Again\""), Mark(u"重复:2 提示=\"Again\""));
  // Inline tags inside are dropped, and &nbsp; becomes a space that stays in the keyword.
  EXPECT_EQ(EditorMarkHtml(u"&lt;<b>停顿</b>:1.0秒&nbsp;&gt;"), Mark(u"停顿:1.0秒 "));
  // The original-sound mark keeps its clip icon, however it is written.
  const std::u16string icon = u"<img src=\"/s/audio.gif\" name=\"audioimg_3\">";
  EXPECT_EQ(EditorMarkHtml(u"原声" + icon), Mark(u"原声" + icon));
  // A span inside is dropped but its text is kept, and the icon stays.
  EXPECT_EQ(EditorMarkHtml(u"<原声<span>x</span>" + icon + u">"), Mark(u"原声x" + icon));
}

TEST(Markup, ExtractMarkReadsOneMarkAndMovesPast) {
  struct Case {
    const char* name;
    std::u16string html;
    std::size_t from;
    std::u16string mark;
    std::size_t after;  // 1-based
  };
  const std::u16string icon = u"<img src=\"/s/audio.gif\" name=\"audioimg_3\" ondblclick=window.external.iecall(\"Audio\",\"3\")>";
  const std::u16string clip = u"&lt;<span class=\"LM\">原声" + icon + u"</span>&gt;";
  const std::u16string two = Mark(u"男") + Mark(u"女");
  const Case cases[] = {
      {"editor form", u"ab" + Mark(u"美男") + u"cd", 1, u"<美男>", 3 + Mark(u"美男").size()},
      {"escaped form, upper case", u"&LT;美女&GT;x", 1, u"<美女>", 11},
      {"quoted &gt; does not end it", u"&lt;重复:1 提示=\"a&gt;b\"&gt;z", 1,
       u"<重复:1 提示=\"a&gt;b\">", 25},
      {"img kept, span dropped", clip + u"t", 1, u"<原声" + icon + u">", clip.size() + 1},
      {"no further mark", u"plain text", 3, u"", 11},
      {"never closed", u"x&lt;abc", 1, u"<abc", 9},
      {"starts searching at pos", two, 2, u"<女>", two.size() + 1},
  };
  // ExtractMark returns the mark with real angle brackets and moves pos one past its last
  // character. "&LT;美女&GT;" is 10 characters, so x is at 11. In the quoted case the final "&gt;"
  // ends at 24, so pos becomes 25. With no mark, pos goes one past the end.
  for (const Case& c : cases) {
    std::size_t pos = c.from;
    EXPECT_EQ(ExtractMark(c.html, pos), c.mark) << c.name;
    EXPECT_EQ(pos, c.after) << c.name;
  }
}

TEST(Markup, MarkToSapiGivesEngineMarkup) {
  struct Case {
    std::u16string mark;
    bool known;
    std::u16string open;
    std::u16string close;
  };
  const Case cases[] = {
      {u"<男>", true, u"<voice required=\"Gender=male;Name=VW PAUL\">", u"</voice>"},
      {u"<美男>", true, u"<voice required=\"Gender=male;Name=VW PAUL\">", u"</voice>"},
      {u"<女>", true, u"<voice required=\"Gender=female;Name=VW KATE\">", u"</voice>"},
      {u"<美女>", true, u"<voice required=\"Gender=female;Name=VW KATE\">", u"</voice>"},
      {u"<中男>", true, u"<voice required=\"Name=VW Liang\">", u"</voice>"},
      {u"<中女>", true, u"<voice required=\"Gender=female;Name=VW LILY\">", u"</voice>"},
      {u"<拼读>", true, u"<spell>", u"</spell>"},
      {u"<修饰词>", true, u"<partofsp part=\"Modifier\">", u"</partofsp>"},
      {u"<整数>", true, u"<context ID = \"number_cardinal\">", u"</context>"},
      {u"<年>", true, u"<context ID = \"date_year\">", u"</context>"},
      {u"<月日>", true, u"<context ID = \"date_md\">", u"</context>"},
      {u"<停顿:1.5秒>", true, u"", u""},
      {u"<重复:1 提示=\"x\">", true, u"", u""},
      {u"<原声<img name=audioimg_2>>", true, u"", u""},
      {u"<试题>", true, u"", u""},
      {u"<注释>", true, u"", u""},
      {u"<美男 >", false, u"", u""},
      {u"<Name>", false, u"", u""},
      {u"</美男>", false, u"", u""},
      {u"", false, u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string open = u"junk";
    std::u16string close = u"junk";
    // Both outputs start as "junk" and are checked after every call, so each call sets them, to
    // empty when no markup applies. Pause, repeat, clip, question and note marks are known but
    // give empty markup. A trailing space, a closing form or an empty string is unknown.
    EXPECT_EQ(MarkToSapi(c.mark, open, close, AllVoicesPresent()), c.known) << Narrow(c.mark);
    EXPECT_EQ(open, c.open) << Narrow(c.mark);
    EXPECT_EQ(close, c.close) << Narrow(c.mark);
  }
}

TEST(Markup, MissingVoiceIsKnownWithoutMarkupAndSaysSo) {
  TTestVoices voices({"美语 男声", "中文 女声"});
  std::u16string open;
  std::u16string close;
  // With only these two voices present, the male mark still gets markup and the status stays
  // empty.
  EXPECT_TRUE(MarkToSapi(u"<男>", open, close, voices));
  EXPECT_FALSE(open.empty());
  EXPECT_EQ(voices.status, "");
  const struct {
    std::u16string_view mark;
    const char* status;
  } missing[] = {{u"<美女>", "美语女声未找到！"}, {u"<中男>", "中文男声未找到！"}};
  for (const auto& m : missing) {
    // A missing voice still counts as known, but it gives no markup and the status names the
    // missing voice.
    EXPECT_TRUE(MarkToSapi(m.mark, open, close, voices));
    EXPECT_TRUE(open.empty() && close.empty());
    EXPECT_EQ(voices.status, m.status);
  }
}

TEST(Markup, CloseMarkText) {
  // The closing is escaped and keeps only the keyword, dropping the clip icon, the count and the
  // prompt; a pause has no closing, and an unclosed "<foo" still gets one.
  EXPECT_EQ(CloseMarkText(u"<美男>"), u"&lt;/美男&gt;");
  EXPECT_EQ(CloseMarkText(u"<原声<img name=\"audioimg_4\">>"), u"&lt;/原声&gt;");
  EXPECT_EQ(CloseMarkText(u"<重复:2 提示=\"a\">"), u"&lt;/重复&gt;");
  EXPECT_EQ(CloseMarkText(u"<停顿:2.0秒>"), u"");
  EXPECT_EQ(CloseMarkText(u"<foo"), u"&lt;/foo&gt;");
}

TEST(Markup, CloseMatchIgnoresTagsButNotImages) {
  const std::u16string html = u"Hi" + Mark(u"/美男") + u"!";
  // The closing starts at 3, after "Hi", so the result is one past its end; the case of the
  // entities does not matter.
  EXPECT_EQ(CloseMatch(u"&lt;/美男&gt;", html, 3), 3 + Mark(u"/美男").size());
  EXPECT_EQ(CloseMatch(u"&LT;/美男&GT;", html, 3), 3 + Mark(u"/美男").size());
  // Matching happens only at the given position; at 1 the text is "H", so the result is 0.
  EXPECT_EQ(CloseMatch(u"&lt;/美男&gt;", html, 1), 0u);
  EXPECT_EQ(CloseMatch(u"&lt;/美女&gt;", html, 3), 0u);
  // An image inside the closing breaks the match.
  EXPECT_EQ(CloseMatch(u"&lt;/原声&gt;", u"&lt;/<img src=x>原声&gt;", 1), 0u);
  // Other tags before it are skipped: the six characters of "<b><i>" plus the eleven of the
  // closing end at 17, giving 18.
  EXPECT_EQ(CloseMatch(u"&lt;/原声&gt;", u"<b><i>&lt;/原声&gt;", 1), 18u);
  // A closing cut short, or one inside an unclosed tag, does not match.
  EXPECT_EQ(CloseMatch(u"&lt;/x&gt;", u"&lt;/x&g", 1), 0u);
  EXPECT_EQ(CloseMatch(u"&lt;/x&gt;", u"<b unclosed &lt;/x&gt;", 1), 0u);
}

TEST(Markup, BackwardMatchFindsTheOriginalSoundMarkBeforeItsIcon) {
  const std::u16string icon = u"<img name=\"audioimg_7\">";
  const std::u16string inside = u"ab&lt;<span class=\"LM\">原声" + icon + u"</span>&gt;";
  const std::u16string after = u"ab&lt;<span class=\"LM\">原声</span>" + icon + u"&gt;";
  // Looking back from the icon skips span tags whether the icon sits inside or after the span; 3
  // is where "&lt;" starts, counted from 1.
  EXPECT_EQ(CloseMatchBackward(u"&lt;原声", inside, inside.find(icon)), 3u);
  EXPECT_EQ(CloseMatchBackward(u"&lt;原声", after, after.find(icon)), 3u);
  // Without the "&lt;", or with a '>' before the keyword, there is no match.
  EXPECT_EQ(CloseMatchBackward(u"&lt;原声", u"原声", 2), 0u);
  EXPECT_EQ(CloseMatchBackward(u"&lt;原声", u"x>原声", 4), 0u);
}

TEST(Markup, HtmlToText) {
  const struct {
    std::u16string html;
    std::u16string text;
  } cases[] = {
      {u"a&nbsp;b&NBSP;c", u"a b c"},
      {u"one<br>two<BR>three</br>", u"one\r\ntwo\r\nthree\r\n"},
      {u"<p class=x>Hello</p> <b>you</b>", u"Hello you"},
      {u"<a title='1>2' href=\"x>y\">link</a>", u"link"},
      {u"< b >x", u"x"},
      {u"keep <b unclosed", u"keep <b unclosed"},
      {u"x<a title='open>y", u"x<a title='open>y"},
      {u"&lt;美男&gt;hi", u"<美男>hi"},
      {u"Tom &amp; Jerry &quot;", u"Tom &amp; Jerry &quot;"},
      {Mark(u"美男"), u"<美男>"},
  };
  // Non-breaking spaces in any case become spaces, and every break form becomes CRLF. Tags go even
  // when quoted attributes hold '>'. An unclosed tag or quote stays as text. Only &lt; and &gt;
  // are unescaped, and an editor mark becomes its bracketed form.
  for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << Narrow(c.html);
  // What HtmlToText made of an unknown mark is a tag to the next pass: unknown marks are silent.
  EXPECT_EQ(HtmlToText(HtmlToText(u"a&lt;美男 &gt;b")), u"ab");
}

TEST(Markup, NormalizeMarksTurnsTypedMarksIntoEditorMarks) {
  const struct {
    const char* name;
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"generic closing", u"&lt;美男&gt;hello&lt;/&gt;", Mark(u"美男") + u"hello" + Mark(u"/美男")},
      {"pause has no closing", u"&lt;停顿:1.0秒&gt;a&lt;/&gt;", Mark(u"停顿:1.0秒") + u"a&lt;/&gt;"},
      {"unknown stays", u"&lt;美男 &gt;x&lt;/&gt;", u"&lt;美男 &gt;x&lt;/&gt;"},
      {"nested closes innermost first",
       u"&lt;美女&gt;a&lt;拼读&gt;ABC&lt;/&gt;b&lt;/&gt;",
       Mark(u"美女") + u"a" + Mark(u"拼读") + u"ABC" + Mark(u"/拼读") + u"b" + Mark(u"/美女")},
      {"explicit closing closes its own mark",
       u"&lt;美男&gt;a&lt;/美男&gt; &lt;美女&gt;b&lt;/&gt;",
       Mark(u"美男") + u"a" + Mark(u"/美男") + u" " + Mark(u"美女") + u"b" + Mark(u"/美女")},
      {"clip closing is not an opening",
       u"&lt;原声&gt;t&lt;/原声&gt;&lt;女&gt;w&lt;/&gt;",
       Mark(u"原声") + u"t" + Mark(u"/原声") + Mark(u"女") + u"w" + Mark(u"/女")},
      {"generic closing with nothing open", u"x&lt;/&gt;", u"x&lt;/&gt;"},
      {"repeat keeps its prompt", u"&lt;重复:1 提示=\"Again\"&gt;Bye.&lt;/&gt;",
       Mark(u"重复:1 提示=\"Again\"") + u"Bye." + Mark(u"/重复")},
      {"editor form stays as it is", Mark(u"美男") + u"x" + Mark(u"/美男"),
       Mark(u"美男") + u"x" + Mark(u"/美男")},
      {"clip icons survive", Mark(u"原声<img name=\"audioimg_2\">") + u"t" + Mark(u"/原声"),
       Mark(u"原声<img name=\"audioimg_2\">") + u"t" + Mark(u"/原声")},
  };
  // A typed opening becomes an editor mark, and the generic "&lt;/&gt;" closes the innermost open
  // mark as "/keyword". A pause opens nothing, so a later generic closing stays as text. Unknown
  // marks stay and open nothing. An explicit closing ends its own mark, and a repeat closes with
  // its keyword only.
  for (const auto& c : cases) EXPECT_EQ(NormalizeMarks(c.in), c.out) << c.name;
}

TEST(Markup, ClipNumbers) {
  const HasResourceFn has = Resources({2, 5});
  TImgKind kind = TImgKind::AudioImg;
  // A clip number counts only when its resource exists; kind gets the icon kind, or None when the
  // lookup fails.
  EXPECT_EQ(ClipNumber(u"<img name=\"musicimg_5\">", has, &kind), 5);
  EXPECT_EQ(kind, TImgKind::MusicImg);
  EXPECT_EQ(ClipNumber(u"<img name=\"audioimg_2\">", has, &kind), 2);
  EXPECT_EQ(kind, TImgKind::AudioImg);
  // musicimg_ is looked for first and decides, even when its resource is missing.
  EXPECT_EQ(ClipNumber(u"<img name=audioimg_2 alt=MUSICIMG_9>", has, &kind), 0);
  EXPECT_EQ(kind, TImgKind::None);
  // Spaces after the underscore are skipped; a sign, an overflowing number, an absent id, another
  // icon kind or an empty lookup each give 0.
  EXPECT_EQ(ClipNumber(u"<img name=\"audioimg_ 5\">", has), 5);
  EXPECT_EQ(ClipNumber(u"<img name=\"audioimg_-5\">", has), 0);
  EXPECT_EQ(ClipNumber(u"<img name=\"audioimg_99999999999\">", has), 0);
  EXPECT_EQ(ClipNumber(u"<img name=\"audioimg_7\">", has), 0);
  EXPECT_EQ(ClipNumber(u"<img name=\"bmpimg_2\">", has), 0);
  EXPECT_EQ(ClipNumber(u"<img name=\"audioimg_2\">", HasResourceFn()), 0);
  // Pictures use the jpgimg_ and gifimg_ names; an audio icon is not a picture.
  EXPECT_EQ(PictureNumber(u"<img name=\"jpgimg_5\">", has, &kind), 5);
  EXPECT_EQ(kind, TImgKind::JpgImg);
  EXPECT_EQ(PictureNumber(u"<img name=\"gifimg_2\">", has, &kind), 2);
  EXPECT_EQ(kind, TImgKind::GifImg);
  EXPECT_EQ(PictureNumber(u"<img name=\"audioimg_2\">", has, &kind), 0);
}

TEST(Markup, PauseRepeatAndPromptAttributes) {
  const struct {
    std::u16string_view mark;
    std::int32_t ms;
  } pauses[] = {
      {u"<停顿:2秒>", 2000},   {u"<停顿2>", 2000},       {u"<停顿:2.50秒>", 2500},
      {u"<停顿:秒>", 0},       {u"<停顿:1.2.3秒>", 0},   {u"<停顿:0.0015秒>", 1},
      {u"<停顿:.5秒>", 5000},  {u"<停顿:99999999999秒>", std::numeric_limits<std::int32_t>::max()},
      {u"<美男>", 0},
  };
  // Seconds times 1000, with the colon and 秒 optional. A missing or malformed number gives 0, 1.5
  // ms gives 1, an overflow clamps to the int32 maximum, and a non-pause mark gives 0.
  for (const auto& p : pauses) EXPECT_EQ(PauseMilliseconds(p.mark), p.ms) << Narrow(p.mark);

  // The number after the colon, 0 when there is none, clamped to the int32 maximum on overflow.
  EXPECT_EQ(RepeatCount(u"<重复:3 提示=\"a\">"), 3);
  EXPECT_EQ(RepeatCount(u"<重复>"), 0);
  EXPECT_EQ(RepeatCount(u"<重复: 提示=\"Part 2\">"), 2);
  EXPECT_EQ(RepeatCount(u"<重复:99999999999999>"), std::numeric_limits<std::int32_t>::max());

  // The prompt may be double-quoted, single-quoted, unquoted or left open to the end; without one
  // the result is empty.
  EXPECT_EQ(RepeatPrompt(u"<重复:1 提示=\"Listen again\">"), u"Listen again");
  EXPECT_EQ(RepeatPrompt(u"<重复:1 提示='It\"s'>"), u"It\"s");
  EXPECT_EQ(RepeatPrompt(u"<重复:1 提示=Again>"), u"Again");
  EXPECT_EQ(RepeatPrompt(u"<重复:1 提示=\"open"), u"open");
  EXPECT_EQ(RepeatPrompt(u"<重复:1>"), u"");
}

TEST(Markup, SpecialMarkOrder) {
  // Pins the keyword order at the first, the tenth and the last entry.
  const auto& keywords = SpecialMarkKeywords();
  EXPECT_EQ(keywords.front(), u"拼读");
  EXPECT_EQ(keywords[9], u"月日年");
  EXPECT_EQ(keywords.back(), u"年");
}

}  // namespace
}  // namespace vqtts
