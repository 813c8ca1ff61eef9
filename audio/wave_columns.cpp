/*
 * Keeps, for each 882-byte column of a 22050 Hz clip, its largest and smallest sample, in two
 * parallel vectors. Rebuild computes every column. Removed and Inserted splice the vectors at the
 * edit so that later columns shift as a block, then recompute the columns at the seam and, through
 * Resize, at the clip's end. Changed recomputes only the touched columns unless the length
 * differs. Compute is the one place where extremes are read from the PCM, and m_length records the
 * byte length the columns describe.
 */
#include "audio/wave_columns.h"

#include <algorithm>
#include <limits>

namespace vqtts {
namespace {

// Whole samples only: a trailing odd byte is no sample.
std::int64_t SampleCount(std::span<const std::uint8_t> pcm) {
  return static_cast<std::int64_t>(pcm.size() / 2);
}

std::int16_t SampleAt(std::span<const std::uint8_t> pcm, std::int64_t index) {
  const auto at = static_cast<std::size_t>(index * 2);
  // Samples are stored little-endian: the low byte first, then the high byte as a signed value.
  return static_cast<std::int16_t>(pcm[at] | (pcm[at + 1] << 8));
}

}  // namespace

// Integer forms of trunc(length / 44100 * 50 + 1) and trunc(offset / 44100 * 50): one column is
// exactly 882 bytes, and integers cannot land a boundary offset on the column before.
int TWaveColumns::WidthFor(std::int64_t length) {
  // A clip of 882 bytes gives width 2, and its second column holds no samples; an empty clip gives
  // width 1.
  return static_cast<int>(std::max<std::int64_t>(length, 0) / kBytesPerColumn + 1);
}

int TWaveColumns::ColumnOf(std::int64_t offset) {
  // Negative offsets count as column 0; offset 881 falls in column 0 and 882 in column 1.
  return static_cast<int>(std::max<std::int64_t>(offset, 0) / kBytesPerColumn);
}

void TWaveColumns::Compute(std::span<const std::uint8_t> pcm, int first, int last) {
  first = std::max(first, 0);
  // A range that the clamping leaves empty (first > last) computes nothing.
  last = std::min(last, Width() - 1);
  const std::int64_t samples = SampleCount(pcm);
  for (int column = first; column <= last; ++column) {
    std::int16_t high = std::numeric_limits<std::int16_t>::min();
    std::int16_t low = std::numeric_limits<std::int16_t>::max();
    const std::int64_t begin = column * kSamplesPerColumn;
    // A column past the last sample keeps the start values (max at INT16_MIN, min at INT16_MAX);
    // HasSamples keeps such columns out of the picture.
    const std::int64_t end = std::min(begin + kSamplesPerColumn, samples);
    for (std::int64_t i = begin; i < end; ++i) {
      const std::int16_t sample = SampleAt(pcm, i);
      high = std::max(high, sample);
      low = std::min(low, sample);
    }
    m_max[static_cast<std::size_t>(column)] = high;
    m_min[static_cast<std::size_t>(column)] = low;
  }
}

void TWaveColumns::Resize(std::span<const std::uint8_t> pcm) {
  const int old = Width();
  m_length = static_cast<std::int64_t>(pcm.size());
  const auto width = static_cast<std::size_t>(WidthFor(m_length));
  m_max.resize(width);
  m_min.resize(width);
  // The clip's last columns: new ones, and the one the end moved into or out of.
  Compute(pcm, std::min(old, Width()) - 2, Width() - 1);
}

void TWaveColumns::Rebuild(std::span<const std::uint8_t> pcm,
                           const std::function<void(int)>& progress) {
  m_length = static_cast<std::int64_t>(pcm.size());
  const int width = WidthFor(m_length);
  m_max.assign(static_cast<std::size_t>(width), 0);
  m_min.assign(static_cast<std::size_t>(width), 0);
  if (progress) progress(0);
  constexpr int kSteps = 50;
  int done = 0;
  for (int step = 1; step <= kSteps; ++step) {
    // With width 120, step 1 computes columns 0 to 1 and step 50 ends at column 119.
    const int next = static_cast<int>(static_cast<std::int64_t>(width) * step / kSteps);
    Compute(pcm, done, next - 1);
    done = next;
    if (progress) progress(step * 100 / kSteps);
  }
  if (progress) progress(100);
}

void TWaveColumns::Removed(std::span<const std::uint8_t> pcm, std::int64_t start,
                           std::int64_t end) {
  // An empty column set means no build has been done yet, so the whole clip is computed.
  if (Width() == 0) return Rebuild(pcm);
  const int x1 = std::min(ColumnOf(start), Width());
  // With start = 882 × 3 + 10 and end = 882 × 6, columns 3 to 5 are erased.
  const int x2 = std::clamp(ColumnOf(end), x1, Width());
  m_max.erase(m_max.begin() + x1, m_max.begin() + x2);
  m_min.erase(m_min.begin() + x1, m_min.begin() + x2);
  Resize(pcm);
  // The seam: the column before it, the one the later samples moved into, and the next.
  Compute(pcm, x1 - 1, x1 + 1);
}

void TWaveColumns::Inserted(std::span<const std::uint8_t> pcm, std::int64_t at,
                            std::int64_t length) {
  if (Width() == 0) return Rebuild(pcm);
  const int x1 = std::min(ColumnOf(at), Width() - 1);
  // Inserting 2000 bytes at offset 100 spans columns 0 to 2, so two zeroed columns go in after
  // column 0.
  const int wider = ColumnOf(at + length) - ColumnOf(at);
  m_max.insert(m_max.begin() + x1 + 1, static_cast<std::size_t>(wider), 0);
  m_min.insert(m_min.begin() + x1 + 1, static_cast<std::size_t>(wider), 0);
  Resize(pcm);
  Compute(pcm, ColumnOf(at) - 1, ColumnOf(at + length) + 1);
}

void TWaveColumns::Changed(std::span<const std::uint8_t> pcm, std::int64_t start,
                           std::int64_t end) {
  // A change in length cannot be handled in place, so every column is rebuilt.
  if (static_cast<std::int64_t>(pcm.size()) != m_length) {
    Rebuild(pcm);
    return;
  }
  // The max with start makes an empty range still recompute the column of start.
  Compute(pcm, ColumnOf(start), ColumnOf(std::max(start, end - 1)));
}

}  // namespace vqtts
