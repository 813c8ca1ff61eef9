/*
 * Tests dates encoded as a double. The whole part counts days from day zero, and the fraction is
 * the time of day. The file also checks refusal of impossible dates, formatting with the yyyy, yy,
 * mm, dd, hh, nn, ss and zzz fields, strict parsing, and the current time.
 */
#include "Common/date_time.h"

#include <gtest/gtest.h>

namespace vqtts {
namespace {

TEST(DateTime, KnownValues) {
  struct Case {
    DateTimeParts parts;
    double value;
  };
  // Noon adds .5 to the day count. Before day zero the time still counts away from zero: one day
  // back at 06:00 is -1 - 0.25 = -1.25, not -0.75.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{2024, 2, 29, 18, 0, 0, 0}, 45351.75},
  };
  for (const Case& c : cases) {
    const auto encoded = EncodeDateTime(c.parts);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_DOUBLE_EQ(*encoded, c.value);
    // Decoding is compared only from year to hour, since every case has zero minutes, seconds and
    // milliseconds.
    const DateTimeParts back = DecodeDateTime(c.value);
    EXPECT_EQ(back.Year, c.parts.Year);
    EXPECT_EQ(back.Month, c.parts.Month);
    EXPECT_EQ(back.Day, c.parts.Day);
    EXPECT_EQ(back.Hour, c.parts.Hour);
  }
}

TEST(DateTime, RefusesImpossibleDates) {
  // February 29 is refused in a non-leap year and in a year divisible by 100 but not by 400, and
  // accepted in a year divisible by 400. Month 13 and hour 24 are out of range.
  EXPECT_FALSE(EncodeDateTime({2023, 2, 29, 0, 0, 0, 0}));
  EXPECT_FALSE(EncodeDateTime({2024, 13, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(EncodeDateTime({2024, 1, 1, 24, 0, 0, 0}));
  EXPECT_TRUE(EncodeDateTime({2000, 2, 29, 0, 0, 0, 0}));
  EXPECT_FALSE(EncodeDateTime({1900, 2, 29, 0, 0, 0, 0}));
}

TEST(DateTime, FormatsAndParses) {
  const double value = *EncodeDateTime({2026, 12, 5, 9, 7, 3, 45});
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", value), "2026-12-05 09:07");
  // zzz pads milliseconds to three digits (45 becomes 045), and yy keeps only the last two digits
  // of the year.
  EXPECT_EQ(FormatDateTime("yy-mm-dd hh:nn:ss.zzz", value), "26-12-05 09:07:03.045");
  EXPECT_DOUBLE_EQ(*ParseDateTime("2026-12-05 09:07"), *EncodeDateTime({2026, 12, 5, 9, 7, 0, 0}));
  // Slashes work as separators, single-digit month and day are accepted, and a missing time means
  // midnight.
  EXPECT_DOUBLE_EQ(*ParseDateTime("2026/1/5"), *EncodeDateTime({2026, 1, 5, 0, 0, 0, 0}));
  EXPECT_TRUE(ParseDateTime("2026-12-05 09:07:59"));
  // Each string is refused: empty, partial date, day 32, words, an hour without minutes, trailing
  // characters, and a leading minus.
  for (const char* bad : {"", "2026-12", "2026-12-32 00:00", "yesterday", "2026-12-05 9", "2026-12-05 09:07x",
                          "-2026-12-05"}) {
    EXPECT_FALSE(ParseDateTime(bad)) << bad;
  }
}

TEST(DateTime, NowIsToday) {
  const double now = NowDateTime();
  EXPECT_GT(now, 46000.0);  // after 2025-12-09
  EXPECT_LT(now, 80000.0);
}

}  // namespace
}  // namespace vqtts
