/*
 * Builds the HTML that replaces a selection when a mark is applied. Leading edge tokens are
 * stepped over before the opening mark is inserted. Trailing edge tokens are then stepped back
 * over before the closing mark goes in, so line breaks, paragraph tags and spaces stay outside the
 * mark.
 */
#include "editor/mark_insert.h"

#include "editor/html_text.h"
#include "editor/markup.h"

namespace vqtts {
namespace {

constexpr std::u16string_view kEdgeTokens[] = {u"<br>", u"</br>", u"<p>", u"</p>",
                                               u"&nbsp;", u" ", u"\r\n"};

}  // namespace

TMarkInsertion InsertMark(std::u16string_view selection, std::u16string_view open,
                          std::u16string_view close, bool bare) {
  TMarkInsertion result;
  // Refused only for a mark in editor form that has a closing part; a bare mark, or one with no
  // closing, may be inserted at an empty selection.
  if (!bare && !close.empty() && selection.empty()) {
    result.Refused = true;
    result.Message = kSelectFirstText;
    return result;
  }
  std::u16string html(selection);

  std::size_t begin = 0;
  // Repeats until no token matches, so runs such as "<p>&nbsp; " are skipped whole; the break
  // after a match restarts the token list from its first entry.
  for (bool moved = true; moved;) {
    moved = false;
    for (const std::u16string_view token : kEdgeTokens) {
      if (StartsWithNoCase(html, begin, token)) {
        begin += token.size();
        moved = true;
        break;
      }
    }
  }
  const std::u16string openHtml = bare ? std::u16string(open) : EditorMarkHtml(open);
  html.insert(begin, openHtml);

  std::size_t end = html.size();
  for (bool moved = true; moved;) {
    moved = false;
    for (const std::u16string_view token : kEdgeTokens) {
      if (end >= token.size() && StartsWithNoCase(html, end - token.size(), token)) {
        end -= token.size();
        moved = true;
        break;
      }
    }
  }
  if (!close.empty()) html.insert(end, bare ? std::u16string(close) : EditorMarkHtml(close));
  result.Html = std::move(html);
  return result;
}

}  // namespace vqtts
