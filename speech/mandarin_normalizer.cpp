// NormalizeMandarinText: numbers in Mandarin text as a narrator reads them (declared in
// text_normalizer.h with the other readings).

#include <algorithm>
#include <optional>
#include <string>

#include "speech/number_text.h"
#include "speech/text_normalizer.h"

namespace vqtts {
namespace {

using Text = std::u32string_view;
using Number = TextNumber_Struct;

// After these, 2 is 两: 两个, 两元, 两小时 (but 二月, 二号, 二楼, 二年级).
constexpr std::u32string_view kMeasureWords[] = {
    U"个", U"元", U"块", U"角", U"毛",   U"分",   U"本",   U"只",   U"张", U"条",   U"件", U"位",
    U"名", U"辆", U"台", U"次", U"遍",   U"天",   U"周",   U"小时", U"点", U"种",   U"杯", U"瓶",
    U"双", U"口", U"人", U"倍", U"斤",   U"岁",   U"份",   U"节",   U"场", U"支",   U"把", U"家",
    U"间", U"座", U"所", U"棵", U"片",   U"套",   U"部",   U"首",   U"篇", U"句",   U"页", U"万",
    U"千", U"百", U"亿", U"米", U"公里", U"公斤", U"千克", U"千米", U"秒", U"星期", U"年"};

// Before these a telephone number follows.
constexpr std::u32string_view kPhoneWords[] = {U"电话", U"手机", U"号码", U"热线", U"拨打",
                                               U"致电", U"传真", U"分机", U"座机", U"联系"};
// Room numbers come before these or after the ones below; bus routes of three digits before 路.
constexpr std::u32string_view kRoomAfter[] = {U"房间", U"室",   U"号房",   U"号楼",
                                              U"教室", U"宿舍", U"办公室", U"实验室"};
constexpr std::u32string_view kRoomBefore[] = {U"房间", U"房号", U"航班", U"车次", U"门牌"};

template <std::size_t N>
bool StartsWithAny(Text text, std::size_t pos, const std::u32string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::u32string_view word) { return text.substr(pos).starts_with(word); });
}

template <std::size_t N>
bool EndsWithAny(Text text, std::size_t pos, const std::u32string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::u32string_view word) { return text.substr(0, pos).ends_with(word); });
}

bool IsRangeMark(char32_t c) {
  return c == U'-' || c == 0x2013 || c == U'~' || c == 0xFF5E || c == 0x301C;
}

// 两 for a lone 2.
std::u32string Count(std::uint64_t value) { return value == 2 ? U"两" : MandarinCardinal(value); }

// Digits one by one as in telephone and room numbers, 1 as 幺.
std::u32string PhoneDigits(std::string_view digits) {
  std::u32string text = MandarinDigitByDigit(digits);
  std::replace(text.begin(), text.end(), U'一', U'幺');
  return text;
}

// ¥12.50 十二元五角, ¥0.05 五分, ¥3.05 三元零五分.
std::u32string Yuan(const Number& number) {
  if (number.Fraction.size() > 2) return MandarinNumberWords(number) + U"元";
  const std::uint64_t whole = DigitsValue(number.Integer).value_or(0);
  const std::uint64_t jiao = number.Fraction.size() > 0 ? number.Fraction[0] - '0' : 0;
  const std::uint64_t fen = number.Fraction.size() > 1 ? number.Fraction[1] - '0' : 0;
  std::u32string text = number.Negative ? U"负" : U"";
  if (whole > 0 || (jiao == 0 && fen == 0)) text += Count(whole) + U"元";
  if (jiao > 0) text += Count(jiao) + U"角";
  if (fen > 0) text += (jiao == 0 && whole > 0 ? U"零" : U"") + Count(fen) + U"分";
  return text;
}

// One number and what belongs to it, as a range needs it.
struct Value {
  std::size_t end = 0;
  std::u32string text;  // the whole reading
  std::u32string bare;  // without the unit a range leaves to its second value; empty: keep text
  std::u32string unit;  // what the unit is ("%", "℃", "¥"); empty for none
  bool two = false;     // a lone 2, which is 两 before a measure word
  bool time = false;    // a clock time
};

