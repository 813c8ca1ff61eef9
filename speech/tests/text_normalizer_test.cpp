/*
 * Tests the speech text normalizer: the English and Mandarin number-word helpers, and the
 * rewriting that turns digits, dates, times, fractions and amounts into words. Read and
 * ReadMandarin join the Text of every NormalizedPiece_Struct returned, so most tables compare only
 * the spoken string. Two tests look at the pieces themselves: their Verbatim flag and their
 * Begin/End offsets into the UTF-32 input. Each table is a local Case array walked in a loop, and
 * each row streams its input as the failure message so a failing row names itself.
 */
#include "speech/text_normalizer.h"

#include <gtest/gtest.h>

#include "speech/tests/speech_test_util.h"

namespace vqtts {
namespace {

using test::U32;
using test::Utf8;

// The whole text as read: rewritten pieces and verbatim ones joined, blanks collapsed.
std::string Read(std::string_view context, SpeechLanguage language, std::string_view text) {
  // Because blanks are collapsed afterwards, the English expectations can be written with single
  // spaces, whatever spacing the pieces carry at their joins.
  std::u32string joined;
  for (const NormalizedPiece_Struct& piece : NormalizeContext(context, language, U32(text)))
    joined += piece.Text;
  return test::Collapse(Utf8(joined));
}

// No context is named and nothing is collapsed here. The Mandarin default rules pick each rewrite,
// and expectations must match character for character, including the full-width comma between
// digit groups.
std::string ReadMandarin(std::string_view text) {
  std::u32string joined;
  for (const NormalizedPiece_Struct& piece : NormalizeMandarinText(U32(text))) joined += piece.Text;
  return Utf8(joined);
}

// Rows run from zero up to the largest uint64 value. An ordinal changes only the last word, so
// 1005 gives 'one thousand fifth'.
TEST(TextNormalizer, EnglishNumberWords) {
  struct Case {
    std::uint64_t value;
    const char* cardinal;
    const char* ordinal;
  } cases[] = {
      {0, "zero", "zeroth"},
      {1, "one", "first"},
      {12, "twelve", "twelfth"},
      {20, "twenty", "twentieth"},
      {21, "twenty-one", "twenty-first"},
      {100, "one hundred", "one hundredth"},
      {1005, "one thousand five", "one thousand fifth"},
      {1234567, "one million two hundred thirty-four thousand five hundred sixty-seven",
       "one million two hundred thirty-four thousand five hundred sixty-seventh"},
      {18446744073709551615ULL,
       "eighteen quintillion four hundred forty-six quadrillion seven hundred forty-four trillion "
       "seventy-three "
       "billion seven hundred nine million five hundred fifty-one thousand six hundred fifteen",
       "eighteen quintillion four hundred forty-six quadrillion seven hundred forty-four trillion "
       "seventy-three "
       "billion seven hundred nine million five hundred fifty-one thousand six hundred fifteenth"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(EnglishCardinal(c.value)), c.cardinal) << c.value;
    EXPECT_EQ(Utf8(EnglishOrdinal(c.value)), c.ordinal) << c.value;
  }
}

// The digits argument is the width the year was written with. Two-digit 5 reads 'oh five'.
// Four-digit years split into two pairs (1905 → 'nineteen oh five'), except at round thousands
// (2000, 2005) and hundreds (1900).
TEST(TextNormalizer, EnglishYears) {
  struct Case {
    std::uint64_t year;
    std::size_t digits;
    const char* words;
  } cases[] = {
      {2024, 4, "twenty twenty-four"},
      {1999, 4, "nineteen ninety-nine"},
      {2000, 4, "two thousand"},
      {2005, 4, "two thousand five"},
      {1905, 4, "nineteen oh five"},
      {1900, 4, "nineteen hundred"},
      {2010, 4, "twenty ten"},
      {802, 3, "eight hundred two"},
      {5, 2, "oh five"},
      {99, 2, "ninety-nine"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(EnglishYear(c.year, c.digits)), c.words) << c.year;
}

// Inside a number, a run of zeros is read as a single 零 (1005, 100000086). A leading 一 before 十 is
// dropped only at the very start (15 → 十五, but 110 → 一百一十). 两 replaces 二 before 千, 万 and 亿, but
// not before 十 or 百 (2222 → 两千二百二十二).
TEST(TextNormalizer, MandarinCardinals) {
  struct Case {
    std::uint64_t value;
    const char* chinese;
  } cases[] = {
      {0, "零"},
      {2, "二"},
      {10, "十"},
      {15, "十五"},
      {20, "二十"},
      {110, "一百一十"},
      {1005, "一千零五"},
      {2000, "两千"},
      {2222, "两千二百二十二"},
      {10086, "一万零八十六"},
      {20000, "两万"},
      {100010, "十万零一十"},
      {13800138000, "一百三十八亿零一十三万八千"},
      {100000086, "一亿零八十六"},
      {200000000, "两亿"},
      {1000000000000, "一万亿"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(MandarinCardinal(c.value)), c.chinese) << c.value;
}

// 'TIME' shows that the context name ignores case, and 'at6:15pm' that a time joined to a word is
// still found. A 23-digit cardinal, too long for uint64, is read digit by digit. Digit groups
// split by a hyphen or a blank are read with a comma between them.
TEST(TextNormalizer, ContextsInEnglish) {
  struct Case {
    const char* context;
    const char* text;
    const char* read;
  } cases[] = {
      {"number_cardinal", "1234567",
       "one million two hundred thirty-four thousand five hundred sixty-seven"},
      {"number_cardinal", "1,234 and -5", "one thousand two hundred thirty-four and minus five"},
      {"number_cardinal", "12345678901234567890123",
       "one two three four five six seven eight nine zero one two "
       "three four five six seven eight nine zero one two three"},
      {"number_digit", "13800138000", "one three eight zero zero one three eight zero zero zero"},
      {"number_digit", "Room 2024-7", "Room two zero two four, seven"},
      {"number_digit", "138 0013", "one three eight, zero zero one three"},
      {"number_fraction", "3/4", "three quarters"},
      {"number_fraction", "1/2", "one half"},
      {"number_fraction", "2/3 of 5/16", "two thirds of five sixteenths"},
      {"number_fraction", "1 1/2", "one and one half"},
      {"number_fraction", "-7/1", "minus seven over one"},
      {"number_decimal", "3.14", "three point one four"},
      {"number_decimal", "-0.5", "minus zero point five"},
      {"number_decimal", "1,234.05", "one thousand two hundred thirty-four point zero five"},
      {"date_mdy", "12/05/2024", "December fifth, twenty twenty-four"},
      {"date_mdy", "2-29-1996", "February twenty-ninth, nineteen ninety-six"},
      {"date_dmy", "05/12/2024", "the fifth of December, twenty twenty-four"},
      {"date_ymd", "2024-12-05", "December fifth, twenty twenty-four"},
      {"date_ymd", "2024.1.31", "January thirty-first, twenty twenty-four"},
      {"date_ym", "2024/12", "December twenty twenty-four"},
      {"date_my", "12/2024", "December twenty twenty-four"},
      {"date_dm", "05/12", "the fifth of December"},
      {"date_md", "12/05", "December fifth"},
      {"date_year", "1999 and 2005", "nineteen ninety-nine and two thousand five"},
      {"time", "15:45", "fifteen forty-five"},
      {"time", "9:05", "nine oh five"},
      {"time", "10:00", "ten o'clock"},
      // "AM" would be read as the word am.
      {"time", "7:30 pm", "seven thirty p.m."},
      {"time", "7 a.m.", "seven a.m."},
      {"time", "7.30 pm", "seven thirty p.m."},
      {"time", "15:00", "fifteen hundred"},
      {"time", "0:00", "midnight"},
      {"time", "00:30", "twelve thirty a.m."},
      {"time", "15:45:30", "fifteen forty-five and thirty seconds"},
      {"TIME", "at 6:15.", "at six fifteen."},
      {"time", "at6:15pm", "at six fifteen p.m."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.context, SpeechLanguage::English, c.text), c.read)
        << c.context << " " << c.text;
  }
}

// Every date form, whatever order it is written in, is read year-month-day with 年月日. Years are
// read digit by digit, a whole hour takes 整, and pm becomes 下午 placed before the time.
TEST(TextNormalizer, ContextsInMandarin) {
  struct Case {
    const char* context;
    const char* text;
    const char* read;
  } cases[] = {
      {"number_cardinal", "10086", "一万零八十六"},
      {"number_cardinal", "-5", "负五"},
      {"number_digit", "2024", "二零二四"},
      {"number_digit", "138-0013", "一三八，零零一三"},
      {"number_fraction", "3/4", "四分之三"},
      {"number_fraction", "1 1/2", "一又二分之一"},
      {"number_decimal", "3.14", "三点一四"},
      {"number_decimal", "-2.75", "负二点七五"},
      {"date_mdy", "12/05/2024", "二零二四年十二月五日"},
      {"date_dmy", "05/12/2024", "二零二四年十二月五日"},
      {"date_ymd", "2024年12月5日", "二零二四年十二月五日"},
      {"date_ym", "2024-12", "二零二四年十二月"},
      {"date_my", "12/2024", "二零二四年十二月"},
      {"date_dm", "5/12", "十二月五日"},
      {"date_md", "12/5", "十二月五日"},
      {"date_year", "2024", "二零二四"},
      {"date_year", "2024年", "二零二四年"},
      {"time", "15:45", "十五点四十五分"},
      {"time", "9:05", "九点零五分"},
      {"time", "2:00", "两点整"},
      {"time", "15:45:30", "十五点四十五分三十秒"},
      {"time", "7:30 pm", "下午七点三十分"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.context, SpeechLanguage::Mandarin, c.text), c.read)
        << c.context << " " << c.text;
  }
}

// Input that has a context's shape but breaks its rules, or names an unknown context, must come
// back exactly as written, which shows that no partial rewrite took place.
TEST(TextNormalizer, WhatDoesNotFitStaysAsWritten) {
  struct Case {
    const char* context;
    const char* text;
  } cases[] = {
      {"date_mdy", "13/05/2024"},  // no month 13
      {"date_mdy", "12/32/2024"},
      {"date_mdy", "12/05-2024"},  // mixed separators
      {"time", "25:00"},
      {"time", "7:60"},
      {"time", "13:00 pm"},
      {"date_year", "7"},
      {"number_fraction", "3/"},
      {"no_such_context", "12/05/2024"},
      {"number_cardinal", "no digits here"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.context, SpeechLanguage::English, c.text), c.text)
        << c.context << " " << c.text;
  }
}

// Offsets count UTF-32 units of the input. The date spans 3 to 13 (ten characters after 'On '),
// and the trailing '!' is a verbatim piece of its own, 13 to 14.
TEST(TextNormalizer, PiecesPointAtTheirSource) {
  const auto pieces = NormalizeContext("date_mdy", SpeechLanguage::English, U"On 12/05/2024!");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_TRUE(pieces[0].Verbatim);
  EXPECT_EQ(pieces[0].Text, U"On ");
  EXPECT_FALSE(pieces[1].Verbatim);
  EXPECT_EQ(pieces[1].Begin, 3u);
  EXPECT_EQ(pieces[1].End, 13u);
  EXPECT_TRUE(pieces[2].Verbatim);
  EXPECT_EQ(pieces[2].Begin, 13u);
  EXPECT_EQ(pieces[2].End, 14u);
}

// No context is given, so the default rules choose a reading from the text around each number.
// After 电话 the long number is grouped with 幺 for one, 007 keeps its zeros, a full-width digit
// reads like an ASCII one, and 零下 takes the place of the minus sign.
TEST(TextNormalizer, MandarinDefaults) {
  struct Case {
    const char* text;
    const char* read;
  } cases[] = {
      {"我有10086元", "我有一万零八十六元"},
      {"2024年3月5日", "二零二四年三月五日"},
      {"3年", "三年"},
      {"圆周率是3.14", "圆周率是三点一四"},
      {"增长了50%", "增长了百分之五十"},
      {"下午15:45开会", "下午十五点四十五分开会"},
      {"电话13800138000", "电话幺三八，零零幺三，八零零零"},
      {"编号007", "编号零零七"},
      {"零下-5度", "零下五度"},  // the minus is said by 零下 already
      {"第３课", "第三课"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadMandarin(c.text), c.read) << c.text;
}

// Each kind of Mandarin reading points back at exactly the characters it stands for, so that
// word tracking selects the token being read; the pieces cover the input in order.
TEST(TextNormalizer, MandarinReadingsPointAtTheirTokens) {
  const struct {
    const char* text;
    const char* read;    // a rewritten piece's reading
    const char* source;  // the input characters it stands for
  } cases[] = {
      {"会议在8:00开始", "八点整", "8:00"},
      {"下午15:45开会", "十五点四十五分", "15:45"},
      {"这本书¥12.50。", "十二元五角", "¥12.50"},
      {"共17.50元", "十七元五角", "17.50元"},
      {"他花了$50", "五十美元", "$50"},
      {"我有2个苹果", "两", "2"},
      {"2024年5月1日", "二零二四", "2024"},
      {"在2024-05-01", "二零二四年五月一日", "2024-05-01"},
      {"请拨打010-62538899", "零幺零，六二五三八八九九", "010-62538899"},
      {"手机13912345678", "幺三九，幺二三四，五六七八", "13912345678"},
      {"气温-5℃", "零下五摄氏度", "-5℃"},
      {"3-5天", "三", "3"},
      {"3-5天", "到", "-"},
      {"3-5天", "五", "5"},
      {"比分是3:2", "三比二", "3:2"},
      {"到302房间", "三零二", "302"},
      {"第Ⅴ部分", "五", "Ⅴ"},
      {"增长50%", "百分之五十", "50%"},
      {"圆周率3.14", "三点一四", "3.14"},
  };
  // Each piece must begin where the previous one ended, and the last must end at the input's size,
  // so the pieces cover the input with no gap or overlap. The rewritten piece whose Text equals
  // the expected reading gives the source span to check. In '3-5天' the hyphen becomes its own
  // piece 到, so three rows check one input.
  for (const auto& c : cases) {
    const std::u32string input = U32(c.text);
    const std::vector<NormalizedPiece_Struct> pieces = NormalizeMandarinText(input);
    // Stays '(not read)' when no rewritten piece has the expected reading, so that failure shows a
    // readable value.
    std::string source = "(not read)";
    std::size_t at = 0;
    for (const NormalizedPiece_Struct& piece : pieces) {
      EXPECT_EQ(piece.Begin, at) << c.text;
      at = piece.End;
      if (!piece.Verbatim && Utf8(piece.Text) == c.read)
        source = Utf8(input.substr(piece.Begin, piece.End - piece.Begin));
    }
    EXPECT_EQ(at, input.size()) << c.text;
    EXPECT_EQ(source, c.source) << c.text;
  }
}

}  // namespace
}  // namespace vqtts
