#include "storage/html_sanitizer.h"

#include <vector>

#include "storage/html_elements.h"

namespace vqtts {
namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

std::u16string LowerCopy(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = Lower(c);
  return lower;
}

bool OneOf(std::u16string_view lowerName, std::initializer_list<std::u16string_view> names) {
  for (const std::u16string_view name : names) {
    if (lowerName == name) return true;
  }
  return false;
}

// Elements dropped with everything up to their end tag.
bool IsDroppedContainer(std::u16string_view name) {
  return OneOf(name, {u"script", u"iframe", u"object", u"applet", u"frameset", u"noembed",
                      u"noframes", u"template"});
}
// Elements dropped on their own.
bool IsDroppedVoid(std::u16string_view name) {
  return OneOf(name, {u"embed", u"frame", u"base", u"meta", u"link"});
}

bool IsUrlAttribute(std::u16string_view name) {
  if (OneOf(name, {u"href", u"src", u"action", u"formaction", u"background", u"lowsrc", u"dynsrc",
                   u"poster", u"data", u"codebase", u"cite", u"longdesc", u"usemap", u"xlink:href",
                   u"srcset"})) {
    return true;
  }
  return name.ends_with(u"href") || name.ends_with(u"src");
}

// The value as a browser would see its scheme: character references decoded, blanks and control
// characters gone, lower case.
std::u16string SchemeView(std::u16string_view value) {
  std::u16string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char32_t c = value[i];
    if (c == u'&') {
      std::size_t j = i + 1;
      if (j < value.size() && value[j] == u'#') {
        ++j;
        const bool hex = j < value.size() && (value[j] == u'x' || value[j] == u'X');
        if (hex) ++j;
        char32_t code = 0;
        std::size_t digits = 0;
        while (j < value.size() && digits < 8) {
          const char16_t d = value[j];
          int v = -1;
          if (d >= u'0' && d <= u'9') v = d - u'0';
          else if (hex && Lower(d) >= u'a' && Lower(d) <= u'f') v = Lower(d) - u'a' + 10;
          if (v < 0) break;
          code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
          ++j;
          ++digits;
        }
        if (digits > 0) {
          if (j < value.size() && value[j] == u';') ++j;
          c = code;
          i = j - 1;
        }
      } else {
        for (const auto& [name, decoded] :
             {std::pair<std::u16string_view, char32_t>{u"colon;", U':'}, {u"tab;", U'\t'},
              {u"newline;", U'\n'}}) {
          if (SameTextIgnoringCase(value.substr(j, name.size()), name)) {
            c = decoded;
            i = j + name.size() - 1;
            break;
          }
        }
      }
    }
    if (c <= 0x20 || c == 0x7F) continue;
    out += c < 0x10000 ? Lower(static_cast<char16_t>(c)) : u'?';
  }
  return out;
}

bool IsScriptUrl(std::u16string_view value) {
  const std::u16string scheme = SchemeView(value);
  for (const std::u16string_view bad :
       {u"javascript:", u"vbscript:", u"livescript:", u"data:text/html"}) {
    if (scheme.starts_with(bad)) return true;
  }
  return false;
}

bool IsScriptStyle(std::u16string_view value) {
  const std::u16string view = SchemeView(value);
  for (const std::u16string_view bad :
       {u"expression(", u"javascript:", u"vbscript:", u"behavior:", u"-moz-binding"}) {
    if (view.find(bad) != std::u16string::npos) return true;
  }
  return false;
}

struct Attribute {
  std::u16string_view name;
  std::u16string_view value;
  bool hasValue = false;
};

struct StartTag {
  std::u16string_view name;
  std::vector<Attribute> attributes;
  bool selfClosing = false;
  std::size_t end = 0;  // after '>'
};

// Tokenises a start tag the way a browser does; false when it has no '>'.
bool ParseStartTag(std::u16string_view html, std::size_t lt, StartTag& tag) {
  const std::size_t n = html.size();
  std::size_t i = lt + 1;
  while (i < n && !IsSpace(html[i]) && html[i] != u'/' && html[i] != u'>') ++i;
  tag.name = html.substr(lt + 1, i - lt - 1);
  for (;;) {
    while (i < n && (IsSpace(html[i]) || html[i] == u'/')) {
      tag.selfClosing = html[i] == u'/';
      ++i;
    }
    if (i >= n) return false;
    if (html[i] == u'>') {
      tag.end = i + 1;
      return true;
    }
    tag.selfClosing = false;
    const std::size_t nameStart = i;
    ++i;  // a first '=' belongs to the name
    while (i < n && !IsSpace(html[i]) && html[i] != u'/' && html[i] != u'>' && html[i] != u'=') ++i;
    Attribute attribute;
    attribute.name = html.substr(nameStart, i - nameStart);
    std::size_t j = i;
    while (j < n && IsSpace(html[j])) ++j;
    if (j < n && html[j] == u'=') {
      i = j + 1;
      while (i < n && IsSpace(html[i])) ++i;
      attribute.hasValue = true;
      if (i < n && (html[i] == u'"' || html[i] == u'\'')) {
        const std::size_t close = html.find(html[i], i + 1);
        if (close == std::u16string_view::npos) return false;
        attribute.value = html.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const std::size_t valueStart = i;
        while (i < n && !IsSpace(html[i]) && html[i] != u'>') ++i;
        attribute.value = html.substr(valueStart, i - valueStart);
      }
    }
    tag.attributes.push_back(attribute);
  }
}

