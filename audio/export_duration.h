#pragma once
// How long an export of a script runs, and where its sections begin, without writing audio:
// the script is rendered by the export's own renderer into a sink that only counts, so the
// figures are the exported file's to the sample. Sections begin at the script's headings and
// question blocks where the recording has a seam there (a pause, a clip or a repeat), and after
// every long pause (kSectionPauseMs or more). Runs on the calling thread, as the export does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Common/reporter.h"
#include "audio/codec_registry.h"
#include "audio/timed_script.h"
#include "editor/markup.h"
#include "speech/segmenter.h"

namespace vqtts {

class TSpeechState;
class TVQTTSRes;

inline constexpr std::int32_t kSectionPauseMs = 5000;

struct _ExportSection_Struct {
  std::string Title;          // UTF-8: the heading, else the opening words
  std::uint64_t Start = 0;    // samples from the start of the output
  std::uint64_t Samples = 0;  // its length; the last section holds the closing silence
};

struct _ExportDuration_Struct {
  std::uint64_t TotalSamples = 0;  // the exported file's samples
  std::vector<_ExportSection_Struct> Sections;
};

// The sections of a rendering of html: chunks as the export made them, places one per chunk in
// list order, totalSamples the whole output. voices and hasResource as the rendering had them.
std::vector<_ExportSection_Struct> ExportSections(std::u16string_view html,
                                                  const TPlayChunkList& chunks,
                                                  const std::vector<_ChunkPlace_Struct>& places,
                                                  std::uint64_t totalSamples, TVoiceHost& voices,
                                                  const HasResourceFn& hasResource);

enum class DurationResult {
  Measured,
  SpeechUnavailable,  // CheckSpeechReady has told why
  RenderFailed,       // a clip could not be decoded (told)
  TooLong,            // beyond the export's length limit (told)
  Cancelled,          // the progress callback said stop
};

struct DurationRequest_Struct {
  std::u16string_view Html;              // the document's editor HTML
  const TVQTTSRes* Resources = nullptr;  // required
  TVoiceHost* Voices = nullptr;          // null: the speech state's voices
  const CodecLocations_Struct* Codecs = nullptr;
  ProgressCallback Progress;  // per chunk, 0 to 100; false stops. May be empty.
  double MaxHours = 0;        // 0: the program settings' [Export] MaxHours
};

DurationResult MeasureExport(TSpeechState& speech, const DurationRequest_Struct& request,
                             _ExportDuration_Struct& duration);

// "mm:ss.s", or "h:mm:ss.s" from an hour on (tenths rounded down, so a length never shows
// longer than it is).
std::string DurationText(std::uint64_t samples);

}  // namespace vqtts
