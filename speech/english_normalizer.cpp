#include "speech/english_normalizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "speech/english_vocabulary.h"
#include "speech/number_text.h"
#include "speech/speech_language.h"

namespace vqtts {
namespace {

using Text = std::u32string_view;
using Number = TextNumber_Struct;
constexpr std::size_t kNone = std::u32string_view::npos;

// ---- characters ----

bool IsLetter(char32_t c) { return IsLatinLetter(c); }
bool IsUpper(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool IsLower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x3000; }
// Hyphens, the en dash, the minus sign and the tildes people write between two numbers.
bool IsRangeMark(char32_t c) {
  return c == U'-' || (c >= 0x2010 && c <= 0x2013) || c == 0x2212 || c == U'~' || c == 0xFF5E ||
         c == 0x301C;
}
bool IsApostrophe(char32_t c) { return c == U'\'' || c == 0x2019; }
bool IsClosing(char32_t c) {
  return c == U')' || c == U']' || c == U'"' || c == U'\'' || c == 0x201D || c == 0x2019;
}

std::string Ascii(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
std::u32string Wide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::string Lower(std::string word) {
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return word;
}

// ---- number words ----

std::string Cardinal(std::uint64_t value) { return Ascii(EnglishCardinal(value)); }
std::string Ordinal(std::uint64_t value) { return Ascii(EnglishOrdinal(value)); }

// Digits one by one; zero as "oh" where people say it so (telephone and flight numbers).
std::string DigitWords(std::string_view digits, bool oh) {
  std::string words;
  for (const char d : digits) {
    if (!words.empty()) words += ' ';
    words += d == '0' && oh ? "oh" : Cardinal(static_cast<std::uint64_t>(d - '0'));
  }
  return words;
}

std::string IntegerWords(std::string_view digits) {
  const auto value = DigitsValue(digits);
  return value ? Cardinal(*value) : DigitWords(digits, false);
}

// Two digits of an identifier: "oh two", "fifteen", and "hundred" for "00".
std::string PairWords(std::string_view pair) {
  if (pair == "00") return "hundred";
  if (pair[0] == '0') return "oh " + Cardinal(static_cast<std::uint64_t>(pair[1] - '0'));
  return Cardinal(*DigitsValue(pair));
}

// Room, flight and bus numbers: "302" three oh two, "1208" twelve oh eight, "15" fifteen.
std::string IdentifierWords(std::string_view digits) {
  if (digits.size() > 1 && digits[0] == '0') return DigitWords(digits, true);
  if (digits.size() <= 2) return IntegerWords(digits);
  if (digits.size() == 3)
    return Cardinal(static_cast<std::uint64_t>(digits[0] - '0')) + " " +
           PairWords(digits.substr(1));
  if (digits.size() == 4 && !digits.ends_with("000"))
    return PairWords(digits.substr(0, 2)) + " " + PairWords(digits.substr(2));
  return digits.size() == 4 ? IntegerWords(digits) : DigitWords(digits, true);
}

// "ninety" → "nineties", "hundred" → "hundreds": the decade of a year's words.
std::string Plural(std::string words) {
  if (words.ends_with("y")) return words.substr(0, words.size() - 1) + "ies";
  return words + "s";
}

struct Fraction {
  std::uint64_t numerator;
  std::uint64_t denominator;
};

// "one half", "three quarters", "five eighths"; article: "a half" inside a mixed number.
std::string FractionWords(Fraction fraction, bool article) {
  std::string denominator;
  const bool plural = fraction.numerator != 1;
  if (fraction.denominator == 2) {
    denominator = plural ? "halves" : "half";
  } else if (fraction.denominator == 4) {
    denominator = plural ? "quarters" : "quarter";
  } else {
    denominator = Ordinal(fraction.denominator) + (plural ? "s" : "");
  }
  if (article && !plural) return "a " + denominator;
  return Cardinal(fraction.numerator) + " " + denominator;
}

// The vulgar fraction characters: ½ ⅓ ⅔ ¼ ¾ ⅕ … ⅞.
std::optional<Fraction> VulgarFraction(char32_t c) {
  static constexpr struct {
    char32_t c;
    Fraction value;
  } kTable[] = {{0xBD, {1, 2}},   {0xBC, {1, 4}},    {0xBE, {3, 4}},   {0x2150, {1, 7}},
                {0x2151, {1, 9}}, {0x2152, {1, 10}}, {0x2153, {1, 3}}, {0x2154, {2, 3}},
                {0x2155, {1, 5}}, {0x2156, {2, 5}},  {0x2157, {3, 5}}, {0x2158, {4, 5}},
                {0x2159, {1, 6}}, {0x215A, {5, 6}},  {0x215B, {1, 8}}, {0x215C, {3, 8}},
                {0x215D, {5, 8}}, {0x215E, {7, 8}}};
  for (const auto& entry : kTable) {
    if (entry.c == c) return entry.value;
  }
  return std::nullopt;
}

// ---- numbers in the text ----

// "minus three point one four", "one thousand", ".5" point five.
std::string NumberWords(const Number& number) {
  std::string words = number.Negative ? "minus " : "";
  if (!number.Integer.empty()) words += IntegerWords(number.Integer);
  if (number.Point) {
    if (!number.Integer.empty()) words += ' ';
    words += "point " + DigitWords(number.Fraction, false);
  }
  return words;
}

// One number with what belongs to it (a currency, a unit, a suffix), as a range needs it.
struct Value {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string words;  // the whole reading
  std::string bare;   // the reading without its unit, when a range may leave the unit to its
                      // second value ("$5-10" five to ten dollars); empty: keep words
  std::string unit;   // what the unit is ("$", "%", "km"); empty for none
  const english::Currency_Struct* currency = nullptr;
  bool year = false;
  bool plainInteger = false;
  std::string digits;  // of a plain integer
};

class TEnglishReader {
 public:
  explicit TEnglishReader(Text text) : m_text(text) {}

  std::vector<NormalizedPiece_Struct> Run() {
    std::size_t pos = 0;
    while (pos < m_text.size()) {
      const std::size_t end = ReadAt(pos);
      if (end > pos) {
        pos = end;
        continue;
      }
      // A word nobody reads is kept whole, so that its inside never starts a token.
      std::size_t stop = pos + 1;
      if (IsLetter(m_text[pos])) {
        while (stop < m_text.size() && IsLetter(m_text[stop])) ++stop;
      }
      Keep(pos, stop);
      pos = stop;
    }
    return std::move(m_pieces);
  }

 private:
  // ---- output ----

  // Input [begin, end) read as words.
  void Say(std::size_t begin, std::size_t end, std::u32string words, bool spell = false) {
    // Words must not run into the letters or digits beside them.
    if (!words.empty() && IsWordCharacter(words.front()) && LastOutputIsWordCharacter())
      words.insert(words.begin(), U' ');
    m_pieces.push_back({std::move(words), begin, end, false, spell});
  }
  void Say(std::size_t begin, std::size_t end, std::string_view words, bool spell = false) {
    Say(begin, end, Wide(words), spell);
  }

  // Input [begin, end) as written.
  void Keep(std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    if (IsWordCharacter(m_text[begin]) && LastOutputIsWordCharacter() && !m_pieces.back().Verbatim)
      m_pieces.back().Text += U' ';
    if (m_pieces.empty() || !m_pieces.back().Verbatim || m_pieces.back().End != begin)
      m_pieces.push_back({std::u32string(), begin, begin, true, false});
    m_pieces.back().Text.append(m_text.substr(begin, end - begin));
    m_pieces.back().End = end;
  }

  bool LastOutputIsWordCharacter() const {
    return !m_pieces.empty() && !m_pieces.back().Text.empty() &&
           IsWordCharacter(m_pieces.back().Text.back());
  }

  // ---- looking around ----

  std::size_t SkipBlanks(std::size_t pos) const {
    while (pos < m_text.size() && IsBlank(m_text[pos])) ++pos;
    return pos;
  }

  std::size_t WordEnd(std::size_t pos) const {
    while (pos < m_text.size() && IsLetter(m_text[pos])) ++pos;
    return pos;
  }

  // The word of letters that ends before pos, skipping blanks and the characters in skip; its
  // first character's position goes to begin (kNone when there is no such word).
  std::string PreviousWord(std::size_t pos, std::u32string_view skip = U"",
                           std::size_t* begin = nullptr) const {
    while (pos > 0 && (IsBlank(m_text[pos - 1]) || skip.find(m_text[pos - 1]) != kNone)) --pos;
    std::size_t start = pos;
    while (start > 0 && IsLetter(m_text[start - 1])) --start;
    if (begin != nullptr) *begin = start < pos ? start : kNone;
    return Ascii(m_text.substr(start, pos - start));
  }

  // Up to count words before pos (nearest first), across blanks and punctuation but not
  // across a sentence's end, and no further back than a line's length (a text of nothing but
  // numbers must not be searched back for every number).
  std::vector<std::string> RecentWords(std::size_t pos, int count) const {
    constexpr std::size_t kReach = 80;
    const std::size_t limit = pos > kReach ? pos - kReach : 0;
    std::vector<std::string> words;
    while (static_cast<int>(words.size()) < count && pos > limit) {
      while (pos > limit && !IsLetter(m_text[pos - 1])) {
        const char32_t c = m_text[pos - 1];
        if (c == U'.' || c == U'!' || c == U'?' || c == U'\n') return words;
        --pos;
      }
      const std::size_t end = pos;
      while (pos > limit && IsLetter(m_text[pos - 1])) --pos;
      if (end > pos) words.push_back(Lower(Ascii(m_text.substr(pos, end - pos))));
    }
    return words;
  }

  // Whether a sentence may start at pos: nothing but blanks, quotes and brackets back to the
  // start of the text or a sentence's end.
  bool AtSentenceStart(std::size_t pos) const {
    while (pos > 0) {
      const char32_t c = m_text[pos - 1];
      if (IsBlank(c) || c == U'"' || c == 0x201C || c == U'(' || c == U'[') {
        --pos;
        continue;
      }
      return c == U'.' || c == U'!' || c == U'?' || c == U':' || c == U';' || c == U'\n' ||
             c == U'\r' || c == 0x3002 || c == 0xFF01 || c == 0xFF1F || c == 0xFF1A;
    }
    return true;
  }

  // Whether a full stop just before pos also ends a sentence.
  bool EndsSentence(std::size_t pos) const {
    const std::size_t next = SkipBlanks(pos);
    if (next >= m_text.size()) return true;
    const char32_t c = m_text[next];
    return (next > pos && IsUpper(c)) || c == U'\n' || c == U'\r' || c == U'"' || c == 0x201D;
  }

  // ---- dispatch ----

  std::size_t ReadAt(std::size_t pos) {
    const char32_t c = m_text[pos];
    const char32_t before = pos > 0 ? m_text[pos - 1] : U' ';
    const char32_t next = pos + 1 < m_text.size() ? m_text[pos + 1] : U' ';
    if (IsLetter(c)) return ReadWord(pos);
    std::size_t currencyLength = 0;
    const bool currency = english::FindCurrency(m_text.substr(pos), currencyLength) != nullptr &&
                          pos + currencyLength < m_text.size() &&
                          IsDigitCharacter(m_text[pos + currencyLength]);
    if (IsDigitCharacter(c) || currency ||
        (IsMinusSign(c) && !IsWordCharacter(before) && (IsDigitCharacter(next) || next == U'.')) ||
        (c == U'.' && IsDigitCharacter(next) && !IsDigitCharacter(before))) {
      return ReadNumberAt(pos);
    }
    if (c == U'+') return ReadPlus(pos);
    if (!RomanCharacterLetters(c).empty()) return ReadRomanCharacters(pos);
    if (const auto fraction = VulgarFraction(c)) {
      Say(pos, pos + 1, FractionWords(*fraction, false));
      return pos + 1;
    }
    if (IsApostrophe(c) && !IsWordCharacter(before)) return ReadShortYear(pos);
    if (c == U'.') return ReadFullStop(pos);
    if (IsClosing(c) && next == U'.' && !IsBlank(before) &&
        (pos + 2 >= m_text.size() || !IsWordCharacter(m_text[pos + 2]))) {
      // The synthesiser reads a full stop after a closing bracket or quote at the end as
      // "dot"; inside them it is a plain full stop.
      Say(pos, pos + 2, std::u32string{U'.', c});
      return pos + 2;
    }
    return ReadSymbol(pos);
  }

  // ---- words ----

  std::size_t ReadWord(std::size_t pos) {
    std::size_t symbol = 0;
    if (english::FindCurrency(m_text.substr(pos), symbol) != nullptr &&
        pos + symbol < m_text.size() && IsDigitCharacter(m_text[pos + symbol]))
      return ReadNumberAt(pos);  // "US$15"
    const std::size_t end = WordEnd(pos);
    const std::string word = Ascii(m_text.substr(pos, end - pos));
    if (end == pos + 1 && (m_text[pos] == U'x' || m_text[pos] == U'X')) {
      if (const std::size_t read = ReadTimes(pos); read > pos) return read;
    }
    std::size_t read = ReadDay(pos, end, word);
    if (read == pos) read = ReadDottedAbbreviation(pos);
    if (read == pos) read = ReadAbbreviation(pos, end, word);
    if (read == pos) read = ReadRoman(pos, end, word);
    if (read == pos) read = ReadLetterCode(pos, end, word);
    if (read == pos) read = ReadOptionLetter(pos, end, word);
    return read;
  }

  // Days written short ("Tues.", "Mon.-Fri." Monday to Friday), and a range of days. "Sat.",
  // "Sun." and "Wed." are words as well: days only beside a range's dash.
  std::size_t ReadDay(std::size_t pos, std::size_t end, const std::string& word) {
    bool isShort = false;
    const int day = english::DayNumber(word, isShort);
    if (day == 0 || !IsUpper(m_text[pos])) return pos;
    const bool stop = isShort && end < m_text.size() && m_text[end] == U'.';
    const std::size_t after = stop ? end + 1 : end;
    const bool rangeAfter =
        after + 1 < m_text.size() && IsRangeMark(m_text[after]) && DayStartsAt(after + 1);
    std::size_t previous = kNone;
    PreviousWord(pos, U".-\u2013~", &previous);
    const bool rangeBefore =
        pos > 0 && IsRangeMark(m_text[pos - 1]) && previous != kNone && DayStartsAt(previous);
    const bool alsoAWord = word == "Sat" || word == "Sun" || word == "Wed";
    if (!rangeAfter && !rangeBefore && (!stop || alsoAWord)) return pos;
    if (rangeAfter) {
      Say(pos, after, english::DayName(day));
      Say(after, after + 1, " to ");
      return after + 1;
    }
    const bool keepStop = stop && EndsSentence(after);
    Say(pos, keepStop ? end : after, english::DayName(day));
    return keepStop ? end : after;
  }

  bool DayStartsAt(std::size_t pos) const {
    bool isShort = false;
    return pos < m_text.size() && IsUpper(m_text[pos]) &&
           english::DayNumber(Ascii(m_text.substr(pos, WordEnd(pos) - pos)), isShort) != 0;
  }

  // "e.g." and "i.e.", written with their own full stops.
  std::size_t ReadDottedAbbreviation(std::size_t pos) {
    if (pos + 4 > m_text.size() || m_text[pos + 1] != U'.' || m_text[pos + 3] != U'.') return pos;
    if (pos + 4 < m_text.size() && IsLetter(m_text[pos + 4])) return pos;
    const std::string word = Ascii(m_text.substr(pos, 4));
    const english::Abbreviation_Struct* entry = english::FindAbbreviation(word);
    if (entry == nullptr) return pos;
    Say(pos, pos + 4, entry->Read);
    return pos + 4;
  }

  std::size_t ReadAbbreviation(std::size_t pos, std::size_t end, const std::string& word) {
    using english::AbbreviationKind;
    const english::Abbreviation_Struct* entry = english::FindAbbreviation(word);
    if (entry == nullptr) return pos;
    if (entry->Kind == AbbreviationKind::Inline) {
      // "vs" and "vs.": never a sentence's end.
      const std::size_t after = end < m_text.size() && m_text[end] == U'.' ? end + 1 : end;
      Say(pos, after, entry->Read);
      return after;
    }
    const bool stop = end < m_text.size() && m_text[end] == U'.';
    if (entry->NeedsStop && !stop) return pos;
    const std::size_t after = stop ? end + 1 : end;
    const std::size_t next = SkipBlanks(after);
    const bool numberFollows =
        next < m_text.size() && (IsDigitCharacter(m_text[next]) || m_text[next] == U'#');
    switch (entry->Kind) {
      case AbbreviationKind::Title: {
        const bool beforeName = next > after && next < m_text.size() && IsUpper(m_text[next]);
        std::size_t previous = kNone;
        const std::string before = PreviousWord(pos, U"", &previous);
        const bool afterName =
            previous != kNone && IsUpper(m_text[previous]) && !AtSentenceStart(previous);
        if (!stop && !beforeName && !afterName) return pos;  // "Ms" alone is not a title
        if (!entry->Else.empty() && (afterName || !beforeName)) {
          // "Main St.", "Mulholland Dr.": a place, whose full stop may end the sentence.
          const bool keepStop = stop && EndsSentence(after);
          Say(pos, keepStop ? end : after, entry->Else);
          return keepStop ? end : after;
        }
        Say(pos, after, entry->Read);
        return after;
      }
      case AbbreviationKind::Word: {
        const bool keepStop = stop && EndsSentence(after);
        Say(pos, keepStop ? end : after, entry->Read);
        return keepStop ? end : after;
      }
      case AbbreviationKind::BeforeNumber:
      case AbbreviationKind::Month:
        if (!numberFollows) return pos;
        Say(pos, after, entry->Read);
        return after;
      case AbbreviationKind::Inline:
        break;
    }
    return pos;
  }

  // "Part IV", "Chapter II", "World War I", "Henry VIII".
  std::size_t ReadRoman(std::size_t pos, std::size_t end, const std::string& word) {
    const int value = RomanNumeralValue(word);
    // A single C, D, L or M is a letter ("Class C", "Type D").
    if (value == 0 || (word.size() == 1 && word != "I" && word != "V" && word != "X")) return pos;
    if (end < m_text.size() && (IsDigitCharacter(m_text[end]) || m_text[end] == U'-')) return pos;
    std::size_t previous = kNone;
    const std::string before = PreviousWord(pos, U"", &previous);
    if (previous == kNone) return pos;
    if (english::IsRegnalName(before)) {
      Say(pos, end, "the " + Ordinal(static_cast<std::uint64_t>(value)));
      return end;
    }
    // "I" is the pronoun unless the word before is written as a heading ("Part I").
    if (!english::IsRomanNumberWord(before) || (word == "I" && !IsUpper(m_text[previous])))
      return pos;
    Say(pos, end, Cardinal(static_cast<std::uint64_t>(value)));
    return end;
  }

  std::size_t ReadRomanCharacters(std::size_t pos) {
    std::size_t end = pos;
    std::string letters;
    while (end < m_text.size() && !RomanCharacterLetters(m_text[end]).empty())
      letters += RomanCharacterLetters(m_text[end++]);
    const int value = RomanNumeralValue(letters);
    if (value == 0) return pos;
    const bool regnal = english::IsRegnalName(PreviousWord(pos));
    Say(pos, end,
        (regnal ? "the " + Ordinal(static_cast<std::uint64_t>(value))
                : Cardinal(static_cast<std::uint64_t>(value))));
    return end;
  }

  // Capitals and digits: "CA981" C A nine eight one, "MP3", "A4". The letters are spelled.
  std::size_t ReadLetterCode(std::size_t pos, std::size_t end, const std::string& word) {
    if (word.size() > 3 || end >= m_text.size() || !IsDigitCharacter(m_text[end])) return pos;
    if (!std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
      return pos;
    std::string digits;
    const std::size_t stop = ReadDigits(m_text, end, digits);
    if (stop < m_text.size() && IsWordCharacter(m_text[stop])) return pos;
    if (stop + 1 < m_text.size() && (m_text[stop] == U'.' || m_text[stop] == U',') &&
        IsDigitCharacter(m_text[stop + 1]))
      return pos;
    Say(pos, end, word, true);
    Say(end, stop, digits.size() <= 2 ? IntegerWords(digits) : DigitWords(digits, true));
    return stop;
  }

  // The letter A, which the synthesisers read as the article: an option ("A. In the
  // library", "(A)", "Choose A or B"), a mark ("Plan A"), not "A man" at a sentence's start.
  std::size_t ReadOptionLetter(std::size_t pos, std::size_t end, const std::string& word) {
    if (word != "A" || (pos > 0 && IsApostrophe(m_text[pos - 1]))) return pos;
    if (end < m_text.size() && IsApostrophe(m_text[end])) return pos;
    const std::size_t next = SkipBlanks(end);
    if (next > end && next < m_text.size() && IsWordCharacter(m_text[next])) {
      const std::string following = Ascii(m_text.substr(next, WordEnd(next) - next));
      const bool listed = following == "or" || following == "and" || following.size() == 1;
      if (!listed && AtSentenceStart(pos)) return pos;
    }
    Say(pos, end, "A", true);
    return end;
  }

  // ---- numbers ----

  std::size_t ReadNumberAt(std::size_t pos) {
    std::size_t read = ReadNumericDate(pos);
    if (read == pos) read = ReadPhone(pos);
    if (read == pos) read = ReadFraction(pos);
    if (read == pos) read = ReadScore(pos);
    if (read == pos) read = ReadDayBeforeMonth(pos);
    if (read == pos) read = ReadValueOrRange(pos);
    return read;
  }

  // Telephone numbers: after "phone", "call", "Tel." …, or written as one ("555-1234",
  // "010-6253 8899", "+86 10 6253 8899", "(010) 62538899", "13800138000").
  std::size_t ReadPhone(std::size_t pos) {
    std::size_t i = pos;
    std::string words;
    std::vector<std::string> groups;
    bool international = false;
    bool areaCode = false;
    if (i < m_text.size() && m_text[i] == U'+') {
      international = true;
      ++i;
    }
    if (i < m_text.size() && m_text[i] == U'(') {
      std::string digits;
      const std::size_t close = ReadDigits(m_text, i + 1, digits);
      if (close >= m_text.size() || m_text[close] != U')' || digits.size() < 2 || digits.size() > 4)
        return pos;
      groups.push_back(digits);
      areaCode = true;
      i = SkipBlanks(close + 1);
    }
    std::string first;
    std::size_t end = ReadDigits(m_text, i, first);
    if (first.empty()) return pos;
    groups.push_back(first);
    char32_t separator = 0;
    bool mixed = false;
    while (end + 1 < m_text.size() && IsDigitCharacter(m_text[end + 1]) &&
           (m_text[end] == U'-' || m_text[end] == U' ' || m_text[end] == U'.')) {
      if (separator != 0 && m_text[end] != separator) mixed = true;
      separator = m_text[end];
      std::string group;
      const std::size_t stop = ReadDigits(m_text, end + 1, group);
      // "Call 555 1234 or 555 1235 at 5.30": a decimal or a time is not a group.
      if (stop < m_text.size() && (m_text[stop] == U':' || IsLetter(m_text[stop]))) break;
      groups.push_back(group);
      end = stop;
    }
    if (end < m_text.size() && IsLetter(m_text[end])) return pos;
    std::size_t total = 0;
    for (const std::string& group : groups) total += group.size();
    const std::size_t pieces = groups.size() - (areaCode ? 1 : 0);
    const auto recent = RecentWords(pos, 4);
    const bool called =
        std::any_of(recent.begin(), recent.end(), english::IsPhoneWord) ||
        (total >= 5 && std::find(recent.begin(), recent.end(), "number") != recent.end());
    const bool dotted = separator == U'.';
    bool phone = false;
    if (international || areaCode) {
      phone = true;
    } else if (called) {
      // "Call 110"; but "a phone for 1999 yuan" is a price.
      static constexpr std::string_view kShortNumbers[] = {"110", "112", "119", "120",
                                                           "122", "911", "999"};
      const bool shortNumber =
          pieces == 1 && std::find(std::begin(kShortNumbers), std::end(kShortNumbers), first) !=
                             std::end(kShortNumbers);
      phone = !(dotted && pieces == 2) &&
              (total >= 5 || (first.size() >= 2 && first[0] == '0') || shortNumber);
    } else if (pieces == 1) {
      // A mobile number ("13800138000"), or a long string of digits that is no round number.
      phone =
          (first.size() == 11 && first[0] == '1') || (first.size() >= 7 && !first.ends_with("000"));
    } else if (!mixed && separator == U'-') {
      phone = pieces >= 3 || (groups[0].size() == 3 && groups[1].size() == 4) ||
              (groups[0].size() >= 2 && groups[0][0] == '0') || total >= 9;
    } else if (!mixed && separator == U' ') {
      phone = pieces >= 3 && std::all_of(groups.begin(), groups.end(), [](const std::string& g) {
                return g.size() >= 3 && g.size() <= 4;
              });
      phone = phone || (groups[0].size() >= 3 && groups[0][0] == '0');
    } else if (!mixed && dotted) {
      phone = pieces >= 3;
    } else if (mixed) {
      // "010-6253 8899"
      phone = (groups[0].size() >= 2 && groups[0][0] == '0') || total >= 9;
    }
    if (!phone) return pos;
    // A mobile number is said in the groups it is written in elsewhere: 138, 0013, 8000.
    if (groups.size() == 1 && first.size() == 11 && first[0] == '1')
      groups = {first.substr(0, 3), first.substr(3, 4), first.substr(7)};
    for (const std::string& group : groups) {
      if (!words.empty()) words += ", ";
      words += DigitWords(group, true);
    }
    if (international) words = "plus " + words;
    Say(pos, end, words);
    return end;
  }

  // "12/05/2024" (month first for American voices, unless the first number cannot be a
  // month), "2024-05-01", "5.1.2024" (day first).
  std::size_t ReadNumericDate(std::size_t pos) {
    std::vector<std::string> fields(1);
    std::size_t i = ReadDigits(m_text, pos, fields[0]);
    char32_t separator = 0;
    while (fields.size() < 3 && i + 1 < m_text.size() &&
           (m_text[i] == U'/' || m_text[i] == U'-' || m_text[i] == U'.') &&
           IsDigitCharacter(m_text[i + 1]) && (separator == 0 || m_text[i] == separator)) {
      separator = m_text[i];
      fields.emplace_back();
      i = ReadDigits(m_text, i + 1, fields.back());
    }
    if (fields.size() != 3 || (i < m_text.size() && IsWordCharacter(m_text[i]))) return pos;
    if (std::any_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); }))
      return pos;
    const char* context = nullptr;
    if (fields[0].size() == 4 && fields[1].size() <= 2 && fields[2].size() <= 2) {
      context = "date_ymd";
    } else if (fields[0].size() <= 2 && fields[1].size() <= 2 && fields[2].size() == 4) {
      const bool dayFirst = separator == U'.' || *DigitsValue(fields[0]) > 12;
      context = dayFirst ? "date_dmy" : "date_mdy";
    } else {
      return pos;
    }
    const auto token = ReadContextToken(context, SpeechLanguage::English, m_text, pos);
    if (!token || token->End != i) return pos;
    Say(pos, i, token->Text);
    return i;
  }

