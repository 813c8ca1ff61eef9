/*
 * Implements the ASCII-folding search, replace and trim helpers over UTF-16 editor HTML, and the
 * closing-mark finder. FindNoCase is built on StartsWithNoCase. Both replace functions walk the
 * hits left to right, copying the gap before each hit and then the replacement. TCloseFinder::Find
 * tries MatchAt at each candidate start, and MatchAt calls SkipTags before comparing every
 * character. SkipTags caches the last run of tags it skipped in m_runFrom and m_runTo, so later
 * calls that land inside that run jump straight to its end.
 */
#include "editor/html_text.h"

#include "Common/text_codec.h"

namespace vqtts {

bool StartsWithNoCase(std::u16string_view text, std::size_t pos, std::u16string_view what) {
  // Checked as a difference so that pos plus what.size() cannot overflow; an empty what matches at
  // any pos up to the end.
  if (pos > text.size() || text.size() - pos < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    if (AsciiLower(text[pos + i]) != AsciiLower(what[i])) return false;
  }
  return true;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view what) {
  return text.size() >= what.size() && StartsWithNoCase(text, text.size() - what.size(), what);
}

std::size_t FindNoCase(std::u16string_view text, std::u16string_view what, std::size_t from) {
  // An empty pattern is found at from itself, as long as from is not past the end.
  if (what.empty()) return from <= text.size() ? from : kNoPos;
  if (from >= text.size() || text.size() - from < what.size()) return kNoPos;
  const char16_t first = AsciiLower(what[0]);
  const std::size_t last = text.size() - what.size();
  for (std::size_t i = from; i <= last; ++i) {
    if (AsciiLower(text[i]) == first && StartsWithNoCase(text, i, what)) return i;
  }
  return kNoPos;
}

std::u16string ReplaceAllNoCase(std::u16string_view text, std::u16string_view what,
                                std::u16string_view with) {
  if (what.empty()) return std::u16string(text);
  std::u16string result;
  result.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t hit = FindNoCase(text, what, 0); hit != kNoPos;
       hit = FindNoCase(text, what, at)) {
    result.append(text.substr(at, hit - at)).append(with);
    // The search resumes after the hit, so hits never overlap: replacing "aa" in "aaa" replaces
    // once and keeps the trailing "a".
    at = hit + what.size();
  }
  result.append(text.substr(at));
  return result;
}

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view what,
                          std::u16string_view with) {
  if (what.empty()) return std::u16string(text);
  std::u16string result;
  result.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t hit = text.find(what); hit != kNoPos; hit = text.find(what, at)) {
    result.append(text.substr(at, hit - at)).append(with);
    at = hit + what.size();
  }
  result.append(text.substr(at));
  return result;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  return text.substr(begin, end - begin);
}

std::u16string DecimalText(long long value) {
  const std::string digits = std::to_string(value);
  // to_string writes only ASCII digits and a minus sign, so widening each char gives the same
  // UTF-16 text.
  return std::u16string(digits.begin(), digits.end());
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string wide;
  Utf8ToUtf16(utf8, wide);
  return wide;
}

std::string WideToUtf8(std::u16string_view wide) { return Utf16ToUtf8Lossy(wide); }

std::size_t TCloseFinder::SkipTags(std::size_t pos) {
  const std::u16string_view h = m_html;
  if (pos >= h.size() || h[pos] != u'<' || StartsWithNoCase(h, pos, u"<img")) return pos;
  // A pos that falls on a tag inside the last skipped run reuses that run's end instead of
  // scanning the run again.
  if (m_runFrom != kNoPos && pos >= m_runFrom && pos < m_runTo) return m_runTo;
  std::size_t at = pos;
  while (at < h.size() && h[at] == u'<' && !StartsWithNoCase(h, at, u"<img")) {
    const std::size_t close = h.find(u'>', at + 1);
    // A tag without a ">" swallows the rest of the HTML.
    at = close == kNoPos ? h.size() : close + 1;
  }
  m_runFrom = pos;
  m_runTo = at;
  return at;
}

std::size_t TCloseFinder::MatchAt(std::u16string_view closeText, std::size_t pos) {
  const std::u16string_view h = m_html;
  std::size_t at = pos;
  for (const char16_t c : closeText) {
    at = SkipTags(at);
    if (at >= h.size() || AsciiLower(h[at]) != AsciiLower(c)) return kNoPos;
    ++at;
  }
  return at;
}

std::size_t TCloseFinder::Find(std::u16string_view closeText, std::size_t from,
                               std::size_t& matchEnd) {
  if (closeText.empty()) return kNoPos;
  const char16_t first = AsciiLower(closeText[0]);
  for (std::size_t i = from; i < m_html.size(); ++i) {
    // A match starts either with its first character or with a tag in front of it.
    const char16_t c = m_html[i];
    // Only a "<" or the folded first character can start a match; every other position is passed
    // over without calling MatchAt.
    if (c != u'<' && AsciiLower(c) != first) continue;
    const std::size_t end = MatchAt(closeText, i);
    if (end != kNoPos) {
      matchEnd = end;
      return i;
    }
  }
  return kNoPos;
}

}  // namespace vqtts
