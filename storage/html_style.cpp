/*
 * Cuts a CSS style attribute down to a list of presentation properties whose values pass a
 * character-by-character check. CleanStyle splits the text into declarations at each ';',
 * lowercases the property name, and keeps a declaration only when that name is in the given list
 * and PlainValue accepts the trimmed value. The kept declarations are written as "name: value;"
 * joined by single spaces. The two public functions differ only in the list they pass: kProperties
 * for editor HTML, the shorter kPastedProperties for pasted text.
 */
#include "storage/html_style.h"

#include <initializer_list>
#include <span>

namespace vqtts {
namespace {

// Property names are compared after CleanStyle lowercases the declared name, so every entry here
// must be lower case.
constexpr std::string_view kProperties[] = {"color",
                                            "background-color",
                                            "font",
                                            "font-family",
                                            "font-size",
                                            "font-style",
                                            "font-weight",
                                            "font-variant",
                                            "text-decoration",
                                            "text-decoration-line",
                                            "text-decoration-color",
                                            "text-decoration-style",
                                            "text-align",
                                            "text-indent",
                                            "text-transform",
                                            "line-height",
                                            "letter-spacing",
                                            "word-spacing",
                                            "white-space",
                                            "vertical-align",
                                            "direction",
                                            "margin",
                                            "margin-top",
                                            "margin-right",
                                            "margin-bottom",
                                            "margin-left",
                                            "padding",
                                            "padding-top",
                                            "padding-right",
                                            "padding-bottom",
                                            "padding-left",
                                            "width",
                                            "height",
                                            "border",
                                            "border-width",
                                            "border-style",
                                            "border-color",
                                            "border-collapse",
                                            "list-style-type"};

// What the editor's own style commands make (bold, italic, underline, size, colours): all that
// text pasted from other programs keeps.
constexpr std::string_view kPastedProperties[] = {
    "color",      "background-color", "font-size",           "font-weight",
    "font-style", "text-decoration",  "text-decoration-line"};

// These are the only words that may stand before '('; any other function name, such as url or
// calc, fails the whole value.
constexpr std::string_view kColourFunctions[] = {"rgb", "rgba", "hsl", "hsla"};

// This is CSS white space, and it is also the only blank allowed inside a colour function's
// parentheses.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A value of words, numbers, colours and quoted names. Bytes of non-ASCII characters (font
// names in Chinese) are words too.
bool PlainValue(std::string_view value) {
  // Holds the current run of word characters, lowercased, so "RGB(" still matches
  // kColourFunctions.
  std::string word;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const auto byte = static_cast<unsigned char>(c);
    if (IsWordChar(c) || byte >= 0x80) {
      word += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      continue;
    }
    // For "rgb(255, 0, 0)" the word is "rgb", the content up to the first ')' is digits, commas
    // and blanks, and i jumps to the ')'.
    if (c == '(') {
      bool colour = false;
      for (const std::string_view f : kColourFunctions) colour = colour || word == f;
      if (!colour) return false;
      // Only the first ')' is searched for, so a nested call such as "rgb(calc(1))" meets letters
      // inside and fails.
      const std::size_t close = value.find(')', i);
      if (close == std::string_view::npos) return false;
      for (const char a : value.substr(i + 1, close - i - 1)) {
        if (!((a >= '0' && a <= '9') || a == '.' || a == ',' || a == '%' || a == '/' || IsBlank(a)))
          return false;
      }
      i = close;
    } else if (c == '"' || c == '\'') {
      const std::size_t close = value.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      for (const char a : value.substr(i + 1, close - i - 1)) {
        const auto b = static_cast<unsigned char>(a);
        if (!(IsWordChar(a) || b >= 0x80 || a == ' ' || a == '.' || a == ',')) return false;
      }
      i = close;
    } else if (!(IsBlank(c) || c == '#' || c == '%' || c == '.' || c == ',' || c == '+' ||
                 c == '!' || c == '/')) {
      return false;
    }
    // The word is cleared after every non-word character, so a function name counts only when it
    // sits right before '('. "rgb (1,2,3)" fails because the blank empties the word.
    word.clear();
  }
  return true;
}

// A ';' inside a quoted name splits that declaration. In `font-family: "a;b"` the first half has
// no closing quote and the second has no colon, so both are dropped. Repeated properties are all
// kept, in order.
std::string CleanStyle(std::string_view css, std::span<const std::string_view> properties) {
  std::string clean;
  while (!css.empty()) {
    const std::size_t semicolon = css.find(';');
    const std::string_view declaration = css.substr(0, semicolon);
    // The last declaration needs no ';' of its own; css empties once no ';' is left.
    css = semicolon == std::string_view::npos ? std::string_view() : css.substr(semicolon + 1);
    const std::size_t colon = declaration.find(':');
    // Empty pieces between ";;" and text with no colon are skipped.
    if (colon == std::string_view::npos) continue;
    std::string name(Trim(declaration.substr(0, colon)));
    for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    const std::string_view value = Trim(declaration.substr(colon + 1));
    bool known = false;
    for (const std::string_view p : properties) known = known || name == p;
    // Only the name is lowercased; the value keeps its case and inner spacing. For example,
    // "COLOR: Red ; width: url(x)" gives "color: Red;".
    if (!known || value.empty() || !PlainValue(value)) continue;
    if (!clean.empty()) clean += ' ';
    clean += name;
    clean += ": ";
    clean += value;
    clean += ';';
  }
  return clean;
}

}  // namespace

std::string CleanInlineStyle(std::string_view css) { return CleanStyle(css, kProperties); }

std::string CleanPastedStyle(std::string_view css) { return CleanStyle(css, kPastedProperties); }

}  // namespace vqtts
