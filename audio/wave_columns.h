#pragma once
// The clip editor's waveform as pixel columns. At 50 pixels per second a column holds 441
// samples of system-format PCM; for each column the editor keeps its largest and smallest
// sample, from which the picture is drawn at any height. After an edit only the columns of the
// changed bytes are computed again; the columns after them move as one block, as the editor's
// bitmap did, so a column next to an edit may show up to one column's worth of samples that
// moved out of it until the next full rebuild.
//
// Offsets and lengths are bytes of 16-bit mono PCM and whole samples. One thread only.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vqtts {

class TWaveColumns {
 public:
  static constexpr std::int64_t kSamplesPerColumn = 441;  // 22050 samples/s at 50 px/s
  static constexpr std::int64_t kBytesPerColumn = 2 * kSamplesPerColumn;

  // W for a clip of length bytes: its duration times 50, truncated, plus 1.
  static int WidthFor(std::int64_t length);
  // The column of a byte offset: the offset's time times 50, truncated.
  static int ColumnOf(std::int64_t offset);

  // Every column from the clip. progress gets the percentage done: 0, then at every fiftieth of
  // the clip, and 100 at the end.
  void Rebuild(std::span<const std::uint8_t> pcm,
               const std::function<void(int percent)>& progress = {});
  // The clip lost bytes [start, end) (offsets before the edit); pcm is the clip afterwards.
  void Removed(std::span<const std::uint8_t> pcm, std::int64_t start, std::int64_t end);
  // The clip gained bytes [at, at + length); pcm is the clip afterwards.
  void Inserted(std::span<const std::uint8_t> pcm, std::int64_t at, std::int64_t length);
  // Bytes [start, end) changed in place.
  void Changed(std::span<const std::uint8_t> pcm, std::int64_t start, std::int64_t end);

  int Width() const { return static_cast<int>(m_max.size()); }
  // Whether a column holds samples; the last column of a clip that ends on a column boundary,
  // and the only column of an empty clip, hold none.
  bool HasSamples(int column) const {
    return column >= 0 && column * kBytesPerColumn + 1 < m_length;
  }
  // The column's extremes; meaningful only when it has samples.
  std::int16_t Max(int column) const { return m_max[static_cast<std::size_t>(column)]; }
  std::int16_t Min(int column) const { return m_min[static_cast<std::size_t>(column)]; }

 private:
  // Columns first..last (inclusive, clamped to the width) computed from pcm.
  void Compute(std::span<const std::uint8_t> pcm, int first, int last);
  // Width and length for a clip of pcm's size; new columns at the end are computed.
  void Resize(std::span<const std::uint8_t> pcm);

  std::vector<std::int16_t> m_max;
  std::vector<std::int16_t> m_min;
  std::int64_t m_length = 0;
};

}  // namespace vqtts
