/*
 * Models an editor document held as HTML as a flat list of units, so that positions, text and find
 * results agree with the editor page's own counting. Build scans the HTML once. Characters and
 * decoded entities become Char units, a run of white space at most one Space, <br> a Break, <img>
 * an Image, and block tags one Para boundary between pieces of content; comments and hidden
 * elements add nothing. Each unit keeps its From/To range in the HTML, so a position can be mapped
 * back to markup. A selection and a saved range carry the caret state between calls. The finds
 * match a needle unit by unit, ignoring case and stepping over images.
 */
#include "speech/text_editor_model.h"

#include <algorithm>
#include <array>

#include "editor/html_text.h"

namespace vqtts {
namespace {

bool IsCollapsible(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

// Letters folded as the page's toLowerCase folds the scripts a script is written in.
char16_t Lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F)) {
    return static_cast<char16_t>(c + 32);
  }
  return c;
}

constexpr std::array<std::u16string_view, 37> kBlockTags = {
    u"address", u"article", u"aside",    u"blockquote", u"caption", u"center",  u"dd",    u"div",
    u"dl",      u"dt",      u"fieldset", u"figcaption", u"figure",  u"footer",  u"form",  u"h1",
    u"h2",      u"h3",      u"h4",       u"h5",         u"h6",      u"header",  u"hr",    u"li",
    u"main",    u"nav",     u"ol",       u"p",          u"pre",     u"section", u"table", u"tbody",
    u"td",      u"tfoot",   u"th",       u"thead",      u"tr"};
constexpr std::array<std::u16string_view, 6> kHiddenTags = {u"script",   u"style", u"template",
                                                            u"noscript", u"title", u"head"};

// 'ul' is tested apart from the array, so it is a block tag as well.
bool IsBlockTag(std::u16string_view name) {
  return std::find(kBlockTags.begin(), kBlockTags.end(), name) != kBlockTags.end() || name == u"ul";
}

struct Tag {
  std::u16string name;  // lower case
  bool closing = false;
  std::size_t end = 0;  // just after '>'
};

// The tag at pos ('<'), or false when none starts there (a '<' of text).
bool ReadTag(std::u16string_view html, std::size_t pos, Tag& tag) {
  std::size_t i = pos + 1;
  tag.closing = i < html.size() && html[i] == u'/';
  if (tag.closing) ++i;
  const std::size_t nameStart = i;
  while (i < html.size() &&
         ((html[i] >= u'a' && html[i] <= u'z') || (html[i] >= u'A' && html[i] <= u'Z') ||
          (html[i] >= u'0' && html[i] <= u'9'))) {
    ++i;
  }
  if (i == nameStart) return false;
  tag.name.clear();
  for (std::size_t k = nameStart; k < i; ++k) tag.name.push_back(AsciiLower(html[k]));
  char16_t quote = 0;
  for (; i < html.size(); ++i) {
    const char16_t c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'>') {
      tag.end = i + 1;
      return true;
    }
  }
  return false;
}

