#pragma once
// Checks cleaned HTML the way it will be used: parsed again as a browser parses it, every
// element, attribute and address is held against what the sanitiser promises. Shared by the
// sanitiser's tests and its fuzz target.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gumbo.h>

#include "storage/html_parse.h"

namespace vqtts::test {

// window.external.iecall("audio","12") in lower case, as the program writes a clip icon's hook.
inline bool IsClipIconCall(std::string_view value) {
  for (const std::string_view kind : {"audio", "music"}) {
    const std::string prefix = "window.external.iecall(\"" + std::string(kind) + "\",\"";
    if (!value.starts_with(prefix)) continue;
    const std::string_view rest = value.substr(prefix.size());
    const std::size_t digits = rest.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string_view::npos && rest.substr(digits) == "\")";
  }
  return false;
}

// Empty when clean holds nothing that could run script or escape the allow-list; else what
// was found.
inline std::string AuditCleanHtml(std::u16string_view clean) {
  std::string utf8;
  for (const char16_t c : clean) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += '?';  // only markup matters here
    }
  }
  THtmlParse parse;
  if (parse.Parse(utf8) != HtmlParseStatus::Parsed) return "clean HTML does not parse";
  auto lower = [](std::string text) {
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return text;
  };
  std::vector<const GumboNode*> pending{parse.Output()->root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type == GUMBO_NODE_COMMENT) return "a comment";
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    const std::string tag = gumbo_normalized_tagname(element.tag);
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return "foreign element " + tag;
    for (const char* bad :
         {"script",   "style",     "textarea", "title",  "xmp",   "noscript", "iframe", "noembed",
          "noframes", "plaintext", "template", "object", "embed", "applet",   "frame",  "frameset",
          "base",     "link",      "meta",     "a",      "form",  "input",    "button", "select"}) {
      if (tag == bad) return "element " + tag;
    }
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
      const std::string name = attribute->name;
      const std::string value = lower(attribute->value);
      if (name == "ondblclick" && element.tag == GUMBO_TAG_IMG && IsClipIconCall(value)) {
        continue;  // the program's own clip icon
      }
      if (name.starts_with("on")) return "handler " + name;
      for (const char* bad : {"id", "href", "srcdoc", "action", "formaction", "xlink:href"}) {
        if (name == bad) return "attribute " + name;
      }
      std::string compact;
      for (const char c : value) {
        if (static_cast<unsigned char>(c) > ' ') compact += c;
      }
      if (name == "src") {
        for (const char* bad : {"javascript:", "vbscript:", "data:text", "data:image/svg"}) {
          if (compact.starts_with(bad)) return name + "=" + value;
        }
      }
      if (name == "style") {
        for (const char* bad : {"url(", "expression(", "\\", "/*"}) {
          if (compact.find(bad) != std::string::npos) return name + "=" + value;
        }
        // No property that places the text over the page or fetches something.
        for (std::size_t at = 0; at < compact.size();) {
          const std::size_t end = std::min(compact.find(';', at), compact.size());
          const std::string property = compact.substr(at, compact.find(':', at) - at);
          for (const char* bad : {"position", "behavior", "-moz-binding", "background-image",
                                  "background", "content", "z-index"}) {
            if (property == bad) return name + "=" + value;
          }
          at = end + 1;
        }
      }
    }
    for (unsigned i = 0; i < element.children.length; ++i) {
      pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
  }
  return {};
}

}  // namespace vqtts::test