class TMandarinReader {
 public:
  explicit TMandarinReader(Text text) : m_text(text) {}

  std::vector<NormalizedPiece_Struct> Run() {
    std::size_t pos = 0;
    while (pos < m_text.size()) {
      // Never inside a number ("3.14" at its 1).
      const bool canStart = pos == 0 || !IsDigitCharacter(m_text[pos - 1]);
      if (canStart) {
        if (auto reading = ReadAt(pos); reading && reading->end > pos) {
          if (reading->parts.empty()) {
            m_pieces.push_back({std::move(reading->text), pos, reading->end, false, false});
          } else {
            for (NormalizedPiece_Struct& part : reading->parts) m_pieces.push_back(std::move(part));
          }
          pos = reading->end;
          continue;
        }
      }
      if (m_pieces.empty() || !m_pieces.back().Verbatim || m_pieces.back().End != pos)
        m_pieces.push_back({std::u32string(), pos, pos, true, false});
      m_pieces.back().Text += m_text[pos];
      m_pieces.back().End = ++pos;
    }
    return std::move(m_pieces);
  }

 private:
  struct Reading {
    Reading(std::size_t end, std::u32string text) : end(end), text(std::move(text)) {}
    std::size_t end = 0;
    std::u32string text;
    std::vector<NormalizedPiece_Struct> parts;  // when its pieces stand for parts of the token
  };

  std::optional<Reading> ReadAt(std::size_t pos) {
    if (!RomanCharacterLetters(m_text[pos]).empty()) return ReadRoman(pos);
    if (auto date = ReadDate(pos)) return date;
    if (auto phone = ReadPhone(pos)) return phone;
    if (auto score = ReadScore(pos)) return score;
    auto first = ReadValue(pos, nullptr);
    if (!first) return std::nullopt;
    const std::size_t mark = first->end;
    if (mark + 1 < m_text.size() && IsRangeMark(m_text[mark])) {
      if (auto second = ReadValue(mark + 1, &*first)) {
        // "3-5天" 三到五天, "20%-30%", "3-5℃" 三到五摄氏度, "2-3个" 两到三个.
        std::u32string left =
            !first->unit.empty() && first->unit == second->unit && !first->bare.empty()
                ? first->bare
                : first->text;
        if (first->unit.empty() && second->unit == U"%") left = U"百分之" + left;
        if (first->two && StartsWithAny(m_text, second->end, kMeasureWords)) left = U"两";
        // 9:00-11:00 九点到十一点: 整 only where a time stands alone.
        if (first->time && second->time) {
          if (left.ends_with(U"点整")) left.pop_back();
          if (second->text.ends_with(U"点整")) second->text.pop_back();
        }
        // A piece for each number and one for the dash, as the English reading gives.
        Reading range(second->end, {});
        range.parts = {{std::move(left), pos, mark, false, false},
                       {U"到", mark, mark + 1, false, false},
                       {std::move(second->text), mark + 1, second->end, false, false}};
        return range;
      }
    }
    return Reading{first->end, std::move(first->text)};
  }

  // Ⅴ 五.
  std::optional<Reading> ReadRoman(std::size_t pos) {
    std::size_t end = pos;
    std::string letters;
    while (end < m_text.size() && !RomanCharacterLetters(m_text[end]).empty())
      letters += RomanCharacterLetters(m_text[end++]);
    const int value = RomanNumeralValue(letters);
    if (value == 0) return std::nullopt;
    return Reading{end, MandarinCardinal(static_cast<std::uint64_t>(value))};
  }

