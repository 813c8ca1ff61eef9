#pragma once
// Sample-rate conversion of 16-bit PCM in memory by a rational factor up/down, with a polyphase
// Kaiser-windowed sinc low-pass filter. The export uses it to bring 16 kHz speech to 22050 Hz.
// No state between calls; safe to call from several threads at once.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vqtts {

// The output samples ResampleBuffer writes for frames input frames: ceil(frames × U / D) with
// U/D reduced as the converter reduces it. 0 for invalid factors.
std::size_t ResampledLength(std::size_t frames, std::uint32_t up, std::uint32_t down);

// Converts input (frames × channels interleaved samples; channels 1 or 2, two channels are
// averaged to mono) into mono output. output must hold ResampledLength(frames, up, down) samples.
// Returns the number of samples written, or 0 on error. Writes diagnostics to standard error: a
// line of dashes and the factors on entry, and the reason of an error.
std::size_t ResampleBuffer(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                           std::uint32_t up, std::uint32_t down, std::uint32_t channels);

// The same conversion with a work buffer of block samples instead of 65536, without the entry
// diagnostics, and with or without computing several outputs side by side; the result must not
// depend on either. For tests and measurements.
std::size_t ResampleBufferWithBlock(std::span<const std::int16_t> input,
                                    std::span<std::int16_t> output, std::uint32_t up,
                                    std::uint32_t down, std::uint32_t channels, std::size_t block,
                                    bool sideBySide = true);

}  // namespace vqtts
