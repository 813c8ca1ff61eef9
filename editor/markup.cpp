/*
 * Translates between keyword marks written as "&lt;...&gt;" in editor HTML and the speech engine's
 * tags. NormalizeMarks finds each mark with ExtractMark and rewrites it into the editor form from
 * EditorMarkHtml, pairing openings with closings on a stack of closing texts from CloseMarkText.
 * MarkToSapi maps a mark to engine open and close tags from kVoiceMarks and kSpecialMarks.
 * CloseMatch and CloseMatchBackward compare closing marks while ignoring tags. The remaining
 * readers pull clip and picture numbers, pause lengths, repeat counts and repeat prompts out of a
 * mark's text.
 */
#include "editor/markup.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "editor/html_text.h"

namespace vqtts {
namespace {

constexpr std::u16string_view kLt = u"&lt;";
constexpr std::u16string_view kGt = u"&gt;";
constexpr std::u16string_view kVoiceClose = u"</voice>";

struct VoiceMark {
  std::u16string_view keywords[2];  // the mark and its short form, or one mark
  std::u16string_view open;
  const char* displayName;  // in the speech engine's voice list
  const char* missing;      // status text when the voice is not installed
};

// Each keyword is compared whole with the mark, so "<美男>" selects the same voice as "<男>"; both
// readers below skip an empty second keyword.
constexpr VoiceMark kVoiceMarks[] = {
    {{u"<男>", u"<美男>"}, u"<voice required=\"Gender=male;Name=VW PAUL\">", "美语 男声",
     "美语男声未找到！"},
    {{u"<女>", u"<美女>"}, u"<voice required=\"Gender=female;Name=VW KATE\">", "美语 女声",
     "美语女声未找到！"},
    {{u"<中男>", {}}, u"<voice required=\"Name=VW Liang\">", "中文 男声", "中文男声未找到！"},
    {{u"<中女>", {}}, u"<voice required=\"Gender=female;Name=VW LILY\">", "中文 女声",
     "中文女声未找到！"},
};

struct SpecialMark {
  std::u16string_view keyword;
  std::u16string_view open;
  std::u16string_view close;
};

// A mark must equal "<" + keyword + ">" exactly, so "<年>" never matches "<年月日>" and table order
// does not matter for matching; SpecialMarkKeywords copies exactly 18 entries from here.
constexpr SpecialMark kSpecialMarks[18] = {
    {u"拼读", u"<spell>", u"</spell>"},
    {u"名词", u"<partofsp part=\"noun\">", u"</partofsp>"},
    {u"动词", u"<partofsp part=\"verb\">", u"</partofsp>"},
    {u"修饰词", u"<partofsp part=\"Modifier\">", u"</partofsp>"},
    {u"感叹词", u"<partofsp part=\"Interjection\">", u"</partofsp>"},
    {u"整数", u"<context ID = \"number_cardinal\">", u"</context>"},
    {u"数字", u"<context ID = \"number_digit\">", u"</context>"},
    {u"分数", u"<context ID = \"number_fraction\">", u"</context>"},
    {u"小数", u"<context ID = \"number_decimal\">", u"</context>"},
    {u"月日年", u"<context ID = \"date_mdy\">", u"</context>"},
    {u"日月年", u"<context ID = \"date_dmy\">", u"</context>"},
    {u"年月日", u"<context ID = \"date_ymd\">", u"</context>"},
    {u"时间", u"<context ID = \"time\">", u"</context>"},
    {u"年月", u"<context ID = \"date_ym\">", u"</context>"},
    {u"月年", u"<context ID = \"date_my\">", u"</context>"},
    {u"日月", u"<context ID = \"date_dm\">", u"</context>"},
    {u"月日", u"<context ID = \"date_md\">", u"</context>"},
    {u"年", u"<context ID = \"date_year\">", u"</context>"},
};

// Is text exactly "<" + keyword + ">"?
bool IsBracketed(std::u16string_view text, std::u16string_view keyword) {
  // The size test comes first, so front() and back() are only read when the text has at least two
  // units.
  return text.size() == keyword.size() + 2 && text.front() == u'<' && text.back() == u'>' &&
         text.substr(1, keyword.size()) == keyword;
}

bool IsBlockMark(std::u16string_view mark) {
  return mark == u"<注释>" || mark == u"<试题>" || mark == u"<答案>";
}

// Matches anywhere in the mark, so a clip mark with its icon, "<重复3>" or "<停顿1.5>" all count.
bool HoldsClipRepeatOrPause(std::u16string_view mark) {
  return mark.find(u"原声") != kNoPos || mark.find(u"重复") != kNoPos ||
         mark.find(u"停顿") != kNoPos;
}

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A decimal integer after optional blanks and "-"; 0 when there are no digits or it does not
// fit, as a number that cannot be read names no resource.
std::int32_t ReadResourceNumber(std::u16string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\r' ||
                              text[at] == u'\n')) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && text[at] == u'-') {
    negative = true;
    ++at;
  }
  long long value = 0;
  bool any = false;
  while (at < text.size() && IsAsciiDigit(text[at])) {
    value = value * 10 + (text[at] - u'0');
    // Checked after every digit, so a long run of digits returns 0 before value can overflow;
    // "-2147483648" also gives 0, because its magnitude exceeds the int32 maximum.
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    any = true;
    ++at;
  }
  if (!any) return 0;
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Returns -1 when name is absent, so NumberOfKinds tries the next kind; returns 0 when name is
// present but the number is 0, unreadable, not held, or there is no predicate; otherwise returns
// the number.
std::int32_t NumberAfter(std::u16string_view element, std::u16string_view name,
                         const HasResourceFn& hasResource) {
  const std::size_t at = FindNoCase(element, name);
  if (at == kNoPos) return -1;  // not this kind
  const std::int32_t n = ReadResourceNumber(element, at + name.size());
  return (n != 0 && hasResource && hasResource(n)) ? n : 0;
}

