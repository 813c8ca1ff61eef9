#pragma once
// Date-time values as our files store them: days since 1899-12-30 as a double, local time,
// the time of day as the fraction (for days before the epoch the fraction still counts forward
// from midnight: -1.25 is 1899-12-29 06:00).

#include <optional>
#include <string>
#include <string_view>

namespace vqtts {

using TDateTime = double;

struct DateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The current local time.
TDateTime NowDateTime();
// Empty when a part is out of range (month 13, 30 February, hour 24, ...).
std::optional<TDateTime> EncodeDateTime(const DateTimeParts& parts);
// Rounded to the millisecond.
DateTimeParts DecodeDateTime(TDateTime value);

// Formats with the tokens yyyy, yy, mm (month), dd, hh, nn (minute), ss, zzz; other characters
// are copied. FormatDateTime("yyyy-mm-dd hh:nn", v) gives "2026-12-12 13:05".
std::string FormatDateTime(std::string_view format, TDateTime value);
// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn" or "yyyy-mm-dd hh:nn:ss" (single-digit parts and
// '/' as the date separator accepted); empty when the text is not such a date.
std::optional<TDateTime> ParseDateTime(std::string_view text);

}  // namespace vqtts