  // "1/2" one half, "3/4" three quarters, "1 1/2" and "1½" one and a half; "24/7" and "50/50"
  // are two numbers.
  std::size_t ReadFraction(std::size_t pos) {
    std::string whole;
    std::size_t i = ReadDigits(m_text, pos, whole);
    if (i < m_text.size()) {
      if (const auto vulgar = VulgarFraction(m_text[i])) {
        Say(pos, i + 1, IntegerWords(whole) + " and " + FractionWords(*vulgar, true));
        return i + 1;
      }
    }
    std::string numerator;
    std::size_t slash = i;
    const std::size_t mixedStart = i + 1;
    if (i + 1 < m_text.size() && IsBlank(m_text[i]) && IsDigitCharacter(m_text[i + 1])) {
      slash = ReadDigits(m_text, mixedStart, numerator);
      if (slash >= m_text.size() || m_text[slash] != U'/') {
        numerator.clear();
        slash = i;
      }
    }
    const bool mixed = !numerator.empty();
    if (!mixed) numerator = whole;
    if (slash + 1 >= m_text.size() || m_text[slash] != U'/' || !IsDigitCharacter(m_text[slash + 1]))
      return pos;
    std::string denominatorDigits;
    const std::size_t end = ReadDigits(m_text, slash + 1, denominatorDigits);
    if (end < m_text.size() && (IsLetter(m_text[end]) || m_text[end] == U'/')) return pos;
    const auto top = DigitsValue(numerator);
    const auto bottom = DigitsValue(denominatorDigits);
    if (!top || !bottom || *bottom == 0 || *bottom > 1000) return pos;
    if (*top >= *bottom) {
      if (mixed) return pos;
      Say(pos, slash, Cardinal(*top));
      Say(slash, end, Cardinal(*bottom));
      return end;
    }
    if (mixed) {
      Say(pos, end, IntegerWords(whole) + " and " + FractionWords({*top, *bottom}, true));
    } else {
      Say(pos, end, FractionWords({*top, *bottom}, false));
    }
    return end;
  }