std::int32_t NumberOfKinds(std::u16string_view element, const HasResourceFn& hasResource,
                           std::initializer_list<std::pair<std::u16string_view, TImgKind>> kinds,
                           TImgKind* kind) {
  // kind is reset first, so it stays None whenever 0 is returned; the first name found in the
  // element decides, even when its number is not held.
  if (kind != nullptr) *kind = TImgKind::None;
  for (const auto& [name, imgKind] : kinds) {
    const std::int32_t n = NumberAfter(element, name, hasResource);
    if (n < 0) continue;
    if (n > 0 && kind != nullptr) *kind = imgKind;
    return n;
  }
  return 0;
}

// Skips a quoted run starting at at (a quote character); the position after its closing quote,
// or the end when it never closes.
std::size_t SkipQuoted(std::u16string_view text, std::size_t at) {
  // text[at] is the opening quote, so a run opened with ' closes only at the next '.
  const std::size_t close = text.find(text[at], at + 1);
  return close == kNoPos ? text.size() : close + 1;
}

// Removes every tag but img from a mark's text. A tag is "<", an optional "/", a name that starts
// with a letter, up to the next ">".
std::u16string RemoveTagsButImg(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(u'<', at);
    if (open == kNoPos) break;
    std::size_t nameAt = open + 1;
    if (nameAt < text.size() && text[nameAt] == u'/') ++nameAt;
    const std::size_t close = text.find(u'>', open + 1);
    // A "<" that has no letter after its optional "/", or no ">" anywhere after it, is kept as
    // text, and scanning resumes just past it.
    if (nameAt >= text.size() || !IsAsciiLetter(text[nameAt]) || close == kNoPos) {
      result.append(text.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    std::size_t nameEnd = nameAt;
    while (nameEnd < close && (IsAsciiLetter(text[nameEnd]) || IsAsciiDigit(text[nameEnd]))) ++nameEnd;
    const bool isImg = nameEnd - nameAt == 3 && StartsWithNoCase(text, nameAt, u"img");
    // For an img tag the tag itself is copied along with the text before it; for other tags only
    // the text before them is copied: "a<b>x</b><img src=1>" gives "ax<img src=1>".
    result.append(text.substr(at, (isImg ? close + 1 : open) - at));
    at = close + 1;
  }
  result.append(text.substr(at));
  return result;
}

bool IsTagBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000';
}

