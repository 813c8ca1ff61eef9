// The clean-up of HTML from outside: what the editor makes survives (in the serialiser's form),
// what could run script does not, also where a string scan would have been fooled.
#include <gtest/gtest.h>

#include "Common/text_codec.h"
#include "storage/html_elements.h"
#include "storage/html_sanitizer.h"
#include "storage/html_style.h"
#include "storage/tests/html_audit.h"

namespace vqtts {
namespace {

// Turns a UTF-8 literal into the UTF-16 the sanitiser takes. A failed conversion is recorded as a
// test failure, but whatever was converted is still returned, so the case goes on.
std::u16string U(std::string_view utf8) {
  std::u16string text;
  EXPECT_TRUE(Utf8ToUtf16(utf8, text));
  return text;
}

// The inverse of U, so that expectations can be written and reported as UTF-8 literals.
std::string S(std::u16string_view text) {
  std::string utf8;
  EXPECT_TRUE(Utf16ToUtf8(text, utf8));
  return utf8;
}

// Runs the fragment sanitiser with "/res/" as the resource prefix and shows its error text if it
// refuses; it returns whatever clean holds after the call.
std::u16string Clean16(std::u16string_view html) {
  std::u16string clean;
  std::string error;
  EXPECT_TRUE(SanitizeHtmlFragment(html, u"/res/", clean, error)) << error;
  return clean;
}

// The UTF-8 round trip most cases use: UTF-8 in, sanitise as UTF-16, UTF-8 out.
std::string Clean(std::string_view html) { return S(Clean16(U(html))); }

struct Case {
  const char* in;
  const char* out;
};

// Expected outputs are in the serialiser's form: tag and attribute names in lower case, values in
// double quotes, implied tbody and end tags added. BmpImg is the exception: it keeps its own
// spelling and an unquoted ResId. A ResId of "3 onclick=x" is not a plain number, so that GifImg
// is dropped and only its text stays.
TEST(Sanitizer, KeepsWhatTheEditorMakes) {
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"<P>a<BR>b</P>", "<p>a<br>b</p>"},
      {"&lt;<span class=\"LM\">美男</span>&gt;Hello&nbsp;there",
       "&lt;<span class=\"LM\">美男</span>&gt;Hello&nbsp;there"},
      {"<SPAN class=LM>/美男</SPAN>", "<span class=\"LM\">/美男</span>"},
      {"<FONT color=#ff0000 size=4 face=宋体>red</FONT>",
       "<font color=\"#ff0000\" size=\"4\" face=\"宋体\">red</font>"},
      {"<img src=\"/tmp/p.Gif\" name=\"gifimg_2\">", "<img src=\"/tmp/p.Gif\" name=\"gifimg_2\">"},
      {"<img src=\"data:image/png;base64,iVBO\" width=4>",
       "<img src=\"data:image/png;base64,iVBO\" width=\"4\">"},
      {"a < b & c > d \"q\"", "a &lt; b &amp; c &gt; d \"q\""},
      {"<b>b</b><i>i</i><u>u</u><strong>s</strong><em>e</em><sub>1</sub><sup>2</sup>",
       "<b>b</b><i>i</i><u>u</u><strong>s</strong><em>e</em><sub>1</sub><sup>2</sup>"},
      {"<p style=\"BACKGROUND-COLOR: #ffff00\">x</p>",
       "<p style=\"background-color: #ffff00;\">x</p>"},
      {"<span style=\"background-color: rgb(255, 255, 0); font-size: 13px;\">y</span>",
       "<span style=\"background-color: rgb(255, 255, 0); font-size: 13px;\">y</span>"},
      {"<p align=center title='it\"s'>t</p>", "<p align=\"center\" title=\"it&quot;s\">t</p>"},
      {"<table border=1><tr><td colspan=2>c</td></tr></table>",
       "<table border=\"1\"><tbody><tr><td colspan=\"2\">c</td></tr></tbody></table>"},
      {"<ul><li>one<li>two</ul><h2>H</h2>", "<ul><li>one</li><li>two</li></ul><h2>H</h2>"},
      {"<p>unclosed", "<p>unclosed</p>"},
      {"x😀y", "x😀y"},
      // A stored picture element that found no picture keeps its number for the next save.
      {"<BMPIMG resid=\"3\" onclick=x>a", "<BmpImg ResId=3>a</BmpImg>"},
      {"<GifImg ResId=\"3 onclick=x\">a", "a"},
      // Links, Word's own tags and comments go; their text stays.
      {"<a href=\"http://example.org/x\">ok</a>", "ok"},
      {"<o:p>word</o:p><!-- note -->", "word"},
  };
  // Each mismatch names its input, so one failing case does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.out) << c.in;
}

