#pragma once
// Numbers as they are written in running text, for the normalisers: ASCII or fullwidth digits,
// a minus, thousands groups and a decimal part; and Roman numerals.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vqtts {

// 0 to 9 for an ASCII or fullwidth digit, else -1.
int DigitValue(char32_t c);
inline bool IsDigitCharacter(char32_t c) { return DigitValue(c) >= 0; }
bool IsMinusSign(char32_t c);      // "-", "−", "－"
bool IsDecimalPoint(char32_t c);   // ".", "．"
bool IsWordCharacter(char32_t c);  // a digit or a Latin letter

// Appends the digits at pos ("0" to "9") to digits; returns the position after them.
std::size_t ReadDigits(std::u32string_view text, std::size_t pos, std::string& digits);

// The value of decimal digits; nothing when empty or longer than 19 digits.
std::optional<std::uint64_t> DigitsValue(std::string_view digits);

struct TextNumber_Struct {
  std::size_t Begin = 0;
  std::size_t End = 0;
  bool Negative = false;
  std::string Integer;   // decimal digits, separators removed (may be empty: ".5")
  std::string Fraction;  // digits after the point
  bool Point = false;
  bool Grouped = false;  // written with thousands separators

  bool PlainInteger() const { return !Negative && !Point && !Grouped && !Integer.empty(); }
  bool IsOne() const { return Integer == "1" && !Point; }
};

// A number at pos: a minus (when allowSign, and only where it cannot be a hyphen between words),
// digits with optional thousands groups (",ddd"), and a decimal part when allowDecimal.
std::optional<TextNumber_Struct> MatchNumber(std::u32string_view text, std::size_t pos,
                                             bool allowDecimal, bool allowSign = true);

// The value of a Roman numeral in its usual form ("XIV" 14), or 0 ("IIII", "VX", "MAX").
int RomanNumeralValue(std::string_view letters);
// The letters of the Roman numeral characters Ⅰ to Ⅿ (U+2160 to U+217F, "Ⅷ" VIII), or empty.
std::string_view RomanCharacterLetters(char32_t c);

}  // namespace vqtts