// Step 3 of HtmlToText: tags removed left to right; an unclosed tag ends the removal.
std::u16string RemoveTags(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(u'<', at);
    if (open == kNoPos) break;
    // The tag name runs to a blank or ">", and quoted attribute values are then skipped whole, so
    // a ">" inside quotes does not end the tag.
    std::size_t scan = open + 1;
    while (scan < text.size() && IsTagBlank(text[scan])) ++scan;
    while (scan < text.size() && !IsTagBlank(text[scan]) && text[scan] != u'>') ++scan;
    while (scan < text.size() && text[scan] != u'>') {
      scan = (text[scan] == u'"' || text[scan] == u'\'') ? SkipQuoted(text, scan) : scan + 1;
    }
    if (scan >= text.size()) break;  // no ">": the rest stays as it is
    result.append(text.substr(at, open - at));
    at = scan + 1;
  }
  result.append(text.substr(at));
  return result;
}

bool IsOurMark(std::u16string_view mark) {
  for (const VoiceMark& voice : kVoiceMarks) {
    for (const std::u16string_view keyword : voice.keywords) {
      if (!keyword.empty() && mark == keyword) return true;
    }
  }
  for (const SpecialMark& special : kSpecialMarks) {
    if (IsBracketed(mark, special.keyword)) return true;
  }
  return HoldsClipRepeatOrPause(mark) || IsBlockMark(mark);
}

// Reports every voice as installed and drops status text; with it, MarkToSapi always fills in a
// voice mark's tags.
class TAllVoices final : public TVoiceHost {
 public:
  bool HasVoice(std::string_view) const override { return true; }
  void SetStatusText(std::string_view) override {}
};

}  // namespace

TVoiceHost& AllVoicesPresent() {
  static TAllVoices host;
  return host;
}

const std::array<std::u16string_view, 18>& SpecialMarkKeywords() {
  // Built once, on the first call, from kSpecialMarks in table order.
  static const std::array<std::u16string_view, 18> keywords = [] {
    std::array<std::u16string_view, 18> list;
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = kSpecialMarks[i].keyword;
    return list;
  }();
  return keywords;
}

std::u16string EditorMarkHtml(std::u16string_view text) {
  // The mark may start with a raw "<" or with "&lt;"; only one of them is removed before the text
  // is rebuilt.
  if (!text.empty() && text.front() == u'<') {
    text.remove_prefix(1);
  } else if (StartsWithNoCase(text, 0, kLt)) {
    text.remove_prefix(kLt.size());
  }
  // The text ends with an icon when its last "<" starts an img tag whose first ">" is the final
  // character.
  const std::size_t lastTag = text.rfind(u'<');
  const bool endsWithIcon = lastTag != kNoPos && StartsWithNoCase(text, lastTag, u"<img") &&
                            text.find(u'>', lastTag) == text.size() - 1;
  if (!text.empty() && text.back() == u'>') {
    // "原声" + icon keeps the icon's ">"; "<原声" + icon + ">" loses only its own.
    if (!endsWithIcon) text.remove_suffix(1);
  } else if (EndsWithNoCase(text, kGt)) {
    text.remove_suffix(kGt.size());
  }
  // Clip icons stay: the original-sound mark carries its clip's icon inside the keyword.
  std::u16string html(kLt);
  html.append(kMarkSpanOpen);
  std::size_t at = 0;
  // Text between icons goes through HtmlToText, so tags are dropped and entities decoded, while
  // each img tag is copied as it stands; an img with no ">" stops the loop and the rest is
  // converted as text.
  for (std::size_t img = FindNoCase(text, u"<img"); img != kNoPos; img = FindNoCase(text, u"<img", at)) {
    const std::size_t close = text.find(u'>', img);
    if (close == kNoPos) break;
    html.append(HtmlToText(text.substr(at, img - at))).append(text.substr(img, close + 1 - img));
    at = close + 1;
  }
  html.append(HtmlToText(text.substr(at))).append(kMarkSpanClose).append(kGt);
  return html;
}

