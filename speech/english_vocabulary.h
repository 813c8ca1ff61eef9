#pragma once
// The words the English normaliser knows: abbreviations and titles, units of measure, currencies,
// month names, and the words after which a number is read in a particular way ("Room 302",
// "Chapter IV", "Henry VIII", "in 1998", "phone 555-1234"). Words are compared in lower case
// unless said otherwise.

#include <string_view>

namespace vqtts::english {

enum class AbbreviationKind {
  Title,         // before a name: "Mr." → "Mister"; its full stop is never a sentence end
  Word,          // "etc." → "et cetera"; a full stop that also ends the sentence is kept
  Inline,        // "e.g." → "for example"; written with its own full stops, never ends a sentence
  BeforeNumber,  // "No." → "number", only before a number
  Month,         // "Jan." → "January", only before a day or a year
};

struct Abbreviation_Struct {
  std::string_view Written;  // as written, without its full stop ("Mr", "e.g.")
  std::string_view Read;
  AbbreviationKind Kind;
  bool CaseMatters;       // "No" and "no" both count; "Dr" must be capitalised
  bool NeedsStop;         // only written with a full stop ("Co." but not "Co")
  std::string_view Else;  // the reading after a capitalised word ("Main St." → "Street"), or empty
};

// The abbreviation written as word (letters, and for Inline ones their full stops), or null.
const Abbreviation_Struct* FindAbbreviation(std::string_view word);

struct Unit_Struct {
  std::string_view Written;  // case matters: "mm" is not "Mm"
  std::string_view One;      // "kilometer"
  std::string_view Many;     // "kilometers"
  bool Attached;             // only right after the digits ("2h"), never after a blank
};

// The longest unit written at the start of text that ends there (no letter or digit follows), or
// null. length receives its length in characters.
const Unit_Struct* FindUnit(std::u32string_view text, std::size_t& length);

struct Currency_Struct {
  std::u32string_view Symbol;  // "$", "US$", "£", "€", "¥", "￥"
  std::string_view One;        // "dollar"
  std::string_view Many;       // "dollars"
  std::string_view Cent;       // "cent"; empty: decimals are read with "point"
  std::string_view Cents;      // "cents"
};

// The currency whose symbol starts text, or null; length receives the symbol's length.
const Currency_Struct* FindCurrency(std::u32string_view text, std::size_t& length);

// 1 to 12 for a month's name or its abbreviation ("sept", "dec"), else 0.
int MonthNumber(std::string_view word);
std::string_view MonthName(int month);  // "January" for 1

// 1 (Monday) to 7 for a day's name, 0 else; short: the written short forms ("Mon", "Tues",
// "Thurs").
int DayNumber(std::string_view word, bool& short_);
std::string_view DayName(int day);  // "Monday" for 1

// After these a number is read as a year ("in 1998", "since 2010").
bool IsYearWord(std::string_view word);
// After these digits are read one by one: "phone 555-1234", "call 8876 5432".
bool IsPhoneWord(std::string_view word);
// After these a number is an identifier read in pairs: "Room 302" (three oh two), "Flight 1234".
bool IsIdentifierWord(std::string_view word);
// After these a Roman numeral is a cardinal number: "Part IV", "Chapter II".
bool IsRomanNumberWord(std::string_view word);
// Names of kings, queens and popes: "Henry VIII" is "Henry the Eighth". Capitalised as written.
bool IsRegnalName(std::string_view word);

}  // namespace vqtts::english
