/*
 * Estimates an export's length in bytes of system PCM before any speech is rendered, and turns a
 * length limit in hours into bytes and a refusal message. ExportLengthBeforeSpeech adds pauses
 * through PauseChunkBytes and clips by their stored size. ExportLimit produces the
 * ExportLimit_Struct that ExportTooLongText words with HoursAndMinutes. Nothing is kept between
 * calls.
 */
#include "audio/export_length.h"

#include <algorithm>
#include <cstdio>

#include "audio/pcm_format.h"
#include "audio/wav_file.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

// "3 小时 25 分" for a length in bytes, rounded up to the minute.
std::string HoursAndMinutes(std::uint64_t bytes) {
  // Bytes become whole seconds, rounded down, and then minutes, rounded up: 3725 s gives (3725 +
  // 59) / 60 = 63 minutes, shown as "1 小时 3 分".
  const std::uint64_t minutes = (bytes / kSystemBytesPerSecond + 59) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%llu 小时 %llu 分",
                static_cast<unsigned long long>(minutes / 60),
                static_cast<unsigned long long>(minutes % 60));
  return text;
}

}  // namespace

std::uint64_t PauseChunkBytes(const _PlayChunk_Struct& chunk) {
  const double seconds = chunk.PauseMs * 0.001;
  // The negated test sends zero, negative and NaN lengths to 0.
  if (!(seconds > 0)) return 0;
  // Clearing the low bit keeps whole 16-bit samples: a 10 ms pause is 441 bytes, rounded down to
  // 440.
  return static_cast<std::uint64_t>(seconds * kSystemBytesPerSecond) & ~std::uint64_t{1};
}

std::uint64_t ExportLengthBeforeSpeech(const TPlayChunkList& chunks, const TVQTTSRes& resources,
                                       std::uint64_t tailBytes) {
  std::uint64_t bytes = tailBytes;
  for (int i = 0; i < chunks.Count(); ++i) {
    const _PlayChunk_Struct& chunk = *chunks.Item(i);
    if (chunk.Kind == kSpeechChunk) continue;
    // Negative kinds are pauses; the other kinds are resource ids of clips.
    if (chunk.Kind < 0) {
      bytes += PauseChunkBytes(chunk);
      continue;
    }
    const ResLink_Struct* clip = resources.FindResource(chunk.Kind);
    // A clip the document lacks adds nothing, so the sum stays a lower bound.
    if (clip == nullptr) continue;
    if (IsMp3EncodingName(clip->EncodeName)) {
      // Stored MP3 bytes are scaled by 44100 / 4000. For example, 40000 bytes (10 s) count as
      // 441000. The multiplication comes first, in 64 bits.
      bytes += clip->Data.size() * std::uint64_t{kSystemBytesPerSecond} / kMp3BytesPerSecond;
    } else {
      bytes += clip->Data.size() & ~std::size_t{1};
    }
  }
  return bytes;
}

ExportLimit_Struct ExportLimit(bool wav, double maxHours) {
  ExportLimit_Struct limit;
  limit.MaxHours = maxHours;
  const double hoursBytes = maxHours * 3600 * kSystemBytesPerSecond;
  // Doubles from 1.8e19 up would not fit a uint64, so they are capped. For example, 12 hours gives
  // 12 × 3600 × 44100 = 1905120000 bytes.
  limit.MaxBytes = hoursBytes >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(hoursBytes);
  if (wav && kMaxWavDataLength < limit.MaxBytes) {
    limit.MaxBytes = kMaxWavDataLength;
    limit.WavFormat = true;
  }
  return limit;
}

std::string ExportTooLongText(std::uint64_t bytes, const ExportLimit_Struct& limit) {
  if (limit.WavFormat) {
    return "导出的音频至少长 " + HoursAndMinutes(bytes) + "，超出了 WAV 文件能容纳的长度（约 " +
           HoursAndMinutes(limit.MaxBytes) + "），未导出。请导出为 MP3，或缩短脚本。";
  }
  char hours[32];
  // %g prints 12 for 12.0 and 1.5 for 1.5.
  std::snprintf(hours, sizeof hours, "%g", limit.MaxHours);
  return "导出的音频至少长 " + HoursAndMinutes(bytes) + "，超过了 " + hours +
         " 小时的上限，未导出。请检查脚本中停顿的时长和重复的次数。";
}

}  // namespace vqtts