// Unclosed script swallows the rest of the input. The src cases are only caught after the parser
// decodes entities and strips leading spaces: "JaVa&#x53;cript&colon;" and a tab inside the
// scheme. In style, one bad declaration such as url() is dropped and the rest kept; when nothing
// is left, the attribute goes. The quoted font-family holds a ';' that must not split it.
TEST(Sanitizer, RemovesWhatRunsScript) {
  const Case cases[] = {
      {"a<script>alert(1)</script>b", "ab"},
      {"a<SCRIPT type=x>alert(1)</SCRIPT >b", "ab"},
      {"a<script>never closed", "a"},
      {"<p onclick=\"x()\" class=c>t</p>", "<p class=\"c\">t</p>"},
      {"<p ONMOUSEOVER=x() id=EditDiv name=EditDiv>t</p>", "<p>t</p>"},
      {"<img src=x onerror=alert(1)>", "<img src=\"x\">"},
      {"<img/onerror=alert(1)>", "<img>"},
      {"<img src=\"javascript:go()\">", "<img>"},
      {"<img src=\" JaVa&#x53;cript&colon;go()\">", "<img>"},
      {"<img src=\"java\tscript:go()\">", "<img>"},
      {"<img src=\"data:text/html,x\">", "<img>"},
      {"<img src=\"data:image/svg+xml,x\">", "<img>"},
      // Names that would shadow the page's own objects.
      {"<img name=getElementById src=a.gif><img name=external>", "<img src=\"a.gif\"><img>"},
      {"<a href=\"javascript:go()\">l</a>", "l"},
      {"<iframe srcdoc=\"<script>x</script>\">in</iframe>ok", "ok"},
      {"<object data=x><param name=a></object>ok", "ok"},
      {"<embed src=x>ok", "ok"},
      {"<meta http-equiv=refresh content=\"0;url=javascript:x\">ok", "ok"},
      {"<base href=http://evil/>ok", "ok"},
      {"<form action=javascript:x><button formaction=javascript:y>b</button>f</form>", "f"},
      {"<details open ontoggle=x()>d</details>", "d"},
      {"<div style=\"width:expression(alert(1))\">x</div>", "<div>x</div>"},
      {"<p style=\"color:red;background:url(javascript:x)\">t</p>",
       "<p style=\"color: red;\">t</p>"},
      {"<p style=\"color:re\\64;position:fixed;top:0\">t</p>", "<p>t</p>"},
      {"<p style=\"font-family:'a;b:url(x)'\">t</p>", "<p>t</p>"},
  };
  // Same loop as above, comparing the whole serialised output for each input.
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.out) << c.in;
}

