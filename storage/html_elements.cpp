/*
 * Finds elements in HTML-like UTF-16 text by tag name, ignoring ASCII case. It also converts
 * between the editor's <img> elements for resources and the stored elements that carry only a
 * ResId. ScanElement finds an opener with FindIgnoringCase, confirms it with OpensTag and parses
 * the start tag's attributes, then walks forward to the matching end tag, counting nested tags of
 * the same name. EditorToStoredHtml turns each <img> whose name holds a known resource number into
 * a stored element, and ReferencedIds lists the numbers that such elements carry. ClipIconHtml
 * builds the editor icon whose name EditorToStoredHtml recognizes again.
 */
#include "storage/html_elements.h"

#include <climits>
#include <span>

#include "Common/text_codec.h"

namespace vqtts {
namespace {

// ASCII only; other letters compare exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// U+3000 ideographic space counts as blank along with ASCII whitespace.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\u3000';
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// At html[at] starts "<" + tag followed by a delimiter.
bool OpensTag(std::u16string_view html, std::size_t at, std::u16string_view tag) {
  // The delimiter check stops prefix matches: "img" does not open at "<imgx", and "Audio" does not
  // open at "<AudioImg".
  if (at + 1 + tag.size() > html.size() || html[at] != u'<') return false;
  if (!SameTextIgnoringCase(html.substr(at + 1, tag.size()), tag)) return false;
  const std::size_t after = at + 1 + tag.size();
  return after == html.size() || IsBlank(html[after]) || html[after] == u'>' ||
         html[after] == u'/';
}

// After the start tag that begins at start: its attributes go into element.
std::size_t ParseAttributes(std::u16string_view html, std::size_t i, HtmlElement_Struct& element) {
  // Returns the index just after '>', or the text's end when the tag is unterminated. A name with
  // no '=' gets an empty value. A quoted value runs to its matching quote, or to the end of the
  // text when none follows; an unquoted value ends at a blank or '>'.
  const std::size_t n = html.size();
  for (;;) {
    while (i < n && IsBlank(html[i])) ++i;
    if (i >= n) return n;
    if (html[i] == u'>') return i + 1;
    const std::size_t nameStart = i;
    while (i < n && html[i] != u'=' && !IsBlank(html[i]) && html[i] != u'>') ++i;
    const std::u16string_view name = Trim(html.substr(nameStart, i - nameStart));
    std::size_t j = i;
    while (j < n && IsBlank(html[j])) ++j;
    std::u16string_view value;
    if (j < n && html[j] == u'=') {
      i = j + 1;
      while (i < n && IsBlank(html[i])) ++i;
      if (i < n && (html[i] == u'"' || html[i] == u'\'')) {
        const char16_t quote = html[i];
        const std::size_t close = html.find(quote, i + 1);
        const std::size_t end = close == std::u16string_view::npos ? n : close;
        value = html.substr(i + 1, end - i - 1);
        i = end == n ? n : end + 1;
      } else {
        const std::size_t valueStart = i;
        while (i < n && !IsBlank(html[i]) && html[i] != u'>') ++i;
        value = html.substr(valueStart, i - valueStart);
      }
    }
    // Names are kept as written; Attribute compares them ignoring case.
    if (!name.empty()) {
      std::string key;
      Utf16ToUtf8(name, key);
      element.Attributes.Add(
          key, std::make_unique<HTMLPro_Struct>(HTMLPro_Struct{std::u16string(name),
                                                               std::u16string(Trim(value))}));
    }
  }
}

}  // namespace

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::size_t FindIgnoringCase(std::u16string_view text, std::u16string_view what, std::size_t from) {
  // An empty pattern matches at from whenever from lies within the text, the text's end included.
  if (what.empty()) return from <= text.size() ? from : std::u16string_view::npos;
  const char16_t first = Lower(what[0]);
  // The first character is compared before the full slice, as a cheap filter.
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    if (Lower(text[i]) == first && SameTextIgnoringCase(text.substr(i, what.size()), what)) {
      return i;
    }
  }
  return std::u16string_view::npos;
}

const HTMLPro_Struct* HtmlElement_Struct::Attribute(std::u16string_view name) const {
  for (int i = 0; i < Attributes.Count(); ++i) {
    const HTMLPro_Struct* attribute = Attributes.Item(i);
    if (SameTextIgnoringCase(attribute->Name, name)) return attribute;
  }
  return nullptr;
}

bool ScanElement(std::u16string_view html, std::size_t from, std::u16string_view tag,
                 HtmlElement_Struct& element) {
  std::u16string opener = u"<";
  opener += tag;
  std::size_t at = from;
  for (;;) {
    at = FindIgnoringCase(html, opener, at);
    if (at == std::u16string_view::npos) return false;
    if (OpensTag(html, at, tag)) break;
    ++at;
  }
  // Attributes from an earlier scan are dropped, so one element can be reused across a loop.
  element.Attributes.Clear();
  element.Start = at;
  element.TagEnd = ParseAttributes(html, at + 1 + tag.size(), element);
  element.End = element.TagEnd;

  // The matching end tag, counting nested elements of the same name.
  std::u16string closer = u"</";
  closer += tag;
  // Trace for tag "b" on "<b><b></b></b>": TagEnd is 3. The "</b" at 6 has one opener before it,
  // so depth goes to 2 then 1, and cursor moves to 10. The "</b" at 10 has none, so depth reaches
  // 0 and End becomes 14. If no matching close is found, End stays at TagEnd.
  std::size_t cursor = element.TagEnd;
  int depth = 1;
  while (depth > 0) {
    const std::size_t close = FindIgnoringCase(html, closer, cursor);
    if (close == std::u16string_view::npos) return true;  // no end tag
    std::size_t open = cursor;
    while ((open = FindIgnoringCase(html, opener, open)) < close) {
      if (OpensTag(html, open, tag)) ++depth;
      ++open;
    }
    --depth;
    const std::size_t gt = html.find(u'>', close);
    cursor = gt == std::u16string_view::npos ? html.size() : gt + 1;
    if (depth == 0) element.End = cursor;
  }
  return true;
}