  // Scores and ratios: "3:2" three to two; a clock time ("3:20") is not one, unless a score
  // is talked about ("won 21:19").
  std::size_t ReadScore(std::size_t pos) {
    std::string left;
    const std::size_t colon = ReadDigits(m_text, pos, left);
    if (colon + 1 >= m_text.size() || m_text[colon] != U':' || !IsDigitCharacter(m_text[colon + 1]))
      return pos;
    std::string right;
    const std::size_t end = ReadDigits(m_text, colon + 1, right);
    if (end < m_text.size() && (IsWordCharacter(m_text[end]) || m_text[end] == U':')) return pos;
    const auto recent = RecentWords(pos, 3);
    static constexpr std::string_view kScoreWords[] = {"score", "scored", "won",  "lost",
                                                       "beat",  "ratio",  "drew", "result"};
    const bool talkedAbout = std::any_of(recent.begin(), recent.end(), [](const std::string& w) {
      return std::find(std::begin(kScoreWords), std::end(kScoreWords), w) != std::end(kScoreWords);
    });
    const bool clock = right.size() == 2 && left.size() <= 2 && *DigitsValue(left) <= 24 &&
                       *DigitsValue(right) <= 59;
    if (clock && !talkedAbout) return pos;
    Say(pos, colon, IntegerWords(left));
    Say(colon, colon + 1, "to");
    Say(colon + 1, end, IntegerWords(right));
    return end;
  }

