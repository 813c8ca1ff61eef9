/*
 * Tests the English text normaliser, which cuts input into pieces. Each piece carries the text to
 * read, its Begin and End in the input, and Verbatim and Spell flags. SourceOf maps a spoken word
 * back to the input span of the first non-verbatim piece that holds it as a whole word. The tests
 * check those spans and that pieces tile random inputs in order. They also check which pieces are
 * flagged for spelling.
 */
#include "speech/english_normalizer.h"

#include <random>

#include <gtest/gtest.h>

#include "speech/tests/speech_test_util.h"

namespace vqtts {
namespace {

using test::U32;
using test::Utf8;

// The input characters a word of the reading stands for: those of the first rewritten piece
// that holds the word.
std::string SourceOf(std::string_view text, std::string_view word) {
  const std::u32string input = U32(text);
  for (const NormalizedPiece_Struct& piece : NormalizeEnglishText(input)) {
    // Verbatim pieces are the input itself, not a reading, so they cannot be the source of a
    // spoken word.
    if (piece.Verbatim) continue;
    const std::string read = Utf8(piece.Text);
    const std::size_t at = read.find(word);
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A match counts only between non-letters, so "four" found inside "fourteen" is rejected
    // because 't' follows it.
    if (at == std::string::npos || (at > 0 && isLetter(read[at - 1])) ||
        (at + word.size() < read.size() && isLetter(read[at + word.size()])))
      continue;
    // Begin and End index the UTF-32 input, so the span is cut before converting back to UTF-8.
    return Utf8(input.substr(piece.Begin, piece.End - piece.Begin));
  }
  return "(not read)";
}

// Each kind of reading points back at exactly the characters it stands for, so that word
// tracking selects the token the narrator is reading.
TEST(EnglishNormalizer, EveryReadingPointsAtItsToken) {
  // Each case names a word of the reading and the exact input characters its piece must span, e.g.
  // in "Questions 1-3" the dash alone is read as "to".
  const struct {
    const char* text;
    const char* word;
    const char* source;
  } cases[] = {
      {"Meet at 11:00 a.m. today", "eleven", "11:00 a.m."},
      {"It costs $7.99.", "cents", "$7.99"},
      {"Ask Ms. Smith", "Miz", "Ms."},
      {"bread, etc. We", "cetera", "etc"},  // the full stop ends the sentence and stays
      {"He was 22nd.", "twenty-second", "22nd"},
      {"in the 1990s", "nineties", "1990s"},
      {"born in 1998", "ninety-eight", "1998"},
      {"On May 5, 2024", "fifth", "5"},
      {"On May 5, 2024", "twenty-four", "2024"},
      {"Questions 1-3", "one", "1"},
      {"Questions 1-3", "to", "-"},
      {"Questions 1-3", "three", "3"},
      {"won 3:2", "to", ":"},
      {"about 3/4 of", "quarters", "3/4"},
      {"up 50%", "percent", "50%"},
      {"pi 3.14", "point", "3.14"},
      {"Part IV is", "four", "IV"},
      {"Henry VIII", "eighth", "VIII"},
      {"Part Ⅴ is", "five", "Ⅴ"},
      {"Call 555-1234 now", "four", "555-1234"},
      {"Room 302 is", "oh", "302"},
      {"Flight CA981", "CA", "CA"},
      {"Flight CA981", "nine", "981"},
      {"Bus No. 15", "number", "No."},
      {"60 km/h fast", "hour", "60 km/h"},
      {"It is -5°C now", "Celsius", "-5°C"},
      {"The answer is A.", "A", "A"},
      {"R&D", "and", "&"},
      {"a 3 x 4 m room", "by", "x"},
      {"open Mon.-Fri. now", "Monday", "Mon."},
      {"open Mon.-Fri. now", "Friday", "Fri."},
      {"$1.99/kg", "kilogram", "/kg"},
      {"between 9-11", "and", "-"},
      {"a 20-min walk", "twenty-minute", "20-min"},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceOf(c.text, c.word), c.source) << c.text;
}

// The pieces cover the input in order, each exactly once; verbatim pieces are the input itself.
TEST(EnglishNormalizer, PiecesCoverTheInputInOrder) {
  // Fragments that reach the normaliser's special cases: times, money, titles, ranges, fractions,
  // Roman numerals, units, symbols and non-Latin letters. Each input joins 0 to 11 of them at
  // random.
  const std::u32string_view parts[] = {
      U"11:00", U" ",   U"a.m.",  U"$7.99",    U"Mr.", U"St.",   U"1990s", U"'90s", U"1-3",
      U"3:2",   U"1/2", U"1 1/2", U"½",        U"50%", U"3.14",  U"-5",    U"°C",   U"℃",
      U"Part",  U"IV",  U"Ⅻ",     U"555-1234", U"+86", U"(010)", U"Room",  U"302",  U"CA981",
      U"No.",   U"km",  U"A",     U".",        U"(",   U")",     U"\"",    U"&",    U"#",
      U"May",   U"5",   U",",     U"2024",     U"x",   U"\n",    U"e.g.",  U"'",    U"0",
      U"~",     U"–",   U"中",    U"é",        U"I",   U"etc",   U"Mon",   U"Sat",  U"/",
      U"kg",    U"×",   U"-min",  U"between"};
  // The fixed seed gives the same 4000 inputs on every run.
  std::mt19937 random(2024);
  for (int round = 0; round < 4000; ++round) {
    std::u32string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += parts[random() % std::size(parts)];
    std::size_t at = 0;
    for (const NormalizedPiece_Struct& piece : NormalizeEnglishText(text)) {
      // Each piece must start where the last ended and be non-empty, so there are no gaps or
      // overlaps; an empty text must yield no pieces for the final check to pass.
      ASSERT_EQ(piece.Begin, at) << Utf8(text);
      ASSERT_GT(piece.End, piece.Begin) << Utf8(text);
      if (piece.Verbatim) {
        ASSERT_EQ(piece.Text, text.substr(piece.Begin, piece.End - piece.Begin)) << Utf8(text);
      }
      at = piece.End;
    }
    ASSERT_EQ(at, text.size()) << Utf8(text);
  }
}

// Any piece flagged Spell must be "A" or the letters "MU"; the digits of MU5101 and the other
// words must not be spelled.
TEST(EnglishNormalizer, OnlyLettersAreSpelled) {
  for (const NormalizedPiece_Struct& piece :
       NormalizeEnglishText(U"Choose A or B; flight MU5101.")) {
    if (!piece.Spell) continue;
    EXPECT_TRUE(piece.Text == U"A" || piece.Text == U"MU") << Utf8(piece.Text);
  }
}

}  // namespace
}  // namespace vqtts
