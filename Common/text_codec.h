#pragma once
// Conversions between GBK (code page 936, the 8-bit texts of our files and the wire),
// UTF-16 (the editor HTML) and UTF-8 (file names and everything else on Linux).
// A conversion either succeeds completely or says where it stopped; nothing is dropped.

#include <cstddef>
#include <string>
#include <string_view>

namespace vqtts {

struct TextConversion {
  bool ok = true;
  // Where the first unconvertible unit starts in the input: a byte offset for GBK and
  // UTF-8 input, a code-unit offset for UTF-16 input. Meaningful only when !ok.
  std::size_t failedAt = 0;
  std::string message;

  explicit operator bool() const { return ok; }
};

TextConversion GbkToUtf8(std::string_view gbk, std::string& utf8);
TextConversion Utf8ToGbk(std::string_view utf8, std::string& gbk);
TextConversion GbkToUtf16(std::string_view gbk, std::u16string& utf16);
TextConversion Utf16ToGbk(std::u16string_view utf16, std::string& gbk);
TextConversion Utf8ToUtf16(std::string_view utf8, std::u16string& utf16);
TextConversion Utf16ToUtf8(std::u16string_view utf16, std::string& utf8);

// Appends the UTF-8 bytes of one code point (no checks: the caller passes a valid code point).
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 as UTF-8 that never fails: a lone surrogate becomes U+FFFD and the rest is kept.
std::string Utf16ToUtf8Lossy(std::u16string_view utf16);

// Plain ASCII passes unchanged through every conversion above.
bool IsAscii(std::string_view text);

}  // namespace vqtts