// The families a string scan misses: markup inside an attribute value inside an element whose
// content a browser reads as raw text, or inside svg and math, where the rules differ.
TEST(Sanitizer, MutationPayloadsComeOutInert) {
  // The handler each payload tries to carry out of the sanitiser alive.
  const char* hook = "<img src=x onerror=alert(1)>";
  std::vector<std::string> payloads;
  // Each of these elements reads its content as raw text or has special parsing. Four shapes are
  // built per element: its end tag inside a double-quoted attribute value, the same in a
  // single-quoted value, the same inside svg where the element is foreign, and a math, mtext,
  // table, mglyph nesting that switches namespace mid-parse.
  for (const char* raw : {"style", "textarea", "noscript", "xmp", "title", "iframe", "noembed",
                          "noframes", "template"}) {
    const std::string tag = raw;
    payloads.push_back("<" + tag + "><p title=\"</" + tag + ">" + hook + "\"></p></" + tag + ">");
    payloads.push_back("<" + tag + "><a title='</" + tag + "><p>" + hook + "'>x</a>");
    payloads.push_back("<svg><" + tag + "><p title=\"</" + tag + ">" + hook + "\"></svg>");
    payloads.push_back("<math><mtext><table><mglyph><" + tag + ">" + hook);
  }
  payloads.push_back(std::string("<svg><style>") + hook + "</style></svg>");
  payloads.push_back("<svg><p><style><a title=\"</style><img src=x onerror=alert(1)>\">");
  payloads.push_back("<math><mi><style><img src=x onerror=alert(1)></style></mi></math>");
  payloads.push_back("<svg><foreignObject><img src=x onerror=alert(1)></foreignObject></svg>");
  payloads.push_back("<svg><a xlink:href=javascript:x><text>t</text></a><animate onbegin=x()>");
  // The comment closes inside what looks like an attribute value, so a naive scan and a browser
  // disagree on where the img starts.
  payloads.push_back("<!--<img src=\"--><img src=x onerror=alert(1)>\">");
  payloads.push_back("<noscript><!--</noscript><img src=x onerror=alert(1)>-->");
  payloads.push_back("<plaintext><img src=x onerror=alert(1)>");
  // Escaped markup in a title must stay text after one clean and one re-parse.
  payloads.push_back("<p title=\"&lt;img src=x onerror=alert(1)&gt;\">t</p>");
  payloads.push_back("<font face=\"</font><img src=x onerror=alert(1)>\">t</font>");
  // Exact output is not fixed for these payloads; each is judged by the audit, which parses the
  // result again on its own.
  for (const std::string& payload : payloads) {
    // The result of one pass; the checks below run on this exact string.
    const std::u16string once = Clean16(U(payload));
    EXPECT_EQ(test::AuditCleanHtml(once), "") << payload << " -> " << S(once);
    // The editor gets the tree that was checked: cleaning again changes nothing.
    EXPECT_EQ(S(Clean16(once)), S(once)) << payload;
  }
}

// A clip icon is written fresh by ClipIconHtml from the kind and number in its name; the incoming
// handler and src are not carried over. "MusicImg_012" yields kind "Music" and number "12". With
// "audioimg_0", the number 0 does not make a clip icon, but the name stays.
TEST(Sanitizer, WritesClipIconsAnew) {
  EXPECT_EQ(Clean("<img name=audioimg_4 ondblclick=\"steal()\" src=http://x/y.gif>"),
            S(ClipIconHtml(u"Audio", u"4", u"/res/")));
  EXPECT_EQ(Clean("<IMG NAME=\"MusicImg_012\">"), S(ClipIconHtml(u"Music", u"12", u"/res/")));
  // The program's own icon comes out as it went in.
  const std::u16string icon = ClipIconHtml(u"Audio", u"7", u"/res/");
  EXPECT_EQ(Clean16(icon), icon);
  // Not a clip icon name: the hook goes, the name too unless it has the resource form.
  EXPECT_EQ(Clean("<img name=\"audioimg_x\" ondblclick=a()>"), "<img>");
  EXPECT_EQ(Clean("<img name=\"audioimg_0\" ondblclick=a()>"), "<img name=\"audioimg_0\">");
}

// Unpaired surrogates become U+FFFD rather than failing the conversion. The parser also closes the
// b left open at the end.
TEST(Sanitizer, LoneSurrogatesBecomeReplacementCharacters) {
  const std::u16string html = {u'a', 0xD800, u'b', 0xDC00, u'<', u'b', u'>', u'c'};
  EXPECT_EQ(Clean16(html), (std::u16string{u'a', 0xFFFD, u'b', 0xFFFD, u'<', u'b', u'>', u'c', u'<',
                                           u'/', u'b', u'>'}));
}

// Inputs whose tree grows much faster than the input: refused, within a small budget.
TEST(Sanitizer, RefusesHtmlBeyondTheParsersBudget) {
  // An empty limits value gives the default budget.
  struct Bomb {
    const char* name;
    std::string html;
    HtmlParseLimits_Struct limits;
  };
  // 2000 b elements stay open, and each of the 2000 paragraphs reopens all of them. That is about
  // 4 million elements from under 40 KB of input.
  std::string formatting = "<p>";  // each paragraph rebuilds every open formatting element
  for (int i = 0; i < 2000; ++i) formatting += "<b id=" + std::to_string(i) + ">";
  for (int i = 0; i < 2000; ++i) formatting += "</p><p>x";
  // 200000 div elements, about 1 MB of input; these run with FixedSeconds 0.2 and SecondsPerMiB 0,
  // and must be refused within that.
  std::string nested;  // each block looks through every open element
  for (int i = 0; i < 200000; ++i) nested += "<div>";
  HtmlParseLimits_Struct quick;
  quick.FixedSeconds = 0.2;
  quick.SecondsPerMiB = 0;
  const Bomb bombs[] = {{"formatting", formatting, {}}, {"nesting", nested, quick}};
  for (const Bomb& bomb : bombs) {
    // Starts non-empty to show that a refusal empties the output instead of leaving what was
    // there.
    std::u16string clean = u"old";
    std::string error;
    EXPECT_FALSE(SanitizeHtmlFragment(U(bomb.html), u"/res/", clean, error, bomb.limits))
        << bomb.name;
    EXPECT_NE(error, "") << bomb.name;
    EXPECT_EQ(clean, u"") << bomb.name;
  }
  // Deep nesting within the budget is no danger to the stack.
  std::string spans;
  for (int i = 0; i < 300000; ++i) spans += "<span>";
  std::u16string clean;
  std::string error;
  ASSERT_TRUE(SanitizeHtmlFragment(U(spans + "x"), u"/res/", clean, error)) << error;
  // Each span adds "<span>" and "</span>", 6 + 7 = 13 characters, plus one for the x: 3,900,001 in
  // all.
  EXPECT_EQ(clean.size(), 300000 * 13 + 1);
}

