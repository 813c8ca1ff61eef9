/*
 * Reads clip files for the build command and checks them before their bytes go into a document.
 * ReadWavAsClip first opens the path as a regular file, to get a readable reason on failure, then
 * lets ReadWavFile decode it and reports when the source held more than was kept. ReadMp3Clip
 * skips an ID3v2 tag, checks the header of the first frame and keeps the whole file. Both return
 * false with a message in error, through Fail.
 */
#include "cli/audio_input.h"

#include <cstdio>

#include <unistd.h>

#include "Common/file_utils.h"
#include "audio/pcm_format.h"
#include "audio/wav_file.h"

namespace vqtts::cli {
namespace {

bool Fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

}  // namespace

bool ReadWavAsClip(const std::string& path, std::vector<std::uint8_t>& pcm, std::string& error,
                   std::string& notice) {
  notice.clear();
  std::string why;
  // The descriptor only proves the path opens as a regular file and supplies a reason when it does
  // not. It is closed at once, and ReadWavFile opens the path by itself.
  const int fd = OpenRegularFile(path, false, &why);
  if (fd < 0) return Fail(error, "cannot read " + path + ": " + why);
  ::close(fd);
  std::uint64_t fullLength = 0;
  if (!ReadWavFile(path, true, pcm, &fullLength)) {
    return Fail(error, path + ": clips must be WAV files of 16-bit mono PCM at 22050 or 16000 Hz");
  }
  // fullLength above what was kept means the source ran past a clip's capacity. The clip is still
  // accepted, and only notice tells the caller.
  if (fullLength > pcm.size()) {
    char text[160];
    std::snprintf(text, sizeof text, "%.1f s long; a clip holds at most %.0f s, the rest is left out",
                  static_cast<double>(fullLength) / kSystemBytesPerSecond,
                  static_cast<double>(kClipCapacity) / kSystemBytesPerSecond);
    notice = path + " is " + text;
  }
  return true;
}

bool ReadMp3Clip(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::string file;
  std::string why;
  if (!ReadWholeFile(path, file, static_cast<std::size_t>(-1), &why)) {
    return Fail(error, "cannot read " + path + ": " + why);
  }
  std::size_t at = 0;
  if (file.size() >= 10 && file.compare(0, 3, "ID3") == 0) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(file.data());
    // The ID3v2 size is four 7-bit bytes, and adding the 10-byte header gives the first frame's
    // offset. Size bytes 00 00 02 01, for example, give 2*128+1 = 257, so the frame is read at
    // 267.
    at = 10 + ((s[6] & 0x7F) << 21 | (s[7] & 0x7F) << 14 | (s[8] & 0x7F) << 7 | (s[9] & 0x7F));
  }
  // Ensures four header bytes exist at the offset before any of them is read.
  if (at + 4 > file.size()) return Fail(error, path + " is not an MP3 file");
  const auto* h = reinterpret_cast<const std::uint8_t*>(file.data() + at);
  // Header fields: 11 sync bits, version bits 10 for MPEG-2, layer bits 01 for Layer III, rate
  // index 0 (22050 Hz in MPEG-2) and channel mode 3 for mono.
  const bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
  const bool mpeg2 = ((h[1] >> 3) & 3) == 2;
  const bool layer3 = ((h[1] >> 1) & 3) == 1;
  const bool rate22050 = ((h[2] >> 2) & 3) == 0;
  const bool mono = ((h[3] >> 6) & 3) == 3;
  if (!sync) return Fail(error, path + " is not an MP3 file");
  if (!mpeg2 || !layer3 || !rate22050 || !mono) {
    return Fail(error, path + ": MP3 clips must be 22050 Hz mono (MPEG-2 Layer III)");
  }
  // Stores the whole file, ID3 tag included, not just the frames.
  bytes.assign(file.begin(), file.end());
  return true;
}

}  // namespace vqtts::cli