  // "5 May", "5th May 2024": the fifth of May.
  std::size_t ReadDayBeforeMonth(std::size_t pos) {
    std::string digits;
    std::size_t end = ReadDigits(m_text, pos, digits);
    if (digits.empty() || digits.size() > 2 || *DigitsValue(digits) == 0 ||
        *DigitsValue(digits) > 31)
      return pos;
    end += OrdinalSuffixLength(end);
    const std::size_t month = SkipBlanks(end);
    if (month == end || month >= m_text.size()) return pos;
    std::size_t monthEnd = WordEnd(month);
    const std::string word = Ascii(m_text.substr(month, monthEnd - month));
    const int number = english::MonthNumber(word);
    if (number == 0 || !IsUpper(m_text[month])) return pos;
    const bool the = Lower(PreviousWord(pos)) == "the";
    Say(pos, end, (the ? "" : "the ") + Ordinal(*DigitsValue(digits)) + " of");
    Keep(end, month);
    if (monthEnd < m_text.size() && m_text[monthEnd] == U'.') ++monthEnd;
    Say(month, monthEnd, english::MonthName(number));
    m_dateEnd = monthEnd;
    return monthEnd;
  }

  // "st", "nd", "rd" or "th" at pos, as a whole word's end.
  std::size_t OrdinalSuffixLength(std::size_t pos) const {
    if (pos + 2 > m_text.size()) return 0;
    const std::string suffix = Lower(Ascii(m_text.substr(pos, 2)));
    if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") return 0;
    if (pos + 2 < m_text.size() && IsLetter(m_text[pos + 2])) return 0;
    return 2;
  }

