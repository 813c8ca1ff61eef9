/*
 * Finds numbers and Roman numerals in UTF-32 text for the normalisers. ReadDigits turns ASCII or
 * fullwidth digits into an ASCII digit string. MatchNumber builds a TextNumber_Struct from that
 * string, adding a sign, thousands groups and a decimal part. RomanNumeralValue accepts a letter
 * string only if it is in its usual form, checked by writing the value back with RomanOf.
 */
#include "speech/number_text.h"

#include <string>

#include "speech/speech_language.h"

namespace vqtts {
namespace {

// Any other letter gives 0, which makes RomanNumeralValue reject the whole string.
int RomanDigit(char c) {
  switch (c) {
    case 'I':
      return 1;
    case 'V':
      return 5;
    case 'X':
      return 10;
    case 'L':
      return 50;
    case 'C':
      return 100;
    case 'D':
      return 500;
    case 'M':
      return 1000;
    default:
      return 0;
  }
}

// Greedy from the largest step: 14 takes X, leaving 4, which takes IV, giving "XIV".
std::string RomanOf(int value) {
  static constexpr struct {
    int value;
    const char* letters;
  } kSteps[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                {5, "V"},    {4, "IV"},   {1, "I"}};
  std::string letters;
  for (const auto& step : kSteps) {
    for (; value >= step.value; value -= step.value) letters += step.letters;
  }
  return letters;
}

}  // namespace

int DigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);  // fullwidth
  return -1;
}

bool IsMinusSign(char32_t c) { return c == U'-' || c == 0x2212 || c == 0xFF0D; }
bool IsDecimalPoint(char32_t c) { return c == U'.' || c == 0xFF0E; }
bool IsWordCharacter(char32_t c) { return IsDigitCharacter(c) || IsLatinLetter(c); }

std::size_t ReadDigits(std::u32string_view text, std::size_t pos, std::string& digits) {
  while (pos < text.size() && IsDigitCharacter(text[pos]))
    digits += static_cast<char>('0' + DigitValue(text[pos++]));
  return pos;
}

std::optional<std::uint64_t> DigitsValue(std::string_view digits) {
  // Nineteen digits stay below 10^19, which fits in std::uint64_t; twenty could overflow.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char d : digits) value = value * 10 + static_cast<std::uint64_t>(d - '0');
  return value;
}

std::optional<TextNumber_Struct> MatchNumber(std::u32string_view text, std::size_t pos,
                                             bool allowDecimal, bool allowSign) {
  TextNumber_Struct number;
  number.Begin = pos;
  std::size_t i = pos;
  // A minus counts only before a digit or point and not after a digit or letter, so in "3-5" or
  // "A-5" the dash stays a hyphen.
  if (allowSign && i + 1 < text.size() && IsMinusSign(text[i]) &&
      (IsDigitCharacter(text[i + 1]) || (allowDecimal && IsDecimalPoint(text[i + 1]))) &&
      (pos == 0 || !IsWordCharacter(text[pos - 1]))) {
    number.Negative = true;
    ++i;
  }
  const std::size_t digitsStart = i;
  i = ReadDigits(text, i, number.Integer);
  const std::size_t leading = i - digitsStart;
  // Groups follow one to three leading digits only. "1,234,567" gives Integer "1234567", but in
  // "1,2345" no group is taken, because a fourth digit follows.
  if (leading > 0 && leading <= 3) {
    // Thousands groups: ",ddd" not followed by a further digit.
    while (i + 3 < text.size() && (text[i] == U',' || text[i] == 0xFF0C) &&
           IsDigitCharacter(text[i + 1]) && IsDigitCharacter(text[i + 2]) &&
           IsDigitCharacter(text[i + 3]) &&
           !(i + 4 < text.size() && IsDigitCharacter(text[i + 4]))) {
      ReadDigits(text, i + 1, number.Integer);
      number.Grouped = true;
      i += 4;
    }
  }
  // A point needs a digit after it, so the full stop in "3." is left in the text.
  if (allowDecimal && i + 1 < text.size() && IsDecimalPoint(text[i]) &&
      IsDigitCharacter(text[i + 1])) {
    number.Point = true;
    i = ReadDigits(text, i + 1, number.Fraction);
  }
  // ".5" gives an empty Integer and Fraction "5"; a lone sign or point gives nothing.
  if (number.Integer.empty() && number.Fraction.empty()) return std::nullopt;
  number.End = i;
  return number;
}

int RomanNumeralValue(std::string_view letters) {
  if (letters.empty() || letters.size() > 12) return 0;
  int value = 0;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const int digit = RomanDigit(letters[i]);
    if (digit == 0) return 0;
    const int next = i + 1 < letters.size() ? RomanDigit(letters[i + 1]) : 0;
    // A digit smaller than the next one is subtracted: "XIV" is 10 - 1 + 5 = 14.
    value += next > digit ? -digit : digit;
  }
  // "IIII" sums to 4, but RomanOf(4) is "IV", so it is rejected; "VX" sums to 5 and fails the same
  // way.
  return value > 0 && value < 4000 && RomanOf(value) == letters ? value : 0;
}

std::string_view RomanCharacterLetters(char32_t c) {
  static constexpr std::string_view kLetters[] = {
      "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII", "L", "C", "D", "M"};
  // Uppercase and lowercase numeral characters share one table, so "ⅷ" gives "VIII".
  if (c >= 0x2160 && c <= 0x216F) return kLetters[c - 0x2160];
  if (c >= 0x2170 && c <= 0x217F) return kLetters[c - 0x2170];
  return {};
}

}  // namespace vqtts
