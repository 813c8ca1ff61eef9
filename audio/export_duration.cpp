#include "audio/export_duration.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "Common/settings.h"
#include "Common/text_codec.h"
#include "audio/audio_export.h"
#include "audio/export_length.h"
#include "audio/pcm_format.h"
#include "editor/script_sections.h"
#include "speech/speech_state.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

// A rendering that keeps only its length.
class TCountingSink final : public TExportSink {
 public:
  std::size_t Write(std::span<const std::uint8_t> pcm) override {
    m_bytes += pcm.size();
    return pcm.size();
  }
  bool NeedsSamples() const override { return false; }
  std::uint64_t Bytes() const { return m_bytes; }

 private:
  std::uint64_t m_bytes = 0;
};

// The voices of another host without its status line: segmenting a part of the script again
// must not announce a missing voice again.
class TQuietVoices final : public TVoiceHost {
 public:
  explicit TQuietVoices(TVoiceHost& inner) : m_inner(inner) {}
  bool HasVoice(std::string_view displayName) const override {
    return m_inner.HasVoice(displayName);
  }
  void SetStatusText(std::string_view) override {}

 private:
  TVoiceHost& m_inner;
};

bool SameChunk(const _PlayChunk_Struct& a, const _PlayChunk_Struct& b) {
  return a.Kind == b.Kind && a.PauseMs == b.PauseMs && a.Text == b.Text;
}

// The chunk a section start at offset falls on: the number of chunks the HTML before it gives,
// when they are the rendering's first chunks unchanged (the start is at a seam of the
// recording); -1 when the start falls inside a chunk.
int ChunkAt(std::u16string_view html, std::size_t offset, const TPlayChunkList& chunks,
            TVoiceHost& voices, const HasResourceFn& hasResource) {
  TPlayChunkList before;
  TSegmenter segmenter(before, voices, hasResource);
  segmenter.Segment(html.substr(0, offset));
  const int count = before.Count();
  if (count > chunks.Count()) return -1;
  for (int i = 0; i < count; ++i) {
    if (!SameChunk(*before.Item(i), *chunks.Item(i))) return -1;
  }
  return count;
}

// The characters of script the section starts may segment again, together.
constexpr std::size_t kSectionSegmentBudget = 32u << 20;

// At most this many characters of a passage name its section.
constexpr std::size_t kTitleCharacters = 24;

std::string Opening(std::string text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ < kTitleCharacters) continue;
    // Latin words are not cut in two.
    std::size_t cut = i;
    auto letter = [&](std::size_t at) {
      return std::isalnum(static_cast<unsigned char>(text[at]));
    };
    if (letter(cut) && letter(cut - 1)) {
      const std::size_t space = text.rfind(' ', cut);
      if (space != std::string::npos && space > 0) cut = space;
    }
    while (cut > 0 && text[cut - 1] == ' ') --cut;
    return text.substr(0, cut) + "…";
  }
  return text;
}

}  // namespace