// Skips leading blanks, takes an optional '-' and the digits after it, and stops at the first
// non-digit: " 12px" gives 12. No digits, or a value above INT_MAX, gives 0.
int LeadingInteger(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
  }
  long long value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    value = value * 10 + (text[i] - u'0');
    if (value > INT_MAX) return 0;
    any = true;
    ++i;
  }
  if (!any) return 0;
  return static_cast<int>(negative ? -value : value);
}

int ElementResourceNumber(std::u16string_view element, const std::function<bool(int)>& hasResource,
                          std::u16string& kind) {
  struct Prefix {
    std::u16string_view text;
    std::u16string_view kind;
  };
  static constexpr Prefix kClips[] = {{u"musicimg_", u"MusicImg"}, {u"audioimg_", u"AudioImg"}};
  static constexpr Prefix kPictures[] = {
      {u"bmpimg_", u"BmpImg"}, {u"gifimg_", u"GifImg"}, {u"jpgimg_", u"JpgImg"}};
  // Clip prefixes are tried before picture prefixes. Within a group, the first prefix found
  // decides: if its number is not positive or not held, the result is 0 without trying the other
  // prefixes. E.g. name="jpgimg_7" with resource 7 held gives kind JpgImg and 7.
  auto numberOf = [&](std::span<const Prefix> prefixes) {
    for (const Prefix& prefix : prefixes) {
      const std::size_t at = FindIgnoringCase(element, prefix.text);
      if (at == std::u16string_view::npos) continue;
      const int n = LeadingInteger(element.substr(at + prefix.text.size()));
      if (n > 0 && hasResource(n)) {
        kind = prefix.kind;
        return n;
      }
      return 0;
    }
    return 0;
  };
  int n = numberOf(kClips);
  if (n == 0) n = numberOf(kPictures);
  // kind is cleared on 0, so callers never see a kind left from a partial match.
  if (n == 0) kind.clear();
  return n;
}

std::u16string EditorToStoredHtml(std::u16string_view html,
                                  const std::function<bool(int)>& hasResource) {
  std::u16string out;
  out.reserve(html.size());
  std::size_t at = 0;
  for (;;) {
    // Each "<img" runs to its first '>' (or the text's end), and text between such tags is copied
    // unchanged. E.g. <img src="a.jpg" name="jpgimg_7"> becomes <JpgImg ResId=7> when resource 7
    // is held.
    const std::size_t img = FindIgnoringCase(html, u"<IMG", at);
    if (img == std::u16string_view::npos) break;
    const std::size_t gt = html.find(u'>', img);
    const std::size_t end = gt == std::u16string_view::npos ? html.size() : gt + 1;
    out.append(html.substr(at, img - at));
    std::u16string kind;
    const int n = ElementResourceNumber(html.substr(img, end - img), hasResource, kind);
    if (n > 0) {
      std::string digits = std::to_string(n);
      out += u"<" + kind + u" ResId=" + std::u16string(digits.begin(), digits.end()) + u">";
    } else {
      out.append(html.substr(img, end - img));
    }
    at = end;
  }
  out.append(html.substr(at));
  return out;
}

std::vector<std::u16string> ReferencedIds(std::u16string_view storedHtml) {
  std::vector<std::u16string> ids;
  // Ordered kind by kind in kStoredKinds order, then by position. Values stay as text, and
  // duplicates are kept; resuming at TagEnd also finds nested elements.
  for (const std::u16string_view kind : kStoredKinds) {
    HtmlElement_Struct element;
    for (std::size_t at = 0; ScanElement(storedHtml, at, kind, element); at = element.TagEnd) {
      if (const HTMLPro_Struct* id = element.Attribute(u"ResId")) ids.push_back(id->Value);
    }
  }
  return ids;
}

std::u16string ClipIconHtml(std::u16string_view kind, std::u16string_view n,
                            std::u16string_view imageFolder) {
  // Any kind other than "Music" (ignoring case) gives the audio icon. The name is audioimg_ or
  // musicimg_ plus n, which ElementResourceNumber reads back on save, and the double-click handler
  // passes the kind and n to window.external.
  const bool music = SameTextIgnoringCase(kind, u"Music");
  std::u16string html = u"<img src=\"";
  html += imageFolder;
  html += music ? u"music.gif" : u"audio.gif";
  html += u"\" name=\"";
  html += music ? u"musicimg_" : u"audioimg_";
  html += n;
  html += u"\" ondblclick=window.external.iecall(\"";
  html += music ? u"Music" : u"Audio";
  html += u"\",\"";
  html += n;
  html += u"\")>";
  return html;
}

}  // namespace vqtts