std::u16string ExtractMark(std::u16string_view html, std::size_t& pos) {
  // pos is one more than a 0-based index: the search starts at pos - 1, and on return pos - 1 is
  // just past the "&gt;". With "&lt;男&gt;x" and pos 1, the mark ends at 9, so pos becomes 10. pos
  // is html.size() + 1 when there is no mark or no closing.
  const std::size_t start = FindNoCase(html, kLt, pos > 0 ? pos - 1 : 0);
  if (start == kNoPos) {
    pos = html.size() + 1;
    return {};
  }
  std::size_t at = start + kLt.size();
  const std::size_t textBegin = at;
  bool closed = false;
  while (at < html.size()) {
    const char16_t c = html[at];
    // Quoted runs are skipped whole, so a "&gt;" inside an attribute value does not end the mark.
    if (c == u'"' || c == u'\'') {
      at = SkipQuoted(html, at);
    } else if (c == u'&' && StartsWithNoCase(html, at, kGt)) {
      closed = true;
      break;
    } else {
      ++at;
    }
  }
  // An unclosed mark comes back without ">", which is how NormalizeMarks tells it from a complete
  // one.
  std::u16string mark(1, u'<');
  mark.append(RemoveTagsButImg(html.substr(textBegin, at - textBegin)));
  if (closed) {
    mark.push_back(u'>');
    pos = at + kGt.size() + 1;
  } else {
    pos = html.size() + 1;
  }
  return mark;
}

bool MarkToSapi(std::u16string_view mark, std::u16string& open, std::u16string& close,
                TVoiceHost& voices) {
  open.clear();
  close.clear();
  // A voice keyword returns true even when the voice is missing; then open and close stay empty
  // and only the status text is set.
  for (const VoiceMark& voice : kVoiceMarks) {
    for (const std::u16string_view keyword : voice.keywords) {
      if (keyword.empty() || mark != keyword) continue;
      if (voices.HasVoice(voice.displayName)) {
        open = voice.open;
        close = kVoiceClose;
      } else {
        voices.SetStatusText(voice.missing);
      }
      return true;
    }
  }
  for (const SpecialMark& special : kSpecialMarks) {
    if (IsBracketed(mark, special.keyword)) {
      open = special.open;
      close = special.close;
      return true;
    }
  }
  // Clip, repeat, pause and block marks are recognised but have no engine tags, so open and close
  // stay empty.
  return HoldsClipRepeatOrPause(mark) || IsBlockMark(mark);
}

// Clip and repeat marks get a fixed closing whatever follows their keyword, and pause marks get
// none (empty). Any other mark closes with its own text minus the angle brackets: "<美男>" gives
// "&lt;/美男&gt;".
std::u16string CloseMarkText(std::u16string_view mark) {
  if (mark.find(u"原声") != kNoPos) return u"&lt;/原声&gt;";
  if (mark.find(u"重复") != kNoPos) return u"&lt;/重复&gt;";
  if (mark.find(u"停顿") != kNoPos) return {};
  std::u16string text(u"&lt;/");
  for (const char16_t c : mark) {
    if (c != u'<' && c != u'>') text.push_back(c);
  }
  text.append(kGt);
  return text;
}