  // A value, and a second one after a dash or a tilde: "1-2" one to two, "$5-10" five to ten
  // dollars, "20-25°C", "7:30-8:30", "1990-1995".
  std::size_t ReadValueOrRange(std::size_t pos) {
    auto left = ReadValue(pos, nullptr);
    if (!left) return pos;
    std::size_t mark = left->end;
    std::size_t markEnd = mark;
    if (mark + 1 < m_text.size() && IsRangeMark(m_text[mark])) {
      markEnd = mark + 1;
    } else if (mark + 3 < m_text.size() && IsBlank(m_text[mark]) && IsBlank(m_text[mark + 2]) &&
               IsRangeMark(m_text[mark + 1]) && m_text[mark + 1] != U'-') {
      markEnd = mark + 3;  // "1 – 2" with an en dash or a tilde
    }
    std::optional<Value> right;
    std::size_t symbolLength = 0;
    if (markEnd > mark && markEnd < m_text.size() &&
        (IsDigitCharacter(m_text[markEnd]) ||
         english::FindCurrency(m_text.substr(markEnd), symbolLength) != nullptr)) {
      right = ReadValue(markEnd, &*left);
    }
    if (!right || right->words.empty()) {
      Say(left->begin, left->end, left->words);
      if (left->year) m_yearEnd = left->end;
      return left->end;
    }
    // Two years: "1990-1995", "2019-20".
    if (left->plainInteger && right->plainInteger && left->digits.size() == 4 &&
        IsYearNumber(left->digits) &&
        ((right->digits.size() == 4 && IsYearNumber(right->digits) &&
          *DigitsValue(right->digits) > *DigitsValue(left->digits)) ||
         right->digits.size() == 2)) {
      left->words = Ascii(EnglishYear(*DigitsValue(left->digits), 4));
      right->words = Ascii(EnglishYear(*DigitsValue(right->digits), right->digits.size()));
      left->bare.clear();
    }
    const bool sameUnit = !left->unit.empty() && left->unit == right->unit;
    // "2:00-4:00 p.m." two to four p.m.
    if (left->words.ends_with(" o'clock") &&
        (right->words.ends_with(" a.m.") || right->words.ends_with(" p.m.")))
      left->words.resize(left->words.size() - 8);
    Say(left->begin, left->end, sameUnit && !left->bare.empty() ? left->bare : left->words);
    // "between 9-11 a.m." between nine and eleven.
    const std::vector<std::string> before = RecentWords(left->begin, 1);
    Say(left->end, markEnd, !before.empty() && before[0] == "between" ? " and " : " to ");
    Say(right->begin, right->end, right->words);
    return right->end;
  }

