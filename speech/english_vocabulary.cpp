/*
 * Holds the English normaliser's fixed vocabulary in constant tables and answers lookups on it:
 * abbreviations, units, currency symbols, month and day names, and the word lists that pick how a
 * following number is read. Every lookup is a linear scan over its table, and no state changes
 * between calls. Word comparisons lower-case ASCII letters only, except where an entry's
 * CaseMatters flag or IsRegnalName asks for the exact spelling. FindUnit keeps the longest match,
 * while FindCurrency and FindAbbreviation return the first match in table order.
 */
#include "speech/english_vocabulary.h"

#include <algorithm>
#include <array>
#include <string>

#include "speech/speech_language.h"

namespace vqtts::english {
namespace {

using Kind = AbbreviationKind;

// Written, read, kind, case matters, needs its full stop, reading after a capitalised word.
constexpr Abbreviation_Struct kAbbreviations[] = {
    {"Mr", "Mister", Kind::Title, true, false, ""},
    {"Mrs", "Missus", Kind::Title, true, false, ""},
    {"Ms", "Miz", Kind::Title, true, false, ""},
    {"Dr", "Doctor", Kind::Title, true, false, "Drive"},
    {"Prof", "Professor", Kind::Title, true, false, ""},
    {"St", "Saint", Kind::Title, true, false, "Street"},
    {"Mt", "Mount", Kind::Title, true, false, ""},
    {"Capt", "Captain", Kind::Title, true, true, ""},
    {"Rev", "Reverend", Kind::Title, true, true, ""},
    {"Jr", "Junior", Kind::Word, true, false, ""},
    {"Sr", "Senior", Kind::Word, true, false, ""},
    {"Ave", "Avenue", Kind::Word, true, true, ""},
    {"Rd", "Road", Kind::Word, true, false, ""},
    {"Blvd", "Boulevard", Kind::Word, true, false, ""},
    {"etc", "et cetera", Kind::Word, false, false, ""},
    {"Co", "Company", Kind::Word, true, true, ""},
    {"Ltd", "Limited", Kind::Word, true, false, ""},
    {"Inc", "Incorporated", Kind::Word, true, true, ""},
    {"Corp", "Corporation", Kind::Word, true, true, ""},
    {"Dept", "Department", Kind::Word, true, false, ""},
    {"WWI", "World War One", Kind::Word, true, false, ""},
    {"WWII", "World War Two", Kind::Word, true, false, ""},
    {"approx", "approximately", Kind::Word, false, true, ""},
    {"Tel", "telephone", Kind::Word, false, false, ""},
    {"e.g.", "for example", Kind::Inline, false, false, ""},
    {"i.e.", "that is", Kind::Inline, false, false, ""},
    {"vs", "versus", Kind::Inline, false, false, ""},
    {"No", "number", Kind::BeforeNumber, false, true, ""},
    {"Nos", "numbers", Kind::BeforeNumber, false, true, ""},
    {"Rm", "Room", Kind::BeforeNumber, true, false, ""},
    {"Fig", "Figure", Kind::BeforeNumber, true, true, ""},
    {"p", "page", Kind::BeforeNumber, true, true, ""},
    {"pp", "pages", Kind::BeforeNumber, true, true, ""},
    {"Jan", "January", Kind::Month, true, false, ""},
    {"Feb", "February", Kind::Month, true, false, ""},
    {"Mar", "March", Kind::Month, true, false, ""},
    {"Apr", "April", Kind::Month, true, false, ""},
    {"Jun", "June", Kind::Month, true, false, ""},
    {"Jul", "July", Kind::Month, true, false, ""},
    {"Aug", "August", Kind::Month, true, false, ""},
    {"Sep", "September", Kind::Month, true, false, ""},
    {"Sept", "September", Kind::Month, true, false, ""},
    {"Oct", "October", Kind::Month, true, false, ""},
    {"Nov", "November", Kind::Month, true, false, ""},
    {"Dec", "December", Kind::Month, true, false, ""},
};

// Written forms are narrow strings whose "²" and "³" are UTF-8 bytes; StartsWith widens them
// before comparing against the UTF-32 text.
constexpr Unit_Struct kUnits[] = {
    {"km/h", "kilometer per hour", "kilometers per hour", false},
    {"kph", "kilometer per hour", "kilometers per hour", false},
    {"mph", "mile per hour", "miles per hour", false},
    {"m/s", "meter per second", "meters per second", false},
    {"km²", "square kilometer", "square kilometers", false},
    {"m²", "square meter", "square meters", false},
    {"cm²", "square centimeter", "square centimeters", false},
    {"m³", "cubic meter", "cubic meters", false},
    {"km", "kilometer", "kilometers", false},
    {"cm", "centimeter", "centimeters", false},
    {"mm", "millimeter", "millimeters", false},
    {"m", "meter", "meters", false},
    {"kg", "kilogram", "kilograms", false},
    {"mg", "milligram", "milligrams", false},
    {"g", "gram", "grams", false},
    {"ml", "milliliter", "milliliters", false},
    {"mL", "milliliter", "milliliters", false},
    {"l", "liter", "liters", true},
    {"L", "liter", "liters", false},
    {"ft", "foot", "feet", false},
    {"yd", "yard", "yards", false},
    {"yds", "yard", "yards", false},
    {"mi", "mile", "miles", false},
    {"lb", "pound", "pounds", false},
    {"lbs", "pound", "pounds", false},
    {"oz", "ounce", "ounces", false},
    {"h", "hour", "hours", true},
    {"hr", "hour", "hours", false},
    {"hrs", "hour", "hours", false},
    {"min", "minute", "minutes", false},
    {"mins", "minute", "minutes", false},
    {"sec", "second", "seconds", false},
    {"secs", "second", "seconds", false},
    {"yr", "year", "years", false},
    {"yrs", "year", "years", false},
    {"KB", "kilobyte", "kilobytes", false},
    {"kB", "kilobyte", "kilobytes", false},
    {"MB", "megabyte", "megabytes", false},
    {"GB", "gigabyte", "gigabytes", false},
    {"TB", "terabyte", "terabytes", false},
    {"kW", "kilowatt", "kilowatts", false},
    {"kWh", "kilowatt hour", "kilowatt hours", false},
    {"Hz", "hertz", "hertz", false},
    {"kHz", "kilohertz", "kilohertz", false},
    {"MHz", "megahertz", "megahertz", false},
    {"GHz", "gigahertz", "gigahertz", false},
    {"dB", "decibel", "decibels", false},
    {"kcal", "kilocalorie", "kilocalories", false},
};

// Symbols are UTF-32 and compared as written. The yuan rows leave Cent and Cents empty, which the
// header defines as reading decimals with "point".
constexpr Currency_Struct kCurrencies[] = {
    {U"US$", "US dollar", "US dollars", "cent", "cents"},
    {U"HK$", "Hong Kong dollar", "Hong Kong dollars", "cent", "cents"},
    {U"$", "dollar", "dollars", "cent", "cents"},
    {U"£", "pound", "pounds", "penny", "pence"},
    {U"€", "euro", "euros", "cent", "cents"},
    // In the exams we serve ¥ is the Chinese yuan, whose fractions are read with "point".
    {U"¥", "yuan", "yuan", "", ""},
    {U"￥", "yuan", "yuan", "", ""},
};

// Indexed by month minus one; MonthName and both loops in MonthNumber rely on January being at
// index 0.
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Entries must be lower case, because IsYearWord lowers the word before comparing and a
// capitalised entry would never match. The same holds for the phone, identifier and Roman-number
// lists below.
constexpr std::string_view kYearWords[] = {
    "in",     "since",  "by",     "until",  "till", "from",    "before", "after",
    "around", "during", "circa",  "c",      "year", "early",   "late",   "mid",
    "summer", "winter", "spring", "autumn", "fall", "between", "of"};

constexpr std::string_view kPhoneWords[] = {
    "phone", "telephone", "tel",     "mobile", "cell",      "cellphone", "fax",
    "call",  "dial",      "hotline", "ext",    "extension", "phones",    "telephones"};

constexpr std::string_view kIdentifierWords[] = {
    "room", "rm",     "flight",   "bus",   "route",    "train",  "suite",     "apartment",
    "apt",  "flat",   "office",   "seat",  "gate",     "locker", "ward",      "cabin",
    "no",   "number", "platform", "coach", "carriage", "berth",  "extension", "ext"};

constexpr std::string_view kRomanNumberWords[] = {
    "part",     "chapter", "section", "book",  "volume", "vol",    "unit",     "lesson",
    "act",      "scene",   "level",   "stage", "phase",  "grade",  "step",     "article",
    "appendix", "episode", "season",  "task",  "war",    "module", "exercise", "round",
    "class",    "type",    "paper",   "form",  "text",   "passage"};

// Compared exactly as written with no lowering, so "henry" or "HENRY" does not count as a regnal
// name.
constexpr std::string_view kRegnalNames[] = {
    "Henry",     "Edward",   "George",   "Elizabeth", "Charles",   "James",     "William",
    "Louis",     "Richard",  "Mary",     "Peter",     "John",      "Paul",      "Pius",
    "Benedict",  "Gregory",  "Leo",      "Napoleon",  "Catherine", "Frederick", "Philip",
    "Alexander", "Nicholas", "Ivan",     "Ferdinand", "Otto",      "Anne",      "Harold",
    "Stephen",   "Edmund",   "Innocent", "Clement",   "Urban",     "Francis",   "Rudolf",
    "Wilhelm",   "Carlos",   "Juan",     "Felipe",    "Gustav",    "Christian", "Constantine",
    "Ramesses",  "Ptolemy",  "Victor",   "Umberto",   "Sigismund", "Casimir",   "Sobhuza"};

// Only ASCII A to Z change; any other byte, including those of UTF-8 sequences, is copied
// unchanged.
std::string Lower(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// Exact, case-sensitive match by linear search; callers do any lowering first.
template <std::size_t N>
bool Contains(const std::string_view (&words)[N], std::string_view word) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Whether text starts with written (ASCII, or UTF-8 for "²" and "³").
std::size_t StartsWith(std::u32string_view text, std::string_view written) {
  // Each ASCII byte becomes one character, and a 0xC2 lead byte plus its follower becomes the code
  // point equal to that follower, which covers U+0080 to U+00BF. For example "km²" (k, m, C2, B2)
  // widens to k, m, U+00B2, so a match returns 3.
  std::u32string wide;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const auto byte = static_cast<unsigned char>(written[i]);
    if (byte == 0xC2 && i + 1 < written.size()) {
      wide += static_cast<char32_t>(static_cast<unsigned char>(written[++i]));
    } else {
      wide += static_cast<char32_t>(byte);
    }
  }
  // 0 stands for no match, which is why FindUnit needs a size greater than its running length
  // before accepting a unit.
  return text.starts_with(wide) ? wide.size() : 0;
}

bool EndsAWord(std::u32string_view text, std::size_t at) {
  // Past the end of the text also counts as a word end, so a unit that ends the text still
  // matches.
  return at >= text.size() || !(IsLatinLetter(text[at]) || IsAsciiDigit(text[at]));
}

}  // namespace

// Lower(word) is computed once and reused for every row. On a CaseMatters row the word must equal
// Written exactly, so "dr" does not find "Dr". On other rows any casing matches, so "no", "No" and
// "NO" all give "number". The word arrives without its full stop; only the Inline rows spell
// theirs.
const Abbreviation_Struct* FindAbbreviation(std::string_view word) {
  const std::string lower = Lower(word);
  for (const Abbreviation_Struct& entry : kAbbreviations) {
    if (entry.CaseMatters ? entry.Written == word : Lower(entry.Written) == lower) return &entry;
  }
  return nullptr;
}

// Every row is tried, and the strict greater-than keeps the earlier row on a tie. For "km/h", both
// "km" (size 2, then '/' follows) and "km/h" (size 4) pass EndsAWord, and "km/h" wins as the
// longer. For "mins", "min" fails because 's' follows, and "mins" matches. Attached is not checked
// here, so the caller must enforce it.
const Unit_Struct* FindUnit(std::u32string_view text, std::size_t& length) {
  const Unit_Struct* best = nullptr;
  length = 0;
  for (const Unit_Struct& unit : kUnits) {
    const std::size_t size = StartsWith(text, unit.Written);
    if (size > length && EndsAWord(text, size)) {
      best = &unit;
      length = size;
    }
  }
  return best;
}

// Returns the first row whose symbol starts text; length counts UTF-32 characters, so "US$" gives
// 3.
const Currency_Struct* FindCurrency(std::u32string_view text, std::size_t& length) {
  for (const Currency_Struct& currency : kCurrencies) {
    if (text.starts_with(currency.Symbol)) {
      length = currency.Symbol.size();
      return &currency;
    }
  }
  length = 0;
  return nullptr;
}

int MonthNumber(std::string_view word) {
  const std::string lower = Lower(word);
  // Full names are tried first, so "may" and "june" resolve here.
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (Lower(kMonths[i]) == lower) return static_cast<int>(i) + 1;
  }
  // "sept" is four letters and would miss the three-letter prefix check below, so it is matched on
  // its own.
  if (lower == "sept") return 9;
  // Any three-letter prefix of a month name counts, for example "dec" gives 12 and "jun" gives 6.
  // Four-letter partial forms other than "sept", such as "janu", return 0.
  if (lower.size() == 3 && lower != "may") {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
      if (Lower(kMonths[i]).starts_with(lower)) return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

int DayNumber(std::string_view word, bool& short_) {
  static constexpr std::array<std::string_view, 7> kDays = {
      "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  static constexpr std::string_view kShort[] = {"mon",  "tue",   "tues", "wed", "thu",
                                                "thur", "thurs", "fri",  "sat", "sun"};
  // kShortDay runs parallel to kShort, entry by entry ("tue" and "tues" are both 2; "thu", "thur"
  // and "thurs" are all 4). The two arrays must keep the same length and order.
  static constexpr int kShortDay[] = {1, 2, 2, 3, 4, 4, 4, 5, 6, 7};
  const std::string lower = Lower(word);
  // Reset first so that a full name or no match leaves short_ false.
  short_ = false;
  for (std::size_t i = 0; i < kDays.size(); ++i) {
    if (kDays[i] == lower) return static_cast<int>(i) + 1;
  }
  for (std::size_t i = 0; i < std::size(kShort); ++i) {
    if (kShort[i] == lower) {
      short_ = true;
      return kShortDay[i];
    }
  }
  return 0;
}

std::string_view DayName(int day) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  // Returns an empty view when day is outside 1 to 7.
  return day >= 1 && day <= 7 ? kNames[static_cast<std::size_t>(day - 1)] : "";
}

std::string_view MonthName(int month) {
  // Returns an empty view when month is outside 1 to 12, including the 0 that MonthNumber returns
  // for an unknown word.
  return month >= 1 && month <= 12 ? kMonths[static_cast<std::size_t>(month - 1)] : "";
}

// These four lower the word and match it against the lower-case lists, so "Room", "ROOM" and
// "room" all count as an identifier word.
bool IsYearWord(std::string_view word) { return Contains(kYearWords, Lower(word)); }
bool IsPhoneWord(std::string_view word) { return Contains(kPhoneWords, Lower(word)); }
bool IsIdentifierWord(std::string_view word) { return Contains(kIdentifierWords, Lower(word)); }
bool IsRomanNumberWord(std::string_view word) { return Contains(kRomanNumberWords, Lower(word)); }
// Unlike the four lists above, this one is not lowered: the name must be capitalised as in
// kRegnalNames.
bool IsRegnalName(std::string_view word) { return Contains(kRegnalNames, word); }

}  // namespace vqtts::english
