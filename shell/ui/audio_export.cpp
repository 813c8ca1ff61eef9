/*
 * Writes rendered system PCM to the export target, as a WAV file for .wav names and as raw MP3
 * frames from the audiocompress encoder for every other name. SaveExportedAudio chooses the format
 * with IsWavTarget and shows the message for each failure itself. It also announces success, so a
 * caller only needs the returned bool.
 */
#include "shell/ui/audio_export.h"

#include <algorithm>
#include <vector>

#include "Common/replacing_file.h"
#include "Common/reporter.h"
#include "audio/audio_compress.h"
#include "audio/pcm_format.h"
#include "audio/wav_file.h"

namespace vqtts {

namespace {

// LAME writes whole frames even for a few samples: a destination as large as a very short
// export would not hold them.
constexpr std::size_t kSmallestMp3Destination = 7200;

bool WriteMp3(const std::string& path, std::span<const std::uint8_t> pcm,
              const std::function<void(std::string_view)>& busy) {
  audiocompress codec;
  if (codec.OpenEncoder() != 0) {
    Reporter().ShowMessage(kMp3EncoderFailedText);
    return false;
  }
  // The destination holds at least as many bytes as the PCM and never fewer than
  // kSmallestMp3Destination: 1000 PCM bytes get a 7200-byte buffer.
  std::vector<std::uint8_t> mp3(std::max(pcm.size(), kSmallestMp3Destination));
  if (busy) busy(kMp3BusyText);
  const int produced = codec.Encode(pcm, mp3);
  codec.CloseEncoder();
  TReplacingFile file;
  // A negative count from Encode, a failed open, a short write and a failed commit all end in the
  // same message. Commit is reached only after every produced byte was written.
  if (produced < 0 || !file.Open(path) ||
      file.Stream().Write({mp3.data(), static_cast<std::size_t>(produced)}) !=
          static_cast<std::size_t>(produced) ||
      !file.Commit()) {
    Reporter().ShowMessage(kMp3WriteFailedText);
    return false;
  }
  return true;
}

}  // namespace

bool IsWavTarget(const std::string& path) {
  // An extension counts only after the last slash: /a.b/track has none, while /x/Song.WAV lowers
  // to .wav and matches.
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = path.substr(dot);
  for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return extension == ".wav";
}

bool SaveExportedAudio(const std::string& path, std::span<const std::uint8_t> pcm,
                       const std::function<void(std::string_view)>& busy) {
  if (IsWavTarget(path)) {
    if (!WriteWavFile(path, pcm, SystemPcmFormat())) {
      Reporter().ShowMessage(kWavWriteFailedText);
      return false;
    }
  } else if (!WriteMp3(path, pcm, busy)) {
    return false;
  }
  Reporter().ShowMessage(kExportDoneText);
  return true;
}

}  // namespace vqtts