  static bool IsYearNumber(const std::string& digits) {
    const auto value = DigitsValue(digits);
    return value && *value >= 1000 && *value <= 2099;
  }

  // One number and what belongs to it. first is the range's first value when this is its
  // second: "$5-10" lends the second its currency.
  std::optional<Value> ReadValue(std::size_t pos, const Value* first) {
    Value value;
    value.begin = pos;
    std::size_t symbolLength = 0;
    const english::Currency_Struct* currency =
        english::FindCurrency(m_text.substr(pos), symbolLength);
    const std::size_t at = pos + symbolLength;
    const bool sign =
        currency == nullptr && first == nullptr && (pos == 0 || !IsWordCharacter(m_text[pos - 1]));
    if (currency == nullptr) {
      if (const auto time = ReadContextToken("time", SpeechLanguage::English, m_text, pos)) {
        value.end = time->End;
        value.words = Ascii(time->Text);
        return value;
      }
    }
    const auto number = MatchNumber(m_text, at, true, sign);
    if (!number) return std::nullopt;
    if (currency == nullptr && first != nullptr && first->currency != nullptr)
      currency = first->currency;
    if (currency != nullptr) return ReadMoney(pos, *number, *currency);
    std::size_t end = number->End;
    // Ordinals: "1st", "22nd", "101st".
    if (!number->Point && !number->Negative) {
      if (const std::size_t suffix = OrdinalSuffixLength(end); suffix > 0) {
        if (const auto ordinal = DigitsValue(number->Integer)) {
          value.end = end + suffix;
          value.words = Ordinal(*ordinal);
          value.unit = "th";
          value.bare = value.words;
          return value;
        }
      }
    }
    // Decades: "1990s", "1990's", "80s".
    if (number->PlainInteger() && number->Integer.ends_with('0') &&
        (number->Integer.size() == 4 || number->Integer.size() == 2)) {
      std::size_t s = end;
      if (s < m_text.size() && IsApostrophe(m_text[s])) ++s;
      if (s < m_text.size() && m_text[s] == U's' &&
          (s + 1 >= m_text.size() || !IsLetter(m_text[s + 1]))) {
        const std::uint64_t year = *DigitsValue(number->Integer);
        value.end = s + 1;
        value.words =
            Plural(number->Integer.size() == 4 ? Ascii(EnglishYear(year, 4)) : Cardinal(year));
        return value;
      }
    }
    const std::string bare = PlainNumberWords(*number, first);
    value.words = bare;
    value.bare = bare;
    value.end = end;
    // What follows the number: a percent sign, degrees, a unit.
    std::size_t unitAt = end;
    const bool blank = unitAt + 1 < m_text.size() && IsBlank(m_text[unitAt]);
    if (blank) ++unitAt;
    const char32_t u = unitAt < m_text.size() ? m_text[unitAt] : 0;
    if (u == U'%' || u == 0xFF05) {
      value.end = unitAt + 1;
      value.words = bare + " percent";
      value.unit = "%";
      return value;
    }
    if (const std::size_t degrees = ReadDegrees(unitAt, *number, value); degrees > 0) return value;
    std::size_t unitLength = 0;
    // "a 20-min walk", "a 5-km run": a measure before a noun takes the unit's singular.
    if (!blank && (u == U'-' || u == 0x2010) && number->PlainInteger()) {
      if (const english::Unit_Struct* unit =
              english::FindUnit(m_text.substr(unitAt + 1), unitLength);
          unit != nullptr && !unit->Attached) {
        const std::size_t unitEnd = unitAt + 1 + unitLength;
        const std::size_t noun = SkipBlanks(unitEnd);
        if (noun > unitEnd && noun < m_text.size() && IsLower(m_text[noun])) {
          value.end = unitEnd;
          value.words = bare + "-" + std::string(unit->One);
          value.unit = unit->Written;
          return value;
        }
      }
    }
    // "9.58s": seconds, as timings are written; "4s" stays as it is ("iPhone 4s").
    if (!blank && number->Point && u == U's' &&
        (unitAt + 1 >= m_text.size() || !IsWordCharacter(m_text[unitAt + 1]))) {
      value.end = unitAt + 1;
      value.words = bare + " seconds";
      value.unit = "s";
      return value;
    }
    if (const english::Unit_Struct* unit = english::FindUnit(m_text.substr(unitAt), unitLength);
        unit != nullptr && !(blank && unit->Attached)) {
      value.end = unitAt + unitLength;
      value.words = bare + " " + std::string(number->IsOne() ? unit->One : unit->Many);
      value.unit = unit->Written;
      return value;
    }
    value.plainInteger = number->PlainInteger();
    value.digits = number->Integer;
    value.bare.clear();
    value.year = m_readYear;
    return value;
  }