// Rich text from other programs: what the editor's style commands make stays, pictures from the
// network and resources of other documents go whole.
TEST(Sanitizer, PastedFragmentsKeepOnlyTheEditorsStylesAndLocalPictures) {
  const Case cases[] = {
      {"<b>bold</b> <span style=\"color:#f00;font-family:Impact;font-size:20px\">red</span>",
       "<b>bold</b> <span style=\"color: #f00; font-size: 20px;\">red</span>"},
      {"<div style=\"position:fixed;top:0;margin:0\">over</div>", "<div>over</div>"},
      {"<i style=\"font-style:italic;text-decoration:underline;line-height:3\">u</i>",
       "<i style=\"font-style: italic; text-decoration: underline;\">u</i>"},
      {"<img src=\"http://example.com/t.png\">a", "a"},
      {"<img src=\" HTTPS://example.com/t.png\">a", "a"},
      {"<img src=\"//example.com/t.png\">a", "a"},
      {"<img src=\"file://server/share/t.png\">a", "a"},
      {"<img src=\"javascript:x\">a", "a"},
      {"<img alt=nothing>a", "a"},
      {"<img src=\"file:///tmp/t.png\">", "<img src=\"file:///tmp/t.png\">"},
      {"<img src=\"data:image/png;base64,iVBO\">", "<img src=\"data:image/png;base64,iVBO\">"},
      {"<img name=\"audioimg_3\" src=\"/res/audio.gif\">a", "a"},
      {"<BmpImg ResId=3>a</BmpImg>", "a"},
  };
  for (const Case& c : cases) {
    std::u16string clean;
    std::string error;
    // SanitizePastedHtml takes no resource prefix, unlike SanitizeHtmlFragment.
    EXPECT_TRUE(SanitizePastedHtml(U(c.in), clean, error)) << error;
    EXPECT_EQ(S(clean), c.out) << c.in;
  }
}

// Names are lower-cased and values kept as written. Each kept declaration ends with ';', separated
// by one space. A declaration with no value, an escape, a comment, var(), url() or expression() is
// dropped. "position: fixed; z-index: 9; top: 0" leaves nothing.
TEST(InlineStyle, KeepsPlainPresentationOnly) {
  const Case cases[] = {
      {"color: red", "color: red;"},
      {"COLOR:#FF0000;font-size:13px", "color: #FF0000; font-size: 13px;"},
      {"font-family: \"Times New Roman\", 宋体; font-weight: bold !important",
       "font-family: \"Times New Roman\", 宋体; font-weight: bold !important;"},
      {"background-color: rgba(1, 2, 3, 0.5)", "background-color: rgba(1, 2, 3, 0.5);"},
      {"font: 12px/1.5 Arial", "font: 12px/1.5 Arial;"},
      {"background: url(x)", ""},
      {"background-color: url(x)", ""},
      {"color: expression(alert(1))", ""},
      {"color: var(--x)", ""},
      {"color: re\\64", ""},
      {"color: red /* c */", ""},
      {"position: fixed; z-index: 9; top: 0", ""},
      {"behavior: url(x.htc); -moz-binding: url(x)", ""},
      {"color", ""},
      {";;color:;", ""},
  };
  // An empty result is what makes the sanitiser drop the style attribute.
  for (const Case& c : cases) EXPECT_EQ(CleanInlineStyle(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vqtts
