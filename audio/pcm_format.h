#pragma once
// The one PCM format all clips, playback, recording and export use (22050 Hz, mono, 16-bit
// little-endian), its wave format record, and the encoding names under which documents store
// clip data.

#include <cstdint>
#include <string_view>

namespace vqtts {

// The platform's 18-byte wave format record, fields in file order.
struct WaveFormat_Struct {
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SamplesPerSec = 0;
  std::uint32_t AvgBytesPerSec = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
  std::uint16_t ExtraSize = 0;

  bool operator==(const WaveFormat_Struct&) const = default;
};

inline constexpr std::size_t kWaveFormatSize = 18;
inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatMpegLayer3 = 0x55;

inline constexpr std::uint32_t kSystemSampleRate = 22050;
inline constexpr std::uint32_t kSystemBytesPerSecond = 44100;
inline constexpr std::uint32_t kSpeechSampleRate = 16000;
// The MP3 clips: 32 kbit/s.
inline constexpr std::uint32_t kMp3BytesPerSecond = 4000;

// Bytes of the engine's clip buffer: 300 s of system-format PCM. Also the cap of ReadWavFile.
inline constexpr std::uint32_t kClipCapacity = 13'230'000;

// Raw system-format PCM without a header; an empty name means the same.
inline constexpr std::string_view kWavEncodingName = "WAV22K1C16B";
// Bare MPEG Layer III frames, 22050 Hz, mono, 32 kbit/s.
inline constexpr std::string_view kMp3EncodingName = "MP322K1C16B";

// True for "WAV22K1C16B" in any case, and for the empty name of older documents.
bool IsWavEncodingName(std::string_view name);
// True for "MP322K1C16B" in any case.
bool IsMp3EncodingName(std::string_view name);

// Fills a PCM record: tag 1, the given channels, rate and bits, average bytes per second
// rate × channels × bits / 8 (rounded down), block align channels × bits / 8, no extra bytes.
void MakePcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                   WaveFormat_Struct& format);

// MakePcmFormat(1, 22050, 16).
WaveFormat_Struct SystemPcmFormat();

}  // namespace vqtts
