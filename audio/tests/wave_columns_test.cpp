/*
 * Checks TWaveColumns, which keeps the maximum and minimum sample of each column of a 16-bit clip.
 * A column spans 882 bytes (441 samples, 50 columns a second at 22050 Hz), and there is one column
 * more than the number of whole columns. Rebuild computes every column and can report progress.
 * Removed, Inserted and Changed update the columns after an edit to the byte vector passed in.
 * Each test compares the result, column by column, with a fresh Rebuild of the edited bytes
 * through ExpectSameColumns.
 */
#include "audio/wave_columns.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace vqtts {
namespace {

// Samples that differ from their neighbours and from every other column's.
std::vector<std::uint8_t> Pcm(std::int64_t samples, int seed = 0) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(samples * 2));
  for (std::int64_t i = 0; i < samples; ++i) {
    // Each sample steps by 7919 modulo 60001, and seed shifts the whole run, so values stay within
    // −30000..30000 and fit in int16_t.
    const auto value = static_cast<std::int16_t>((i * 7919 + seed * 104729) % 60001 - 30000);
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
  return bytes;
}

void ExpectSameColumns(const TWaveColumns& got, const TWaveColumns& want, int first, int last,
                       const char* what) {
  ASSERT_EQ(got.Width(), want.Width()) << what;
  // The range is clamped to the existing columns, so callers may pass −1 or a column past the end.
  for (int c = std::max(first, 0); c <= std::min(last, want.Width() - 1); ++c) {
    ASSERT_EQ(got.HasSamples(c), want.HasSamples(c)) << what << " column " << c;
    // The extremes of a column without samples are not compared.
    if (!want.HasSamples(c)) continue;
    EXPECT_EQ(got.Max(c), want.Max(c)) << what << " column " << c;
    EXPECT_EQ(got.Min(c), want.Min(c)) << what << " column " << c;
  }
}

TEST(WaveColumns, WidthAndColumnsFollowTheClipsDuration) {
  struct Case {
    std::int64_t bytes;
    int width;
  } cases[] = {{0, 1}, {2, 1}, {880, 1}, {882, 2}, {884, 2}, {44100, 51}, {44102, 51}};
  for (const Case& c : cases) EXPECT_EQ(TWaveColumns::WidthFor(c.bytes), c.width) << c.bytes;
  EXPECT_EQ(TWaveColumns::ColumnOf(881), 0);
  EXPECT_EQ(TWaveColumns::ColumnOf(882), 1);
  EXPECT_EQ(TWaveColumns::ColumnOf(44100), 50);  // one second, 50 pixels

  TWaveColumns columns;
  columns.Rebuild(Pcm(441));  // exactly one column: the second holds nothing
  EXPECT_EQ(columns.Width(), 2);
  EXPECT_TRUE(columns.HasSamples(0));
  EXPECT_FALSE(columns.HasSamples(1));
  // An empty clip still has one column, with no samples.
  columns.Rebuild({});
  EXPECT_EQ(columns.Width(), 1);
  EXPECT_FALSE(columns.HasSamples(0));
}

