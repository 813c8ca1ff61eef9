#include "editor/clip_mark.h"

#include <string>

#include "editor/markup.h"
#include "storage/html_elements.h"

namespace vqtts {
namespace {

constexpr std::size_t kNoPos = std::u16string_view::npos;
constexpr std::u16string_view kOpenText = u"&lt;原声";
constexpr std::u16string_view kCloseText = u"&lt;/原声&gt;";
constexpr std::u16string_view kGt = u"&gt;";
constexpr std::u16string_view kSpanClose = u"</span>";
// The mark span as the editor writes it and as an older engine serialised it.
constexpr std::u16string_view kSpanForms[] = {u"<span class=\"LM\">", u"<span class=LM>"};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool StartsWithNoCase(std::u16string_view text, std::size_t at, std::u16string_view what) {
  return at <= text.size() && SameTextIgnoringCase(text.substr(at, what.size()), what);
}

bool EndsWithNoCase(std::u16string_view text, std::size_t end, std::u16string_view what) {
  return end >= what.size() &&
         SameTextIgnoringCase(text.substr(end - what.size(), what.size()), what);
}

// The length of a mark span ending at end, or 0.
std::size_t SpanBefore(std::u16string_view text, std::size_t end) {
  for (const std::u16string_view span : kSpanForms)
    if (EndsWithNoCase(text, end, span)) return span.size();
  return 0;
}

// The start of the <img> tag holding the name at offset at, or kNoPos when another tag boundary
// comes first.
std::size_t ImgTagStart(std::u16string_view html, std::size_t at) {
  for (std::size_t i = at + 1; i-- > 0;) {
    if (StartsWithNoCase(html, i, u"<img")) return i;
    if (html[i] == u'<' || html[i] == u'>') return kNoPos;
  }
  return kNoPos;
}

// The first "audioimg_" + n not followed by another digit ("audioimg_1" is not "audioimg_12").
std::size_t FindIconName(std::u16string_view html, std::int32_t n) {
  std::u16string name = u"audioimg_";
  for (const char digit : std::to_string(n)) name += static_cast<char16_t>(digit);
  for (std::size_t at = FindIgnoringCase(html, name); at != kNoPos;
       at = FindIgnoringCase(html, name, at + 1)) {
    const std::size_t after = at + name.size();
    if (after >= html.size() || !IsDigit(html[after])) return at;
  }
  return kNoPos;
}

}  // namespace

ClipMarkRegion_Struct FindOriginalSoundMark(std::u16string_view html, std::int32_t n) {
  ClipMarkRegion_Struct region;
  const std::size_t name = FindIconName(html, n);
  if (name == kNoPos) return region;
  const std::size_t img = ImgTagStart(html, name);
  if (img == kNoPos) return region;
  const std::size_t iconEnd = html.find(u'>', name);
  if (iconEnd == kNoPos) return region;
  region.IconFound = true;
  region.Start = img;
  region.End = iconEnd + 1;

  // The opening mark before the icon.
  std::size_t before = img;
  while (before > 0 && html[before - 1] == u' ') --before;
  const std::size_t markStart = CloseMatchBackward(kOpenText, html, before);  // 1-based
  if (markStart == 0) return region;
  const std::size_t afterMark = FindIgnoringCase(html, kGt, region.End);
  if (afterMark == kNoPos) return region;
  std::size_t start = markStart - 1;
  start -= SpanBefore(html, start);

  // The transcript up to the closing mark.
  const std::size_t textStart = afterMark + kGt.size();
  for (std::size_t at = textStart; at < html.size(); ++at) {
    // Only where the mark's own text starts: a tag before it (the end of a bold transcript)
    // stays with the transcript.
    if (html[at] != u'&') continue;
    const std::size_t closeEnd = CloseMatch(kCloseText, html, at + 1);  // 1-based, after it
    if (closeEnd == 0) continue;
    std::size_t end = closeEnd - 1;
    if (StartsWithNoCase(html, end, kSpanClose)) end += kSpanClose.size();
    std::u16string_view transcript = html.substr(textStart, at - textStart);
    if (StartsWithNoCase(transcript, 0, kSpanClose)) transcript.remove_prefix(kSpanClose.size());
    transcript.remove_suffix(SpanBefore(transcript, transcript.size()));
    region.MarkFound = true;
    region.Start = start;
    region.End = end;
    region.Transcript = std::u16string(transcript);
    return region;
  }
  // Never closed: the opening mark alone.
  region.MarkFound = true;
  region.Start = start;
  region.End = textStart;
  return region;
}

std::u16string OriginalSoundMarkHtml(std::u16string_view icon, std::u16string_view transcript) {
  std::u16string html = u"&lt;";
  html += kMarkSpanOpen;
  html += u"原声";
  html += kMarkSpanClose;
  html += icon;
  html += kGt;
  html += transcript;
  html += u"&lt;";
  html += kMarkSpanOpen;
  html += u"/原声";
  html += kMarkSpanClose;
  html += kGt;
  return html;
}

}  // namespace vqtts