  // "25°C", "25 ℃", "-5°F", "90°".
  std::size_t ReadDegrees(std::size_t at, const Number& number, Value& value) const {
    if (at >= m_text.size()) return 0;
    std::string scale;
    std::size_t end = at;
    if (m_text[at] == 0x2103) {
      scale = " Celsius";
      end = at + 1;
    } else if (m_text[at] == 0x2109) {
      scale = " Fahrenheit";
      end = at + 1;
    } else if (m_text[at] == 0xB0) {
      end = at + 1;
      const std::size_t letter = end < m_text.size() && IsBlank(m_text[end]) ? end + 1 : end;
      if (letter < m_text.size() && (m_text[letter] == U'C' || m_text[letter] == U'F') &&
          (letter + 1 >= m_text.size() || !IsLetter(m_text[letter + 1]))) {
        scale = m_text[letter] == U'C' ? " Celsius" : " Fahrenheit";
        end = letter + 1;
      }
    } else {
      return 0;
    }
    value.end = end;
    value.words = value.bare + (number.IsOne() ? " degree" : " degrees") + scale;
    value.unit = "°" + scale;
    return end;
  }

  // "$7.99" seven dollars and ninety-nine cents, "£0.50" fifty pence, "¥12.5" twelve point
  // five yuan, "$2.5 million" two point five million dollars.
  Value ReadMoney(std::size_t pos, const Number& number, const english::Currency_Struct& currency) {
    Value value;
    value.begin = pos;
    value.currency = &currency;
    value.unit = Ascii(currency.Symbol);
    std::size_t end = number.End;
    std::string scale;
    const std::size_t word = end < m_text.size() && IsBlank(m_text[end]) ? end + 1 : end;
    const std::size_t wordEnd = WordEnd(word);
    const std::string written = Ascii(m_text.substr(word, wordEnd - word));
    if (written == "thousand" || written == "million" || written == "billion" ||
        written == "trillion") {
      scale = written;
    } else if (word == end && (written == "k" || written == "K")) {
      scale = "thousand";
    } else if (word == end && (written == "m" || written == "M" || written == "mn")) {
      scale = "million";
    } else if (word == end && (written == "bn" || written == "B")) {
      scale = "billion";
    }
    if (!scale.empty()) end = wordEnd;
    value.end = end;
    const std::string many(currency.Many);
    if (!scale.empty()) {
      value.bare = NumberWords(number) + " " + scale;
      value.words = value.bare + " " + many;
      return value;
    }
    if (!number.Point) {
      value.bare = NumberWords(number);
      value.words = value.bare + " " + std::string(number.IsOne() ? currency.One : currency.Many);
      return value;
    }
    if (!currency.Cent.empty() && number.Fraction.size() == 2) {
      const std::uint64_t whole =
          number.Integer.empty() ? 0 : DigitsValue(number.Integer).value_or(0);
      const std::uint64_t cents = *DigitsValue(number.Fraction);
      const std::string sign = number.Negative ? "minus " : "";
      const std::string centWords =
          Cardinal(cents) + " " + std::string(cents == 1 ? currency.Cent : currency.Cents);
      if (whole == 0 && cents > 0) {
        value.words = sign + centWords;
      } else {
        value.words = sign + IntegerWords(number.Integer) + " " +
                      std::string(whole == 1 ? currency.One : currency.Many);
        if (cents > 0) value.words += " and " + centWords;
      }
      return value;
    }
    Number trimmed = number;
    while (trimmed.Fraction.size() > 1 && trimmed.Fraction.back() == '0')
      trimmed.Fraction.pop_back();
    value.bare = NumberWords(trimmed);
    value.words = value.bare + " " + many;
    return value;
  }

  // A number by itself, read as the words around it ask: a year ("in 1998"), a day ("May
  // 5"), an identifier ("Room 302", "No. 5", "#12"), a code ("007"), or a cardinal.
  std::string PlainNumberWords(const Number& number, const Value* first) {
    m_readYear = false;
    if (!number.PlainInteger()) return NumberWords(number);
    const std::string& digits = number.Integer;
    const std::size_t pos = number.Begin;
    std::size_t previousBegin = kNone;
    const std::string previous = PreviousWord(pos, U".,:", &previousBegin);
    const std::string lower = Lower(previous);
    const bool hash = pos > 0 && (m_text[pos - 1] == U'#' || m_text[pos - 1] == 0x2116);
    // "the 302 bus" is read like "Bus 302", and so is a house number: "221 Baker Street".
    const std::size_t next = SkipBlanks(number.End);
    const std::string following = Lower(Ascii(m_text.substr(next, WordEnd(next) - next)));
    if (first == nullptr && (hash || english::IsIdentifierWord(lower) ||
                             (next > number.End && (following == "bus" || following == "route")) ||
                             IsHouseNumber(number)))
      return IdentifierWords(digits);
    const int month = previousBegin != kNone && IsUpper(m_text[previousBegin])
                          ? english::MonthNumber(previous)
                          : 0;
    const auto value = DigitsValue(digits);
    if (month != 0 && digits.size() <= 2 && *value >= 1 && *value <= 31) {
      m_dateEnd = number.End;
      return Ordinal(*value);
    }
    if (digits.size() == 4 && IsYearNumber(digits) && IsYearPlace(number, lower, month != 0)) {
      m_readYear = true;
      return Ascii(EnglishYear(*value, 4));
    }
    if (digits.size() > 1 && digits[0] == '0') return DigitWords(digits, false);
    return IntegerWords(digits);
  }

  // A number before a street's name: "221B Baker Street", "1600 Pennsylvania Avenue".
  bool IsHouseNumber(const Number& number) const {
    static constexpr std::string_view kStreets[] = {"street",    "st",   "road", "rd",
                                                    "avenue",    "ave",  "lane", "drive",
                                                    "boulevard", "blvd", "way",  "square"};
    std::size_t at = number.End;
    if (at < m_text.size() && IsUpper(m_text[at]) &&
        (at + 1 >= m_text.size() || !IsLetter(m_text[at + 1])))
      ++at;  // "221B"
    for (int word = 0; word < 3; ++word) {
      const std::size_t begin = SkipBlanks(at);
      if (begin == at || begin >= m_text.size() || !IsUpper(m_text[begin])) return false;
      at = WordEnd(begin);
      const std::string name = Lower(Ascii(m_text.substr(begin, at - begin)));
      if (word > 0 &&
          std::find(std::begin(kStreets), std::end(kStreets), name) != std::end(kStreets))
        return true;
    }
    return false;
  }

