#include "storage/html_sanitizer.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <gumbo.h>

#include "Common/text_codec.h"
#include "storage/html_elements.h"
#include "storage/html_style.h"

namespace vqtts {
namespace {

enum class Verdict { Keep, Unwrap, Drop };

// What the editor makes, and what comes with text pasted from other programs to the same effect.
constexpr GumboTag kKeptTags[] = {
    GUMBO_TAG_P,      GUMBO_TAG_DIV,        GUMBO_TAG_SPAN,    GUMBO_TAG_BR,       GUMBO_TAG_IMG,
    GUMBO_TAG_B,      GUMBO_TAG_STRONG,     GUMBO_TAG_I,       GUMBO_TAG_EM,       GUMBO_TAG_U,
    GUMBO_TAG_S,      GUMBO_TAG_STRIKE,     GUMBO_TAG_SUB,     GUMBO_TAG_SUP,      GUMBO_TAG_SMALL,
    GUMBO_TAG_BIG,    GUMBO_TAG_FONT,       GUMBO_TAG_CODE,    GUMBO_TAG_TT,       GUMBO_TAG_WBR,
    GUMBO_TAG_CENTER, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_PRE,     GUMBO_TAG_H1,       GUMBO_TAG_H2,
    GUMBO_TAG_H3,     GUMBO_TAG_H4,         GUMBO_TAG_H5,      GUMBO_TAG_H6,       GUMBO_TAG_HR,
    GUMBO_TAG_UL,     GUMBO_TAG_OL,         GUMBO_TAG_LI,      GUMBO_TAG_DL,       GUMBO_TAG_DT,
    GUMBO_TAG_DD,     GUMBO_TAG_TABLE,      GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_COL,
    GUMBO_TAG_THEAD,  GUMBO_TAG_TBODY,      GUMBO_TAG_TFOOT,   GUMBO_TAG_TR,       GUMBO_TAG_TD,
    GUMBO_TAG_TH};
// Raw text and its relatives, where a browser reads markup-looking text differently from the way
// it would be written back; script, embedded content, metadata, form controls.
constexpr GumboTag kDroppedTags[] = {
    GUMBO_TAG_SCRIPT,   GUMBO_TAG_STYLE,     GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE,
    GUMBO_TAG_XMP,      GUMBO_TAG_NOSCRIPT,  GUMBO_TAG_IFRAME,   GUMBO_TAG_NOEMBED,
    GUMBO_TAG_NOFRAMES, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_OBJECT,
    GUMBO_TAG_EMBED,    GUMBO_TAG_APPLET,    GUMBO_TAG_PARAM,    GUMBO_TAG_FRAME,
    GUMBO_TAG_FRAMESET, GUMBO_TAG_AUDIO,     GUMBO_TAG_VIDEO,    GUMBO_TAG_SOURCE,
    GUMBO_TAG_TRACK,    GUMBO_TAG_CANVAS,    GUMBO_TAG_MAP,      GUMBO_TAG_AREA,
    GUMBO_TAG_HEAD,     GUMBO_TAG_BASE,      GUMBO_TAG_LINK,     GUMBO_TAG_META,
    GUMBO_TAG_INPUT,    GUMBO_TAG_SELECT,    GUMBO_TAG_OPTION,   GUMBO_TAG_OPTGROUP,
    GUMBO_TAG_BUTTON,   GUMBO_TAG_KEYGEN,    GUMBO_TAG_ISINDEX,  GUMBO_TAG_DATALIST,
    GUMBO_TAG_MENUITEM, GUMBO_TAG_SVG,       GUMBO_TAG_MATH};

bool Contains(std::span<const GumboTag> tags, GumboTag tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

Verdict ElementVerdict(const GumboElement& element) {
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return Verdict::Drop;
  if (Contains(kKeptTags, element.tag)) return Verdict::Keep;
  if (Contains(kDroppedTags, element.tag)) return Verdict::Drop;
  return Verdict::Unwrap;
}

bool IsVoid(GumboTag tag) {
  return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_HR ||
         tag == GUMBO_TAG_WBR || tag == GUMBO_TAG_COL;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const std::string_view n : names) {
    if (name == n) return true;
  }
  return false;
}

// Attribute names a kept element may carry (Gumbo gives them in lower case).
bool AllowedAttribute(GumboTag tag, std::string_view name) {
  if (OneOf(name, {"class", "style", "align", "dir", "lang", "title"})) return true;
  switch (tag) {
    case GUMBO_TAG_IMG:
      return OneOf(name, {"src", "alt", "name", "width", "height", "border", "hspace", "vspace"});
    case GUMBO_TAG_FONT:
      return OneOf(name, {"color", "size", "face"});
    case GUMBO_TAG_TABLE:
      return OneOf(name, {"border", "cellpadding", "cellspacing", "width", "bgcolor"});
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      return OneOf(name, {"colspan", "rowspan", "width", "height", "valign", "bgcolor", "nowrap"});
    case GUMBO_TAG_TR:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
      return OneOf(name, {"valign", "bgcolor"});
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
      return OneOf(name, {"span", "width"});
    case GUMBO_TAG_OL:
      return OneOf(name, {"start", "type"});
    case GUMBO_TAG_UL:
    case GUMBO_TAG_LI:
      return OneOf(name, {"type", "value"});
    default:
      return false;
  }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A picture's address: a path, or a file, http, https or picture data address. Browsers drop
// tabs and line ends anywhere in an address, so the scheme is read without them.
bool AllowedSource(std::string_view value) {
  std::string url;
  for (const char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') url += Lower(c);
  }
  std::size_t start = 0;
  while (start < url.size() && static_cast<unsigned char>(url[start]) <= ' ') ++start;
  url.erase(0, start);
  const std::size_t colon = url.find(':');
  const std::size_t delimiter = url.find_first_of("/?#");
  if (colon == std::string::npos || (delimiter != std::string::npos && delimiter < colon)) {
    return true;  // no scheme: a path
  }
  const std::string_view scheme = std::string_view(url).substr(0, colon);
  if (OneOf(scheme, {"file", "http", "https"})) return true;
  if (scheme != "data") return false;
  for (const std::string_view type :
       {"image/png", "image/gif", "image/jpeg", "image/jpg", "image/bmp", "image/webp"}) {
    const std::string_view rest = std::string_view(url).substr(colon + 1);
    if (rest.starts_with(type) && rest.size() > type.size() &&
        (rest[type.size()] == ';' || rest[type.size()] == ',')) {
      return true;
    }
  }
  return false;
}

// The resource form of an element name: letters, '_', 1 to 9 digits ("bmpimg_3", "_3").
bool IsResourceName(std::string_view name) {
  const std::size_t underscore = name.find('_');
  if (underscore == std::string_view::npos || underscore > 16) return false;
  for (std::size_t i = 0; i < underscore; ++i) {
    if (!IsAsciiLetter(name[i])) return false;
  }
  const std::string_view digits = name.substr(underscore + 1);
  if (digits.empty() || digits.size() > 9) return false;
  for (const char c : digits) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A clip icon's kind ("Audio" or "Music") and number from its name, or false.
bool ClipIconName(std::string_view name, std::u16string_view& kind, std::u16string& number) {
  if (!IsResourceName(name)) return false;
  std::string prefix;
  for (const char c : name.substr(0, name.find('_'))) prefix += Lower(c);
  if (prefix == "audioimg") {
    kind = u"Audio";
  } else if (prefix == "musicimg") {
    kind = u"Music";
  } else {
    return false;
  }
  long value = 0;
  for (const char c : name.substr(name.find('_') + 1)) value = value * 10 + (c - '0');
  if (value <= 0) return false;
  number.clear();
  for (const char c : std::to_string(value)) number += static_cast<char16_t>(c);
  return true;
}

// Appends UTF-8 text as UTF-16, escaped for an element's content or for a double-quoted
// attribute value. Invalid sequences become U+FFFD. Control characters (a character reference
// can make them) are left out, as the parser leaves them out of plain input, and a carriage
// return becomes a line feed, as the parser makes it of plain input: so the text reads back
// the same.
void AppendEscaped(std::u16string& out, std::string_view utf8, bool attribute) {
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0xFFFD;
    std::size_t length = 1;
    if (lead < 0x80) {
      c = lead;
    } else {
      const int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
      if (extra > 0 && i + static_cast<std::size_t>(extra) < n) {
        char32_t value = lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
          const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
          valid = valid && (next & 0xC0) == 0x80;
          value = (value << 6) | (next & 0x3F);
        }
        static constexpr std::array<char32_t, 4> kSmallest = {0, 0x80, 0x800, 0x10000};
        if (valid && value >= kSmallest[static_cast<std::size_t>(extra)] && value <= 0x10FFFF &&
            (value < 0xD800 || value > 0xDFFF)) {
          c = value;
          length = static_cast<std::size_t>(extra) + 1;
        }
      }
    }
    i += length;
    if ((c < 0x20 && c != U'\t' && c != U'\n' && c != U'\f' && c != U'\r') ||
        (c >= 0x7F && c <= 0x9F)) {
      continue;
    }
    switch (c) {
      case U'\r':
        out += u'\n';
        break;
      case U'&':
        out += u"&amp;";
        break;
      case U'<':
        out += u"&lt;";
        break;
      case U'>':
        out += u"&gt;";
        break;
      case 0xA0:
        out += u"&nbsp;";
        break;
      case U'"':
        if (attribute) {
          out += u"&quot;";
        } else {
          out += u'"';
        }
        break;
      default:
        if (c < 0x10000) {
          out += static_cast<char16_t>(c);
        } else {
          out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
          out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
  }
}

void AppendAscii(std::u16string& out, std::string_view ascii) {
  for (const char c : ascii) out += static_cast<char16_t>(c);
}

// A picture address that reaches beyond this machine: a scheme other than file and data, or a
// host ("//host/...").
bool RemoteSource(std::string_view value) {
  std::string url;
  for (const char c : value) {
    if (static_cast<unsigned char>(c) > ' ') url += Lower(c);
  }
  if (url.starts_with("//") || url.starts_with("\\\\")) return true;
  const std::size_t colon = url.find(':');
  const std::size_t delimiter = url.find_first_of("/?#");
  if (colon == std::string::npos || (delimiter != std::string::npos && delimiter < colon)) {
    return false;  // a path on this machine
  }
  const std::string_view scheme = std::string_view(url).substr(0, colon);
  if (scheme == "data") return false;
  if (scheme != "file") return true;
  const std::string_view rest = std::string_view(url).substr(colon + 1);
  return rest.starts_with("//") && !rest.starts_with("///") && !rest.starts_with("//localhost/");
}

class TSerializer {
 public:
  TSerializer(std::u16string& out, std::u16string_view imageFolder, bool pasted)
      : m_out(out), m_imageFolder(imageFolder), m_pasted(pasted) {}

  // Depth-first without recursion: documents may nest deeper than a stack would take.
  void Write(const GumboNode& root) {
    struct Open {
      const GumboVector* children;
      unsigned next;
      const char* endTag;  // null: nothing to close
    };
    std::vector<Open> stack;
    stack.push_back({&root.v.element.children, 0, nullptr});
    while (!stack.empty()) {
      Open& top = stack.back();
      if (top.next >= top.children->length) {
        if (top.endTag != nullptr) {
          m_out += u"</";
          AppendAscii(m_out, top.endTag);
          m_out += u'>';
        }
        stack.pop_back();
        continue;
      }
      const auto* node = static_cast<const GumboNode*>(top.children->data[top.next++]);
      switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          AppendEscaped(m_out, node->v.text.text, false);
          break;
        case GUMBO_NODE_ELEMENT: {
          const GumboElement& element = node->v.element;
          if (m_pasted && ForeignToPaste(element)) break;
          // A stored resource element of another document is only its text here.
          if (const char* stored = m_pasted ? nullptr : WriteStoredElement(element)) {
            stack.push_back({&element.children, 0, stored});
            break;
          }
          const Verdict verdict = ElementVerdict(element);
          if (verdict == Verdict::Drop) break;
          const char* endTag = nullptr;
          if (verdict == Verdict::Keep) {
            if (!WriteStartTag(element)) break;  // written whole (a clip icon)
            if (IsVoid(element.tag)) break;
            endTag = gumbo_normalized_tagname(element.tag);
          }
          stack.push_back({&element.children, 0, endTag});
          break;
        }
        default:  // comments, templates, documents
          break;
      }
    }
  }

 private:
  // Pictures a fragment from another program may not bring: from the network (fetched at every
  // opening, and gone when the site is), without an address, and clip icons, whose numbers
  // belong to another document.
  static bool ForeignToPaste(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_IMG) return false;
    const GumboAttribute* src = gumbo_get_attribute(&element.attributes, "src");
    const GumboAttribute* name = gumbo_get_attribute(&element.attributes, "name");
    std::u16string_view kind;
    std::u16string number;
    return src == nullptr || RemoteSource(src->value) || !AllowedSource(src->value) ||
           (name != nullptr && ClipIconName(name->value, kind, number));
  }

  // A stored picture element that found no resource of its kind ("<BmpImg ResId=3>") stays, so
  // that saving the document again keeps the picture: its start tag is written and its name
  // returned. Null for every other element.
  const char* WriteStoredElement(const GumboElement& element) {
    static constexpr const char* kKinds[] = {"AudioImg", "MusicImg", "BmpImg", "GifImg", "JpgImg"};
    if (element.tag != GUMBO_TAG_UNKNOWN || element.tag_namespace != GUMBO_NAMESPACE_HTML) {
      return nullptr;
    }
    GumboStringPiece name = element.original_tag;
    if (name.length < 2 || name.data[0] != '<') return nullptr;  // made by the parser
    gumbo_tag_from_original_text(&name);
    const GumboAttribute* id = gumbo_get_attribute(&element.attributes, "resid");
    if (id == nullptr || !IsResourceName(std::string("_") + id->value)) return nullptr;
    for (const char* kind : kKinds) {
      const std::string_view k = kind;
      if (name.length != k.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < k.size(); ++i) same = same && Lower(name.data[i]) == Lower(k[i]);
      if (!same) continue;
      m_out += u'<';
      AppendAscii(m_out, k);
      m_out += u" ResId=";
      AppendAscii(m_out, id->value);
      m_out += u'>';
      return kind;
    }
    return nullptr;
  }

  // Writes the start tag; false when the element was written whole instead.
  bool WriteStartTag(const GumboElement& element) {
    const GumboVector& attributes = element.attributes;
    if (element.tag == GUMBO_TAG_IMG) {
      if (const GumboAttribute* name = gumbo_get_attribute(&attributes, "name")) {
        std::u16string_view kind;
        std::u16string number;
        if (ClipIconName(name->value, kind, number)) {
          m_out += ClipIconHtml(kind, number, m_imageFolder);
          return false;
        }
      }
    }
    m_out += u'<';
    AppendAscii(m_out, gumbo_normalized_tagname(element.tag));
    for (unsigned i = 0; i < attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
      const std::string_view name = attribute->name;
      if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE ||
          !AllowedAttribute(element.tag, name)) {
        continue;
      }
      std::string value = attribute->value;
      if (name == "style") {
        value = m_pasted ? CleanPastedStyle(value) : CleanInlineStyle(value);
        if (value.empty()) continue;
      } else if (name == "src" && !AllowedSource(value)) {
        continue;
      } else if (name == "name" && !IsResourceName(value)) {
        continue;
      }
      m_out += u' ';
      AppendAscii(m_out, name);
      m_out += u"=\"";
      AppendEscaped(m_out, value, true);
      m_out += u'"';
    }
    m_out += u'>';
    return true;
  }