bool KeepAttribute(const Attribute& attribute) {
  const std::u16string name = LowerCopy(attribute.name);
  if (name.starts_with(u"on") || name == u"srcdoc") return false;
  if (IsUrlAttribute(name) && IsScriptUrl(attribute.value)) return false;
  if (name == u"style" && IsScriptStyle(attribute.value)) return false;
  return true;
}

// A clip icon's number and kind from its name attribute ("audioimg_5"), or 0.
int ClipIcon(const StartTag& tag, std::u16string& kind) {
  for (const Attribute& attribute : tag.attributes) {
    if (!SameTextIgnoringCase(attribute.name, u"name")) continue;
    const std::u16string value = LowerCopy(attribute.value);
    for (const auto& [prefix, k] : {std::pair<std::u16string_view, std::u16string_view>{
                                        u"audioimg_", u"Audio"},
                                    {u"musicimg_", u"Music"}}) {
      if (!value.starts_with(prefix)) continue;
      const std::u16string_view digits = std::u16string_view(value).substr(prefix.size());
      if (digits.empty() || digits.find_first_not_of(u"0123456789") != std::u16string_view::npos) {
        return 0;
      }
      const int n = LeadingInteger(digits);
      if (n > 0) kind = k;
      return n;
    }
  }
  return 0;
}

void AppendTag(std::u16string& out, const StartTag& tag) {
  out += u'<';
  out += tag.name;
  for (const Attribute& attribute : tag.attributes) {
    out += u' ';
    out += attribute.name;
    if (!attribute.hasValue) continue;
    out += u"=\"";
    for (const char16_t c : attribute.value) {
      if (c == u'"') {
        out += u"&quot;";
      } else {
        out += c;
      }
    }
    out += u'"';
  }
  out += tag.selfClosing ? u" />" : u">";
}

}  // namespace

std::u16string SanitizeDocumentHtml(std::u16string_view html, std::u16string_view imageFolder) {
  std::u16string out;
  out.reserve(html.size());
  const std::size_t n = html.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t lt = html.find(u'<', i);
    if (lt == std::u16string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    i = lt;
    if (html.substr(lt, 4) == u"<!--") {
      const std::size_t close = html.find(u"-->", lt + 4);
      const std::size_t end = close == std::u16string_view::npos ? n : close + 3;
      out.append(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    if (lt + 1 < n && html[lt + 1] == u'/' && lt + 2 < n && IsLetter(html[lt + 2])) {
      const std::size_t gt = html.find(u'>', lt);
      const std::size_t end = gt == std::u16string_view::npos ? n : gt + 1;
      std::size_t nameEnd = lt + 2;
      while (nameEnd < end && !IsSpace(html[nameEnd]) && html[nameEnd] != u'>' &&
             html[nameEnd] != u'/') {
        ++nameEnd;
      }
      const std::u16string name = LowerCopy(html.substr(lt + 2, nameEnd - lt - 2));
      if (!IsDroppedContainer(name) && !IsDroppedVoid(name)) out.append(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    if (lt + 1 >= n || !IsLetter(html[lt + 1])) {
      out += u'<';
      i = lt + 1;
      continue;
    }
    StartTag tag;
    if (!ParseStartTag(html, lt, tag)) {
      // A tag cut off at the end: keep it as visible text, never as markup.
      out += u"&lt;";
      i = lt + 1;
      continue;
    }
    const std::u16string name = LowerCopy(tag.name);
    if (IsDroppedContainer(name)) {
      const std::size_t close = FindIgnoringCase(html, u"</" + name, tag.end);
      if (close == std::u16string_view::npos) break;  // swallows the rest, as a browser would
      const std::size_t gt = html.find(u'>', close);
      i = gt == std::u16string_view::npos ? n : gt + 1;
      continue;
    }
    if (IsDroppedVoid(name)) {
      i = tag.end;
      continue;
    }
    std::u16string kind;
    if (name == u"img") {
      if (const int number = ClipIcon(tag, kind); number > 0) {
        const std::string digits = std::to_string(number);
        out += ClipIconHtml(kind, std::u16string(digits.begin(), digits.end()), imageFolder);
        i = tag.end;
        continue;
      }
    }
    const std::size_t before = tag.attributes.size();
    std::erase_if(tag.attributes, [](const Attribute& a) { return !KeepAttribute(a); });
    if (tag.attributes.size() == before) {
      out.append(html.substr(lt, tag.end - lt));
    } else {
      AppendTag(out, tag);
    }
    i = tag.end;
  }
  return out;
}

}  // namespace vqtts
