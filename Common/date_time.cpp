/*
 * Converts between the stored day-count doubles and calendar parts, and formats and parses them as
 * text. EncodeDateTime and DecodeDateTime pass through a day number counted from 1970-01-01,
 * computed by two civil-calendar helpers. That day number is shifted by the day number of
 * 1899-12-30, with the time of day as milliseconds over a whole day. NowDateTime, FormatDateTime
 * and ParseDateTime are built on those two, and ParseDateTime leaves range checks to
 * EncodeDateTime.
 */
#include "Common/date_time.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace vqtts {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, putting the leap day at the end of the year, so January and
  // February belong to the previous year here.
  y -= m <= 2;
  // Floor division into 400-year eras of 146097 days, correct for negative years too.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March: 1 March gives 0 and 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // The same March-based years as DaysFromCivil, so January and February move forward one year
  // here.
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Evaluated at compile time; subtracting it turns a 1970-based day number into one counted from
// 1899-12-30.
constexpr std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12; EncodeDateTime checks Month before calling this, so the table index
  // stays in range.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

TDateTime NowDateTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // localtime_r is the reentrant form and fills local with the local calendar time of now.
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) %
                  std::chrono::seconds(1);
  DateTimeParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,          local.tm_hour,
                      local.tm_min,         local.tm_sec,     static_cast<int>(ms.count())};
  if (parts.Second > 59) parts.Second = 59;  // a leap second
  // EncodeDateTime returns empty only for an out-of-range part, in which case the epoch 0.0 is
  // returned.
  return EncodeDateTime(parts).value_or(0.0);
}

std::optional<TDateTime> EncodeDateTime(const DateTimeParts& p) {
  if (p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > DaysInMonth(p.Year, p.Month) ||
      p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 ||
      p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999) {
    return std::nullopt;
  }
  const auto days = static_cast<double>(
      DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) -
      kEpochDays);
  const double time =
      static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond) /
      static_cast<double>(kMsPerDay);
  // A negative day count takes the fraction away: 1899-12-29 06:00 gives days -1 and time 0.25, so
  // -1.25, while the same time on 1899-12-31 gives 1.25.
  return days >= 0 ? days + time : days - time;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  DateTimeParts parts;
  // NaN, infinities and out-of-range values return the default parts, 1899-12-30 00:00.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return parts;  // beyond year 9999
  auto days = static_cast<std::int64_t>(std::trunc(value));
  // The fraction's magnitude counts forward from midnight on either side of the epoch: -1.25 gives
  // days -1 and 21600000 ms, which is 06:00.
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - std::trunc(value)) * kMsPerDay));
  // Rounding can reach a whole day, e.g. 0.9999999999 rounds to 86400000 ms; that becomes 00:00
  // one day further from zero, later for positive values and earlier for negative ones.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  // -0.5 truncates to day 0 and so decodes like 0.5, to 1899-12-30 12:00.
  CivilFromDays(days + kEpochDays, parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<int>(ms / 3'600'000);
  parts.Minute = static_cast<int>(ms / 60'000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Millisecond = static_cast<int>(ms % 1000);
  return parts;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  std::string out;
  char buffer[16];
  // The 16-byte buffer holds any int printed by these patterns, so snprintf never cuts a number.
  auto put = [&](const char* pattern, int number) {
    std::snprintf(buffer, sizeof buffer, pattern, number);
    out += buffer;
  };
  // Overlapping tokens are tried longest first: yyyy before yy, so "yyyyy" gives a four-digit year
  // and then a literal y.
  for (std::size_t i = 0; i < format.size();) {
    const std::string_view rest = format.substr(i);
    if (rest.starts_with("yyyy")) {
      put("%04d", p.Year), i += 4;
    } else if (rest.starts_with("zzz")) {
      put("%03d", p.Millisecond), i += 3;
    } else if (rest.starts_with("yy")) {
      put("%02d", p.Year % 100), i += 2;
    } else if (rest.starts_with("mm")) {
      put("%02d", p.Month), i += 2;
    } else if (rest.starts_with("dd")) {
      put("%02d", p.Day), i += 2;
    } else if (rest.starts_with("hh")) {
      put("%02d", p.Hour), i += 2;
    } else if (rest.starts_with("nn")) {
      put("%02d", p.Minute), i += 2;
    } else if (rest.starts_with("ss")) {
      put("%02d", p.Second), i += 2;
    } else {
      out += format[i++];
    }
  }
  return out;
}

std::optional<TDateTime> ParseDateTime(std::string_view text) {
  std::size_t at = 0;
  auto skipSpaces = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  auto number = [&](int& value, std::size_t maxDigits) {
    const char* begin = text.data() + at;
    const char* end = text.data() + std::min(text.size(), at + maxDigits);
    const auto [next, error] = std::from_chars(begin, end, value);
    // from_chars accepts a leading minus for int, so a sign is refused here; maxDigits caps each
    // field, so a year takes at most 4 digits.
    if (error != std::errc() || next == begin || *begin == '-' || *begin == '+') return false;
    at += static_cast<std::size_t>(next - begin);
    return true;
  };
  auto expect = [&](std::string_view separators) {
    if (at >= text.size() || separators.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
  };
  DateTimeParts p;
  skipSpaces();
  // Example: "2024/2/9 7:05" reads year 2024, month 2, day 9, hour 7, minute 5 and second 0.
  if (!number(p.Year, 4) || !expect("-/") || !number(p.Month, 2) || !expect("-/") ||
      !number(p.Day, 2)) {
    return std::nullopt;
  }
  skipSpaces();
  // Anything after the date and its spaces must be a time; with nothing left the time stays
  // 00:00:00.
  if (at < text.size()) {
    if (!number(p.Hour, 2) || !expect(":") || !number(p.Minute, 2)) return std::nullopt;
    // Seconds are optional; the comma expression steps over ':' before reading them.
    if (at < text.size() && text[at] == ':' && (++at, !number(p.Second, 2))) return std::nullopt;
    skipSpaces();
    // Any text left after the time other than spaces makes the whole text invalid.
    if (at != text.size()) return std::nullopt;
  }
  // Out-of-range values such as 2024-02-30 are rejected by EncodeDateTime, not by the parser.
  return EncodeDateTime(p);
}

}  // namespace vqtts