  // Whether a four-digit number at this place is a year.
  bool IsYearPlace(const Number& number, const std::string& previousWord, bool afterMonth) const {
    if (afterMonth) return true;
    // Right after a date: "May 5, 2024", "5 May 2024".
    if (m_dateEnd != kNone) {
      std::size_t between = m_dateEnd;
      while (between < number.Begin && (IsBlank(m_text[between]) || m_text[between] == U','))
        ++between;
      if (between == number.Begin) return true;
    }
    // The second of two years: "from 1990 to 1995", "between 1990 and 2000".
    if (m_yearEnd != kNone && number.Begin > m_yearEnd && number.Begin - m_yearEnd <= 9 &&
        (previousWord == "to" || previousWord == "and" || previousWord == "or" ||
         previousWord == "until" || previousWord == "till" || previousWord == "through"))
      return true;
    // "AD 79", "1066 AD", "500 BC".
    const std::size_t next = SkipBlanks(number.End);
    const std::string after = Ascii(m_text.substr(next, WordEnd(next) - next));
    if (after == "AD" || after == "BC" || after == "BCE" || after == "CE") return true;
    // "the 2022 World Cup", "the 2008 Olympics".
    if (previousWord == "the" && next > number.End && next < m_text.size() && IsUpper(m_text[next]))
      return true;
    if (!english::IsYearWord(previousWord)) return false;
    // "of 1500 students" counts; "the summer of 1998." is a year.
    if (previousWord == "of" || previousWord == "between") {
      return next >= m_text.size() || !IsLower(m_text[next]) || after == "and" || after == "to";
    }
    return true;
  }

  // "+86 10 6253 8899" is a telephone number; "2+3" two plus three.
  std::size_t ReadPlus(std::size_t pos) {
    if (pos + 1 < m_text.size() && IsDigitCharacter(m_text[pos + 1]) &&
        (pos == 0 || !IsWordCharacter(m_text[pos - 1]))) {
      if (const std::size_t phone = ReadPhone(pos); phone > pos) return phone;
    }
    const std::size_t next = SkipBlanks(pos + 1);
    std::size_t back = pos;
    while (back > 0 && IsBlank(m_text[back - 1])) --back;
    if (next < m_text.size() && IsDigitCharacter(m_text[next]) && back > 0 &&
        IsDigitCharacter(m_text[back - 1])) {
      Say(pos, pos + 1, " plus ");
      return pos + 1;
    }
    return pos;
  }

  // "'98" ninety-eight, "'90s" nineties.
  std::size_t ReadShortYear(std::size_t pos) {
    std::string digits;
    const std::size_t end = ReadDigits(m_text, pos + 1, digits);
    if (digits.size() != 2) return pos;
    const std::uint64_t year = *DigitsValue(digits);
    if (end < m_text.size() && m_text[end] == U's' && digits[1] == '0' &&
        (end + 1 >= m_text.size() || !IsLetter(m_text[end + 1]))) {
      Say(pos, end + 1, Plural(Cardinal(year)));
      return end + 1;
    }
    if (end < m_text.size() && IsWordCharacter(m_text[end])) return pos;
    Say(pos, end, Ascii(EnglishYear(year, 2)));
    return end;
  }

  // A full stop run into the next sentence ("C.Then", "1.C") is a sentence's end; the
  // synthesiser would read it as "dot".
  std::size_t ReadFullStop(std::size_t pos) {
    if (pos == 0 || pos + 1 >= m_text.size() || !IsUpper(m_text[pos + 1])) return pos;
    const char32_t before = m_text[pos - 1];
    if (!IsWordCharacter(before)) return pos;
    const std::size_t wordEnd = WordEnd(pos + 1);
    const bool word = wordEnd - (pos + 1) >= 2 &&
                      std::any_of(m_text.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                  m_text.begin() + static_cast<std::ptrdiff_t>(wordEnd), IsLower);
    if (!IsDigitCharacter(before) && !word) return pos;
    Say(pos, pos + 1, U". ");
    return pos + 1;
  }

  std::size_t ReadSymbol(std::size_t pos) {
    const char32_t c = m_text[pos];
    const char32_t next = pos + 1 < m_text.size() ? m_text[pos + 1] : U' ';
    switch (c) {
      case U'&':
        Say(pos, pos + 1, " and ");
        return pos + 1;
      case U'@':
        Say(pos, pos + 1, " at ");
        return pos + 1;
      case U'#':
      case 0x2116:  // №
        if (!IsDigitCharacter(next)) return pos;
        Say(pos, pos + 1, "number ");
        return pos + 1;
      case U'=':
        Say(pos, pos + 1, " equals ");
        return pos + 1;
      case U'/': {
        // "$1.99/kg", "50 yuan/kg": per kilogram.
        std::size_t unitLength = 0;
        const english::Unit_Struct* unit = english::FindUnit(m_text.substr(pos + 1), unitLength);
        if (unit == nullptr || pos == 0 || !IsWordCharacter(m_text[pos - 1])) return pos;
        Say(pos, pos + 1 + unitLength, " per " + std::string(unit->One));
        return pos + 1 + unitLength;
      }
      case 0xD7:  // ×
        return ReadTimes(pos);
      case 0xF7:  // ÷
        Say(pos, pos + 1, " divided by ");
        return pos + 1;
      default:
        return pos;
    }
  }

  // "×" or a lone "x" between two numbers: "3 x 4 metres" three by four metres (a size), "3 × 4"
  // three times four.
  std::size_t ReadTimes(std::size_t pos) {
    std::size_t before = pos;
    while (before > 0 && IsBlank(m_text[before - 1])) --before;
    const std::size_t after = SkipBlanks(pos + 1);
    if (before == 0 || !IsDigitCharacter(m_text[before - 1]) || after >= m_text.size() ||
        !IsDigitCharacter(m_text[after])) {
      if (m_text[pos] != 0xD7) return pos;  // the letter x
      Say(pos, pos + 1, " times ");
      return pos + 1;
    }
    const auto second = MatchNumber(m_text, after, true, false);
    const std::size_t unitAt = second ? SkipBlanks(second->End) : after;
    std::size_t unitLength = 0;
    const std::string unit = Lower(Ascii(m_text.substr(unitAt, WordEnd(unitAt) - unitAt)));
    static constexpr std::string_view kMeasures[] = {
        "metres", "meters", "metre", "meter", "centimetres", "centimeters", "feet",
        "foot",   "inches", "inch",  "yards", "kilometres",  "kilometers",  "miles"};
    const bool size =
        english::FindUnit(m_text.substr(unitAt), unitLength) != nullptr ||
        std::find(std::begin(kMeasures), std::end(kMeasures), unit) != std::end(kMeasures);
    Say(pos, pos + 1, size ? " by " : " times ");
    return pos + 1;
  }

  Text m_text;
  std::vector<NormalizedPiece_Struct> m_pieces;
  std::size_t m_dateEnd = kNone;  // where the last day or month of a date ended
  std::size_t m_yearEnd = kNone;  // where the last year ended
  bool m_readYear = false;        // the last plain number was read as a year
};

}  // namespace

std::vector<NormalizedPiece_Struct> NormalizeEnglishText(std::u32string_view text) {
  return TEnglishReader(text).Run();
}

}  // namespace vqtts