TEST(WaveColumns, EachColumnHoldsItsExtremes) {
  std::vector<std::uint8_t> pcm(2 * 1000, 0);
  auto put = [&](int sample, std::int16_t value) {
    pcm[sample * 2] = static_cast<std::uint8_t>(value & 0xFF);
    pcm[sample * 2 + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  };
  put(440, 32767);   // last of column 0
  put(441, -32768);  // first of column 1
  put(999, 5);
  TWaveColumns columns;
  columns.Rebuild(pcm);
  EXPECT_EQ(columns.Max(0), 32767);
  // Min(0) is 0 because the rest of column 0 is zero.
  EXPECT_EQ(columns.Min(0), 0);
  EXPECT_EQ(columns.Max(1), 0);
  EXPECT_EQ(columns.Min(1), -32768);
  // Column 2 holds samples 882..999, whose only non-zero value is 5.
  EXPECT_EQ(columns.Max(2), 5);
}

TEST(WaveColumns, RebuildReportsEveryFiftieth) {
  std::vector<int> seen;
  TWaveColumns columns;
  columns.Rebuild(Pcm(22050 * 3), [&](int percent) { seen.push_back(percent); });
  // Zero, then 2, 4, … 100 once per fiftieth, then a closing 100: 1 + 50 + 1 = 52 reports.
  ASSERT_EQ(seen.size(), 52u);
  EXPECT_EQ(seen.front(), 0);
  for (int step = 1; step <= 50; ++step) EXPECT_EQ(seen[step], step * 2);
  EXPECT_EQ(seen.back(), 100);
}

// After an edit the width is a rebuild's and the columns at the edit and at the end are exact;
// away from it the columns moved whole, which is exact when whole columns were removed or
// inserted at a column boundary.
TEST(WaveColumns, EditsChangeOnlyTheirColumns) {
  const std::vector<std::uint8_t> clip = Pcm(22050 * 4 + 17);
  struct Case {
    const char* name;
    std::int64_t start, end;  // removed bytes, or the insertion point when inserted
    std::int64_t inserted;    // samples inserted (0: a removal)
    bool exactEverywhere;
  } cases[] = {
      {"remove whole columns", 882 * 10, 882 * 30, 0, true},
      {"remove a part of a column", 882 * 10 + 100, 882 * 10 + 300, 0, false},
      {"remove across columns", 44100 + 2, 88200 + 2, 0, false},
      {"remove to the end", 88200, static_cast<std::int64_t>(clip.size()), 0, true},
      {"insert whole columns", 882 * 20, 0, 441 * 7, true},
      {"insert a few samples", 44102, 0, 13, false},
      {"insert at the start", 0, 0, 441 * 2, true},
      {"insert at the end", static_cast<std::int64_t>(clip.size()), 0, 5000, false},
  };
  for (const Case& c : cases) {
    TWaveColumns columns;
    columns.Rebuild(clip);
    std::vector<std::uint8_t> after = clip;
    int seamFirst = 0;
    int seamLast = 0;
    if (c.inserted == 0) {
      after.erase(after.begin() + c.start, after.begin() + c.end);
      // Removed gets the bytes already edited, together with the removed byte range; the seam is
      // the column where the removal began.
      columns.Removed(after, c.start, c.end);
      seamFirst = seamLast = TWaveColumns::ColumnOf(c.start);
    } else {
      // Seed 3 makes the inserted samples differ from the clip's, so a misplaced column would
      // show.
      const std::vector<std::uint8_t> piece = Pcm(c.inserted, 3);
      after.insert(after.begin() + c.start, piece.begin(), piece.end());
      // Inserted takes the insertion byte offset and the byte count, which is twice the number of
      // inserted samples.
      columns.Inserted(after, c.start, static_cast<std::int64_t>(piece.size()));
      seamFirst = TWaveColumns::ColumnOf(c.start);
      // The seam runs to the column that holds the end of the inserted bytes.
      seamLast = TWaveColumns::ColumnOf(c.start + static_cast<std::int64_t>(piece.size()));
    }
    TWaveColumns rebuilt;
    rebuilt.Rebuild(after);
    ExpectSameColumns(columns, rebuilt, seamFirst, seamLast, c.name);
    // The last two columns must match after any edit; with a width of one the lower bound is
    // clamped.
    ExpectSameColumns(columns, rebuilt, rebuilt.Width() - 2, rebuilt.Width() - 1, c.name);
    // Removing part of a column or inserting a few samples shifts later columns by a fraction of a
    // column, so only the exact cases are checked across the whole width.
    if (c.exactEverywhere) ExpectSameColumns(columns, rebuilt, 0, rebuilt.Width() - 1, c.name);
  }
}

TEST(WaveColumns, ChangedBytesAreComputedAgain) {
  std::vector<std::uint8_t> pcm = Pcm(22050);
  TWaveColumns columns;
  columns.Rebuild(pcm);
  // Zeroes 1000 bytes in the middle of the one-second clip, bytes 22050..23049, which fall in
  // columns 25 and 26.
  for (std::size_t i = 44100 / 2; i < 44100 / 2 + 1000; ++i) pcm[i] = 0;
  // Changed gets the overwritten byte range; the size of the vector stays the same.
  columns.Changed(pcm, 44100 / 2, 44100 / 2 + 1000);
  TWaveColumns rebuilt;
  rebuilt.Rebuild(pcm);
  ExpectSameColumns(columns, rebuilt, 0, rebuilt.Width() - 1, "changed");
}

}  // namespace
}  // namespace vqtts