std::size_t CloseMatch(std::u16string_view closeText, std::u16string_view html, std::size_t pos) {
  // pos is 1-based as in ExtractMark: the match is tried at pos - 1, and the result is one past
  // the match's end, or 0 when pos is 0 or there is no match.
  if (pos == 0) return 0;
  TCloseFinder finder(html);
  const std::size_t end = finder.MatchAt(closeText, pos - 1);
  return end == kNoPos ? 0 : end + 1;
}

std::size_t CloseMatchBackward(std::u16string_view closeText, std::u16string_view html,
                               std::size_t pos) {
  if (pos == 0 || pos > html.size() || closeText.empty()) return 0;
  // The last character of closeText is compared at pos - 1, and any tag ending in ">", img
  // included, is stepped over backwards. The result is the match's start plus one: "ab&lt;/x&gt;"
  // with pos 12 gives 3.
  std::ptrdiff_t at = static_cast<std::ptrdiff_t>(pos) - 1;
  for (std::size_t k = closeText.size(); k-- > 0;) {
    while (at >= 0 && html[static_cast<std::size_t>(at)] == u'>') {
      const std::size_t open = html.rfind(u'<', static_cast<std::size_t>(at));
      if (open == kNoPos) return 0;
      at = static_cast<std::ptrdiff_t>(open) - 1;
    }
    if (at < 0 || AsciiLower(html[static_cast<std::size_t>(at)]) != AsciiLower(closeText[k])) {
      return 0;
    }
    --at;
  }
  return static_cast<std::size_t>(at + 2);
}

// &nbsp; and line breaks become text before the tags are removed, and &lt; and &gt; are decoded
// last, so decoded brackets are never taken for tags.
std::u16string HtmlToText(std::u16string_view html) {
  std::u16string text = ReplaceAllNoCase(html, u"&nbsp;", u" ");
  text = ReplaceAllNoCase(text, u"<br>", u"\r\n");
  text = ReplaceAllNoCase(text, u"</br>", u"\r\n");
  text = RemoveTags(text);
  text = ReplaceAllNoCase(text, kLt, u"<");
  return ReplaceAllNoCase(text, kGt, u">");
}

std::u16string NormalizeMarks(std::u16string_view html) {
  std::u16string result;
  result.reserve(html.size() + html.size() / 4);
  std::vector<std::u16string> open;  // closing texts of the marks still open, innermost last
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t start = FindNoCase(html, kLt, at);
    if (start == kNoPos) break;
    result.append(html.substr(at, start - at));
    std::size_t pos = start + 1;
    const std::u16string mark = ExtractMark(html, pos);
    // end is just past the mark, or the end of html when the mark never closes, so span is the
    // mark's HTML as it stood.
    const std::size_t end = pos - 1;
    const std::u16string_view span = html.substr(start, end - start);
    // An unclosed mark is copied as it stands unless it holds a clip, repeat or pause keyword,
    // which IsOurMark accepts even without ">".
    const bool complete = mark.size() >= 2 && mark.back() == u'>';

    if (complete && mark == u"</>") {
      // A generic closing mark closes the nearest mark still open.
      if (open.empty()) {
        result.append(span);
      } else {
        // The remembered closing text is written in editor form, which is why EditorMarkHtml also
        // accepts "&lt;" and "&gt;" around its text.
        result.append(EditorMarkHtml(open.back()));
        open.pop_back();
      }
    } else if (complete && mark.size() > 3 && mark[1] == u'/') {
      // An explicit closing mark closes its own opening (and any left open inside it).
      std::u16string closeText(kLt);
      closeText.append(mark.substr(1, mark.size() - 2)).append(kGt);
      // Searched from the innermost outward; a hit drops that entry and every entry opened after
      // it, so with the stack "&lt;/男&gt;", "&lt;/重复&gt;" the mark "</男>" empties it.
      std::size_t found = open.size();
      while (found > 0 && open[found - 1] != closeText) --found;
      if (found > 0) {
        open.resize(found - 1);
        result.append(EditorMarkHtml(mark));
      } else if (IsOurMark(mark)) {
        result.append(EditorMarkHtml(mark));
      } else {
        result.append(span);
      }
    } else if (IsOurMark(mark)) {
      result.append(EditorMarkHtml(mark));
      // Pause marks push nothing, so a following "</>" closes the mark around them.
      std::u16string closeText = CloseMarkText(mark);
      if (!closeText.empty()) open.push_back(std::move(closeText));
    } else {
      result.append(span);
    }
    at = end;
  }
  if (at < html.size()) result.append(html.substr(at));
  return result;
}

