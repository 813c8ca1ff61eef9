#pragma once
// The two languages the voices speak and the character classes that decide which voice reads
// a run of text.

namespace vqtts {

enum class SpeechLanguage { English, Mandarin };

// Chinese characters (the CJK ideograph blocks) and the fullwidth punctuation that goes with
// them.
constexpr bool IsHanCharacter(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x20000 && c <= 0x2FA1F) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3007;
}

// Latin letters, plain and accented (Latin-1 and Latin Extended-A/B), and the fullwidth forms.
constexpr bool IsLatinLetter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0xFF21 && c <= 0xFF3A) ||
         (c >= 0xFF41 && c <= 0xFF5A);
}

constexpr bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace vqtts
