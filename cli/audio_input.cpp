#include "cli/audio_input.h"

#include <cstring>

#include "Common/byte_order.h"
#include "Common/file_utils.h"

namespace vqtts::cli {
namespace {

bool Fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

}  // namespace

bool ReadWavAsClip(const std::string& path, std::vector<std::uint8_t>& pcm, std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return Fail(error, "cannot read " + path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return Fail(error, path + " is not a WAV file");
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  bool haveFormat = false;
  std::uint16_t tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = LoadLE<std::uint32_t>(data + at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > bytes.size()) return Fail(error, path + ": damaged format chunk");
      tag = LoadLE<std::uint16_t>(data + body);
      channels = LoadLE<std::uint16_t>(data + body + 2);
      rate = LoadLE<std::uint32_t>(data + body + 4);
      bits = LoadLE<std::uint16_t>(data + body + 14);
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return Fail(error, path + ": data before the format");
      if (tag != 1 || channels != 1 || bits != 16 || (rate != 22050 && rate != 16000)) {
        return Fail(error, path + ": clips must be 16-bit mono PCM at 22050 or 16000 Hz");
      }
      const std::size_t length = std::min<std::size_t>(size, bytes.size() - body);
      if (rate == 22050) {
        pcm.assign(data + body, data + body + length);
        return true;
      }
      // 16000 Hz: each sample lands at trunc(i * 22050 / 16000) with a gap filled by the mean.
      std::size_t n = static_cast<std::size_t>(static_cast<double>(length) * 1.378125 + 4410);
      n &= ~std::size_t{1};
      std::vector<std::int16_t> out(n / 2, 0);
      std::size_t u = 0;
      for (std::size_t i = 0; i < length / 2; ++i) {
        const auto o = static_cast<std::size_t>(static_cast<double>(i) * 1.378125);
        if (2 * o >= n) break;
        out[o] = LoadLE<std::int16_t>(data + body + 2 * i);
        if (u + 1 < o) out[o - 1] = static_cast<std::int16_t>((out[u] + out[o]) / 2);
        u = o;
      }
      pcm.resize(n);
      if (n > 0) std::memcpy(pcm.data(), out.data(), n);
      return true;
    }
    at = body + size + (size & 1);
  }
  return Fail(error, path + " has no data chunk");
}

bool ReadMp3Clip(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::string file;
  if (!ReadWholeFile(path, file)) return Fail(error, "cannot read " + path);
  std::size_t at = 0;
  if (file.size() >= 10 && file.compare(0, 3, "ID3") == 0) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(file.data());
    at = 10 + ((s[6] & 0x7F) << 21 | (s[7] & 0x7F) << 14 | (s[8] & 0x7F) << 7 | (s[9] & 0x7F));
  }
  if (at + 4 > file.size()) return Fail(error, path + " is not an MP3 file");
  const auto* h = reinterpret_cast<const std::uint8_t*>(file.data() + at);
  const bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
  const bool mpeg2 = ((h[1] >> 3) & 3) == 2;
  const bool layer3 = ((h[1] >> 1) & 3) == 1;
  const bool rate22050 = ((h[2] >> 2) & 3) == 0;
  const bool mono = ((h[3] >> 6) & 3) == 3;
  if (!sync) return Fail(error, path + " is not an MP3 file");
  if (!mpeg2 || !layer3 || !rate22050 || !mono) {
    return Fail(error, path + ": MP3 clips must be 22050 Hz mono (MPEG-2 Layer III)");
  }
  bytes.assign(file.begin(), file.end());
  return true;
}

}  // namespace vqtts::cli
