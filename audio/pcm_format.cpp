/*
 * Recognises clip encoding names, ignoring ASCII case, and fills PCM wave format records.
 * SystemPcmFormat is MakePcmFormat with one channel, 22050 Hz and 16 bits.
 */
#include "audio/pcm_format.h"

namespace vqtts {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII a–z are folded; every other byte must match exactly.
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsWavEncodingName(std::string_view name) {
  // An empty name also counts as WAV.
  return name.empty() || EqualsIgnoringCase(name, kWavEncodingName);
}

bool IsMp3EncodingName(std::string_view name) { return EqualsIgnoringCase(name, kMp3EncodingName); }

void MakePcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                   WaveFormat_Struct& format) {
  format.FormatTag = kWaveFormatPcm;
  format.Channels = channels;
  format.SamplesPerSec = rate;
  // The record's fields are 32 and 16 bits wide; the products are taken in that width.
  format.AvgBytesPerSec = static_cast<std::uint32_t>(std::uint64_t{rate} * channels * bits / 8);
  // Mono 16-bit gives a block align of 2; with 22050 Hz, AvgBytesPerSec is 44100.
  format.BlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  format.BitsPerSample = bits;
  format.ExtraSize = 0;
}

WaveFormat_Struct SystemPcmFormat() {
  WaveFormat_Struct format;
  MakePcmFormat(1, kSystemSampleRate, 16, format);
  return format;
}

}  // namespace vqtts
