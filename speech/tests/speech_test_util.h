/*
 * Test helpers that convert between UTF-8, UTF-16 and UTF-32 through the project's text codec, and
 * collapse blanks for comparing spoken output.
 */
#pragma once
// Small text helpers shared by the speech tests.

#include <string>
#include <string_view>

#include "Common/text_codec.h"

namespace vqtts::test {

inline std::u16string U16(std::string_view utf8) {
  std::u16string text;
  Utf8ToUtf16(utf8, text);
  return text;
}

inline std::string Utf8(std::u16string_view text) {
  std::string utf8;
  Utf16ToUtf8(text, utf8);
  return utf8;
}

// Builds the UTF-16 surrogate pair by hand. Example: U+1F600 minus 0x10000 is 0xF600, which gives
// high D83D and low DE00.
inline std::string Utf8(std::u32string_view text) {
  std::u16string utf16;
  for (const char32_t c : text) {
    if (c < 0x10000) {
      utf16 += static_cast<char16_t>(c);
    } else {
      utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return Utf8(utf16);
}

inline std::u32string U32(std::string_view utf8) {
  const std::u16string utf16 = U16(utf8);
  std::u32string text;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    text += c;
  }
  return text;
}

// Runs of blanks made one, ends trimmed.
inline std::string Collapse(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Skipping a blank when out is empty or already ends in one drops leading blanks and merges
    // runs; the loop after this trims at most one trailing blank.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace vqtts::test
