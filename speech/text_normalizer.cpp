/*
 * Turns numbers, fractions, times and dates in a text into the words a synthesiser should say, in
 * English words or in Chinese characters. ReaderFor maps a context ID to one reader, a function
 * that tries to read a single token at a position and returns its end and its spoken text. Rewrite
 * walks the text, tries the reader at each allowed start and keeps every other character as it is.
 * The result is a list of pieces that together cover the input in order, each with its input
 * range. The English and Mandarin number builders below the readers are also exported as the
 * shared building blocks.
 */
#include "speech/text_normalizer.h"

#include <array>
#include <functional>
#include <optional>

#include "speech/number_text.h"

namespace vqtts {
namespace {

// ---- characters ----

bool IsColon(char32_t c) { return c == U':' || c == 0xFF1A; }
bool IsSlash(char32_t c) { return c == U'/' || c == 0xFF0F; }
// Besides space and tab, the ideographic space U+3000 and the no-break space U+00A0 count as
// blanks.
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0; }

// Folds only A-Z; every other character, including non-ASCII letters, comes back unchanged.
char32_t LowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

// Widens each byte to one code point, so it is meant only for the ASCII words built in this file.
std::u32string FromAscii(std::string_view text) { return std::u32string(text.begin(), text.end()); }

using Number = TextNumber_Struct;

// ---- English words ----

constexpr std::array<std::string_view, 20> kOnes = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two entries are empty because 0 to 19 are always taken from kOnes.
constexpr std::array<std::string_view, 10> kTens = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
// Indexed by month - 1; ReadDate has already checked that the month is 1 to 12.
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Needs value below 1000; there is no "and", so 305 gives "three hundred five" and 42 gives
// "forty-two". A value of 0 gives "zero", so callers reach that case only on purpose.
std::string EnglishUnder1000(unsigned value) {
  std::string words;
  if (value >= 100) {
    words = std::string(kOnes[value / 100]) + " hundred";
    value %= 100;
    if (value == 0) return words;
    words += ' ';
  }
  if (value < 20) return words + std::string(kOnes[value]);
  words += kTens[value / 10];
  if (value % 10 != 0) words += "-" + std::string(kOnes[value % 10]);
  return words;
}

// Splits value into three-digit chunks from the largest scale down, skipping zero chunks: 1002003
// gives "one million two thousand three". Each chunk stays below 1000, even for quintillions,
// because the uint64 maximum is about 18 quintillion.
std::string EnglishCardinalText(std::uint64_t value) {
  if (value == 0) return "zero";
  static constexpr struct {
    std::uint64_t scale;
    std::string_view name;
  } kScales[] = {{1000000000000000000ULL, "quintillion"},
                 {1000000000000000ULL, "quadrillion"},
                 {1000000000000ULL, "trillion"},
                 {1000000000ULL, "billion"},
                 {1000000ULL, "million"},
                 {1000ULL, "thousand"}};
  std::string words;
  for (const auto& scale : kScales) {
    if (value >= scale.scale) {
      if (!words.empty()) words += ' ';
      words += EnglishUnder1000(static_cast<unsigned>(value / scale.scale)) + " " +
               std::string(scale.name);
      value %= scale.scale;
    }
  }
  if (value > 0) {
    if (!words.empty()) words += ' ';
    words += EnglishUnder1000(static_cast<unsigned>(value));
  }
  return words;
}

// Irregular cardinals come from the table; a final y becomes "ieth" (twenty to twentieth), and
// everything else takes "th" (four to fourth, hundred to hundredth, zero to zeroth).
std::string OrdinalOfWord(std::string_view word) {
  static constexpr struct {
    std::string_view cardinal, ordinal;
  } kIrregular[] = {{"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
                    {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  for (const auto& irregular : kIrregular) {
    if (word == irregular.cardinal) return std::string(irregular.ordinal);
  }
  if (word.ends_with("y")) return std::string(word.substr(0, word.size() - 1)) + "ieth";
  return std::string(word) + "th";
}

// Only the last word, after the last space or hyphen, becomes ordinal: 21 gives "twenty-one",
// which is cut at the hyphen to give "twenty-first"; 100 gives "one hundredth".
std::string EnglishOrdinalText(std::uint64_t value) {
  const std::string cardinal = EnglishCardinalText(value);
  const std::size_t cut = cardinal.find_last_of(" -");
  const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
  return cardinal.substr(0, start) + OrdinalOfWord(std::string_view(cardinal).substr(start));
}

// Expects only the characters '0' to '9' and reads each one, separated by spaces: "007" gives
// "zero zero seven".
std::string EnglishDigitsText(std::string_view digits) {
  std::string words;
  for (const char d : digits) {
    if (!words.empty()) words += ' ';
    words += kOnes[static_cast<unsigned>(d - '0')];
  }
  return words;
}

// An integer as written: a cardinal, or digit by digit when it is too long for one.
std::string EnglishInteger(std::string_view digits) {
  const auto value = DigitsValue(digits);
  return value ? EnglishCardinalText(*value) : EnglishDigitsText(digits);
}

// An empty Integer (a number written like ".5") gives just "point five"; "-3.14" gives "minus
// three point one four". The fraction digits are always read one by one.
std::string EnglishNumber(const Number& number) {
  std::string words = number.Negative ? "minus " : "";
  if (!number.Integer.empty()) words += EnglishInteger(number.Integer);
  if (number.Point) {
    if (!number.Integer.empty()) words += ' ';
    words += "point " + EnglishDigitsText(number.Fraction);
  }
  return words;
}

// A two-digit year under 10 reads with "oh" ("05" gives "oh five"), and other two-digit years read
// as cardinals. Four-digit years are split into hundreds: 1999 gives "nineteen ninety-nine" and
// 2024 gives "twenty twenty-four". Round thousands such as 2000, and years outside 1000 to 9999,
// read as cardinals.
std::string EnglishYearText(std::uint64_t year, std::size_t digits) {
  if (digits == 2) return year < 10 ? "oh " + std::string(kOnes[year]) : EnglishCardinalText(year);
  if (year < 1000 || year > 9999 || year % 1000 == 0) return EnglishCardinalText(year);
  const unsigned high = static_cast<unsigned>(year / 100);
  const unsigned low = static_cast<unsigned>(year % 100);
  // 2001 to 2009: "two thousand five".
  if (high % 10 == 0 && low < 10) return EnglishCardinalText(year);
  // 1900 gives "nineteen hundred"; 1905 goes on to the next line and gives "nineteen oh five".
  if (low == 0) return EnglishUnder1000(high) + " hundred";
  if (low < 10) return EnglishUnder1000(high) + " oh " + std::string(kOnes[low]);
  return EnglishUnder1000(high) + " " + EnglishUnder1000(low);
}

// Only 2 and 4 have their own names; every other denominator is the ordinal, with "s" added for
// the plural: 3 gives "third" or "thirds".
std::string FractionDenominator(std::uint64_t denominator, bool plural) {
  if (denominator == 2) return plural ? "halves" : "half";
  if (denominator == 4) return plural ? "quarters" : "quarter";
  return EnglishOrdinalText(denominator) + (plural ? "s" : "");
}

// ---- Mandarin characters ----

constexpr std::u32string_view kChineseDigits = U"零一二三四五六七八九";

// Each digit picks its character from kChineseDigits by position, so "2024" gives 二零二四; the input
// must hold only '0' to '9'.
std::u32string MandarinDigits(std::string_view digits) {
  std::u32string text;
  for (const char d : digits) text += kChineseDigits[static_cast<std::size_t>(d - '0')];
  return text;
}

// 1 to 9999; first says whether nothing precedes it in the number (then 10-19 drop the 一).
std::u32string MandarinGroup(unsigned value, bool first) {
  static constexpr std::u32string_view kUnits[] = {U"", U"十", U"百", U"千"};
  // The digits run from thousands to units; unit is that digit's power of ten, and it indexes
  // kUnits.
  const unsigned digits[] = {value / 1000, value / 100 % 10, value / 10 % 10, value % 10};
  std::u32string text;
  bool started = false;
  bool zero = false;
  for (int i = 0; i < 4; ++i) {
    const unsigned d = digits[i];
    const int unit = 3 - i;
    if (d == 0) {
      // The pending-zero flag is set only once a non-zero digit has been written. Leading zeros
      // therefore add nothing, and trailing zeros add nothing because 零 is written only before the
      // next non-zero digit: 1005 gives 一千零五 and 1050 gives 一千零五十.
      zero = zero || started;
      continue;
    }
    if (zero) text += U'零';
    zero = false;
    // 一 is dropped before 十 only when the tens digit leads a first group: 15 gives 十五, while after
    // 万 it gives 一十五.
    if (!(unit == 1 && d == 1 && !started && first)) {
      // 两 replaces 二 only in the thousands place (2000 gives 两千); 2 in the hundreds, tens or units
      // place stays 二.
      text += (d == 2 && unit == 3) ? U'两' : kChineseDigits[d];
    }
    text += kUnits[unit];
    started = true;
  }
  return text;
}

std::u32string MandarinCardinalText(std::uint64_t value) {
  if (value == 0) return U"零";
  static constexpr std::u32string_view kGroupUnits[] = {U"万亿", U"亿", U"万", U""};
  // The four groups below reach only 万亿, so values of 10^16 and above are read digit by digit.
  if (value >= 10000000000000000ULL) return MandarinDigits(std::to_string(value));
  const unsigned groups[] = {static_cast<unsigned>(value / 1000000000000ULL % 10000),
                             static_cast<unsigned>(value / 100000000ULL % 10000),
                             static_cast<unsigned>(value / 10000ULL % 10000),
                             static_cast<unsigned>(value % 10000)};
  std::u32string text;
  bool started = false;
  bool zero = false;
  for (int i = 0; i < 4; ++i) {
    const unsigned group = groups[i];
    if (group == 0) {
      zero = zero || started;
      continue;
    }
    // After an earlier group, 零 marks a skipped group or a group without a thousands digit. For
    // 10086 the groups are 0, 0, 1 and 86, which gives 一万, then 零, then 八十六: 一万零八十六.
    if (started && (zero || group < 1000)) text += U'零';
    zero = false;
    // 两万, 两亿: a lone 2 before a group unit.
    text += (group == 2 && i < 3) ? std::u32string(U"两") : MandarinGroup(group, !started);
    text += kGroupUnits[i];
    started = true;
  }
  return text;
}

std::u32string MandarinInteger(std::string_view digits) {
  const auto value = DigitsValue(digits);
  // Numbers that cannot be parsed, or that are too large for grouping, are read digit by digit,
  // just as MandarinCardinalText would read them.
  if (!value || *value >= 10000000000000000ULL) return MandarinDigits(digits);
  return MandarinCardinalText(*value);
}

std::u32string MandarinNumber(const Number& number) {
  std::u32string text = number.Negative ? U"负" : U"";
  // A number with no integer part still reads 零 before 点, so ".5" gives 零点五.
  text += number.Integer.empty() ? U"零" : MandarinInteger(number.Integer);
  if (number.Point) text += U"点" + MandarinDigits(number.Fraction);
  return text;
}

// ---- token readers: each reads one token at pos or returns nothing ----

struct Reading {
  // The index one past the token's last character; Rewrite accepts a reading only if this lies
  // beyond the start.
  std::size_t end = 0;
  // The spoken form that replaces the token.
  std::u32string text;
};

using Reader =
    std::function<std::optional<Reading>(std::u32string_view, std::size_t, SpeechLanguage)>;

// The English builders return ASCII strings; this widens them to the reading's text type.
std::u32string Spoken(std::string_view english) { return FromAscii(english); }

std::optional<Reading> ReadCardinal(std::u32string_view text, std::size_t pos,
                                    SpeechLanguage language) {
  const auto number = MatchNumber(text, pos, true);
  if (!number) return std::nullopt;
  return Reading{number->End, language == SpeechLanguage::English ? Spoken(EnglishNumber(*number))
                                                                  : MandarinNumber(*number)};
}

// Digits one by one; groups joined by a hyphen or a blank ("138-0013 8000") are read as one
// token with a short pause between the groups.
std::optional<Reading> ReadDigitString(std::u32string_view text, std::size_t pos,
                                       SpeechLanguage language) {
  std::vector<std::string> groups(1);
  std::size_t end = ReadDigits(text, pos, groups.back());
  if (groups.back().empty()) return std::nullopt;
  // A hyphen or blank continues the token only when a digit follows it directly, so a trailing
  // hyphen or blank stays outside the token.
  while (end + 1 < text.size() && (IsMinusSign(text[end]) || IsBlank(text[end])) &&
         IsDigitCharacter(text[end + 1])) {
    groups.emplace_back();
    end = ReadDigits(text, end + 1, groups.back());
  }
  std::u32string read;
  for (const std::string& group : groups) {
    // Groups are joined by ", " in English and by a full-width comma in Mandarin, which gives the
    // pause between groups.
    if (!read.empty()) read += language == SpeechLanguage::English ? U", " : U"，";
    read += language == SpeechLanguage::English ? FromAscii(EnglishDigitsText(group))
                                                : MandarinDigits(group);
  }
  return Reading{end, read};
}

std::optional<Reading> ReadFraction(std::u32string_view text, std::size_t pos,
                                    SpeechLanguage language) {
  auto first = MatchNumber(text, pos, false);
  if (!first) return std::nullopt;
  std::optional<Number> whole;
  std::size_t i = first->End;
  // A mixed number: whole part, blanks, then the fraction.
  if (i < text.size() && IsBlank(text[i])) {
    std::size_t j = i;
    while (j < text.size() && IsBlank(text[j])) ++j;
    auto numerator = MatchNumber(text, j, false);
    // A negative second number does not start a mixed number; the first number is then taken as
    // the numerator, and the match fails unless a slash follows it.
    if (numerator && !numerator->Negative && numerator->End < text.size() &&
        IsSlash(text[numerator->End])) {
      whole = first;
      first = numerator;
      i = numerator->End;
    }
  }
  // A fraction needs a slash followed directly by a digit, so "3/" and "3/x" are not fractions.
  if (i + 1 >= text.size() || !IsSlash(text[i]) || !IsDigitCharacter(text[i + 1]))
    return std::nullopt;
  std::string denominatorDigits;
  const std::size_t end = ReadDigits(text, i + 1, denominatorDigits);
  const auto numerator = DigitsValue(first->Integer);
  const auto denominator = DigitsValue(denominatorDigits);
  if (!numerator || !denominator) return std::nullopt;
  const bool negative = whole ? whole->Negative : first->Negative;
  if (language == SpeechLanguage::English) {
    std::string words = negative ? "minus " : "";
    if (whole) words += EnglishInteger(whole->Integer) + " and ";
    words += EnglishCardinalText(*numerator) + " ";
    // A denominator of 0 or 1 is read with "over": "5/1" gives "five over one".
    if (*denominator <= 1) {
      words += "over " + EnglishCardinalText(*denominator);
    } else {
      // Any numerator other than one takes the plural: "3 1/4" gives "three and one quarter", and
      // "2/3" gives "two thirds".
      words += FractionDenominator(*denominator, *numerator != 1);
    }
    return Reading{end, Spoken(words)};
  }
  std::u32string chinese = negative ? U"负" : U"";
  if (whole) chinese += MandarinInteger(whole->Integer) + U"又";
  // Mandarin puts the denominator first: "3 1/4" gives 三又四分之一.
  chinese += MandarinCardinalText(*denominator) + U"分之" + MandarinCardinalText(*numerator);
  return Reading{end, chinese};
}

std::optional<Reading> ReadDecimal(std::u32string_view text, std::size_t pos,
                                   SpeechLanguage language) {
  return ReadCardinal(text, pos, language);
}

// "am"/"pm" (any case, with or without dots) after optional blanks; 1 for am, 2 for pm.
int ReadMeridiem(std::u32string_view text, std::size_t& pos) {
  std::size_t i = pos;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i >= text.size()) return 0;
  const char32_t first = LowerAscii(text[i]);
  if (first != U'a' && first != U'p') return 0;
  std::size_t j = i + 1;
  if (j < text.size() && text[j] == U'.') ++j;
  if (j >= text.size() || LowerAscii(text[j]) != U'm') return 0;
  ++j;
  if (j < text.size() && text[j] == U'.') ++j;
  // A letter right after the m means a word such as "amber" rather than a meridiem, so nothing is
  // read; pos moves only on success.
  if (j < text.size() && IsLatinLetter(text[j])) return 0;
  pos = j;
  return first == U'a' ? 1 : 2;
}

std::optional<Reading> ReadTime(std::u32string_view text, std::size_t pos,
                                SpeechLanguage language) {
  std::string hourDigits;
  std::size_t i = ReadDigits(text, pos, hourDigits);
  // The hour has one or two digits; three or more digits never start a time.
  if (hourDigits.empty() || hourDigits.size() > 2) return std::nullopt;
  const unsigned hour = static_cast<unsigned>(std::stoul(hourDigits));
  std::optional<unsigned> minute;
  std::optional<unsigned> second;
  auto readPart = [&](std::optional<unsigned>& part) {
    // A part is a colon followed by exactly two digits; a third digit rejects that part and leaves
    // i where it was.
    if (i + 2 < text.size() + 0 && IsColon(text[i]) && IsDigitCharacter(text[i + 1]) &&
        IsDigitCharacter(text[i + 2]) && (i + 3 >= text.size() || !IsDigitCharacter(text[i + 3]))) {
      part = static_cast<unsigned>(DigitValue(text[i + 1]) * 10 + DigitValue(text[i + 2]));
      i += 3;
    }
  };
  readPart(minute);
  // Seconds are read only after minutes, so "7:30:15" has both, while "7::15" has neither.
  if (minute) readPart(second);
  // "7.30 pm": a full stop between hour and minutes only with the meridiem after it.
  if (!minute && i + 2 < text.size() && IsDecimalPoint(text[i]) && IsDigitCharacter(text[i + 1]) &&
      IsDigitCharacter(text[i + 2]) && (i + 3 >= text.size() || !IsDigitCharacter(text[i + 3]))) {
    std::size_t afterMinutes = i + 3;
    if (ReadMeridiem(text, afterMinutes) != 0) {
      minute = static_cast<unsigned>(DigitValue(text[i + 1]) * 10 + DigitValue(text[i + 2]));
      i += 3;
    }
  }
  std::size_t afterMeridiem = i;
  const int meridiem = ReadMeridiem(text, afterMeridiem);
  // A bare hour is a time only with a meridiem: "7 pm" is a time, "7" is not.
  if (!minute && meridiem == 0) return std::nullopt;
  if (hour > 24 || (minute && *minute > 59) || (second && *second > 59)) return std::nullopt;
  // With a meridiem the hour must be 1 to 12, so "0 am" and "13 pm" are rejected.
  if (meridiem != 0 && (hour == 0 || hour > 12)) return std::nullopt;
  const std::size_t end = meridiem != 0 ? afterMeridiem : i;
  const unsigned minutes = minute.value_or(0);
  if (language == SpeechLanguage::English) {
    // The synthesisers read "AM" as the word am; "a.m." they say letter by letter.
    std::string words;
    // Only "0:00" and "24:00" without seconds or a meridiem read as "midnight".
    if (meridiem == 0 && minutes == 0 && !second && (hour == 0 || hour == 24)) {
      words = "midnight";
    } else {
      // Past midnight on a 24-hour clock it is twelve, as on a 12-hour one.
      const bool pastMidnight = meridiem == 0 && hour == 0;
      words = pastMidnight ? "twelve" : EnglishCardinalText(hour);
      // "14:00" gives "fourteen hundred", "9:00" gives "nine o'clock", and "00:30" gives "twelve
      // thirty a.m."; with a meridiem and no minutes, "7 pm" gives just "seven p.m.".
      if (minutes == 0 && meridiem == 0 && !pastMidnight) {
        words += hour > 12 ? " hundred" : " o'clock";
      } else if (minutes > 0 && minutes < 10) {
        words += " oh " + std::string(kOnes[minutes]);
      } else if (minutes >= 10) {
        words += " " + EnglishCardinalText(minutes);
      }
      if (meridiem == 1 || pastMidnight) words += " a.m.";
      if (meridiem == 2) words += " p.m.";
    }
    if (second)
      words += " and " + EnglishCardinalText(*second) + (*second == 1 ? " second" : " seconds");
    return Reading{end, Spoken(words)};
  }
  std::u32string chinese;
  if (meridiem != 0) chinese += meridiem == 1 ? U"上午" : U"下午";
  // 2 o'clock reads 两点. A whole hour with no seconds ends in 整, while with seconds a zero minute
  // reads 零分. "14:05" gives 十四点零五分.
  chinese += (hour == 2 ? std::u32string(U"两") : MandarinCardinalText(hour)) + U"点";
  if (minutes == 0 && !second) {
    chinese += U"整";
  } else {
    chinese += (minutes < 10 && minutes > 0 ? U"零" : U"") + MandarinCardinalText(minutes) + U"分";
  }
  if (second) chinese += MandarinCardinalText(*second) + U"秒";
  return Reading{end, chinese};
}

// ---- dates ----

enum class DateField { Year, Month, Day };

// Slash, minus sign and decimal point are the separators; ReadDate requires the same one between
// all fields.
bool IsDateSeparator(char32_t c) { return IsSlash(c) || IsMinusSign(c) || IsDecimalPoint(c); }
bool IsChineseDateUnit(char32_t c) { return c == U'年' || c == U'月' || c == U'日' || c == U'号'; }

std::optional<Reading> ReadDate(std::u32string_view text, std::size_t pos, SpeechLanguage language,
                                std::initializer_list<DateField> order) {
  struct Field {
    std::string digits;
  };
  std::vector<Field> fields;
  std::size_t i = pos;
  bool chineseUnits = false;
  char32_t separator = 0;
  for (std::size_t n = 0; n < order.size(); ++n) {
    Field field;
    const std::size_t next = ReadDigits(text, i, field.digits);
    // Every field has one to four digits; the year's size is checked only by the lone-year rule
    // below.
    if (field.digits.empty() || field.digits.size() > 4) return std::nullopt;
    i = next;
    fields.push_back(field);
    // A Chinese unit after a field takes the place of a separator, so "2024年12月5日" reads with
    // date_ymd. The unit character is not checked against the kind of the field.
    if (i < text.size() && IsChineseDateUnit(text[i])) {
      chineseUnits = true;
      ++i;
      continue;
    }
    if (n + 1 < order.size()) {
      // The same separator between all fields.
      if (i + 1 >= text.size() || !IsDateSeparator(text[i]) || !IsDigitCharacter(text[i + 1]))
        return std::nullopt;
      if (separator != 0 && text[i] != separator) return std::nullopt;
      separator = text[i];
      ++i;
    }
  }
  std::optional<std::uint64_t> year;
  std::size_t yearDigits = 0;
  std::optional<unsigned> month;
  std::optional<unsigned> day;
  std::string yearText;
  std::size_t n = 0;
  for (const DateField kind : order) {
    const std::string& digits = fields[n++].digits;
    const std::uint64_t value = *DigitsValue(digits);
    switch (kind) {
      case DateField::Year:
        year = value;
        yearDigits = digits.size();
        yearText = digits;
        break;
      case DateField::Month:
        // Months and days must have one or two digits, giving 1 to 12 and 1 to 31; the day is not
        // checked against the month.
        if (value < 1 || value > 12 || digits.size() > 2) return std::nullopt;
        month = static_cast<unsigned>(value);
        break;
      case DateField::Day:
        if (value < 1 || value > 31 || digits.size() > 2) return std::nullopt;
        day = static_cast<unsigned>(value);
        break;
    }
  }
  // A lone year needs a year-like number: a 年 after it, or two to four digits.
  if (order.size() == 1 && !chineseUnits && (yearDigits < 2)) return std::nullopt;
  if (language == SpeechLanguage::Mandarin) {
    std::u32string chinese;
    // Mandarin reads the year digit by digit and always says year, month and day in that order,
    // whatever the written order: "12/5/2024" with date_mdy gives 二零二四年十二月五日. A lone year gets 年
    // only when 年 was written.
    if (year)
      chinese += MandarinDigits(yearText) + (order.size() > 1 || chineseUnits ? U"年" : U"");
    if (month) chinese += MandarinCardinalText(*month) + U"月";
    if (day) chinese += MandarinCardinalText(*day) + U"日";
    return Reading{i, chinese};
  }
  std::string words;
  // Day-first orders read "the fifth of December, twenty twenty-four"; the others read "December
  // fifth, twenty twenty-four".
  const bool dayFirst = order.begin()[0] == DateField::Day;
  const std::string monthName = month ? std::string(kMonths[*month - 1]) : "";
  if (month && day) {
    words = dayFirst ? "the " + EnglishOrdinalText(*day) + " of " + monthName
                     : monthName + " " + EnglishOrdinalText(*day);
  } else if (month) {
    words = monthName;
  }
  if (year) {
    // The comma appears only after a day, so a month and year read "December twenty twenty-four".
    if (!words.empty()) words += (day ? ", " : " ");
    words += EnglishYearText(*year, yearDigits);
  }
  return Reading{i, Spoken(words)};
}

Reader DateReader(std::initializer_list<DateField> order) {
  // The lambda keeps its own vector, because the array behind an initializer_list lives only until
  // the end of the call that created it. The list is then rebuilt from the vector for each call.
  std::vector<DateField> fields(order);
  return [fields](std::u32string_view text, std::size_t pos,
                  SpeechLanguage language) -> std::optional<Reading> {
    switch (fields.size()) {
      case 1:
        return ReadDate(text, pos, language, {fields[0]});
      case 2:
        return ReadDate(text, pos, language, {fields[0], fields[1]});
      default:
        return ReadDate(text, pos, language, {fields[0], fields[1], fields[2]});
    }
  };
}

std::optional<Reader> ReaderFor(std::string_view contextId) {
  std::string id(contextId);
  // IDs are lowercased in ASCII first, so "Date_MDY" and "date_mdy" pick the same reader.
  for (char& c : id) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  using F = DateField;
  if (id == "number_cardinal") return Reader(ReadCardinal);
  if (id == "number_digit") return Reader(ReadDigitString);
  if (id == "number_fraction") return Reader(ReadFraction);
  if (id == "number_decimal") return Reader(ReadDecimal);
  if (id == "date_mdy") return DateReader({F::Month, F::Day, F::Year});
  if (id == "date_dmy") return DateReader({F::Day, F::Month, F::Year});
  if (id == "date_ymd") return DateReader({F::Year, F::Month, F::Day});
  if (id == "date_ym") return DateReader({F::Year, F::Month});
  if (id == "date_my") return DateReader({F::Month, F::Year});
  if (id == "date_dm") return DateReader({F::Day, F::Month});
  if (id == "date_md") return DateReader({F::Month, F::Day});
  if (id == "date_year") return DateReader({F::Year});
  if (id == "time") return Reader(ReadTime);
  return std::nullopt;
}

void AddVerbatim(std::vector<NormalizedPiece_Struct>& pieces, std::u32string_view text,
                 std::size_t pos) {
  // A new piece starts unless the last piece is verbatim and ends exactly at pos. Runs of kept
  // characters therefore merge into a single piece.
  if (pieces.empty() || !pieces.back().Verbatim || pieces.back().End != pos) {
    pieces.push_back({std::u32string(), pos, pos, true});
  }
  pieces.back().Text += text[pos];
  pieces.back().End = pos + 1;
}

// Applies reader at every place a token may start (not inside a run of digits or letters).
std::vector<NormalizedPiece_Struct> Rewrite(std::u32string_view text, SpeechLanguage language,
                                            const Reader& reader) {
  std::vector<NormalizedPiece_Struct> pieces;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Only a digit just before pos blocks a start; a letter before pos does not, and the English
    // branch then adds a separating space.
    const bool canStart = pos == 0 || !IsDigitCharacter(text[pos - 1]);
    if (canStart) {
      // A reading that fails or does not move past pos leaves the character to be kept verbatim,
      // so the loop always advances.
      if (auto reading = reader(text, pos, language); reading && reading->end > pos) {
        // English words must not run into letters or digits written next to the token.
        if (language == SpeechLanguage::English) {
          // "at7 pm" becomes "at seven p.m."; the piece's range still covers only the token's own
          // characters.
          if (pos > 0 && IsWordCharacter(text[pos - 1])) reading->text.insert(0, 1, U' ');
          if (reading->end < text.size() && IsWordCharacter(text[reading->end]))
            reading->text += U' ';
        }
        pieces.push_back({std::move(reading->text), pos, reading->end, false});
        pos = reading->end;
        continue;
      }
    }
    AddVerbatim(pieces, text, pos);
    ++pos;
  }
  return pieces;
}

}  // namespace

// Each of these public wrappers calls the matching builder above; the English ones widen its ASCII
// result.
std::u32string EnglishCardinal(std::uint64_t value) {
  return FromAscii(EnglishCardinalText(value));
}
std::u32string EnglishOrdinal(std::uint64_t value) { return FromAscii(EnglishOrdinalText(value)); }
std::u32string EnglishYear(std::uint64_t year, std::size_t digits) {
  return FromAscii(EnglishYearText(year, digits));
}
std::u32string MandarinCardinal(std::uint64_t value) { return MandarinCardinalText(value); }
std::u32string MandarinDigitByDigit(std::string_view digits) { return MandarinDigits(digits); }
std::u32string MandarinNumberWords(const TextNumber_Struct& number) {
  return MandarinNumber(number);
}

std::vector<NormalizedPiece_Struct> NormalizeContext(std::string_view contextId,
                                                     SpeechLanguage language,
                                                     std::u32string_view text) {
  const auto reader = ReaderFor(contextId);
  // An unknown ID uses a reader that never matches. Non-empty text then comes back as one verbatim
  // piece, and empty text as no pieces.
  if (!reader)
    return Rewrite(text, language, [](auto, auto, auto) { return std::optional<Reading>(); });
  return Rewrite(text, language, *reader);
}

std::optional<ContextToken_Struct> ReadContextToken(std::string_view contextId,
                                                    SpeechLanguage language,
                                                    std::u32string_view text, std::size_t pos) {
  const auto reader = ReaderFor(contextId);
  // Unlike Rewrite, no digit check is made on the character before pos and no spaces are added
  // around English words. Any pos at or past the end gives nothing.
  if (!reader || pos >= text.size()) return std::nullopt;
  auto reading = (*reader)(text, pos, language);
  if (!reading || reading->end <= pos) return std::nullopt;
  return ContextToken_Struct{reading->end, std::move(reading->text)};
}

}  // namespace vqtts