std::int32_t ClipNumber(std::u16string_view element, const HasResourceFn& hasResource,
                        TImgKind* kind) {
  return NumberOfKinds(element, hasResource,
                       {{u"musicimg_", TImgKind::MusicImg}, {u"audioimg_", TImgKind::AudioImg}},
                       kind);
}

std::int32_t PictureNumber(std::u16string_view element, const HasResourceFn& hasResource,
                           TImgKind* kind) {
  return NumberOfKinds(element, hasResource,
                       {{u"bmpimg_", TImgKind::BmpImg},
                        {u"gifimg_", TImgKind::GifImg},
                        {u"jpgimg_", TImgKind::JpgImg}},
                       kind);
}

// Skips to the first digit, reads digits and dots as seconds and scales them to milliseconds:
// "停顿1.5" gives 1500; text with no digits gives 0.
std::int32_t PauseMillisecondsAt(std::u16string_view text, std::size_t from0) {
  std::size_t at = from0;
  while (at < text.size() && !IsAsciiDigit(text[at])) ++at;
  std::string number;
  int dots = 0;
  while (at < text.size() && (IsAsciiDigit(text[at]) || text[at] == u'.')) {
    if (text[at] == u'.') ++dots;
    number.push_back(static_cast<char>(text[at]));
    ++at;
  }
  if (number.empty() || dots > 1) return 0;  // "1.2.3" is no number
  const double ms = std::strtod(number.c_str(), nullptr) * 1000.0;
  // Written as a negated comparison so the clamp also covers an infinite result from a very long
  // digit run.
  if (!(ms < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(ms);  // truncated toward zero
}

std::int32_t PauseMilliseconds(std::u16string_view mark) {
  const std::size_t at = mark.find(u"停顿");
  // at + 2 steps over the two-unit keyword.
  return at == kNoPos ? 0 : PauseMillisecondsAt(mark, at + 2);
}

// Non-digits after the keyword are skipped; the digits then saturate at the int32 maximum, and no
// digits give 0: "<重复3>" gives 3.
std::int32_t RepeatCount(std::u16string_view mark) {
  std::size_t at = mark.find(u"重复");
  if (at == kNoPos) return 0;
  at += 2;
  while (at < mark.size() && !IsAsciiDigit(mark[at])) ++at;
  long long value = 0;
  while (at < mark.size() && IsAsciiDigit(mark[at])) {
    value = std::min<long long>(value * 10 + (mark[at] - u'0'),
                                std::numeric_limits<std::int32_t>::max());
    ++at;
  }
  return static_cast<std::int32_t>(value);
}

// A quoted value runs to its matching quote, an unquoted one to the next ">"; an unclosed quote or
// a missing ">" takes the rest of the mark, as in "提示="again"" giving again.
std::u16string RepeatPrompt(std::u16string_view mark) {
  constexpr std::u16string_view kPrompt = u"提示=";
  const std::size_t at = mark.find(kPrompt);
  if (at == kNoPos) return {};
  const std::size_t value = at + kPrompt.size();
  if (value < mark.size() && (mark[value] == u'"' || mark[value] == u'\'')) {
    const std::size_t close = mark.find(mark[value], value + 1);
    return std::u16string(mark.substr(value + 1, (close == kNoPos ? mark.size() : close) - value - 1));
  }
  const std::size_t close = mark.find(u'>', value);
  return std::u16string(mark.substr(value, (close == kNoPos ? mark.size() : close) - value));
}

}  // namespace vqtts
