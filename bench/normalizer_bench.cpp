// What reading numbers, symbols and abbreviations as words costs an export: the English and
// Mandarin normalisers over every speech passage of a ten-minute listening script, against the
// export of that script to a WAV file, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "Common/file_utils.h"
#include "Common/text_codec.h"
#include "audio/audio_export.h"
#include "audio/speech_device.h"
#include "editor/html_text.h"
#include "speech/english_normalizer.h"
#include "speech/segmenter.h"
#include "speech/speech_state.h"
#include "speech/text_normalizer.h"
#include "storage/document_container.h"

namespace vqtts {
namespace {

// CPU seconds (user and system) of all this process's threads.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::u16string Mark(std::u16string_view keyword) {
  return u"&lt;<span class=\"LM\">" + std::u16string(keyword) + u"</span>&gt;";
}

std::u16string Turn(std::u16string_view voice, const std::string& text) {
  return Mark(voice) + Utf8ToWide(text) + Mark(u"/" + std::u16string(voice)) + u"<br>";
}

// One conversation of a listening exam, full of what the normalisers read; unit varies the
// numbers so that no two conversations are alike.
std::u16string Conversation(int unit) {
  const std::string n = std::to_string(unit);
  const std::string hour = std::to_string(7 + unit % 5);
  std::u16string html;
  html += Turn(u"男", "Excuse me, when does the " + hour +
                          ":00 train to Boston leave? I need to be there by 3:30 p.m. on May " +
                          std::to_string(1 + unit % 28) + ", 2024.");
  html += Turn(u"女", "It leaves at " + hour + ":15 a.m. from Platform " + n +
                          ". A ticket costs $27.50, or £19.99 if you book online. Mr. Brown and "
                          "Ms. Green took it in the 1990s, too.");
  html += Turn(u"男", "Is there a later one? My room is Room 30" + n.substr(0, 1) +
                          " and I have to check out by 11:00.");
  html += Turn(u"女", "Yes, at 2:30 p.m., but it is 10-15% more expensive. Call 555-12" + n +
                          "0 or read Part II of the guide, pages 10-20.");
  html += Turn(u"男", "Thanks. It's about 60 km/h and 25°C outside, so I'll take the 1st one.");
  html += Mark(u"停顿:2秒");
  html += Turn(u"中女", "第" + n + "段对话。请在8:00-10:00之间拨打010-62538899，票价¥12.50。");
  html += u"Question " + Utf8ToWide(n) + u": What time will the man leave? " + Mark(u"停顿:5秒");
  return html;
}

const int kConversations = 7;  // about ten minutes of audio at the export's rate, pauses included

std::u16string Script() {
  std::u16string html;
  for (int unit = 1; unit <= kConversations; ++unit) html += Conversation(unit);
  return html;
}

// Every voice is there, as on a machine with all four.
class TAllVoices final : public TVoiceHost {
 public:
  bool HasVoice(std::string_view) const override { return true; }
  void SetStatusText(std::string_view) override {}
};

// The script's speech passages as plain text, as the normalisers see them.
std::vector<std::u32string> Passages() {
  TPlayChunkList chunks;
  TAllVoices voices;
  TSegmenter segmenter(chunks, voices, [](std::int32_t) { return false; });
  segmenter.Segment(Script());
  std::vector<std::u32string> passages;
  for (int i = 0; i < chunks.Count(); ++i) {
    if (chunks.Item(i)->Kind != kSpeechChunk) continue;
    std::u32string text;
    bool tag = false;
    for (const char16_t c : chunks.Item(i)->Text) {
      if (c == u'<') tag = true;
      if (!tag) text += c;
      if (c == u'>') tag = false;
    }
    passages.push_back(text);
  }
  return passages;
}

void Normalisers(benchmark::State& state) {
  const std::vector<std::u32string> passages = Passages();
  std::size_t characters = 0;
  for (auto _ : state) {
    characters = 0;
    for (const std::u32string& passage : passages) {
      benchmark::DoNotOptimize(NormalizeEnglishText(passage));
      benchmark::DoNotOptimize(NormalizeMandarinText(passage));
      characters += passage.size();
    }
  }
  state.counters["passages"] = static_cast<double>(passages.size());
  state.counters["characters"] = static_cast<double>(characters);
}

void ExportToWav(benchmark::State& state) {
  TReporterSpeechPrompter prompter;
  TSpeechState speech(prompter, OpenSilentSpeechDevice, ProgramFolder(), "");
  speech.InitSpeech();
  if (speech.CheckSpeechReady()) {
    state.SkipWithError("speech is not ready");
    return;
  }
  const std::u16string html = Script();
  TVQTTSRes resources("bench", "bench");
  const std::string path = "/tmp/vqtts-normalizer-bench-" + std::to_string(::getpid()) + ".wav";
  double audioSeconds = 0;
  const double cpuBefore = CpuSeconds();
  for (auto _ : state) {
    AudioExportRequest_Struct request;
    request.Html = html;
    request.Resources = &resources;
    request.OutputPath = path;
    if (ExportAudio(speech, request) != AudioExportResult::Exported) {
      state.SkipWithError("the export failed");
      break;
    }
    audioSeconds = static_cast<double>(std::filesystem::file_size(path) - 54) / 44100.0;
  }
  std::remove(path.c_str());
  state.counters["audio_s"] = audioSeconds;
  state.counters["cpu_ms"] = (CpuSeconds() - cpuBefore) * 1000 / state.iterations();
}

BENCHMARK(Normalisers)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ExportToWav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace vqtts

BENCHMARK_MAIN();