// The character an entity at pos ('&') stands for and its length; false for a bare '&'.
bool ReadEntity(std::u16string_view html, std::size_t pos, char16_t& c, std::size_t& length) {
  // The ';' must lie within 10 characters of the '&', which also bounds the name's length. Named
  // entities ignore case. Numeric ones take decimal or x/X hex up to 0xFFFF and reject zero or no
  // digits; for example '&#x42;' gives 0x42 with length 6.
  const std::size_t semicolon = html.find(u';', pos);
  if (semicolon == std::u16string_view::npos || semicolon - pos > 10) return false;
  const std::u16string_view name = html.substr(pos + 1, semicolon - pos - 1);
  length = semicolon - pos + 1;
  static constexpr std::pair<std::u16string_view, char16_t> kNamed[] = {
      {u"lt", u'<'},   {u"gt", u'>'},    {u"amp", u'&'},
      {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", 0xA0}};
  for (const auto& [text, value] : kNamed) {
    if (name.size() == text.size() && StartsWithNoCase(name, 0, text)) {
      c = value;
      return true;
    }
  }
  if (name.size() >= 2 && name[0] == u'#') {
    const bool hex = name[1] == u'x' || name[1] == u'X';
    unsigned long value = 0;
    std::size_t digits = 0;
    for (std::size_t k = hex ? 2 : 1; k < name.size(); ++k, ++digits) {
      const char16_t d = name[k];
      int v = -1;
      if (d >= u'0' && d <= u'9') v = d - u'0';
      if (hex && d >= u'a' && d <= u'f') v = d - u'a' + 10;
      if (hex && d >= u'A' && d <= u'F') v = d - u'A' + 10;
      // Checking before the multiply means the value never grows more than one digit past 0xFFFF,
      // so it cannot overflow.
      if (v < 0 || value > 0xFFFF) return false;
      value = value * (hex ? 16 : 10) + static_cast<unsigned long>(v);
    }
    if (digits == 0 || value == 0 || value > 0xFFFF) return false;
    c = static_cast<char16_t>(value);
    return true;
  }
  return false;
}

// Whether a line break ending at pos ends its line: only white space and inline tags follow
// before a block starts or ends, or the HTML ends.
bool EndsLine(std::u16string_view html, std::size_t pos) {
  Tag tag;
  while (pos < html.size()) {
    const char16_t c = html[pos];
    if (IsCollapsible(c)) {
      ++pos;
    } else if (c == u'<' && ReadTag(html, pos, tag)) {
      if (IsBlockTag(tag.name)) return true;
      if (tag.name == u"br" || tag.name == u"img") return false;
      pos = tag.end;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

TTextEditorModel::TTextEditorModel(std::u16string html,
                                   std::function<std::string(std::string_view)> judge)
    : m_judge(std::move(judge)) {
  SetHtml(std::move(html));
}

void TTextEditorModel::SetHtml(std::u16string html) {
  m_html = std::move(html);
  Build();
  m_selStart = m_selEnd = 0;
  m_savedLeft = m_savedRight = 0;
}

void TTextEditorModel::Build() {
  m_units.clear();
  const std::u16string_view html = m_html;
  // Set by a block tag and kept until content follows. Several block edges in a row therefore make
  // one Para, and edges before any content make none.
  bool pendingPara = false;
  // White space at the end of a line does not show.
  auto endLine = [&] {
    if (!m_units.empty() && m_units.back().Kind == UnitKind::Space) m_units.pop_back();
  };
  auto blockEdge = [&] {
    if (!pendingPara) endLine();
    pendingPara = true;
  };
  // Content follows at pos: a pending boundary becomes a unit, unless nothing precedes it.
  auto flushPara = [&](std::size_t pos) {
    if (!pendingPara) return;
    pendingPara = false;
    // The Para takes the empty range at the following content, so HtmlOffset of a boundary points
    // at that content.
    if (!m_units.empty()) m_units.push_back({UnitKind::Para, u'\n', pos, pos});
  };
  auto character = [&](char16_t c, std::size_t from, std::size_t to) {
    if (IsCollapsible(c)) {
      // Counts only after content on the same line, and only once in a run.
      if (pendingPara || m_units.empty()) return;
      const UnitKind last = m_units.back().Kind;
      if (last == UnitKind::Space || last == UnitKind::Break || last == UnitKind::Para) return;
      m_units.push_back({UnitKind::Space, u' ', from, to});
    } else {
      flushPara(from);
      m_units.push_back({UnitKind::Char, c, from, to});
    }
  };

  Tag tag;
  std::size_t i = 0;
  while (i < html.size()) {
    const char16_t c = html[i];
    // Checked before ReadTag, which would treat '<!' as text. An unclosed comment hides the rest
    // of the HTML.
    if (c == u'<' && StartsWithNoCase(html, i, u"<!--")) {
      const std::size_t end = html.find(u"-->", i + 4);
      i = end == std::u16string_view::npos ? html.size() : end + 3;
    } else if (c == u'<' && ReadTag(html, i, tag)) {
      const std::size_t from = i;
      i = tag.end;
      // An opening hidden tag skips to the '>' of its closing tag, found ignoring case; with no
      // closing tag, the rest of the HTML is skipped.
      if (std::find(kHiddenTags.begin(), kHiddenTags.end(), tag.name) != kHiddenTags.end()) {
        if (!tag.closing) {
          const std::size_t close = FindNoCase(html, u"</" + tag.name, i);
          const std::size_t end = close == kNoPos ? kNoPos : html.find(u'>', close);
          i = end == kNoPos ? html.size() : end + 1;
        }
      } else if (tag.name == u"br") {
        // A Break is added only when content follows on the same line. The flush still turns a
        // pending boundary into a Para, so '<p>a</p><p><br></p><p>b</p>' gives a Para at the br
        // and another before b, reading 'a\r\n\r\nb'.
        if (!pendingPara) endLine();
        flushPara(from);
        if (!EndsLine(html, i)) m_units.push_back({UnitKind::Break, u'\n', from, i});
      } else if (tag.name == u"img" && !tag.closing) {
        // An image flushes a pending boundary as content does and counts as one unit, although
        // Text prints nothing for it.
        flushPara(from);
        m_units.push_back({UnitKind::Image, 0xFFFC, from, i});
      } else if (IsBlockTag(tag.name)) {
        blockEdge();
      }
    } else if (c == u'&') {
      char16_t decoded = 0;
      std::size_t length = 1;
      // Without a valid entity the '&' is one literal character, so 'R&D' is three units.
      if (!ReadEntity(html, i, decoded, length)) {
        decoded = u'&';
        length = 1;
      }
      character(decoded, i, i + length);
      i += length;
    } else {
      character(c, i, i + 1);
      ++i;
    }
  }
  // Drops a Space left at the very end of the document.
  endLine();
}

int TTextEditorModel::Clamp(int position) const { return std::clamp(position, 0, Length()); }

std::size_t TTextEditorModel::HtmlOffset(int position) const {
  position = Clamp(position);
  // Length() maps to the end of the HTML and any other position to the start of its unit's markup.
  // A slice therefore ends just before the markup of the unit after the range.
  return position == Length() ? m_html.size() : m_units[static_cast<std::size_t>(position)].From;
}

std::u16string TTextEditorModel::Text(int from, int to) const {
  std::u16string text;
  for (int i = Clamp(from); i < Clamp(to); ++i) {
    const Unit& unit = m_units[static_cast<std::size_t>(i)];
    switch (unit.Kind) {
      case UnitKind::Char:
        // 0xA0 prints as a blank, and Break and Para print as CR LF, so the string's length can
        // differ from to minus from.
        text.push_back(unit.Char == 0xA0 ? u' ' : unit.Char);
        break;
      case UnitKind::Space:
        text.push_back(u' ');
        break;
      case UnitKind::Break:
      case UnitKind::Para:
        text += u"\r\n";
        break;
      case UnitKind::Image:
        break;
    }
  }
  return text;
}

bool TTextEditorModel::IsSpace(int i) const {
  const Unit& unit = m_units[static_cast<std::size_t>(i)];
  return unit.Kind == UnitKind::Space || unit.Kind == UnitKind::Break ||
         unit.Kind == UnitKind::Para || (unit.Kind == UnitKind::Char && unit.Char == 0xA0);
}

// Returns the position after the match, or -1. Needle white space must match at least one
// space-like unit and then consumes every one that follows, stepping over images. A letter first
// skips images, then must equal the unit ignoring case. Skipped images never move end, so 'hello
// again' from 13 passes the image at 19 and ends at 25.
int TTextEditorModel::MatchAt(int i, std::u16string_view needle) const {
  const int n = Length();
  if (i >= n || m_units[static_cast<std::size_t>(i)].Kind == UnitKind::Image) return -1;
  int j = i;
  int end = i;
  for (std::size_t t = 0; t < needle.size(); ++t) {
    const char16_t c = needle[t];
    if (IsCollapsible(c) || c == 0xA0) {
      while (t + 1 < needle.size() && (IsCollapsible(needle[t + 1]) || needle[t + 1] == 0xA0)) ++t;
      int count = 0;
      while (j < n) {
        if (m_units[static_cast<std::size_t>(j)].Kind == UnitKind::Image) {
          ++j;
          continue;
        }
        if (!IsSpace(j)) break;
        ++j;
        end = j;
        ++count;
      }
      if (count == 0) return -1;
    } else {
      while (j < n && m_units[static_cast<std::size_t>(j)].Kind == UnitKind::Image) ++j;
      if (j >= n || IsSpace(j) || Lower(m_units[static_cast<std::size_t>(j)].Char) != Lower(c)) {
        return -1;
      }
      ++j;
      end = j;
    }
  }
  return end;
}

bool TTextEditorModel::FindForward(std::u16string_view text, int from, int& start, int& end) const {
  if (text.empty()) return false;
  for (int i = Clamp(from); i < Length(); ++i) {
    const int e = MatchAt(i, text);
    if (e >= 0) {
      start = i;
      end = e;
      return true;
    }
  }
  return false;
}

// Scans start positions downwards from to minus 1 and accepts only a match ending at or before to.
// With the caret at 3, 'Hello' at 0 ends at 5 and is refused.
bool TTextEditorModel::FindBackward(std::u16string_view text, int to, int& start, int& end) const {
  if (text.empty()) return false;
  to = Clamp(to);
  for (int i = to - 1; i >= 0; --i) {
    const int e = MatchAt(i, text);
    if (e >= 0 && e <= to) {
      start = i;
      end = e;
      return true;
    }
  }
  return false;
}

// Clamps and orders both ends, so callers may pass reversed or out-of-range positions.
void TTextEditorModel::Select(int left, int right) {
  left = Clamp(left);
  right = Clamp(right);
  if (right < left) std::swap(left, right);
  m_selStart = left;
  m_selEnd = right;
}

void TTextEditorModel::SendLeftArrow() {
  if (m_selStart < m_selEnd) {
    Select(m_selStart, m_selStart);
  } else {
    // With no selection the caret steps back one; Clamp holds it at 0.
    Select(m_selStart - 1, m_selStart - 1);
  }
}

bool TTextEditorModel::GetCurPos(int& position) {
  position = m_selStart;
  return true;
}

bool TTextEditorModel::SetCurPos(int position) {
  Select(position, position);
  return true;
}

bool TTextEditorModel::GetCurRangePos() {
  m_savedLeft = m_selStart;
  m_savedRight = m_selEnd;
  return true;
}

bool TTextEditorModel::SetCurRangePos() {
  Select(m_savedLeft, m_savedRight);
  return true;
}

void TTextEditorModel::SetSavedRange(int left, int right) {
  m_savedLeft = left;
  m_savedRight = right;
}

// Restores the saved range, replacing the current selection. An empty saved range reads from its
// position to the end, and a non-empty one reads only that range. In HTML mode markup is included:
// saved range 6,6 gives 'line.</p><p>Second <b>line</b>.</p>'.
bool TTextEditorModel::GetReadingText(bool html, std::u16string& text) {
  SetCurRangePos();
  const int from = m_selStart;
  const int to = m_savedLeft < m_savedRight ? m_selEnd : Length();
  if (!html) {
    text = Text(from, to);
  } else {
    const std::size_t begin = HtmlOffset(from);
    text = m_html.substr(begin, HtmlOffset(to) - begin);
  }
  return true;
}

// Searches from the selection's end and reports offsets relative to it. Only a judge reply of
// exactly '1' selects the match; otherwise the caret moves to the match's end and left becomes
// right. No match gives '0,0' and leaves the selection as it was. In 'one two one two' from 0,
// 'two' is reported as '4,7', or as '7,7' if refused.
bool TTextEditorModel::FindText(std::u16string_view text, bool judged, std::string& result) {
  const int from = m_selEnd;
  int start = 0;
  int end = 0;
  if (!FindForward(text, from, start, end)) {
    result = "0,0";
    return true;
  }
  int left = start - from;
  const int right = end - from;
  const std::string content = std::to_string(left) + "," + std::to_string(right);
  if (judged && m_judge && m_judge(content) == "1") {
    Select(start, end);
  } else {
    Select(end, end);
    left = right;
  }
  result = std::to_string(left) + "," + std::to_string(right);
  return true;
}

// Leaves the selection untouched; offsets are relative to start.
bool TTextEditorModel::FindTextNoSel(int start, std::u16string_view text, std::string& result) {
  int matchStart = 0;
  int matchEnd = 0;
  if (!FindForward(text, start, matchStart, matchEnd)) {
    result = "0,0";
    return true;
  }
  result = std::to_string(matchStart - start) + "," + std::to_string(matchEnd - start);
  return true;
}

bool TTextEditorModel::FindBackText(std::u16string_view text, bool& found) {
  int start = 0;
  int end = 0;
  // Searches backward from the selection's start; when nothing is found the selection stays.
  found = FindBackward(text, m_selStart, start, end);
  if (found) Select(start, end);
  return true;
}

}  // namespace vqtts