  std::u16string& m_out;
  std::u16string_view m_imageFolder;
  bool m_pasted;
};

bool Sanitize(std::u16string_view html, std::u16string_view imageFolder, bool pasted,
              std::u16string& clean, std::string& error, const HtmlParseLimits_Struct& limits) {
  clean.clear();
  error.clear();
  // The tree points into its input, which must live as long as the tree.
  const std::string input = Utf16ToUtf8Lossy(html);
  THtmlParse parse;
  switch (parse.Parse(input, limits)) {
    case HtmlParseStatus::Parsed:
      break;
    case HtmlParseStatus::TooLarge:
      error = "the HTML is too large to read";
      return false;
    case HtmlParseStatus::TooComplex:
      error = "the HTML is nested too deeply or too intricately to read";
      return false;
    case HtmlParseStatus::OutOfMemory:
      error = "not enough memory to read the HTML";
      return false;
  }
  clean.reserve(html.size() + html.size() / 8);
  TSerializer(clean, imageFolder, pasted).Write(*parse.Output()->root);
  return true;
}

}  // namespace

bool SanitizeHtmlFragment(std::u16string_view html, std::u16string_view imageFolder,
                          std::u16string& clean, std::string& error,
                          const HtmlParseLimits_Struct& limits) {
  return Sanitize(html, imageFolder, false, clean, error, limits);
}

bool SanitizePastedHtml(std::u16string_view html, std::u16string& clean, std::string& error,
                        const HtmlParseLimits_Struct& limits) {
  return Sanitize(html, std::u16string_view(), true, clean, error, limits);
}

}  // namespace vqtts
