#pragma once
// The audio export around its renderer: what the frame's "音频导出" command needs of the speech
// side, and the last step, the rendered samples written as a WAV file or as MP3 frames.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "Common/byte_stream.h"

namespace vqtts {

inline constexpr std::string_view kExportTargetBusyText = "导出文件是否正被其它程序所占用?";
inline constexpr std::string_view kExportBusyText = "正在导出此过程可能花去几分钟，请稍候......";
inline constexpr std::string_view kExportProgressText = "语段导出进度：";
inline constexpr std::string_view kExportFailedText = "音频导出失败！";
inline constexpr std::string_view kExportDoneText = "导出成功！";
inline constexpr std::string_view kWavWriteFailedText = "导出失败，文件是否打开或只读？";
inline constexpr std::string_view kMp3EncoderFailedText = "解码器失败！";
inline constexpr std::string_view kMp3BusyText = "正在压缩成mp3文件，请稍候......";
inline constexpr std::string_view kMp3WriteFailedText = "MP3导出失败，文件是否打开或只读？";

// Called before chunk index (0-based) of count is rendered.
using ChunkProgress = std::function<void(int index, int count)>;

// The speech side of the export. Render turns the editor's document into system PCM (22050 Hz,
// mono, 16-bit): it rebuilds the play chunks from html, renders them in script order (speech,
// clips, silences) and appends every byte to out, announcing each chunk first. It returns true
// when every write was complete, and tells the user itself about a clip it cannot decode.
struct TAudioExportRenderer {
  // False after telling the user why speech cannot be used now.
  std::function<bool()> SpeechReady;
  // Silences whatever plays: the clip player, the countdown, the read-aloud. Optional.
  std::function<void()> StopPlayback;
  std::function<bool(std::u16string_view html, TByteStream& out, const ChunkProgress& progress)>
      Render;

  explicit operator bool() const { return static_cast<bool>(Render); }
};

// Whether an export target name asks for WAV: its extension is ".wav" in any case.
bool IsWavTarget(const std::string& path);

// Writes pcm (system PCM) as path: a WAV file for IsWavTarget names, MP3 frames (no header, no
// tag) for every other name. busy hears the text of the MP3 step before encoding starts. The
// file is replaced only by a complete new one. Tells the user the outcome through Reporter();
// true when the file was written.
bool SaveExportedAudio(const std::string& path, std::span<const std::uint8_t> pcm,
                       const std::function<void(std::string_view text)>& busy = {});

}  // namespace vqtts