  // 2024-05-01, 2024/5/1, 2024.5.1: 二零二四年五月一日.
  std::optional<Reading> ReadDate(std::size_t pos) {
    std::string year;
    const std::size_t end = ReadDigits(m_text, pos, year);
    if (year.size() != 4 || end + 1 >= m_text.size() || m_text[end] == U'年') return std::nullopt;
    const auto token = ReadContextToken("date_ymd", SpeechLanguage::Mandarin, m_text, pos);
    if (!token || (token->End < m_text.size() && IsDigitCharacter(m_text[token->End])))
      return std::nullopt;
    // A year and a month alone ("2024-05") is not read as a date here.
    if (std::count(token->Text.begin(), token->Text.end(), U'日') == 0) return std::nullopt;
    return Reading{token->End, token->Text};
  }

  // Telephone numbers after 电话, 手机, 拨打 …, or written as one (010-62538899, 13800138000).
  std::optional<Reading> ReadPhone(std::size_t pos) {
    std::size_t i = pos;
    const bool international = m_text[i] == U'+' || m_text[i] == 0xFF0B;
    if (international) ++i;
    std::vector<std::string> groups(1);
    std::size_t end = ReadDigits(m_text, i, groups[0]);
    if (groups[0].empty()) return std::nullopt;
    while (end + 1 < m_text.size() && (m_text[end] == U'-' || m_text[end] == U' ') &&
           IsDigitCharacter(m_text[end + 1])) {
      groups.emplace_back();
      end = ReadDigits(m_text, end + 1, groups.back());
    }
    std::size_t total = 0;
    for (const std::string& group : groups) total += group.size();
    // The words may stand a few characters before ("电话号码是：", "请拨打").
    bool called = false;
    for (std::size_t back = 0; back <= 6 && back <= pos && !called; ++back)
      called = EndsWithAny(m_text, pos - back, kPhoneWords);
    const std::string first = groups[0];
    bool phone = international;
    if (called) phone = phone || total >= 5 || (first.size() == 3 && first[0] == '1');
    if (groups.size() == 1) {
      phone = phone || (first.size() == 11 && first[0] == '1');
    } else {
      phone = phone || groups.size() >= 3 || (first.size() >= 3 && first[0] == '0') || total >= 7;
    }
    if (!phone) return std::nullopt;
    // A mobile number is said in three groups: 138, 0013, 8000.
    if (groups.size() == 1 && first.size() == 11 && first[0] == '1')
      groups = {first.substr(0, 3), first.substr(3, 4), first.substr(7)};
    std::u32string text = international ? U"加" : U"";
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (g > 0) text += U'，';
      text += PhoneDigits(groups[g]);
    }
    return Reading{end, text};
  }

  // 3:2 三比二; a clock time (3:20) is not one.
  std::optional<Reading> ReadScore(std::size_t pos) {
    std::string left;
    std::string right;
    const std::size_t colon = ReadDigits(m_text, pos, left);
    if (left.empty() || colon + 1 >= m_text.size() ||
        (m_text[colon] != U':' && m_text[colon] != 0xFF1A) || !IsDigitCharacter(m_text[colon + 1]))
      return std::nullopt;
    const std::size_t end = ReadDigits(m_text, colon + 1, right);
    const bool clock = right.size() == 2 && left.size() <= 2 && *DigitsValue(left) <= 24 &&
                       *DigitsValue(right) <= 59;
    if (clock || right.size() > 3 || left.size() > 3) return std::nullopt;
    return Reading{
        end, MandarinCardinal(*DigitsValue(left)) + U"比" + MandarinCardinal(*DigitsValue(right))};
  }

  std::optional<Value> ReadValue(std::size_t pos, const Value* first) {
    Value value;
    if (auto time = ReadContextToken("time", SpeechLanguage::Mandarin, m_text, pos)) {
      value.end = time->End;
      value.text = time->Text;
      value.time = true;
      return value;
    }
    // Money: ¥ and ￥ in 元, 角 and 分; dollars, pounds and euros.
    std::u32string currency;
    std::size_t at = pos;
    const char32_t c = m_text[pos];
    if (c == U'¥' || c == U'￥') currency = U"元";
    if (c == U'$') currency = U"美元";
    if (c == U'£') currency = U"英镑";
    if (c == U'€') currency = U"欧元";
    if (!currency.empty()) ++at;
    if (currency.empty() && first != nullptr && first->unit.size() > 0 && first->unit[0] == U'¥')
      currency = first->unit.substr(1);
    auto number = MatchNumber(m_text, at, true, first == nullptr);
    if (!number) return std::nullopt;
    // 零下-5℃: the minus is said already.
    if (number->Negative && m_text.substr(0, pos).ends_with(U"零下")) number->Negative = false;
    std::size_t end = number->End;
    const char32_t next = end < m_text.size() ? m_text[end] : 0;
    if (!currency.empty()) {
      value.end = end;
      value.text = currency == U"元" ? Yuan(*number) : MandarinNumberWords(*number) + currency;
      if (!number->Point) value.bare = MandarinNumberWords(*number);
      value.unit = U"¥" + currency;
      return value;
    }
    // 12.50元: a price in 元, 角 and 分.
    if (next == U'元' && number->Fraction.size() == 2) {
      value.end = end + 1;
      value.text = Yuan(*number);
      return value;
    }
    const std::u32string plain = MandarinNumberWords(*number);
    if (next == U'%' || next == 0xFF05) {
      Number positive = *number;
      positive.Negative = false;
      value.end = end + 1;
      value.text = (number->Negative ? U"负" : U"") + std::u32string(U"百分之") +
                   MandarinNumberWords(positive);
      value.unit = U"%";
      return value;
    }
    if (auto temperature = ReadDegrees(end, *number)) return temperature;
    value.end = end;
    value.text = plain;
    if (!number->PlainInteger()) return value;
    const std::string& digits = number->Integer;
    // Years before 年 digit by digit.
    if (digits.size() == 4 && next == U'年') {
      value.text = MandarinDigitByDigit(digits);
      return value;
    }
    // Room numbers and bus routes of three digits and more.
    if (digits.size() >= 3 && (EndsWithAny(m_text, pos, kRoomBefore) ||
                               StartsWithAny(m_text, end, kRoomAfter) || next == U'路')) {
      value.text = PhoneDigits(digits);
      return value;
    }
    // 第2名 第二名: an ordinal is never 两.
    if (digits == "2" && !m_text.substr(0, pos).ends_with(U"第")) {
      value.two = true;
      const bool grade = m_text.substr(end).starts_with(U"年级");
      if (StartsWithAny(m_text, end, kMeasureWords) && !grade) value.text = U"两";
      return value;
    }
    // Codes: a leading zero, or ten digits and more.
    if (digits.size() > 1 && (digits[0] == '0' || digits.size() >= 10))
      value.text = MandarinDigitByDigit(digits);
    return value;
  }

  // 25℃ 二十五摄氏度, -5℃ 零下五摄氏度, 98.6°F, 30° 三十度.
  std::optional<Value> ReadDegrees(std::size_t at, const Number& number) const {
    if (at >= m_text.size()) return std::nullopt;
    std::u32string scale;
    std::size_t end = at + 1;
    if (m_text[at] == 0x2103) {
      scale = U"摄氏度";
    } else if (m_text[at] == 0x2109) {
      scale = U"华氏度";
    } else if (m_text[at] == 0xB0) {
      scale = U"度";
      if (end < m_text.size() && (m_text[end] == U'C' || m_text[end] == U'F')) {
        scale = m_text[end] == U'C' ? U"摄氏度" : U"华氏度";
        ++end;
      }
    } else {
      return std::nullopt;
    }
    Number positive = number;
    positive.Negative = false;
    Value value;
    value.end = end;
    value.bare = MandarinNumberWords(positive);
    value.text = (number.Negative ? U"零下" : U"") + value.bare + scale;
    if (number.Negative) value.bare = value.text.substr(0, value.text.size() - scale.size());
    value.unit = scale;
    return value;
  }

  Text m_text;
  std::vector<NormalizedPiece_Struct> m_pieces;
};

}  // namespace

std::vector<NormalizedPiece_Struct> NormalizeMandarinText(std::u32string_view text) {
  return TMandarinReader(text).Run();
}

}  // namespace vqtts
