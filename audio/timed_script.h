#pragma once
// The timed listening script written beside an exported recording: every spoken passage with
// the time it starts and ends in the output, as LRC (music players), SRT or WebVTT (video and
// web players), in UTF-8. Times come from the output's own sample counts, so they are exact to
// the format's unit (a millisecond, an LRC hundredth). Stateless.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/segmenter.h"

namespace vqtts {

enum class TimedScriptFormat { None, Lrc, Srt, WebVtt };

// "lrc", "srt" or "vtt" (any letter case); nothing for anything else.
std::optional<TimedScriptFormat> ParseTimedScriptFormat(std::string_view name);
// "lrc", "srt" or "vtt"; empty for None.
std::string_view TimedScriptExtension(TimedScriptFormat format);

// Where a chunk's samples fall in the output: [Start, End) in samples of the output.
struct _ChunkPlace_Struct {
  int Index = 0;
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
};

// One line of the script: a passage's text as a listener reads it, and its place.
struct _TimedCue_Struct {
  std::uint64_t Start = 0;  // samples
  std::uint64_t End = 0;
  std::string Text;  // UTF-8, one line
};

// A chunk's words as a listener reads them, on one line: speech without its speech-engine
// tags, a clip's transcript; empty for pauses and clips without one.
std::string ListenerText(const _PlayChunk_Struct& chunk);

// A cue for every placed chunk with words and samples, in output order. A repeated passage is
// in the chunks once per pass, so it is here once per pass.
std::vector<_TimedCue_Struct> TimedCues(const TPlayChunkList& chunks,
                                        const std::vector<_ChunkPlace_Struct>& places);

// The text of the file. totalSamples is the whole output's length (LRC's [length:] tag).
std::string FormatTimedScript(TimedScriptFormat format, const std::vector<_TimedCue_Struct>& cues,
                              std::uint64_t totalSamples);

// The file beside audioPath: its extension replaced by the format's ("test.wav" → "test.srt").
std::string TimedScriptPath(const std::string& audioPath, TimedScriptFormat format);

// An MP3 export is bare frames without a gapless tag: decoders (mpg123, ffmpeg) give back its
// samples this much later (LAME's encoder delay, 576, and the decoder's, 529), so its script's
// times are moved by as much.
inline constexpr std::uint64_t kMp3DecodedDelaySamples = 1105;

// The message when the file at path cannot be written after the audio was.
std::string TimedScriptFailedText(const std::string& path);

// Writes the script of chunks placed as places (an output of totalSamples) to path in format,
// every time delay samples later, replacing the file only when complete. False with errno set
// when it cannot be written.
bool WriteTimedScript(const std::string& path, TimedScriptFormat format,
                      const TPlayChunkList& chunks, const std::vector<_ChunkPlace_Struct>& places,
                      std::uint64_t totalSamples, std::uint64_t delay);

// "HH:MM:SS,mmm" (SRT; separator '.' for WebVTT): samples rounded to the nearest millisecond.
std::string CueTime(std::uint64_t samples, char separator);
// "[mm:ss.xx]": samples rounded to the nearest hundredth; minutes as many digits as needed.
std::string LrcTime(std::uint64_t samples);

}  // namespace vqtts
