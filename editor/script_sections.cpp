/*
 * Finds where script sections begin in one left-to-right scan of the editor HTML. An h1 to h6
 * start tag records its offset and the trimmed plain text up to the next "</h". An escaped mark is
 * read with ExtractMark and recorded with an empty title when it is the question-block mark. Any
 * other character is stepped over one at a time.
 */
#include "editor/script_sections.h"

#include "editor/markup.h"

namespace vqtts {
namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// word must be lower case, since only text is folded, and at must not exceed text.size().
bool StartsWithNoCase(std::u16string_view text, std::size_t at, std::u16string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

std::size_t FindNoCase(std::u16string_view text, std::size_t from, std::u16string_view word) {
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    if (StartsWithNoCase(text, at, word)) return at;
  }
  return std::u16string_view::npos;
}

bool IsHeadingTag(std::u16string_view html, std::size_t at) {
  // Needs four units: "<h2>" and "<H3 class=x>" count, while "<hr>", "<h7>", "<head>" and a "<h1"
  // at the very end do not.
  if (!StartsWithNoCase(html, at, u"<h") || at + 3 >= html.size()) return false;
  const char16_t level = html[at + 2];
  const char16_t after = html[at + 3];
  return level >= u'1' && level <= u'6' &&
         (after == u'>' || after == u' ' || after == u'\t' || after == u'\n' || after == u'/');
}

std::u16string Trimmed(std::u16string text) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && space(text.back())) text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && space(text[first])) ++first;
  return text.substr(first);
}

}  // namespace

std::vector<_ScriptSectionStart_Struct> ScriptSectionStarts(std::u16string_view html) {
  std::vector<_ScriptSectionStart_Struct> starts;
  std::size_t at = 0;
  while (at < html.size()) {
    if (IsHeadingTag(html, at)) {
      const std::size_t open = html.find(u'>', at);
      if (open == std::u16string_view::npos) break;
      const std::size_t close = FindNoCase(html, open + 1, u"</h");
      const std::u16string_view inner =
          html.substr(open + 1, close == std::u16string_view::npos ? html.npos : close - open - 1);
      starts.push_back({at, Trimmed(HtmlToText(inner))});
      // Scanning resumes inside the heading, so a question mark within a heading is recorded as
      // well.
      at = open + 1;
    } else if (StartsWithNoCase(html, at, u"&lt;")) {
      std::size_t pos = at + 1;  // ExtractMark counts from 1
      const std::u16string mark = ExtractMark(html, pos);
      if (mark == u"<试题>") starts.push_back({at, {}});
      // pos is 1-based and past "&gt;", so pos - 1 is the 0-based index after the mark; the guard
      // keeps the scan moving if pos did not advance.
      at = pos > at + 1 ? pos - 1 : at + 1;
    } else {
      ++at;
    }
  }
  return starts;
}

}  // namespace vqtts