std::vector<_ExportSection_Struct> ExportSections(std::u16string_view html,
                                                  const TPlayChunkList& chunks,
                                                  const std::vector<_ChunkPlace_Struct>& places,
                                                  std::uint64_t totalSamples, TVoiceHost& voices,
                                                  const HasResourceFn& hasResource) {
  const int count = std::min<int>(chunks.Count(), static_cast<int>(places.size()));
  // First chunk of each section → its title (empty: the opening words).
  std::map<int, std::string> starts;
  if (count > 0) starts[0];
  TQuietVoices quiet(voices);
  // Each start segments the script up to it again: a script of thousands of headings or
  // question blocks is given the first ones only, so that this stays a fraction of the
  // rendering's time.
  std::size_t budget = kSectionSegmentBudget;
  for (const _ScriptSectionStart_Struct& start : ScriptSectionStarts(html)) {
    if (start.Offset > budget) break;
    budget -= start.Offset;
    const int at = ChunkAt(html, start.Offset, chunks, quiet, hasResource);
    if (at < 0 || at >= count) continue;
    std::string& title = starts[at];
    if (title.empty()) title = Utf16ToUtf8Lossy(start.Title);
  }
  for (int i = 0; i + 1 < count; ++i) {
    const _PlayChunk_Struct& chunk = *chunks.Item(i);
    if (chunk.Kind == kPauseChunk && chunk.PauseMs >= kSectionPauseMs) starts[i + 1];
  }

  std::vector<_ExportSection_Struct> sections;
  int first = -1;  // the section being built
  std::string title;
  auto close = [&](int end) {
    _ExportSection_Struct section;
    section.Start = places[first].Start;
    section.Title = title;
    for (int i = first; i < end && section.Title.empty(); ++i) {
      section.Title = Opening(ListenerText(*chunks.Item(i)));
    }
    sections.push_back(std::move(section));
  };
  for (const auto& [at, startTitle] : starts) {
    if (first >= 0) {
      // A stretch of pauses alone is no section: it opens the next one.
      bool onlyPauses = true;
      for (int i = first; i < at && onlyPauses; ++i) {
        onlyPauses = chunks.Item(i)->Kind == kPauseChunk;
      }
      if (onlyPauses) {
        if (title.empty()) title = startTitle;
        continue;
      }
      close(at);
    }
    first = at;
    title = startTitle;
  }
  if (first >= 0) close(count);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::uint64_t end = i + 1 < sections.size() ? sections[i + 1].Start : totalSamples;
    sections[i].Samples = end - sections[i].Start;
  }
  return sections;
}

DurationResult MeasureExport(TSpeechState& speech, const DurationRequest_Struct& request,
                             _ExportDuration_Struct& duration) {
  duration = {};
  if (speech.CheckSpeechReady()) return DurationResult::SpeechUnavailable;
  TSpeechVoices speechVoices(speech);
  TVoiceHost& voices = request.Voices != nullptr ? *request.Voices : speechVoices;
  // The limit of a WAV export, the longer one's.
  const ExportLimit_Struct limit =
      ExportLimit(true, request.MaxHours > 0 ? request.MaxHours : ProgramExportMaxHours());
  std::uint64_t tooLong = 0;
  std::vector<_ChunkPlace_Struct> places;
  ExportSources_Struct sources;
  sources.Speech = &speech;
  sources.Resources = request.Resources;
  sources.Voices = &voices;
  sources.Codecs = request.Codecs;
  sources.MaxBytes = limit.MaxBytes;
  sources.TooLong = [&tooLong](std::uint64_t bytes) { tooLong = bytes; };
  sources.Placed = [&places](const _ChunkPlace_Struct& place) { places.push_back(place); };
  TPlayChunkList chunks;
  TCountingSink sink;
  bool cancelled = false;
  if (!RenderChunks(sources, request.Html, chunks, sink, request.Progress, cancelled)) {
    if (cancelled) return DurationResult::Cancelled;
    if (tooLong > 0) {
      Reporter().ShowMessage(ExportTooLongText(tooLong, limit), kDefaultCaption,
                             MessageKind::Error);
      return DurationResult::TooLong;
    }
    return DurationResult::RenderFailed;
  }
  duration.TotalSamples = sink.Bytes() / 2;
  const TVQTTSRes& resources = *request.Resources;
  duration.Sections =
      ExportSections(request.Html, chunks, places, duration.TotalSamples, voices,
                     [&resources](std::int32_t id) { return resources.HasResource(id); });
  return DurationResult::Measured;
}

std::string DurationText(std::uint64_t samples) {
  const std::uint64_t tenths = samples * 10 / kSystemSampleRate;
  const auto hours = static_cast<unsigned long long>(tenths / 36000);
  const auto minutes = static_cast<unsigned long long>(tenths / 600 % 60);
  const auto seconds = static_cast<unsigned long long>(tenths / 10 % 60);
  const auto tenth = static_cast<unsigned long long>(tenths % 10);
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%llu", hours, minutes, seconds, tenth);
  } else {
    std::snprintf(text, sizeof text, "%02llu:%02llu.%llu", minutes, seconds, tenth);
  }
  return text;
}

}  // namespace vqtts
