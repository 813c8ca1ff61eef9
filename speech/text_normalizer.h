#pragma once
// Our own readings of numbers, dates and times, where the synthesiser's are wrong or ambiguous:
// the SAPI contexts (number_cardinal, number_digit, number_fraction, number_decimal, date_mdy,
// date_dmy, date_ymd, date_ym, date_my, date_dm, date_md, date_year, time), in English words or
// in Chinese characters, and the defaults for numbers inside Mandarin text.
//
// A normaliser rewrites the tokens that fit and keeps everything else as it is; each piece of
// the result says which input characters it stands for, so word positions can be traced back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/number_text.h"
#include "speech/speech_language.h"

namespace vqtts {

struct NormalizedPiece_Struct {
  std::u32string Text;    // what is read
  std::size_t Begin = 0;  // the input characters [Begin, End) it stands for
  std::size_t End = 0;
  bool Verbatim = true;  // Text is those input characters unchanged
  bool Spell = false;    // Text is letters to be read by their names ("A" as an option letter)
};

// Rewrites the tokens of text that fit the SAPI context ID (matched ignoring letter case); an
// unknown ID leaves the text as it is. English readings are words ("December fifth, twenty
// twenty-four"), Mandarin readings Chinese characters ("二零二四年十二月五日").
std::vector<NormalizedPiece_Struct> NormalizeContext(std::string_view contextId,
                                                     SpeechLanguage language,
                                                     std::u32string_view text);

// The reading NormalizeContext gives the one token that starts at pos of text, and the end of
// that token; nothing when no token of the context starts there.
struct ContextToken_Struct {
  std::size_t End = 0;
  std::u32string Text;
};
std::optional<ContextToken_Struct> ReadContextToken(std::string_view contextId,
                                                    SpeechLanguage language,
                                                    std::u32string_view text, std::size_t pos);

// Mandarin text without a context (mandarin_normalizer.cpp): integers as cardinals with 万 and
// 亿 grouping and 两 before a measure word, decimals with 点, percentages as 百分之…, years
// before 年 and dates digit by digit, times as 点 and 分, money in 元, 角 and 分, temperatures,
// ranges with 到 and scores with 比, telephone and room numbers digit by digit with 幺, and digit
// strings that read as codes (a leading zero, or ten digits and more) digit by digit.
std::vector<NormalizedPiece_Struct> NormalizeMandarinText(std::u32string_view text);

// The building blocks, shared with the other normalisers.
std::u32string EnglishCardinal(std::uint64_t value);  // "one thousand two hundred thirty-four"
std::u32string EnglishOrdinal(std::uint64_t value);   // "twenty-first"
std::u32string EnglishYear(std::uint64_t year, std::size_t digits);   // "twenty twenty-four"
std::u32string MandarinCardinal(std::uint64_t value);                 // "一万零八十六"
std::u32string MandarinDigitByDigit(std::string_view digits);         // "二零二四"
std::u32string MandarinNumberWords(const TextNumber_Struct& number);  // "负三点一四"

}  // namespace vqtts
