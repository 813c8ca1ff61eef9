#pragma once
// The WAV files the system writes (a 54-byte header with an empty "FACT" chunk) and the ones it
// accepts: 16-bit mono PCM at 22050 Hz, or at 16000 Hz spread onto the 22050 Hz grid.
//
//   offset  size  content
//   0       4     "RIFF"
//   4       4     data length + 46
//   8       4     "WAVE"
//   12      4     "fmt "
//   16      4     18
//   20      18    the wave format record, extra size included
//   38      4     "FACT"
//   42      4     0 (no payload)
//   46      4     "data"
//   50      4     data length
//   54      n     the samples

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Common/byte_stream.h"
#include "audio/pcm_format.h"

namespace vqtts {

inline constexpr std::size_t kWavHeaderSize = 54;
// The most sample bytes a RIFF size can count.
inline constexpr std::uint64_t kMaxWavDataLength = 0xFFFFFFFFu - 46;
// 22050 / 16000: where a 16 kHz sample lands on the 22050 Hz grid.
inline constexpr double kSpeechToSystemRatio = 1.378125;

// The header for length bytes of samples; false when length is too long for a RIFF size.
bool MakeWavHeader(std::uint64_t length, const WaveFormat_Struct& format,
                   std::array<std::uint8_t, kWavHeaderSize>& header);

// Writes header and data; the previous file of that name stays until the new one is complete.
// False when the file cannot be written or the data is too long for a RIFF size.
bool WriteWavFile(const std::string& fileName, std::span<const std::uint8_t> data,
                  const WaveFormat_Struct& format);

// Reads the samples of an accepted WAV file. cap limits the result to kClipCapacity bytes; when
// given, fullLength receives the length (bytes on the 22050 Hz grid) the file holds, so a caller
// can tell that the cap cut it. On success data is replaced; on failure it is left as it was.
// Hostile bytes give false, never a crash or an allocation larger than the file can fill.
bool ReadWavFile(const std::string& fileName, bool cap, std::vector<std::uint8_t>& data,
                 std::uint64_t* fullLength = nullptr);
// The same from a stream positioned at the "RIFF" tag.
bool ReadWavStream(TByteStream& stream, bool cap, std::vector<std::uint8_t>& data,
                   std::uint64_t* fullLength = nullptr);

}  // namespace vqtts
